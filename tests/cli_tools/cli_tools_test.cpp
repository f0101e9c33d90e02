// The command-line tools as people and scripts use them: exit codes, the
// one-line reasons, and the files they write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "platform/image/image.h"
#include "tests/oracle.h"
#include "tests/support/shell.h"
#include "tools/jwcfixture/jwcfixture.h"
#include "tools/jwwfixture/jwwfixture.h"

namespace fs = std::filesystem;

namespace {

using oxtest::Outcome;

// Runs a tool of the build with arguments, capturing one of its outputs (the
// other is dropped).
Outcome capture(const std::string& tool, const std::vector<std::string>& args, bool stdoutNotStderr) {
  std::string cmd = oxtest::ShellQuote(std::string(OX_BINARY_DIR) + "/bin/" + tool);
  for (const auto& a : args) cmd += " " + oxtest::ShellQuote(a);
  cmd += stdoutNotStderr ? " 2>/dev/null" : " 2>&1 >/dev/null";
  return oxtest::RunCommand(cmd);
}

// The exit code and the standard error.
Outcome run(const std::string& tool, const std::vector<std::string>& args) {
  return capture(tool, args, false);
}

// The exit code and the standard output.
Outcome runOut(const std::string& tool, const std::vector<std::string>& args) {
  return capture(tool, args, true);
}

// A program of the build by its name, or by the name it is installed under
// ("ox-" before it) where the build gives it that one.
std::string tool(const std::string& name) {
  const std::string bin = std::string(OX_BINARY_DIR) + "/bin/";
  return fs::exists(bin + name) || !fs::exists(bin + "ox-" + name) ? bin + name : bin + "ox-" + name;
}

// Runs a shell script with ox-convert's path in $T; the exit code and the
// standard error (the script's standard output goes nowhere unless it says).
Outcome shell(const std::string& script) {
  return oxtest::RunScript(script, {{"T", tool("ox-convert")}}, 120);
}

std::string slurp(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = std::min(text.find('\n', at), text.size());
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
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
      // Options that would change nothing in DXF or JWC output are refused.
      {{sample, path("x.dxf"), "--scale", "50"}, 2},
      {{sample, path("x.jwc"), "--area", "0,0,100,100"}, 2},
      {{"--to", "dxf", "--outdir", path("o"), "--scale", "50", sample}, 2},
      {{sample, path("no/such/folder/x.dxf")}, 6},
      {{sample, path("no/such/folder/x.jwc")}, 6},
      {{"--to", "png", "--outdir", path("o"), "-j", "0", sample}, 2},
  };
  for (const auto& c : cases) {
    Outcome r = run("ox-convert", c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    if (c.code != 2) EXPECT_NE(r.err.find(c.args[0]), std::string::npos) << r.err;
    // Each line says it once: the target is named once, no bare kernel code.
    if (c.code == 6) {
      const std::string& target = c.args[1];
      size_t first = r.err.find(target);
      EXPECT_NE(first, std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(target, first + 1), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("OpenError"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("ru/REZ"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    }
  }
  // A text file is no drawing at all, not a damaged one.
  Outcome text = run("ox-convert", {path("text.jwc"), path("x.emf")});
  EXPECT_NE(text.err.find("not a drawing"), std::string::npos) << text.err;
  EXPECT_EQ(text.err.find("damaged"), std::string::npos) << text.err;
  Outcome shortFile = run("ox-convert", {path("short.jwc"), path("x.emf")});
  EXPECT_NE(shortFile.err.find("damaged"), std::string::npos) << shortFile.err;
  EXPECT_EQ(run("ox-convert", {"--help"}).code, 0);
}

// Two drawings of the same name would write the same picture: the later one
// is refused with its own line and the batch fails; nothing is overwritten.
// A missing output folder is made. With -j the lines still come in input order.
// A DXF or JWC target that cannot be written: exit code 6 and one line with
// the target, the step and the system's reason as the kernel's save report
// gives them; the old file stays. A write past the file size limit (the
// shell's ulimit, in blocks of 512 or 1024 bytes) fails in the middle.
TEST_F(Tools, DxfAndJwcSaveFailuresSayWhy) {
  fs::create_directories(path("folder.dxf"));
  fs::create_directories(path("folder.jwc"));
  std::ofstream(path("old.dxf")) << "old";
  std::ofstream(path("old.jwc")) << "old";
  struct Case {
    std::string target;
    bool limited;  // with a file size limit of one block
    const char* says;
  } cases[] = {
      {path("folder.dxf"), false, ": is a folder, not a file"},
      {path("folder.jwc"), false, ": is a folder, not a file"},
      {path("missing/x.dxf"), false, ": No such file or directory"},
      {path("old.dxf"), true, ": File too large"},
      {path("old.jwc"), true, ": File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Outcome r = c.limited ? shell("ulimit -f 1; \"$T\" '" + sample + "' '" + c.target + "'")
                          : run("ox-convert", {sample, c.target});
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    const std::string verb = c.limited ? "cannot write " : "cannot create ";
    EXPECT_NE(r.err.find(verb + c.target + c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(slurp(path("old.dxf")), "old");
  EXPECT_EQ(slurp(path("old.jwc")), "old");
  // Without a registry, the template shipped with ox serves the export and no
  // registry is made for it.
  ASSERT_EQ(run("ox-convert", {sample, path("new.dxf")}).code, 0);
  EXPECT_FALSE(fs::exists(dir / "ox"));
}

TEST_F(Tools, BatchNeverOverwritesAndKeepsInputOrder) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  jwcfix::Drawing small;
  small.addLine(0, 0, 10, 10);
  ASSERT_TRUE(jwcfix::writeFile(path("a/plan.jwc"), jwcfix::sampleDrawing()));
  ASSERT_TRUE(jwcfix::writeFile(path("b/plan.jwc"), small));
  Outcome r = run("ox-convert", {"--to", "png", "--outdir", path("new/out"), path("a/plan.jwc"),
                                 path("b/plan.jwc")});
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("converted 1 of 2"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ox-convert: " + path("b/plan.jwc") + ":"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ox-convert: " + path("a/plan.jwc") + ":"), std::string::npos) << r.err;
  ASSERT_TRUE(fs::exists(dir / "new" / "out" / "plan.png"));
  // The picture is the first drawing's (the sample, much larger than one line).
  Outcome one = run("ox-convert", {path("a/plan.jwc"), path("ref.png")});
  ASSERT_EQ(one.code, 0) << one.err;
  EXPECT_EQ(fs::file_size(dir / "new" / "out" / "plan.png"), fs::file_size(path("ref.png")));

  std::vector<std::string> args = {"--to", "emf", "--outdir", path("par"), "-j", "3"};
  std::ofstream(path("bad.jwc")) << "x";
  for (int i = 0; i < 5; ++i) {
    std::string name = path("d" + std::to_string(i) + ".jwc");
    ASSERT_TRUE(jwcfix::writeFile(name, i % 2 ? small : jwcfix::sampleDrawing()));
    args.push_back(i == 2 ? path("bad.jwc") : name);
  }
  Outcome par = run("ox-convert", args);
  EXPECT_EQ(par.code, 1) << par.err;
  size_t at = 0;
  for (int i = 1; i <= 5; ++i) {
    size_t p = par.err.find("[" + std::to_string(i) + "/5]", at);
    ASSERT_NE(p, std::string::npos) << i << "\n" << par.err;
    at = p;
    if (i == 3) EXPECT_NE(par.err.find("bad.jwc: not a drawing", at), std::string::npos) << par.err;
  }
  EXPECT_NE(par.err.find("converted 4 of 5 drawings", at), std::string::npos) << par.err;
  for (int i : {0, 1, 3, 4})
    EXPECT_TRUE(startsWith(path("par/d" + std::to_string(i) + ".emf"), std::string("\x01\0\0\0", 4)));
}

TEST_F(Tools, BatchWithProgressAndSummary) {
  fs::create_directories(dir / "out");
  std::ofstream(path("bad.jwc")) << "x";
  Outcome r = run("ox-convert", {"--to", "png", "--outdir", path("out"), sample, path("bad.jwc")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("[1/2]"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("converted 1 of 2"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "sample.png"));
  // A second run finds the target there: refused unless told, and says which.
  Outcome again = run("ox-convert", {"--to", "png", "--outdir", path("out"), sample});
  EXPECT_EQ(again.code, 1) << again.err;
  EXPECT_NE(again.err.find(path("out/sample.png") + " exists"), std::string::npos) << again.err;
  // --no-clobber counts it as done and leaves it; --overwrite replaces it.
  const auto inode = [&] {
    struct stat st {};
    ::stat(path("out/sample.png").c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode();
  Outcome skip = run("ox-convert", {"-n", "--to", "png", "--outdir", path("out"), sample});
  EXPECT_EQ(skip.code, 0) << skip.err;
  EXPECT_NE(skip.err.find("skipped"), std::string::npos) << skip.err;
  EXPECT_EQ(inode(), before);
  Outcome over = run("ox-convert", {"--overwrite", "--to", "png", "--outdir", path("out"), sample});
  EXPECT_EQ(over.code, 0) << over.err;
  EXPECT_NE(inode(), before);
  EXPECT_EQ(run("ox-convert", {"-n", "--overwrite", "--to", "png", "--outdir", path("out"), sample}).code, 2);
  // The single form replaces its target as it always did, unless --no-clobber.
  ASSERT_EQ(run("ox-convert", {sample, path("one.png")}).code, 0);
  EXPECT_EQ(run("ox-convert", {sample, path("one.png")}).code, 0);
  std::ofstream(path("keep.png")) << "mine";
  EXPECT_EQ(run("ox-convert", {"--no-clobber", sample, path("keep.png")}).code, 0);
  EXPECT_EQ(fs::file_size(path("keep.png")), 4u);
}

// The office suite, where most pictures end up: it places our EMF at the size
// the chosen scale gives it, and reads the texts of our DXF as they were.
TEST_F(Tools, OfficeSuiteTakesTheEmfAtItsScaleAndTheDxfTexts) {
#ifndef OX_SOFFICE
  OX_ORACLE_MISSING("LibreOffice (soffice) not found");
#else
  // An 80 x 40 mm rectangle on paper at 1:100 with a text inside it.
  jwcfix::Drawing d;
  const double w = d.paperToUnits(80), h = d.paperToUnits(40);
  d.addChain({{0, 0}, {w, 0}, {w, h}, {0, h}}, true);
  d.addTextAt(w * 0.3, h * 0.4, 0, 3, 0, 0, jwcfix::sjis("平面図"));
  const std::string in = path("rect.jwc");
  ASSERT_TRUE(jwcfix::writeFile(in, d));
  ASSERT_EQ(run("ox-convert", {in, path("rect.emf"), "--scale", "100"}).code, 0);
  ASSERT_EQ(run("ox-convert", {in, path("rect.dxf")}).code, 0);

  const std::string profile = "file://" + path("office-profile");
  auto office = [&](const std::string& to, const std::string& file) {
    std::string cmd = "timeout 600 '" OX_SOFFICE "' -env:UserInstallation='" + profile +
                      "' --headless --convert-to " + to + " --outdir '" + path("office") + "' '" +
                      file + "' >/dev/null 2>&1";
    return std::system(cmd.c_str());
  };
  ASSERT_EQ(office("bmp", path("rect.emf")), 0);
  ASSERT_EQ(office("svg", path("rect.dxf")), 0);

  // The ink of the page picture (96 pixels an inch): the rectangle, 80 x 40 mm.
  w32::ImageResult page = w32::ReadImageFile(path("office/rect.bmp"));
  ASSERT_TRUE(page.ok()) << page.error;
  int x0 = page.surface.width, y0 = page.surface.height, x1 = -1, y1 = -1;
  for (int y = 0; y < page.surface.height; ++y)
    for (int x = 0; x < page.surface.width; ++x) {
      const uint32_t c = page.surface.at(x, y);
      if (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 3 * 128) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  ASSERT_GE(x1, x0) << "the office suite drew nothing of our EMF";
  const double mmPerPixel = 25.4 / 96.0;
  EXPECT_NEAR((x1 - x0 + 1) * mmPerPixel, 80.0, 1.5);
  EXPECT_NEAR((y1 - y0 + 1) * mmPerPixel, 40.0, 1.5);

  std::ifstream svg(path("office/rect.svg"));
  std::string text((std::istreambuf_iterator<char>(svg)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("平面図"), std::string::npos) << "the DXF's text as the office suite read it";
#endif
}

// Ended by SIGTERM at any moment of a save, ox-convert leaves the old file or
// the whole new one, and none of its temporaries, in the folder or in /tmp.
TEST_F(Tools, EndedMidSaveLeavesTheOldFileOrTheNewOne) {
  const std::string in = path("big.jwc"), out = path("out.emf");
  ASSERT_TRUE(jwcfix::writeFile(in, jwcfix::makeLines(300000, false)));
  const std::string tool = std::string(OX_BINARY_DIR) + "/bin/ox-convert";
  auto tmpEntries = [] {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/tmp"))
      n += e.path().filename().string().rfind("ox-convert-", 0) == 0;
    return n;
  };
  const size_t tmpBefore = tmpEntries();
  bool sawOld = false, sawNew = false;
  for (int delayMs : {5, 40, 120, 300, 800, -1}) {  // -1: left to finish
    SCOPED_TRACE(delayMs);
    { std::ofstream(out, std::ios::binary) << "old"; }
    pid_t pid = ::fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      ::execl(tool.c_str(), tool.c_str(), in.c_str(), out.c_str(), (char*)nullptr);
      ::_exit(127);
    }
    if (delayMs >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      ::kill(pid, SIGTERM);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << status;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.jwc", "out.emf", "sample.jwc"}));
    std::ifstream f(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes == "old") {
      sawOld = true;
    } else {
      // The whole EMF: its header's byte count is the file's size.
      ASSERT_GE(bytes.size(), 88u);
      uint32_t total = 0;
      std::memcpy(&total, bytes.data() + 48, 4);
      EXPECT_EQ(total, bytes.size());
      sawNew = true;
    }
  }
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
  EXPECT_EQ(tmpEntries(), tmpBefore);
}

TEST_F(Tools, RenderAndInfo) {
  EXPECT_EQ(run("ox-jwcrender", {sample, path("view.png"), "--size", "300x200"}).code, 0);
  EXPECT_TRUE(startsWith(path("view.png"), "\x89PNG"));
  EXPECT_EQ(run("ox-jwcrender", {sample, path("view.png"), "--size", "0x200"}).code, 2);
  EXPECT_EQ(run("ox-jwcrender", {path("missing.jwc"), path("v.png")}).code, 1);
  EXPECT_EQ(run("ox-jwcinfo", {sample}).code, 0);
  EXPECT_EQ(run("ox-jwcinfo", {path("missing.jwc")}).code, 1);
}


// --version on every program, one version for all; every way of giving the
// same conversion gives the same bytes: -o, --option=value, --, the standard
// input (a file or a pipe) and the standard output.
TEST_F(Tools, CommandLineLikeItsPeers) {
  std::string version;
  for (const char* name : {"ox-convert", "ox-jwcinfo", "ox-jwcrender", "ox-emfplay", "jwcfix", "jwwfix"}) {
    Outcome v = capture(fs::path(tool(name)).filename().string(), {"--version"}, true);
    EXPECT_EQ(v.code, 0) << name;
    ASSERT_EQ(v.err.rfind(fs::path(tool(name)).filename().string() + " (ox) ", 0), 0u) << v.err;
    const std::string number = v.err.substr(v.err.find(") ") + 2);
    if (version.empty()) version = number;
    EXPECT_EQ(number, version) << name;
  }
  EXPECT_NE(version.find('.'), std::string::npos) << version;

  ASSERT_EQ(run("ox-convert", {sample, path("ref.png"), "--scale", "200"}).code, 0);
  const std::string ref = slurp(path("ref.png"));
  fs::copy_file(sample, path("-dash.jwc"));
  const std::string q = "'" + sample + "'";
  const std::string scripts[] = {
      "exec \"$T\" " + q + " -o '" + path("a.png") + "' --scale=200",
      "exec \"$T\" --scale 200 -o'" + path("a.png") + "' " + q,
      "cd '" + dir.string() + "' && exec \"$T\" --scale=200 -- -dash.jwc a.png",
      "exec \"$T\" - '" + path("a.png") + "' --scale 200 < " + q,
      "cat " + q + " | \"$T\" - '" + path("a.png") + "' --scale 200",
      "exec \"$T\" --to=png --scale 200 " + q + " - > '" + path("a.png") + "'",
      "cat " + q + " | \"$T\" --to png --scale 200 - - > '" + path("a.png") + "'",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    fs::remove(path("a.png"));
    Outcome r = shell(script);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(slurp(path("a.png")) == ref);
  }
  // Every kind streams; the standard output needs --to; failures name "-".
  for (const char* kind : {"emf", "pdf", "svg", "dxf"}) {
    Outcome r = shell("exec \"$T\" --to " + std::string(kind) + " " + q + " - > '" + path("s") + "'");
    EXPECT_EQ(r.code, 0) << kind << ": " << r.err;
    EXPECT_GT(fs::file_size(path("s")), 100u) << kind;
  }
  EXPECT_EQ(shell("exec \"$T\" " + q + " - > /dev/null").code, 2);
  Outcome bad = shell("echo 'no drawing' | \"$T\" - '" + path("b.png") + "'");
  EXPECT_EQ(bad.code, 4) << bad.err;
  EXPECT_EQ(bad.err.rfind("ox-convert: -: not a drawing", 0), 0u) << bad.err;
  // Options that take no value, values of the wrong kind.
  EXPECT_EQ(run("ox-convert", {"--quiet=yes", sample, path("x.png")}).code, 2);
  EXPECT_EQ(run("ox-convert", {"--scale=", sample, path("x.png")}).code, 2);
  EXPECT_EQ(run("ox-convert", {sample, path("x.png"), "-o", path("y.png")}).code, 2);
  EXPECT_EQ(run("ox-convert", {"-r", sample, path("x.png")}).code, 2);
  // --quiet: nothing on the standard error when all goes well.
  Outcome quiet = run("ox-convert", {"-q", "--to", "png", "--outdir", path("q"), sample});
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.err, "");
}

// A folder stands for its drawings with --recursive, their tree rebuilt under
// --outdir; other files are left; without it the folder is refused.
TEST_F(Tools, RecursiveRebuildsTheTree) {
  fs::create_directories(dir / "in" / "sub" / "deeper");
  fs::copy_file(sample, dir / "in" / "top.jwc");
  fs::copy_file(sample, dir / "in" / "sub" / "UPPER.JWC");
  ASSERT_TRUE(jwwfix::writeFile(path("in/sub/deeper/w.jww"), jwwfix::sampleDrawing()));
  std::ofstream(path("in/sub/readme.txt")) << "not a drawing";
  fs::create_directory_symlink(dir / "in", dir / "in" / "sub" / "loop");
  Outcome r = run("ox-convert", {"-r", "--to", "svg", "--outdir", path("out"), path("in")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("converted 3 of 3 drawings"), std::string::npos) << r.err;
  for (const char* made : {"out/top.svg", "out/sub/UPPER.svg", "out/sub/deeper/w.svg"})
    EXPECT_TRUE(startsWith(path(made), "<?xml")) << made;
  EXPECT_FALSE(fs::exists(path("out/sub/readme.svg")));
  Outcome flat = run("ox-convert", {"--to", "svg", "--outdir", path("flat"), path("in"), sample});
  EXPECT_EQ(flat.code, 1);
  EXPECT_NE(flat.err.find("is a folder (--recursive"), std::string::npos) << flat.err;
}

// The report: one JSON line per drawing in input order, with what a
// scheduler needs, for file names of any bytes (Shift-JIS, a newline).
TEST_F(Tools, ReportIsOneJsonLinePerDrawing) {
  const std::string sjis = path("\x90\x7d\x96\xca.jwc");  // "図面" in Shift-JIS
  const std::string newline = path("two\nlines.jwc");
  fs::copy_file(sample, sjis);
  std::ofstream(newline) << "not a drawing";
  Outcome r = run("ox-convert", {"--report", path("r.jsonl"), "-j", "2", "--to", "png", "--outdir",
                                 path("out"), sjis, newline, sample});
  EXPECT_EQ(r.code, 1) << r.err;
  ASSERT_EQ(run("ox-convert", {"-n", "--report=" + path("r.jsonl"), sample, path("out/sample.png")}).code, 0);
  std::vector<std::string> got = linesOf(slurp(path("r.jsonl")));
  ASSERT_EQ(got.size(), 4u) << slurp(path("r.jsonl"));
  EXPECT_EQ(got[0].rfind("{\"input\":\"" + dir.string() + "/\\udc90}\\udc96\\udcca.jwc\",\"output\":\"" +
                             path("out/") + "\\udc90}\\udc96\\udcca.png\",\"status\":\"converted\",\"code\":0,",
                         0), 0u) << got[0];
  EXPECT_NE(got[1].find("two\\u000alines.jwc\""), std::string::npos) << got[1];
  EXPECT_NE(got[1].find("\"status\":\"failed\",\"code\":4,\"message\":\"not a drawing"), std::string::npos) << got[1];
  EXPECT_NE(got[2].find("\"status\":\"converted\""), std::string::npos) << got[2];
  EXPECT_NE(got[3].find("\"status\":\"skipped\""), std::string::npos) << got[3];
  for (const std::string& line : got) EXPECT_NE(line.find(",\"seconds\":"), std::string::npos) << line;
  // An independent JSON reader takes every line back, names as their bytes.
  const std::string check =
      "import json,sys\n"
      "for l in open(sys.argv[1], 'rb'):\n"
      "  r = json.loads(l)\n"
      "  sys.stdout.buffer.write(r['input'].encode('utf-8', 'surrogateescape') + b'\\0')\n";
  std::ofstream(path("check.py")) << check;
  Outcome read = oxtest::RunCommand("python3 " + oxtest::ShellQuote(path("check.py")) + " " +
                                    oxtest::ShellQuote(path("r.jsonl")));
  ASSERT_EQ(read.code, 0);
  const std::string& names = read.err;
  EXPECT_EQ(names, sjis + '\0' + newline + '\0' + sample + '\0' + sample + '\0');
}

// The same drawing and settings give the same bytes on every run, in every
// kind (PDF's creation date included), in runs a second apart.
TEST_F(Tools, SameDrawingSameBytes) {
  const char* kinds[] = {"emf", "wmf", "bmp", "jpg", "png", "pdf", "svg", "dxf", "jwc"};
  for (const char* k : kinds)
    ASSERT_EQ(run("ox-convert", {sample, path(std::string("1.") + k)}).code, 0) << k;
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for (const char* k : kinds) {
    ASSERT_EQ(run("ox-convert", {sample, path(std::string("2.") + k)}).code, 0) << k;
    EXPECT_TRUE(slurp(path(std::string("1.") + k)) == slurp(path(std::string("2.") + k))) << k;
  }
}

// A batch run by an existing scheduler: GNU parallel with two workers, each
// drawing its own ox-convert, one report for all; a rerun skips what is done
// and the bad drawing fails alone.
TEST_F(Tools, GnuParallelRunsABatchAndCollectsTheReport) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) {
    OX_ORACLE_MISSING("GNU parallel not found (apt-get install parallel)");
  }
  fs::create_directories(dir / "in");
  for (int i = 0; i < 6; ++i) fs::copy_file(sample, dir / "in" / ("d" + std::to_string(i) + ".jwc"));
  std::ofstream(path("in/bad.jwc")) << "not a drawing";
  const std::string job = "cd '" + dir.string() +
                          "' && ls in/*.jwc | parallel --will-cite -j 2 \"$T\" -q -n --report r.jsonl "
                          "{} out/{/.}.png";
  Outcome first = shell("mkdir -p '" + path("out") + "' && " + job);
  EXPECT_EQ(first.code, 1) << first.err;  // parallel: the number of failed jobs
  Outcome second = shell(job);
  EXPECT_EQ(second.code, 1) << second.err;
  std::vector<std::string> got = linesOf(slurp(path("r.jsonl")));
  ASSERT_EQ(got.size(), 14u);
  int converted = 0, skipped = 0, failed = 0;
  for (const std::string& line : got) {
    ASSERT_EQ(line.front(), '{');
    ASSERT_EQ(line.back(), '}');
    converted += line.find("\"status\":\"converted\"") != std::string::npos;
    skipped += line.find("\"status\":\"skipped\"") != std::string::npos;
    failed += line.find("\"status\":\"failed\",\"code\":4") != std::string::npos;
  }
  EXPECT_EQ(converted, 6);
  EXPECT_EQ(skipped, 6);
  EXPECT_EQ(failed, 2);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(startsWith(path("out/d" + std::to_string(i) + ".png"), "\x89PNG"));
}

}  // namespace

// jwcinfo --check: one drawing damaged in each part of the file, each line
// compared whole, and the exit code scripts read.
TEST_F(Tools, CheckSaysWhatIsWrongAndWhere) {
  jwcfix::Drawing small;
  small.addLine(0, 0, 100, 100);
  small.addLine(0, 0, 100, 100);
  small.addCircle(50, 50, 10);
  small.addCircle(50, 50, 20);
  small.addText(0, 0, 40, 0, 3, 0, 0, "AB");
  small.addPoint(1, 1);
  small.addPoint(2, 2);
  const std::vector<uint8_t> good = jwcfix::build(small);
  const jwcfix::Layout l = jwcfix::layoutOf(small);
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  auto variant = [&](auto change) {
    jwcfix::Drawing d = small;
    change(d);
    return jwcfix::build(d);
  };
  const std::string no = "; the drawing cannot be opened";
  const std::string n = std::to_string(good.size());
  struct Case {
    const char* file;
    std::vector<uint8_t> bytes;
    int code;
    std::vector<std::string> lines;  // after "FILE: "
  };
  std::vector<Case> cases = {
      {"good.jwc", good, 0, {"ok"}},
      {"words.jwc", {'h', 'i', '\n'}, 4,
       {"not a drawing: it begins neither with \"jw_cad(c)data\" (JWC) nor with \"JwwData.\" (JWW)"}},
      {"header.jwc", cut(1000), 4, {"damaged: the file ends at byte 1000, inside its 1797-byte header" + no}},
      {"scales.jwc", cut(1807), 4,
       {"damaged: the file ends at byte 1807, inside the group scales (bytes 1797 to 1828)" + no}},
      {"layers.jwc", cut(2000), 4,
       {"damaged: the file ends at byte 2000, inside the layer block (bytes 1829 to 2388)" + no}},
      {"linec.jwc", variant([](jwcfix::Drawing& d) { d.lineCRaw = "0000:0000,1000:0000"; }), 4,
       {"damaged: header line C (offset 600) gives a text buffer of 65536 bytes (C1 to C2), more "
        "than the 64000 a drawing may have" + no}},
      {"linea.jwc", variant([](jwcfix::Drawing& d) { d.lineARaw = "2,2,1,5000"; }), 4,
       {"damaged: header line A (offset 200) gives 5000 points (field A4), which need 60000 bytes, "
        "but the whole file has " + n + " (room for at most " + std::to_string(good.size() / 12) + ")" + no}},
      {"circles.jwc", cut(l.circles + 40), 1,
       {"damaged: the file ends at byte " + std::to_string(l.circles + 40) +
        ", inside the circles and arcs: 1 of 2 read; the rest are blank records at 0,0, and every "
        "later part is missing"}},
      {"buffer.jwc", cut(l.textBuffer + 1), 1,
       {"damaged: the file ends at byte " + std::to_string(l.textBuffer + 1) +
        ", inside the text buffer: 1 of 3 bytes read; texts whose characters are missing show none, "
        "and the points and names are missing"}},
      {"points.jwc", cut(l.points + 12), 1,
       {"damaged: the file ends at byte " + std::to_string(l.points + 12) +
        ", inside the points: 1 of 2 read; the rest are blank points at 0,0, and the layer and group "
        "names are missing"}},
      {"names.jwc", cut(l.names + 8), 1,
       {"damaged: the file ends at byte " + std::to_string(l.names + 8) +
        ", inside the layer and group names: 8 of 2304 bytes read; the missing names are empty"}},
      {"records.jwc",
       variant([](jwcfix::Drawing& d) {
         d.lines[1].y1 = std::numeric_limits<float>::quiet_NaN();
         d.circles[0].radius = -1;
         d.texts[0].style = 0;
       }),
       1,
       {"line 2 at offset " + std::to_string(l.lines + 22) + ": an end point is not a number; not drawn",
        "circle 1 at offset " + std::to_string(l.circles) + ": radius -1 is not above 0; not drawn",
        "text 1 at offset " + std::to_string(l.texts) +
            ": text style 0 is not 1 to 10; its characters are not drawn"}},
  };
  std::vector<std::string> all;
  std::string expectAll;
  for (const Case& c : cases) {
    ASSERT_TRUE(jwcfix::writeFile(path(c.file), c.bytes));
    Outcome r = runOut("ox-jwcinfo", {"--check", path(c.file)});
    std::string expect;
    for (const std::string& line : c.lines) expect += path(c.file) + ": " + line + "\n";
    EXPECT_EQ(r.err, expect) << c.file;
    EXPECT_EQ(r.code, c.code) << c.file;
    all.push_back(path(c.file));
    expectAll += expect;
  }
  // Several drawings: every line in input order, the worst exit code.
  all.push_back(path("missing.jwc"));
  expectAll += path("missing.jwc") + ": cannot be opened: No such file or directory\n";
  all.insert(all.begin(), "--check");
  Outcome r = runOut("ox-jwcinfo", all);
  EXPECT_EQ(r.err, expectAll);
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(runOut("ox-jwcinfo", {"--check", path("missing.jwc"), path("good.jwc")}).code, 3);
  EXPECT_EQ(runOut("ox-jwcinfo", {"--check", path("names.jwc"), path("good.jwc")}).code, 1);

  // ox-convert names the same fault in its one line.
  Outcome convert = run("ox-convert", {path("linea.jwc"), path("x.emf")});
  EXPECT_EQ(convert.code, 4);
  EXPECT_NE(convert.err.find("header line A (offset 200) gives 5000 points (field A4)"), std::string::npos)
      << convert.err;
  Outcome folder = run("ox-convert", {dir.string(), path("x.emf")});
  EXPECT_EQ(folder.code, 3);
  EXPECT_NE(folder.err.find("is a folder, not a file"), std::string::npos) << folder.err;
}

// ---- JWW drawings ------------------------------------------------------------------------------

namespace {

// The real JWW drawings: the tests' copy, or the shared folder beside the
// source tree before the copy is there.
fs::path jwwFolder() {
  for (const char* dir : {"/tests/data/jww", "/../shared/jww"})
    if (fs::exists(fs::path(OX_SOURCE_DIR + std::string(dir)) / "サンプル.jww")) return OX_SOURCE_DIR + std::string(dir);
  return {};
}

std::vector<fs::path> realJwwDrawings() {
  std::vector<fs::path> files;
  if (fs::path dir = jwwFolder(); !dir.empty())
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.path().extension() == ".jww") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// An EMF's frame (its header's rclFrame, hundredths of a millimetre) as
// pixels at 96 per inch: the size its BMP, JPEG and PNG forms take.
std::pair<double, double> emfFramePixels(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  int32_t frame[4] = {};
  f.seekg(24);
  f.read(reinterpret_cast<char*>(frame), sizeof frame);
  auto px = [](int32_t hundredths) { return hundredths / 100.0 / 25.4 * 96.0; };
  return {px(frame[2] - frame[0]), px(frame[3] - frame[1])};
}

// The share of a picture's pixels that are not its background (its first pixel).
double inkShare(const w32::Surface& s) {
  if (s.width <= 0 || s.height <= 0) return 0;
  size_t ink = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) ink += s.at(x, y) != s.at(0, 0);
  return double(ink) / (double(s.width) * s.height);
}

// The counts of jwcinfo's line of the kernel's model: "lines N, circles and
// arcs N, texts N, points N" (the same for a JWC and a JWW drawing).
std::string kernelCounts(const std::string& info) {
  for (size_t line = 0; line < info.size(); line = info.find('\n', line) + 1) {
    const size_t start = info.compare(line, 15, "in the kernel: ") == 0 ? line + 15 : line;
    if (info.compare(start, 6, "lines ") == 0)
      return info.substr(start, std::min(info.find(';', start), info.find(", solids", start)) - start);
    if (info.find('\n', line) == std::string::npos) break;
  }
  return {};
}

}  // namespace

TEST_F(Tools, RealJwwDrawingsBecomePicturesOfTheirSize) {
  const std::vector<fs::path> files = realJwwDrawings();
  ASSERT_GE(files.size(), 6u) << "no real JWW drawings in tests/data/jww or ../shared/jww";
  for (const fs::path& in : files) {
    const std::string name = in.filename().string();
    const std::string emf = path(in.stem().string() + ".emf"), png = path(in.stem().string() + ".png");
    Outcome e = run("ox-convert", {in.string(), emf});
    ASSERT_EQ(e.code, 0) << name << ": " << e.err;
    Outcome p = run("ox-convert", {in.string(), png});
    ASSERT_EQ(p.code, 0) << name << ": " << p.err;
    EXPECT_EQ(e.err + p.err, "") << name;  // sound files: nothing to say
    EXPECT_TRUE(startsWith(emf, std::string("\x01\0\0\0", 4))) << name;
    // The PNG is the EMF's picture at 96 pixels per inch, with lines on it.
    w32::ImageResult img = w32::ReadImageFile(png);
    ASSERT_TRUE(img) << name << ": " << img.error;
    auto [w, h] = emfFramePixels(emf);
    EXPECT_GT(w, 50) << name;
    EXPECT_NEAR(img.surface.width, w, w * 0.05 + 2) << name;
    EXPECT_NEAR(img.surface.height, h, h * 0.05 + 2) << name;
    EXPECT_GT(inkShare(img.surface), 0.001) << name;
  }
  // The thumbnailer takes them too.
  ASSERT_EQ(run("ox-convert", {"--thumbnail", "128", files.front().string(), path("t.png")}).code, 0);
  w32::ImageResult thumb = w32::ReadImageFile(path("t.png"));
  EXPECT_EQ(thumb.surface.width, 128);
  EXPECT_GT(inkShare(thumb.surface), 0.001);
}

TEST_F(Tools, JwwDrawingConvertsToEveryKindAlsoInBatch) {
  const fs::path in = jwwFolder() / "サンプル.jww";
  ASSERT_TRUE(fs::exists(in));
  struct Case {
    const char* name;
    std::string magic;
  } cases[] = {
      {"a.emf", std::string("\x01\x00\x00\x00", 4)}, {"a.wmf", std::string("\xD7\xCD\xC6\x9A", 4)},
      {"a.bmp", "BM"},  {"a.jpg", "\xFF\xD8"},  {"a.png", "\x89PNG"},  {"a.pdf", "%PDF"},
      {"a.svg", "<?xml"}, {"a.dxf", "0\r\nSECTION"}, {"a.jwc", "jw_cad(c)data"},
  };
  for (const auto& c : cases) {
    Outcome r = run("ox-convert", {in.string(), path(c.name)});
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
    EXPECT_TRUE(startsWith(path(c.name), c.magic)) << c.name;
    EXPECT_GT(fs::file_size(path(c.name)), 200u) << c.name;
  }
  // The JWC copy holds every line, arc, text and point the kernel read.
  Outcome jww = runOut("ox-jwcinfo", {in.string()}), jwc = runOut("ox-jwcinfo", {path("a.jwc")});
  ASSERT_EQ(jwc.code, 0);
  EXPECT_FALSE(kernelCounts(jww.err).empty()) << jww.err;
  EXPECT_EQ(kernelCounts(jwc.err), kernelCounts(jww.err));
  EXPECT_EQ(runOut("ox-jwcinfo", {"--check", path("a.jwc")}).err, path("a.jwc") + ": ok\n");

  // A batch of both formats: each named after its drawing.
  Outcome b = run("ox-convert", {"--to", "png", "--outdir", path("out"), in.string(), sample});
  EXPECT_EQ(b.code, 0) << b.err;
  EXPECT_NE(b.err.find("converted 2 of 2 drawings"), std::string::npos) << b.err;
  EXPECT_TRUE(startsWith(path("out/サンプル.png"), "\x89PNG"));
  EXPECT_TRUE(startsWith(path("out/sample.png"), "\x89PNG"));
}

// JWC has no place for solids nor for texts of their own size: the JWC is
// written all the same, and one line says how many of each it could not keep.
TEST_F(Tools, JwcSaveOfAJwwDrawingSaysInOneLineWhatItCouldNotKeep) {
  struct Case {
    int solids, ownSizeTexts;
    std::string says;  // after "TARGET: JWC has no place for "; empty: no line
  } cases[] = {
      {2, 3, "2 solids and 3 texts of their own size: the solids were left out, the texts take the "
             "nearest of the ten text styles"},
      {1, 0, "1 solid; it was left out"},
      {0, 1, "1 text of its own size; it takes the nearest of the ten text styles"},
      {0, 0, ""},
  };
  for (const Case& c : cases) {
    jwwfix::Drawing d;
    jwwfix::Line line;
    line.a = jwwfix::on(0, 0);
    line.x2 = line.y2 = 50;
    d.entities.add(line);
    for (int i = 0; i < c.solids; ++i) {
      jwwfix::Solid s;
      s.a = jwwfix::on(0, 1);
      const double x = 10.0 * i;
      s.x[0] = s.x[3] = x, s.x[1] = s.x[2] = x + 5;
      s.y[0] = s.y[1] = 0, s.y[2] = s.y[3] = 5;
      d.entities.add(s);
    }
    for (int i = 0; i < c.ownSizeTexts; ++i)
      d.entities.add(jwwfix::makeText(jwwfix::on(0, 2), 0, 20.0 + 10 * i, "AB", 7.3, 7.3));
    // A text of header style 3: its size and colour, the default face.
    const jwwfix::TextStyle& st = d.header.textStyles[2];
    jwwfix::Text styled = jwwfix::makeText(jwwfix::on(0, 2, int(st.colour)), 0, -20, "CD", st.width, st.height,
                                           st.spacing, 0, false, 3);
    styled.font.clear();
    d.entities.add(styled);
    const std::string in = path("s" + std::to_string(c.solids) + "t" + std::to_string(c.ownSizeTexts) + ".jww");
    ASSERT_TRUE(jwwfix::writeFile(in, d));
    const std::string out = in.substr(0, in.size() - 4) + ".jwc";
    Outcome r = run("ox-convert", {in, out});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, c.says.empty() ? "" : "ox-convert: " + out + ": JWC has no place for " + c.says + "\n");
    // Written all the same: every text kept, the drawing sound.
    EXPECT_NE(runOut("ox-jwcinfo", {out}).err.find("texts " + std::to_string(c.ownSizeTexts + 1) + ","),
              std::string::npos);
    EXPECT_EQ(runOut("ox-jwcinfo", {"--check", out}).code, 0);
  }
  // In a batch the line comes under its drawing's.
  Outcome b = run("ox-convert", {"--to", "jwc", "--outdir", path("b"), "-j", "2", path("s2t3.jww"), sample});
  EXPECT_EQ(b.code, 0) << b.err;
  EXPECT_NE(b.err.find("[1/2] " + path("s2t3.jww") + " -> " + path("b/s2t3.jwc") + "\nox-convert: " +
                       path("b/s2t3.jwc") + ": JWC has no place for 2 solids and 3 texts"),
            std::string::npos)
      << b.err;
}

// jwcinfo describes a JWW drawing; --check, jwcinfo and ox-convert say where a
// damaged one stops, with the reader's reason, in one line.
TEST_F(Tools, JwwInfoAndCheck) {
  jwwfix::Drawing d;
  jwwfix::Line line;
  line.a = jwwfix::on(0, 0);
  line.x2 = 30;
  d.entities.add(line);
  d.entities.add(jwwfix::makeArc(jwwfix::on(0, 0), 0, 0, 10));
  jwwfix::Point temporary;
  temporary.a = jwwfix::on(0, 0);
  temporary.temporary = 1;
  d.entities.add(temporary);
  d.entities.add(jwwfix::makeText(jwwfix::on(0, 0), 0, 20, "AB", 7.3, 7.3));
  d.header.groups[1].scale = 50;
  d.header.groups[1].name = "detail";
  ASSERT_TRUE(jwwfix::writeFile(path("small.jww"), d));
  Outcome info = runOut("ox-jwcinfo", {path("small.jww")});
  EXPECT_EQ(info.code, 0);
  for (const char* line :
       {"format: JWW, version 700\n",
        "in the file: 1 lines, 1 arcs, 1 points, 1 texts, 0 solids, 0 arc solids, 0 dimensions, 0 block insertions\n",
        "block definitions 0; entities expanded from blocks 0\n", "  ownStyles 1: ", "  temporaryPoints 1: ",
        "  group 1: editable, 1:50  detail\n", "  11: 7.3 x 7.3 mm"})
    EXPECT_NE(info.err.find(line), std::string::npos) << line << "\n" << info.err;
  EXPECT_EQ(info.err.find("colorsMapped"), std::string::npos) << info.err;  // counters at 0 stay out

  const fs::path real = jwwFolder() / "サンプル.jww";
  ASSERT_TRUE(fs::exists(real));
  std::ifstream f(real, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto cut = [&](const char* name, size_t n) {
    jwcfix::writeFile(path(name), std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
    return path(name);
  };
  const std::string inEntities = cut("entities.jww", bytes.size() * 6 / 10), inHeader = cut("header.jww", 500);
  // "FILE: damaged: at offset N, in the PART: REASON; ..." with N inside the file.
  auto offsetOf = [](const std::string& line) {
    size_t at = line.find("damaged: at offset ");
    return at == std::string::npos ? -1L : std::atol(line.c_str() + at + 19);
  };
  struct Case {
    std::string file;
    int code;
    std::string part, tail;
  } cases[] = {
      {real.string(), 0, "", ""},
      {inEntities, 1, ", in the entity list: ", " entities before it were read, the rest of the file is left out\n"},
      {inHeader, 4, ", in the JWW header: ", "; the drawing cannot be opened\n"},
  };
  for (const Case& c : cases) {
    Outcome r = runOut("ox-jwcinfo", {"--check", c.file});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    ASSERT_EQ(r.err.rfind(c.file + ": ", 0), 0u) << r.err;
    if (c.code == 0) {
      EXPECT_EQ(r.err, c.file + ": ok\n");
      continue;
    }
    EXPECT_NE(r.err.find(c.part), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.size() > c.tail.size() && r.err.compare(r.err.size() - c.tail.size(), c.tail.size(), c.tail) == 0)
        << r.err;
    const long at = offsetOf(r.err);
    EXPECT_GT(at, 8) << r.err;
    EXPECT_LE(at, long(fs::file_size(c.file))) << r.err;
    // ox-convert says the same: as a note when it converts what was read, as its reason when it cannot.
    Outcome conv = run("ox-convert", {c.file, path("x.emf")});
    EXPECT_EQ(conv.code, c.code == 1 ? 0 : 4) << conv.err;
    EXPECT_EQ(conv.err, "ox-convert: " + r.err) << conv.err;
  }
  Outcome all = runOut("ox-jwcinfo", {"--check", real.string(), inEntities, inHeader});
  EXPECT_EQ(all.code, 4);
  EXPECT_EQ(std::count(all.err.begin(), all.err.end(), '\n'), 3) << all.err;
}
