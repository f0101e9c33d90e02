// ox-convert against what a hostile or careless user gives it: FIFOs in and
// out, a file size limit in the middle of a save, pictures larger than a user
// can open, scales that are no numbers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "tools/jwcfixture/jwcfixture.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int code;
  std::string err;
};

// Runs a shell script with the tool's path in $T, capturing stderr; at most
// 60 seconds, so that a tool that hangs fails the test instead of the run.
Outcome sh(const std::string& script) {
  char tmpl[] = "/tmp/oxsafe-script-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return {-1, "no script file"};
  (void)!write(fd, script.data(), script.size());
  close(fd);
  std::string cmd = "T='" + std::string(OX_BINARY_DIR) + "/bin/ox-convert' timeout 60 sh '" +
                    tmpl + "' 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  int status = p ? pclose(p) : -1;
  unlink(tmpl);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class Hostile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("oxsafe-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    sample = path("sample.jwc");
    ASSERT_TRUE(jwcfix::writeFile(sample, jwcfix::sampleDrawing()));
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Hidden files of the folder: temporaries left behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename().string());
    return out;
  }
  fs::path dir;
  std::string sample;
};

TEST_F(Hostile, FifoInputIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path("in.jwc").c_str(), 0600), 0);
  Outcome r = sh("exec \"$T\" '" + path("in.jwc") + "' '" + path("out.png") + "'");
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // The settings file given as a FIFO is no settings file either.
  r = sh("exec \"$T\" '" + sample + "' '" + path("out.png") + "' --settings '" + path("in.jwc") + "'");
  EXPECT_NE(r.code, -1) << "hung";
}

TEST_F(Hostile, FifoTargetIsWrittenToNotReplaced) {
  ASSERT_EQ(::mkfifo(path("out.png").c_str(), 0600), 0);
  Outcome r = sh("cat '" + path("out.png") + "' > '" + path("got.png") + "' 2>/dev/null &\n\"$T\" '" +
                 sample + "' '" + path("out.png") + "'\nrc=$?\nwait\nexit $rc\n");
  EXPECT_EQ(r.code, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::lstat(path("out.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::ifstream got(path("got.png"), std::ios::binary);
  std::string head(4, '\0');
  got.read(head.data(), 4);
  EXPECT_EQ(head, "\x89PNG");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Hostile, FileSizeLimitLeavesNoTemporary) {
  for (const char* name : {"out.bmp", "out.emf", "out.dxf", "out.jwc"}) {
    SCOPED_TRACE(name);
    Outcome r = sh("ulimit -f 4; exec \"$T\" '" + sample + "' '" + path(name) + "'");
    EXPECT_EQ(r.code, 6) << r.err;  // a write error, not death by SIGXFSZ
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    EXPECT_FALSE(fs::exists(path(name)));
  }
}

TEST_F(Hostile, PicturesLargerThanAUserCanOpenAreRefused) {
  // One line at 1:1 on A2 paper: about 4330 x 1300 pixels.
  jwcfix::Drawing d;
  d.intScales.fill(1);
  d.lineA.scale = 1;
  jwcfix::Line l;
  l.x2 = 1000;
  l.y2 = 300;
  d.lines.push_back(l);
  ASSERT_TRUE(jwcfix::writeFile(path("long.jwc"), d));
  Outcome ok = sh("exec \"$T\" '" + path("long.jwc") + "' '" + path("long.png") + "'");
  EXPECT_EQ(ok.code, 0) << ok.err;

  Outcome r = sh("exec \"$T\" '" + path("long.jwc") + "' '" + path("long.bmp") + "' --max-pixels 1000000");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_FALSE(fs::exists(path("long.bmp")));
  EXPECT_EQ(sh("exec \"$T\" '" + sample + "' '" + path("x.png") + "' --max-pixels 0").code, 2);
  EXPECT_EQ(sh("exec \"$T\" '" + sample + "' '" + path("x.png") + "' --max-pixels 268435457").code, 2);

  // The default is tens of megapixels: about 13000 x 11300 pixels are refused.
  d.lines[0].x2 = 3000;
  d.lines[0].y2 = 2600;
  ASSERT_TRUE(jwcfix::writeFile(path("huge.jwc"), d));
  r = sh("exec \"$T\" '" + path("huge.jwc") + "' '" + path("huge.bmp") + "'");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(path("huge.bmp")));
}

TEST_F(Hostile, ScalesThatAreNoNumbers) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
    SCOPED_TRACE(bad);
    jwcfix::Drawing d = jwcfix::sampleDrawing();
    d.floatScales = true;
    d.floatScaleValues.fill(bad);
    ASSERT_TRUE(jwcfix::writeFile(path("bad.jwc"), d));
    Outcome r = sh("exec \"$T\" '" + path("bad.jwc") + "' '" + path("bad.emf") + "' --scale 100");
    EXPECT_TRUE(r.code == 0 || r.code == 5) << r.err;  // drawn, or nothing to draw: no crash
  }
}

}  // namespace
