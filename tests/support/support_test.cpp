// The shared test helpers: a temporary folder lies under $TMPDIR and goes
// with its contents; files round-trip whole; scripts see their variables as
// given and are ended at their time limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

TEST(TestSupport, TempDirLiesUnderTmpdirAndGoesWithItsContents) {
  oxtest::TempDir outer;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  // TMPDIR is given with a trailing slash, so the parent checks below also show that TempRoot
  // drops it; the old value, or its absence, is put back at the end.
  setenv("TMPDIR", (outer.path + "/").c_str(), 1);
  std::string inner;
  {
    oxtest::TempDir tmp("oxsupport");
    inner = tmp.path;
    EXPECT_EQ(fs::path(inner).parent_path(), fs::path(outer.path));
    // rfind at position 0 matches only at the start, so the folder name begins with the prefix and
    // a dash.
    EXPECT_EQ(fs::path(inner).filename().string().rfind("oxsupport-", 0), 0u);
    fs::create_directories(tmp.file("a/b"));
    ASSERT_TRUE(oxtest::WriteText(tmp.file("a/b/c.txt"), "x"));
  }
  // The folder went with the TempDir's scope even though it still held a nested file.
  EXPECT_FALSE(fs::exists(inner));
  // TempFolder's folder is removed only at program exit, so it must still exist here.
  const std::string kept = oxtest::TempFolder("oxkept");
  EXPECT_TRUE(fs::is_directory(kept));
  EXPECT_EQ(fs::path(kept).parent_path(), fs::path(outer.path));
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST(TestSupport, FilesRoundTripWholeAndMissingOnesAreEmpty) {
  oxtest::TempDir tmp;
  const std::vector<uint8_t> bytes = {0, 1, 0xFF, '\n', 0};
  ASSERT_TRUE(oxtest::WriteBytes(tmp.file("b"), bytes));
  EXPECT_EQ(oxtest::ReadBytes(tmp.file("b")), bytes);
  // The length 5 keeps the embedded NULs; ReadText must return every byte and not stop at the
  // first zero.
  EXPECT_EQ(oxtest::ReadText(tmp.file("b")), std::string("\0\1\xFF\n\0", 5));
  EXPECT_TRUE(oxtest::ReadBytes(tmp.file("missing")).empty());
  EXPECT_FALSE(oxtest::WriteBytes(tmp.file("no/such/folder/b"), bytes));
}

TEST(TestSupport, ScriptsSeeTheirVariablesAndStopInTime) {
  // Quote, dollar, backtick and backslash must reach the script as plain characters, with nothing
  // expanded.
  const std::string odd = "it's \"$HOME\" `x` \\";
  oxtest::Outcome r = oxtest::RunScript("printf '%s' \"$V\" >&2; echo out; exit 3", {{"V", odd}}, 30);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.err, odd);  // the standard output is not captured
  // A 30-second sleep ended after its 1-second limit reports 124.
  EXPECT_EQ(oxtest::RunScript("sleep 30", {}, 1).code, 124);
  oxtest::Outcome c = oxtest::RunCommand("printf '%s\\n' " + oxtest::ShellQuote(odd) + "; exit 5");
  EXPECT_EQ(c.code, 5);
  EXPECT_EQ(c.err, odd + "\n");
}
