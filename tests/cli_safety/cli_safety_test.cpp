// ox-convert against what a hostile or careless user gives it: FIFOs in and
// out, a file size limit in the middle of a save, pictures larger than a user
// can open, scales that are no numbers, the drawing itself as the target,
// settings files that are none, paths longer than the kernel's buffer, file
// names with control characters.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "tests/support/shell.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace fs = std::filesystem;

namespace {

using oxtest::Outcome;

// Runs a shell script with ox-convert's path in $T and ox-jwcinfo's in $I,
// capturing stderr; at most 60 seconds, so that a tool that hangs fails the
// test instead of the run.
Outcome sh(const std::string& script) {
  const std::string bin = std::string(OX_BINARY_DIR) + "/bin/";
  return oxtest::RunScript(script, {{"T", bin + "ox-convert"}, {"I", bin + "ox-jwcinfo"}}, 60);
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

std::string slurp(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// The drawing itself as the target, by its own name or another (a hard link,
// a symbolic link, a path through "."): refused in one line, the drawing
// untouched, in both forms.
TEST_F(Hostile, TheDrawingItselfIsNeverTheTarget) {
  const std::string before = slurp(sample);
  ASSERT_EQ(::link(sample.c_str(), path("hard.jwc").c_str()), 0);
  ASSERT_EQ(::symlink(sample.c_str(), path("soft.jwc").c_str()), 0);
  for (const std::string& target : {sample, path("hard.jwc"), path("soft.jwc"), (dir / "." / "sample.jwc").string()}) {
    SCOPED_TRACE(target);
    Outcome r = sh("exec \"$T\" '" + sample + "' '" + target + "'");
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("is the drawing itself"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(sample), before);
  }
  Outcome r = sh("exec \"$T\" --to jwc --overwrite --outdir '" + dir.string() + "' '" + sample + "'");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("is the drawing itself"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(sample), before);
}

// A settings file that cannot be used is a usage error in one line, as a
// missing one is, never a silent run with the defaults.
TEST_F(Hostile, SettingsFilesThatAreNone) {
  std::ofstream(path("big.ini")) << std::string(5 << 20, ';');
  std::ofstream(path("nul.ini")) << std::string("[Line]\0Color=1\n", 15);
  fs::create_directories(dir / "folder.ini");
  ASSERT_EQ(::mkfifo(path("fifo.ini").c_str(), 0600), 0);
  for (const std::string& settings : {path("big.ini"), path("nul.ini"), path("folder.ini"),
                                      path("fifo.ini"), std::string("/dev/zero"), path("missing.ini")}) {
    SCOPED_TRACE(settings);
    Outcome r = sh("exec \"$T\" --settings '" + settings + "' '" + sample + "' '" + path("x.png") + "'");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(settings), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("x.png")));
  }
  std::ofstream(path("ok.ini")) << "[Line]\n";
  EXPECT_EQ(sh("exec \"$T\" --settings='" + path("ok.ini") + "' '" + sample + "' '" + path("x.png") + "'").code, 0);
}

// Paths past the kernel's 259-byte name buffer: a drawing is read and a JWC
// or DXF written through them as through short ones.
TEST_F(Hostile, PathsLongerThanTheKernelsBuffer) {
  fs::path deep = dir;
  for (int i = 0; i < 6; ++i) deep /= std::string(50, char('a' + i));
  fs::create_directories(deep);
  const std::string in = (deep / "drawing.jwc").string();
  ASSERT_GT(in.size(), 300u);
  fs::copy_file(sample, in);
  for (const char* ext : {".png", ".jwc", ".dxf"}) {
    SCOPED_TRACE(ext);
    const std::string out = (deep / (std::string("out") + ext)).string();
    Outcome r = sh("exec \"$T\" '" + in + "' '" + out + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(fs::exists(out) ? fs::file_size(out) : 0, 0u);
  }
  // The JWC written through the long path is the drawing again.
  Outcome again = sh("exec \"$T\" '" + (deep / "out.jwc").string() + "' '" + path("again.png") + "'");
  EXPECT_EQ(again.code, 0) << again.err;
  Outcome info = sh("exec \"$I\" --check '" + in + "' >/dev/null");
  EXPECT_EQ(info.code, 0) << info.err;
}

// A drawing whose own scale is no usable output scale says which field, and
// is refused as damaged; with --scale it converts (ScalesThatAreNoNumbers).
TEST_F(Hostile, OwnScalesThatCannotBeOutputScales) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::denorm_min(), -100.0f, 0.0f}) {
    SCOPED_TRACE(bad);
    jwcfix::Drawing d = jwcfix::sampleDrawing();
    d.floatScales = true;
    d.floatScaleValues.fill(bad);
    ASSERT_TRUE(jwcfix::writeFile(path("bad.jwc"), d));
    Outcome r = sh("exec \"$T\" '" + path("bad.jwc") + "' '" + path("bad.png") + "'");
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_EQ(lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("scale of group"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("output scale must be"), std::string::npos) << r.err;
  }
}

// Control characters of file names are escaped in every line, so that a name
// cannot forge a line of its own.
TEST_F(Hostile, ControlCharactersInNamesAreEscaped) {
  const std::string odd = path("a\nconverted 9 of 9\x1b[2J.jwc");
  std::ofstream(odd) << "not a drawing";
  Outcome single = sh("exec \"$T\" '" + odd + "' '" + path("x.png") + "'");
  EXPECT_EQ(single.code, 4) << single.err;
  EXPECT_EQ(lines(single.err), 1u) << single.err;
  EXPECT_NE(single.err.find("a\\nconverted 9 of 9\\x1B[2J.jwc"), std::string::npos) << single.err;
  Outcome batch = sh("exec \"$T\" --to png --outdir '" + path("out") + "' '" + odd + "' '" + sample + "'");
  EXPECT_EQ(batch.code, 1) << batch.err;
  EXPECT_EQ(batch.err.find('\x1b'), std::string::npos) << batch.err;
  EXPECT_EQ(lines(batch.err), 4u) << batch.err;  // two progress lines, one reason, the summary
}

}  // namespace
