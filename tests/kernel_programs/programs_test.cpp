// Starting the related programs, the version, the version dialog and the angle functions.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../kernel_data/kernel_test_util.h"
#include "platform/system/codepage.h"
#include "platform/system/registry.h"
#include "platform/user/host.h"

using kdtest::TempDir;
namespace fs = std::filesystem;

namespace {

// Both key prefixes end in a backslash so that registryValue can append the "ViewOption" subkey
// straight after them.
constexpr const char* kKd32Key = "Software\\Office_Kestrel\\kd32\\";
constexpr const char* kPfKey = "Software\\Office_Kestrel\\ri32Dedozuvu\\";

// Reads the value through the plain registry calls and returns "<no key>" or "<no value>" instead
// of failing, so a failed comparison shows which step was missing.
std::string registryValue(const char* key, const char* name) {
  w32::HKEY k = 0;
  std::string path = std::string(key) + "ViewOption";
  if (w32::RegOpenKeyExA(w32::HKEY_CURRENT_USER, path.c_str(), &k) != w32::ERROR_SUCCESS)
    return "<no key>";
  char buf[256];
  w32::DWORD size = sizeof buf, type = 0;
  w32::LONG r = w32::RegQueryValueExA(k, name, &type, reinterpret_cast<w32::BYTE*>(buf), &size);
  // The key is closed before the query result is inspected, so it is closed on both outcomes.
  w32::RegCloseKey(k);
  return r == w32::ERROR_SUCCESS ? std::string(buf) : "<no value>";
}

// Stops the test at once if kd_reg_open gives -1 or mRegSetStr returns nonzero; the int32_t handle
// is then closed as an HKEY.
void setRegistryValue(const char* key, const char* name, const std::string& value) {
  int32_t k = kd_reg_open(key, "ViewOption");
  ASSERT_NE(k, -1);
  ASSERT_EQ(mRegSetStr(k, name, value.c_str()), 0);
  w32::RegCloseKey(w32::HKEY(k));
}

// A registry in a temporary folder, a headless host, and a copy of the
// argument recorder under a name full of blanks and shell characters.
class Programs : public ::testing::Test {
 protected:
  // The earlier XDG_CONFIG_HOME and whether it existed at all are saved, so TearDown can tell an
  // empty value from an unset one.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadOld_ = old != nullptr;
    saved_ = old ? old : "";
    setenv("XDG_CONFIG_HOME", tmp_.path.c_str(), 1);
    record_ = tmp_.file("args.txt");
    setenv("ARGRECORDER_OUT", record_.c_str(), 1);
    // The folder and file names hold a semicolon, blanks, "$(...)" and "echo", so a launch through
    // a shell line would split the path or run "touch pwned", which shellRanSomething then finds.
    fs::create_directories(tmp_.file("Program Files; echo x"));
    program_ = tmp_.file("Program Files; echo x/kd 32 $(touch pwned).exe");
    fs::copy_file(ARG_RECORDER, program_);
    // The owner gets read, write and execute, so the copy can be started directly.
    fs::permissions(program_, fs::perms::owner_all);
  }
  void TearDown() override {
    if (hadOld_) setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    // ARGRECORDER_OUT is always removed, whatever it was before the test.
    unsetenv("ARGRECORDER_OUT");
  }

  // The arguments the started program recorded (waits for it to run).
  std::vector<std::string> recorded() {
    // Polls up to 1000 times at 10 ms, about ten seconds. The recorder renames a finished ".part"
    // file into place, so once the file exists it is complete. If it never appears, the stream
    // fails to open and an empty vector comes back.
    for (int i = 0; i < 1000 && !fs::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record_);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }
  // Nothing a shell would have run: no file made by "touch", in any folder used.
  bool shellRanSomething() const {
    // Checks the three places "touch pwned" could land: the temporary folder, the current folder
    // and the program's own folder.
    return fs::exists(tmp_.file("pwned")) || fs::exists("pwned") ||
           fs::exists(tmp_.file("Program Files; echo x/pwned"));
  }

  // Members are constructed in declaration order before SetUp runs, so tmp_.path is ready there.
  TempDir tmp_;
  std::string record_, program_;
  // host_ is declared before scoped_, so it is built first and destroyed last, and the pointer in
  // scoped_ stays valid for its whole life.
  w32::HeadlessHost host_;
  w32::ScopedHost scoped_{&host_};
  std::string saved_;
  bool hadOld_ = false;
};

// This is the expected text after the captured Shift-JIS message box text is converted to UTF-8.
const char* kNotSetUpUtf8 =
    "do/32が正常にセットアップされていません。\n補助ファイルのパスを獲得することができませんでした\n\n処理は中断します";

// With no path stored, each launcher is called twice. Each call must return 1 and write "null"
// into its value, so two message boxes prove the error repeats. JWC keeps its value as EXEC_JWC
// under the kd32 key.
TEST_F(Programs, NotInstalledStoresNullAndSaysSoEveryTime) {
  struct Case {
    const char* name;
    int32_t (*fn)(const char*);
    const char* key;
    const char* value;
  } cases[] = {{"kd32", kdvcl_Exec_kd32, kKd32Key, "kd_path"},
               {"kd32pf", kdvcl_Exec_kd32pf, kPfKey, "kd_path"},
               {"JWC", kdvcl_Exec_JWC, kKd32Key, "EXEC_JWC"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the captured boxes so that the count of two applies to this launcher alone.
    host_.clear();
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(c.fn("/tmp/a.jwc"), 1);
      EXPECT_EQ(registryValue(c.key, c.value), "null");
    }
    ASSERT_EQ(host_.messageBoxes.size(), 2u);
    for (const auto& m : host_.messageBoxes) {
      EXPECT_EQ(m.owner, 0u);
      EXPECT_EQ(m.caption, "ru/REZ Error");
      EXPECT_EQ(w32::sjisToUtf8(m.text), kNotSetUpUtf8);
      EXPECT_EQ(m.type, w32::MB_OK);
    }
  }
}

// Expects argv to be exactly the configured program and the file name. kd32pf appends "/PP" with
// no separator, so "x.jwc" becomes "x.jwc/PP".
TEST_F(Programs, StartsWithAnArgumentVectorNotAShellLine) {
  // File names that a command line would split, redirect or run.
  const std::string file = tmp_.file("my plan; touch pwned & $(touch pwned) `touch pwned`.jwc");
  struct Case {
    const char* name;
    int32_t (*fn)(const char*);
    const char* key;
    const char* suffix;
  } cases[] = {{"kd32", kdvcl_Exec_kd32, kKd32Key, ""}, {"kd32pf", kdvcl_Exec_kd32pf, kPfKey, "/PP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the last case's record so that recorded() waits for this run instead of reading old
    // output.
    fs::remove(record_);
    setRegistryValue(c.key, "kd_path", program_);
    EXPECT_EQ(c.fn(file.c_str()), 0);
    EXPECT_EQ(recorded(), (std::vector<std::string>{program_, file + c.suffix}));
  }
  EXPECT_TRUE(host_.messageBoxes.empty());
  EXPECT_FALSE(shellRanSomething());
}

// An absolute local path starts the program. A UNC name beginning with two backslashes, a relative
// path and an empty string each return 1 with one error box.
TEST_F(Programs, JwcTakesLocalFilesOnly) {
  setRegistryValue(kKd32Key, "EXEC_JWC", program_);
  const std::string file = tmp_.file("plan 1;ls.jwc");
  // Creates the accepted file, so that case names an existing file.
  std::ofstream(file) << "x";

  EXPECT_EQ(kdvcl_Exec_JWC(file.c_str()), 0);
  EXPECT_EQ(recorded(), (std::vector<std::string>{program_, file}));
  EXPECT_TRUE(host_.messageBoxes.empty());

  fs::remove(record_);
  for (const char* notLocal : {"\\\\server\\share\\x.jwc", "relative/x.jwc", ""}) {
    SCOPED_TRACE(notLocal);
    host_.clear();
    EXPECT_EQ(kdvcl_Exec_JWC(notLocal), 1);
    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    EXPECT_EQ(host_.messageBoxes[0].caption, "ru/REZ Error");
    EXPECT_EQ(w32::sjisToUtf8(host_.messageBoxes[0].text), "ローカルディスク以外のファイルは開けません。");
  }
  // The record removed above never comes back, so none of the rejected names started the program.
  EXPECT_FALSE(fs::exists(record_));
  EXPECT_FALSE(shellRanSomething());
}

// Covers a Windows-style path, a bare name, relative paths that resolve into the current folder, a
// missing file and a file without execute permission. All of them must fail the same way.
TEST_F(Programs, ProgramThatCannotStartIsReported) {
  // A program of the same name in the current folder is never run.
  fs::create_directories(tmp_.file("cwd"));
  fs::copy_file(ARG_RECORDER, tmp_.file("cwd/kd32"));
  fs::copy_file(ARG_RECORDER, tmp_.file("not-executable"));
  fs::permissions(tmp_.file("not-executable"), fs::perms::owner_read | fs::perms::owner_write);
  const fs::path oldCwd = fs::current_path();
  fs::current_path(tmp_.file("cwd"));
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  // In PATH, "relative", "." and the empty entry between the two colons are all relative. A
  // zero-length entry means the current folder for execvp, so honouring any of them would find
  // cwd/kd32. The absolute entry names a folder that does not exist.
  setenv("PATH", ("relative:.::" + tmp_.file("empty")).c_str(), 1);
  for (const std::string program :
       {std::string("C:\\KD32\\KD32.EXE"), std::string("kd32"), std::string("./kd32"),
        std::string("cwd/../cwd/kd32"), tmp_.file("missing/kd32"), tmp_.file("not-executable")}) {
    SCOPED_TRACE(program);
    host_.clear();
    setRegistryValue(kKd32Key, "kd_path", program);
    EXPECT_EQ(kdvcl_Exec_kd32("/tmp/a.jwc"), 1);
    ASSERT_EQ(host_.messageBoxes.size(), 1u);
    EXPECT_EQ(host_.messageBoxes[0].caption, "ru/REZ Error");
    EXPECT_EQ(host_.messageBoxes[0].owner, 0u);
    // rfind(..., 0) == 0 is a prefix test. The text must begin with the message, a newline and the
    // program exactly as configured; anything after that is allowed.
    EXPECT_EQ(w32::sjisToUtf8(host_.messageBoxes[0].text).rfind("プログラムを起動できませんでした。\n" + program, 0), 0u)
        << w32::sjisToUtf8(host_.messageBoxes[0].text);
  }
  fs::current_path(oldCwd);
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_FALSE(fs::exists(record_));
}

// The bare "kd32" is found through the absolute bin entry in PATH and stays as argv[0]. A file
// name starting with "-" is passed as "./-rf.jwc", so it cannot be read as an option. For kd32pf,
// "--help" becomes "./--help/PP", with the prefix added before the suffix.
TEST_F(Programs, BareNamesComeFromPathAndDashNamesAreNoOptions) {
  fs::create_directories(tmp_.file("bin"));
  fs::copy_file(ARG_RECORDER, tmp_.file("bin/kd32"));
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (".:" + tmp_.file("bin")).c_str(), 1);
  setRegistryValue(kKd32Key, "kd_path", "kd32");
  EXPECT_EQ(kdvcl_Exec_kd32("-rf.jwc"), 0);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"kd32", "./-rf.jwc"}));
  fs::remove(record_);
  setRegistryValue(kPfKey, "kd_path", "kd32");
  EXPECT_EQ(kdvcl_Exec_kd32pf("--help"), 0);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"kd32", "./--help/PP"}));
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_TRUE(host_.messageBoxes.empty());
}

TEST(Version, TextAndNumber) {
  EXPECT_EQ(kdvcl_GetVersionInt(), 96);
  char buf[24];
  // Filling the buffer with 'Z' makes any byte written past the terminator show up. buf[19] must
  // be the zero and buf[20] still 'Z'.
  std::memset(buf, 'Z', sizeof buf);
  EXPECT_EQ(kdvcl_GetVersionText(buf), buf);
  EXPECT_EQ(std::string(buf), "ru/REZ version 0.96");
  EXPECT_EQ(std::strlen(buf), 19u);
  EXPECT_EQ(buf[20], 'Z');  // 19 characters and a zero, nothing more
  EXPECT_EQ(kdvcl_GetVersionText(nullptr), nullptr);
}

// The headless host records the template the dialog was built from, the dialog's end result and
// each control's text after initialisation.
TEST(Version, DialogShowsTheTemplateWithTheVersionText) {
  w32::HeadlessHost host;
  w32::ScopedHost scoped(&host);
  EXPECT_EQ(kdvcl_VersionDialog(0), 1);
  ASSERT_EQ(host.dialogs.size(), 1u);
  const auto& d = host.dialogs[0];
  EXPECT_EQ(d.result, 1);  // closed with OK
  EXPECT_EQ(d.tmpl.caption, "ru/REZ Version Infomation");
  EXPECT_EQ(std::tie(d.tmpl.x, d.tmpl.y, d.tmpl.cx, d.tmpl.cy), std::make_tuple(63, 58, 216, 159));
  EXPECT_EQ(w32::sjisToUtf8(d.tmpl.fontFace), "ＭＳ Ｐゴシック");
  EXPECT_EQ(d.tmpl.fontPoints, 9);
  const w32::DWORD want = w32::WS_POPUP | w32::WS_CAPTION | w32::WS_SYSMENU | w32::DS_MODALFRAME |
                          w32::DS_CENTER | w32::DS_3DLOOK;
  // Masking lets the template carry extra style bits beyond the required ones.
  EXPECT_EQ(d.tmpl.style & want, want);

  struct Item {
    int id;
    const char* cls;
    w32::DWORD kind;
    int x, y, cx, cy;
  } items[] = {{1, "BUTTON", w32::BS_DEFPUSHBUTTON, 88, 140, 48, 16},
               {102, "STATIC", w32::SS_ETCHEDFRAME, 4, 4, 208, 132},
               {105, "STATIC", w32::SS_BITMAP, 60, 12, 98, 23},
               {101, "STATIC", w32::SS_CENTER, 44, 44, 132, 8},
               {104, "STATIC", w32::SS_LEFT, 12, 60, 192, 28},
               {106, "STATIC", w32::SS_BITMAP, 80, 88, 63, 26},
               {103, "STATIC", w32::SS_LEFT, 16, 116, 188, 20}};
  ASSERT_EQ(d.tmpl.items.size(), std::size(items));
  for (size_t i = 0; i < std::size(items); ++i) {
    const auto& got = d.tmpl.items[i];
    SCOPED_TRACE(got.id);
    EXPECT_EQ(got.id, items[i].id);
    EXPECT_EQ(got.className, items[i].cls);
    // A button's type sits in the low four bits, and a static's type is taken with SS_TYPEMASK.
    // All other style bits are ignored in this comparison.
    EXPECT_EQ(got.style & (got.className == "BUTTON" ? 0xFu : w32::SS_TYPEMASK), items[i].kind);
    EXPECT_EQ(std::tie(got.x, got.y, got.cx, got.cy),
              std::tie(items[i].x, items[i].y, items[i].cx, items[i].cy));
    if (items[i].kind == w32::SS_BITMAP) {
      ASSERT_TRUE(got.bitmap);
      EXPECT_GT(got.bitmap->width, 0);
      // Bitmap items must carry a decoded bitmap whose pixel count equals width times height.
      EXPECT_EQ(got.bitmap->pixels.size(), size_t(got.bitmap->width) * size_t(got.bitmap->height));
      EXPECT_TRUE(got.style & w32::SS_SUNKEN);
    }
  }
  // The first item, the OK button, must be reachable with Tab.
  EXPECT_TRUE(d.tmpl.items[0].style & w32::WS_TABSTOP);
  EXPECT_EQ(d.tmpl.items[3].text, "include ru/REZ version 0.95");  // the template as it stands
  EXPECT_EQ(d.texts.at(101), "ru/REZ version 0.96");               // after WM_INITDIALOG
  EXPECT_EQ(w32::sjisToUtf8(d.texts.at(104)),
            "このプログラムは ru/REZを使用し作成されています。\n"
            "このプログラムについての質問などはプログラム作成者または配布者に連絡してください。");
  EXPECT_FALSE(d.texts.at(103).empty());
  EXPECT_EQ(w32::sjisToUtf8(d.texts.at(103)).find("\xEF\xBF\xBD"), std::string::npos);  // valid Shift-JIS
  EXPECT_EQ(d.texts.at(1), "OK");
}

// A host that closes the dialog with its close box instead.
class ClosingHost : public w32::HeadlessHost {
 public:
  // Sends WM_COMMAND for id 102, the etched frame rather than a button, and the dialog must stay
  // open. SC_CLOSE must then end it, and IsDialogEnded stores the end value in result.
  void RunDialog(w32::HWND dialog, const w32::DialogTemplate&, w32::HWND) override {
    w32::SendMessageA(dialog, w32::WM_COMMAND, w32::MAKEWPARAM(102, 0), 0);  // not OK: stays
    stillOpen = !w32::IsDialogEnded(dialog);
    w32::SendMessageA(dialog, w32::WM_SYSCOMMAND, w32::SC_CLOSE, 0);
    w32::IsDialogEnded(dialog, &result);
  }
  bool stillOpen = false;
  // Starts at -1, so an untouched value differs from the expected 0.
  w32::INT_PTR result = -1;
};

TEST(Version, CloseBoxEndsTheDialogWithZero) {
  ClosingHost host;
  w32::ScopedHost scoped(&host);
  // Returns 1 even though the dialog ended with 0.
  EXPECT_EQ(kdvcl_VersionDialog(0), 1);
  EXPECT_TRUE(host.stillOpen);
  EXPECT_EQ(host.result, 0);
}

TEST(Angles, AtanAndFAngle) {
  // Arguments are in (y, x) order: y = 1 and x = -1 gives 3π/4. At (0, 0) the result is 0.
  EXPECT_DOUBLE_EQ(F_Atan2(1.0, -1.0), 3.0 * M_PI / 4.0);
  EXPECT_DOUBLE_EQ(F_Atan2(-1.0, -1.0), -3.0 * M_PI / 4.0);
  EXPECT_DOUBLE_EQ(F_Atan2(0.0, 0.0), 0.0);
  struct Case {
    float x1, y1, x2, y2, want;
  } cases[] = {{0, 0, 0, 0, 0.0f},
               {5, -3, 5, -3, 0.0f},
               {0, 0, 0, 1, float(M_PI / 2)},
               {0, 0, -1, 0, float(M_PI)},
               {0, 0, 1, -1, float(-M_PI / 4)},
               {2, 2, 3, 3, float(M_PI / 4)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
    // FAngle gives the direction from the first point to the second. For example, (2,2) to (3,3)
    // has deltas (1,1), giving π/4, and equal points give 0. The comparison is exact, so each
    // result must round to the same float.
    EXPECT_EQ(FAngle(c.x1, c.y1, c.x2, c.y2), c.want);
  }
}

}  // namespace
