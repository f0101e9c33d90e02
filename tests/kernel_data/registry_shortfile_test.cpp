// The registry store through the kernel's registry functions, and short paths.
#include <filesystem>
#include <fstream>

#include "kernel_test_util.h"
#include "platform/system/registry.h"
#include "tests/support/files.h"

using kdtest::TempDir;

namespace {

// Points XDG_CONFIG_HOME at a fresh temporary folder so the registry file is created there (as
// ox/registry) and each test starts empty.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    saved_ = old ? old : "";
    // Tells an unset variable from one set to an empty string, so TearDown restores exactly what
    // was there before.
    hadOld_ = old != nullptr;
    setenv("XDG_CONFIG_HOME", tmp_.path.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
  TempDir tmp_;
  std::string saved_;
  bool hadOld_ = false;
};

TEST_F(Registry, ValuesPersistInTheConfigFolder) {
  const char* key = "Software\\Office_Kestrel\\kd32\\";
  // 1 means the value is absent; it becomes 0 once the value exists.
  EXPECT_EQ(kd_reg_check(key, "Settings", "Path"), 1);
  int32_t h = kd_reg_open(key, "Settings");
  ASSERT_NE(h, -1);
  char buf[64];
  // Reading a missing value returns 0, copies the default and also stores it, which is why the
  // next check reports it present.
  EXPECT_EQ(mRegGetStr(h, "Path", "/opt/kd32 default", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "/opt/kd32 default");  // the default, now also written
  EXPECT_EQ(kd_reg_check(key, "Settings", "Path"), 0);
  // Key, subkey and value names match without regard to case.
  EXPECT_EQ(kd_reg_check("software\\office_kestrel\\KD32\\", "settings", "path"), 0);

  // Quotes, a bracket, backslashes and non-ASCII bytes must survive storage in the file and read
  // back unchanged.
  const char* sjis = "\x95\xDB\x91\xB6 \"quoted\" ]\\ back";
  EXPECT_EQ(mRegSetStr(h, "Name", sjis), 0);
  char small[8];
  // The 10-character default is cut to 7 characters plus the terminating zero in the 8-byte
  // buffer.
  EXPECT_EQ(mRegGetStr(h, "Missing", "0123456789", small, sizeof small), 0);
  EXPECT_STREQ(small, "0123456");  // cut to the destination
  EXPECT_TRUE(std::filesystem::exists(tmp_.file("ox/registry")));

  // A new handle reads what the file holds.
  int32_t again = kd_reg_open(key, "Settings");
  EXPECT_EQ(mRegGetStr(again, "Name", "", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, sjis);
  // A number not returned by kd_reg_open is refused with 1.
  EXPECT_EQ(mRegSetStr(12345, "x", "y"), 1);  // not a key
}

TEST_F(Registry, LongValuesAreReportedNeverReplaced) {
  const char* key = "Software\\Office_Kestrel\\kd32\\";
  int32_t h = kd_reg_open(key, "ViewOption");
  ASSERT_NE(h, -1);
  // 5 + 290 + 5 = 300 characters, more than the 255-byte buffer below.
  const std::string longPath = "/opt/" + std::string(290, 'k') + "/kd32";
  ASSERT_EQ(mRegSetStr(h, "kd_path", longPath.c_str()), 0);
  const std::string before = oxtest::ReadText(w32::RegistryFilePath());

  char buf[255];
  // A stored value that does not fit returns ERROR_MORE_DATA; the buffer gets the default, and the
  // file is left as it was.
  EXPECT_EQ(mRegGetStr(h, "kd_path", "null", buf, sizeof buf), w32::ERROR_MORE_DATA);
  EXPECT_STREQ(buf, "null");  // the default, but not stored
  EXPECT_EQ(kd_reg_check(key, "ViewOption", "kd_path"), 0);  // it exists
  EXPECT_EQ(oxtest::ReadText(w32::RegistryFilePath()), before);
  char big[1024];
  EXPECT_EQ(mRegGetStr(h, "kd_path", "null", big, sizeof big), 0);
  EXPECT_EQ(big, longPath);
  w32::RegCloseKey(w32::HKEY(h));
}

TEST(ShortFile, AbsolutePathsLookedUpPartByPart) {
  TempDir tmp;
  std::filesystem::create_directories(tmp.file("My Docs/plans"));
  std::ofstream(tmp.file("My Docs/plans/house.jwc")) << "x";
  char dest[512] = "untouched";
  // An existing absolute path returns 0 and is copied to dest unchanged.
  EXPECT_EQ(Get_ShortFile(tmp.file("My Docs/plans/house.jwc").c_str(), dest), 0);
  EXPECT_STREQ(dest, tmp.file("My Docs/plans/house.jwc").c_str());

  // A backslash is a character of the name, not a folder separator.
  std::ofstream(tmp.file("My Docs\\plans.jwc")) << "x";
  EXPECT_EQ(Get_ShortFile(tmp.file("My Docs\\plans.jwc").c_str(), dest), 0);
  EXPECT_STREQ(dest, tmp.file("My Docs\\plans.jwc").c_str());
  // This name contains backslashes and no such file exists, so the lookup returns 1.
  EXPECT_EQ(Get_ShortFile(tmp.file("My Docs\\plans\\house.jwc").c_str(), dest), 1);

  std::strcpy(dest, "untouched");
  // A relative path returns 1 and leaves dest untouched, as does a missing file.
  EXPECT_EQ(Get_ShortFile("relative/path.jwc", dest), 1);
  EXPECT_STREQ(dest, "untouched");
  EXPECT_EQ(Get_ShortFile(tmp.file("My Docs/none.jwc").c_str(), dest), 1);
  EXPECT_STREQ(dest, "untouched");
}

}  // namespace
