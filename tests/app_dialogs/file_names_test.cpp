// File names in the component: Japanese names kept whole, names too long for
// the kernel refused with a message instead of cut.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/core/file_names.h"
#include "app/core/kdFrame.h"
#include "platform/system/codepage.h"
#include "platform/system/registry.h"
#include "platform/user/host.h"
#include "tools/jwcfixture/jwcfixture.h"
#include "tests/support/temp_dir.h"

namespace {

struct TempDir : oxtest::TempDir {
  TempDir() : oxtest::TempDir("ox_names") {}
};

// Any stat success counts, folders included.
bool exists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

// The extension starts at the last dot after the last '/' or '\', so dots in folders are kept. A
// Shift-JIS trail byte equal to '\' must not count as a separator. An empty extension only removes
// the old one.
TEST(FileNames, ExtensionChangesKeepMultiByteNamesWhole) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  };
  const Case cases[] = {
      {"あ.jwc", ".dxf", "あ.dxf"},
      {"/home/利用者/図面/平面図.jwc", ".dxf", "/home/利用者/図面/平面図.dxf"},
      {"/図面.v2/表", ".emf", "/図面.v2/表.emf"},          // a dot in a folder is not the extension
      {"/d/二.重.拡張子.jwc", ".emf", "/d/二.重.拡張子.emf"},
      {"/d/ソ能表.JWC", ".jpg", "/d/ソ能表.jpg"},
      {"C:\\a\\b.jwc", ".dxf", "C:\\a\\b.dxf"},
      {"\x95\x5C.jwc", ".dxf", "\x95\x5C.dxf"},            // Shift-JIS bytes, trail byte '\'
      {".emf", ".jpg", ".jpg"},                            // all extension
      {"名前.", ".bmp", "名前.bmp"},
      {"", ".emf", ".emf"},
      {"/d/図面.jwc", "", "/d/図面"},
  };
  for (const Case& c : cases) EXPECT_EQ(ox::ChangeFileExt(c.path, c.ext), c.expected) << c.path;

  EXPECT_EQ(ox::ExtractFileName("/d/図面/平面図.jwc"), "平面図.jwc");
  EXPECT_EQ(ox::ExtractFileName("平面図.jwc"), "平面図.jwc");
  // The folder keeps its trailing separator and is empty for a bare name. ExtractFileExt keeps the
  // extension's case.
  EXPECT_EQ(ox::ExtractFilePath("/d/図面/平面図.jwc"), "/d/図面/");
  EXPECT_EQ(ox::ExtractFilePath("平面図.jwc"), "");
  EXPECT_EQ(ox::ExtractFileExt("/d/図面.JWC"), ".JWC");
  EXPECT_EQ(ox::ExtractFileExt("/図面.d/表"), "");
}

// Up to 259 bytes fit. An embedded NUL is refused, since the kernel's C string would end there and
// name another file.
TEST(FileNames, KernelBufferTakesAtMost259Bytes) {
  EXPECT_TRUE(ox::FitsKernelPath(std::string(259, 'a')));
  EXPECT_FALSE(ox::FitsKernelPath(std::string(260, 'a')));
  EXPECT_FALSE(ox::FitsKernelPath(std::string("a\0b", 3)));
}

// A registry in a temporary folder whose related-program path points at our
// DXF header template, for the life of a test.
struct RegistrySetup {
  TempDir cfg;
  std::string saved;
  bool had;
  // Redirects the registry into a temporary folder and stores kd_path. The stored size counts the
  // terminating NUL, hence size() + 1.
  RegistrySetup() {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had = old != nullptr;
    saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", cfg.path.c_str(), 1);
    w32::HKEY k = 0;
    EXPECT_EQ(w32::RegCreateKeyExA(w32::HKEY_CURRENT_USER,
                                   "Software\\Office_Kestrel\\kd32\\ViewOption", &k),
              w32::ERROR_SUCCESS);
    std::string path = std::string(OX_SOURCE_DIR) + "/resources/dxf/kd32.exe";
    w32::RegSetValueExA(k, "kd_path", w32::REG_SZ, reinterpret_cast<const w32::BYTE*>(path.c_str()),
                        w32::DWORD(path.size() + 1));
    w32::RegCloseKey(k);
  }
  // Puts XDG_CONFIG_HOME back, or removes it if it was unset before.
  ~RegistrySetup() {
    if (had) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
  }
};

struct FrameBench {
  w32::HeadlessHost host;
  w32::ScopedHost scoped{&host};
  TkdFrame frame;
  FrameBench() {
    frame.Resize(400, 300);
    frame.CreateHandle();
  }
};

TEST(FrameFileNames, JapaneseNamesOpenSaveAndExport) {
  RegistrySetup registry;
  TempDir tmp;
  const std::string folder = tmp.file("図面フォルダ");
  std::filesystem::create_directory(folder);
  const std::string drawing = folder + "/平面図.jwc";
  ASSERT_TRUE(jwcfix::writeFile(drawing, jwcfix::sampleDrawing()));

  FrameBench b;
  b.frame.SetJWCFileName(drawing);
  b.frame.OpenJWC();
  EXPECT_GT(b.frame.LineCount(), 0);
  // 0 means success. The DXF replaces the drawing's extension beside it, rather than being
  // appended to the full name.
  EXPECT_EQ(b.frame.ExportDXF(), 0);
  EXPECT_TRUE(exists(folder + "/平面図.dxf"));
  EXPECT_FALSE(exists(drawing + ".dxf"));

  b.frame.SetJWCFileName(folder + "/写し.jwc");
  b.frame.SaveJWC();
  EXPECT_TRUE(exists(folder + "/写し.jwc"));
  EXPECT_TRUE(b.host.messageBoxes.empty());
}

TEST(FrameFileNames, NamesTooLongForTheKernelAreRefusedNotCut) {
  RegistrySetup registry;
  TempDir tmp;
  // Folders of Japanese names, 3 bytes a character: the 259-byte cut would
  // fall inside a character and name another file.
  std::string longPath = tmp.path;
  while (longPath.size() < 300) longPath += "/図面の保管フォルダ";
  longPath += "/平面図.jwc";
  ASSERT_GT(longPath.size(), 259u);
  const std::string cut = longPath.substr(0, 259);

  FrameBench b;
  // One line is drawn before the open, so a refused open must leave exactly that line.
  b.frame.AddLine(0, 0, 0, 0, 100, 50);
  b.frame.SetJWCFileName(longPath);
  // The host records message bytes as sent, in Shift-JIS, so the expected text is converted before
  // searching.
  const std::string tooLong = w32::utf8ToSjis("長すぎます");

  struct Step {
    const char* what;
    std::function<int32_t()> run;
    int32_t result;
  };
  // OpenJWC and SaveJWC give no result, so their lambdas return 0. The other three must return 1
  // on refusal. Every step must show exactly one message captioned "ox".
  const Step steps[] = {
      {"OpenJWC", [&] { b.frame.OpenJWC(); return 0; }, 0},
      {"SaveJWC", [&] { b.frame.SaveJWC(); return 0; }, 0},
      {"ExportDXFTo", [&] { return b.frame.ExportDXFTo(longPath); }, 1},
      {"RunCad", [&] { return b.frame.RunCad(); }, 1},
      {"RunJWC", [&] { return b.frame.RunJWC(); }, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    b.host.messageBoxes.clear();
    EXPECT_EQ(s.run(), s.result);
    ASSERT_EQ(b.host.messageBoxes.size(), 1u);
    EXPECT_EQ(b.host.messageBoxes[0].caption, "ox");
    EXPECT_NE(b.host.messageBoxes[0].text.find(tooLong), std::string::npos);
  }
  EXPECT_EQ(b.frame.LineCount(), 1);  // the open did not reach the kernel
  // Nothing may appear in the temporary folder, not even the long folders, so any entry fails the
  // test.
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path))
    ADD_FAILURE() << "written: " << entry.path();
  EXPECT_FALSE(exists(cut));
}

}  // namespace
