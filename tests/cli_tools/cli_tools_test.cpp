// The command-line tools as people and scripts use them: exit codes, the
// one-line reasons, and the files they write.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/jwcfixture/jwcfixture.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int code;
  std::string err;
};

// Runs a tool of the build with arguments (quoted for the shell), capturing stderr.
Outcome run(const std::string& tool, const std::vector<std::string>& args) {
  std::string cmd = "'" + std::string(OX_BINARY_DIR) + "/bin/" + tool + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  int status = p ? pclose(p) : -1;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

class Tools : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("oxcli-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    sample = (dir / "sample.jwc").string();
    ASSERT_TRUE(jwcfix::writeFile(sample, jwcfix::sampleDrawing()));
    // Keep the user's settings and registry out of the way.
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
  std::string sample;
};

bool startsWith(const std::string& file, const std::string& magic) {
  std::ifstream f(file, std::ios::binary);
  std::string head(magic.size(), '\0');
  f.read(head.data(), std::streamsize(head.size()));
  return head == magic;
}

TEST_F(Tools, ConvertsToEveryKind) {
  struct Case {
    const char* name;
    std::string magic;
  } cases[] = {
      {"a.emf", std::string("\x01\x00\x00\x00", 4)},
      {"a.wmf", std::string("\xD7\xCD\xC6\x9A", 4)},
      {"a.bmp", "BM"},
      {"a.jpg", "\xFF\xD8"},
      {"a.png", "\x89PNG"},
      {"a.dxf", "0\r\nSECTION"},
      {"a.jwc", "jw_cad(c)data"},
  };
  for (const auto& c : cases) {
    Outcome r = run("ox-convert", {sample, path(c.name)});
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
    EXPECT_TRUE(startsWith(path(c.name), c.magic)) << c.name;
  }
  // --to wins over the extension; the scale changes the picture's size.
  EXPECT_EQ(run("ox-convert", {sample, path("b.out"), "--to", "png", "--scale", "200"}).code, 0);
  EXPECT_TRUE(startsWith(path("b.out"), "\x89PNG"));
  EXPECT_LT(fs::file_size(path("b.out")), fs::file_size(path("a.png")));
}

TEST_F(Tools, AreaSelectsPartOfTheDrawing) {
  ASSERT_EQ(run("ox-convert", {sample, path("all.emf")}).code, 0);
  // The sample's title block lies in the lower right of the A3 sheet at 1:100.
  Outcome r = run("ox-convert", {sample, path("part.emf"), "--area", "30000,0,42000,10000"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_LT(fs::file_size(path("part.emf")), fs::file_size(path("all.emf")));
  Outcome none = run("ox-convert", {sample, path("none.emf"), "--area", "-900,-900,-800,-800"});
  EXPECT_EQ(none.code, 5);
  EXPECT_NE(none.err.find("sample.jwc"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("none.emf")));
}

TEST_F(Tools, FailuresHaveTheirCodesAndOneLine) {
  std::ofstream(path("text.jwc")) << "hello, not a drawing";
  std::vector<uint8_t> damaged = jwcfix::build(jwcfix::sampleDrawing());
  damaged.resize(1000);
  jwcfix::writeFile(path("short.jwc"), damaged);
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {
      {{path("missing.jwc"), path("x.emf")}, 3},
      {{path("text.jwc"), path("x.emf")}, 4},
      {{path("short.jwc"), path("x.emf")}, 4},
      {{sample, path("no/such/folder/x.emf")}, 6},
      {{sample, path("x.txt")}, 2},
      {{sample}, 2},
      {{sample, path("x.emf"), "--scale", "0"}, 2},
      {{sample, path("x.emf"), "--scale", "12abc"}, 2},
      {{sample, path("x.jpg"), "--quality", "101"}, 2},
      {{sample, path("x.emf"), "--area", "1,2,3"}, 2},
      {{sample, path("x.emf"), "--frobnicate"}, 2},
  };
  for (const auto& c : cases) {
    Outcome r = run("ox-convert", c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (c.code != 2) EXPECT_NE(r.err.find(c.args[0]), std::string::npos) << r.err;
  }
  EXPECT_EQ(run("ox-convert", {"--help"}).code, 0);
}

TEST_F(Tools, BatchWithProgressAndSummary) {
  fs::create_directories(dir / "out");
  std::ofstream(path("bad.jwc")) << "x";
  Outcome r = run("ox-convert", {"--to", "png", "--outdir", path("out"), sample, path("bad.jwc")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("[1/2]"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("converted 1 of 2"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "sample.png"));
  EXPECT_EQ(run("ox-convert", {"--to", "png", "--outdir", path("out"), sample}).code, 0);
}

TEST_F(Tools, RenderAndInfo) {
  EXPECT_EQ(run("jwcrender", {sample, path("view.png"), "--size", "300x200"}).code, 0);
  EXPECT_TRUE(startsWith(path("view.png"), "\x89PNG"));
  EXPECT_EQ(run("jwcrender", {sample, path("view.png"), "--size", "0x200"}).code, 2);
  EXPECT_EQ(run("jwcrender", {path("missing.jwc"), path("v.png")}).code, 1);
  EXPECT_EQ(run("jwcinfo", {sample}).code, 0);
  EXPECT_EQ(run("jwcinfo", {path("missing.jwc")}).code, 1);
}

}  // namespace
