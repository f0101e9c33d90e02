// The command that deletes the program's registry information.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/registry_info.h"
#include "platform/system/codepage.h"
#include "platform/system/messagebox.h"
#include "platform/system/registry.h"
#include "tests/support/temp_dir.h"

namespace {

// One recorded message box, with text and caption turned from Shift-JIS into UTF-8 so the tests
// can compare them with UTF-8 literals.
struct Box {
  std::string text, caption;
  w32::UINT type;
};

// A registry in a temporary folder and message boxes answered with `answer`.
class RegistryInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_ = old != nullptr;
    saved_ = old ? old : "";
    dir_ = oxtest::TempFolder("oxreginfo");
    // Pointing XDG_CONFIG_HOME at a fresh folder gives each test its own empty registry; the old
    // value is saved first so it can be put back.
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    w32::SetMessageBoxHandler([this](w32::HWND, const std::string& t, const std::string& c, w32::UINT ty) {
      boxes.push_back({w32::sjisToUtf8(t), w32::sjisToUtf8(c), ty});
      // Only the first box, the question, gets `answer`; the result box that follows it is
      // answered OK.
      return boxes.size() == 1 ? answer : w32::IDOK;
    });
  }
  void TearDown() override {
    // Removes the handler, restores or unsets the variable as it was found, then deletes the
    // folder.
    w32::SetMessageBoxHandler(nullptr);
    if (had_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }
  static void create(const char* key) {
    w32::HKEY k = 0;
    ASSERT_EQ(w32::RegCreateKeyExA(w32::HKEY_CURRENT_USER, key, &k), w32::ERROR_SUCCESS);
    // Gives the key a value named v holding one byte, so the key is not empty.
    w32::RegSetValueExA(k, "v", w32::REG_SZ, reinterpret_cast<const w32::BYTE*>("1"), 1);
    w32::RegCloseKey(k);
  }
  static bool exists(const char* key) {
    w32::HKEY k = 0;
    // A key counts as present when it opens.
    if (w32::RegOpenKeyExA(w32::HKEY_CURRENT_USER, key, &k) != w32::ERROR_SUCCESS) return false;
    w32::RegCloseKey(k);
    return true;
  }
  int answer = w32::IDYES;
  std::vector<Box> boxes;
  std::string dir_, saved_;
  bool had_ = false;
};

const char* kQuestion = "oxのレジストリ情報を削除します。　よろしいですか？";

TEST_F(RegistryInfo, NoLeavesEverythingAsItIs) {
  create("Software\\Quillworks\\ox\\Window");
  EXPECT_TRUE(RegistryInformationExists());
  answer = w32::IDNO;
  DeleteRegistryInformation();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kQuestion);
  // The low four bits of the type hold the button set, here Yes and No.
  EXPECT_EQ(boxes[0].type & 0xF, w32::MB_YESNO);
  EXPECT_TRUE(exists("Software\\Quillworks\\ox\\Window"));
}

TEST_F(RegistryInfo, YesDeletesTheKeyAndTheMakersWhenNothingElseKeepsIt) {
  create("Software\\Quillworks\\ox\\Window");
  // An unrelated key under Software must survive the deletion.
  create("Software\\Other");
  DeleteRegistryInformation();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "oxのレジストリ情報を削除しました");
  EXPECT_EQ(boxes[1].type & 0xF, w32::MB_OK);
  EXPECT_FALSE(RegistryInformationExists());
  // With no other program's key left under it, the maker's key is removed too.
  EXPECT_FALSE(exists("Software\\Quillworks"));
  EXPECT_TRUE(exists("Software\\Other"));
}

TEST_F(RegistryInfo, TheSiblingProgramKeepsTheMakersKey) {
  create("Software\\Quillworks\\ox");
  // A sibling key keeps the maker's key alive, and only the program's own key is removed.
  create("Software\\Quillworks\\uz");
  DeleteRegistryInformation();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "oxのレジストリ情報を削除しました");
  EXPECT_FALSE(exists("Software\\Quillworks\\ox"));
  EXPECT_TRUE(exists("Software\\Quillworks\\uz"));
}

TEST_F(RegistryInfo, AFailedDeletionIsSaid) {
  EXPECT_FALSE(RegistryInformationExists());
  // With nothing to delete, the question is still asked and the failure box follows it.
  DeleteRegistryInformation();  // nothing to delete
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "oxのレジストリ情報の削除に失敗しました");
}

}  // namespace
