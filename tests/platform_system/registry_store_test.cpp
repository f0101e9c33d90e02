// The registry store keeps what it does not own, never writes on reading,
// loses no update of concurrent writers, deletes key trees, and lives only in
// a folder of the user's own.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/system/registry.h"
#include "tests/oracle.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The store in a temporary configuration folder; HOME and XDG_CONFIG_HOME
// are put back afterwards.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"XDG_CONFIG_HOME", "HOME"}) {
      const char* old = std::getenv(v);
      saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
    }
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    file_ = dir_ + "/ox/registry";
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }
  static std::string read(const std::string& path) { return oxtest::ReadText(path); }
  static void write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    oxtest::WriteText(path, text);
  }
  static w32::HKEY open(const char* path) {
    w32::HKEY k = 0;
    return w32::RegOpenKeyExA(w32::HKEY_CURRENT_USER, path, &k) == w32::ERROR_SUCCESS ? k : 0;
  }
  static std::string value(const char* key, const char* name) {
    w32::HKEY k = open(key);
    if (!k) return "<no key>";
    char buf[512];
    w32::DWORD size = sizeof buf, type = 0;
    w32::LONG r = w32::RegQueryValueExA(k, name, &type, reinterpret_cast<w32::BYTE*>(buf), &size);
    w32::RegCloseKey(k);
    return r == w32::ERROR_SUCCESS ? std::string(buf) : "<no value>";
  }
  static w32::LONG set(const char* key, const char* name, const std::string& data) {
    w32::HKEY k = 0;
    w32::LONG r = w32::RegCreateKeyExA(w32::HKEY_CURRENT_USER, key, &k);
    if (r != w32::ERROR_SUCCESS) return r;
    r = w32::RegSetValueExA(k, name, w32::REG_SZ, reinterpret_cast<const w32::BYTE*>(data.data()),
                            w32::DWORD(data.size()));
    w32::RegCloseKey(k);
    return r;
  }

  oxtest::TempDir tmp_{"oxreg"};
  const std::string dir_ = tmp_.path;
  std::string file_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Store, KeepsLinesItDoesNotOwnAndReadsCrLf) {
  // Written by hand on another system: CR LF endings, a comment, a line of
  // no known form, a value that is too long for most buffers, no final LF.
  const std::string longPath(300, 'p');
  const std::string original =
      "; settings of the related programs\r\n"
      "[Software\\Office_Kestrel\\kd32\\ViewOption]\r\n"
      "\"kd_path\"=\"/opt/kd32/kd32\"\r\n"
      "garbage without quotes\r\n"
      "\"long\"=\"" + longPath + "\"\r\n"
      "\r\n"
      "# another comment\n"
      "[Other]\n"
      "\"a\"=\"1\"";
  write(file_, original);
  ::chmod(file_.c_str(), 0600);

  EXPECT_EQ(value("Software\\Office_Kestrel\\kd32\\ViewOption", "kd_path"), "/opt/kd32/kd32");
  EXPECT_EQ(value("other", "A"), "1");
  // A value longer than the room is reported, with the room it needs.
  w32::HKEY k = open("Software\\Office_Kestrel\\kd32\\ViewOption");
  ASSERT_NE(k, 0u);
  char small[255];
  w32::DWORD size = sizeof small, type = 0;
  EXPECT_EQ(w32::RegQueryValueExA(k, "long", &type, reinterpret_cast<w32::BYTE*>(small), &size),
            w32::ERROR_MORE_DATA);
  EXPECT_EQ(size, 301u);
  w32::RegCloseKey(k);
  EXPECT_EQ(w32::RegOpenKeyExA(w32::HKEY_CURRENT_USER, "Missing", &k), w32::ERROR_FILE_NOT_FOUND);
  // Reading wrote nothing, not even the lock file.
  EXPECT_EQ(read(file_), original);
  EXPECT_FALSE(fs::exists(file_ + ".lock"));

  // A change rewrites its own line and adds new ones; every other byte stays.
  ASSERT_EQ(set("software\\office_kestrel\\KD32\\viewoption", "KD_PATH", "/usr/bin/kd32"), 0);
  ASSERT_EQ(set("Other", "b", "2"), 0);
  ASSERT_EQ(set("New\\Key", "c", "line\nbreak"), 0);
  EXPECT_EQ(read(file_),
            "; settings of the related programs\r\n"
            "[Software\\Office_Kestrel\\kd32\\ViewOption]\r\n"
            "\"KD_PATH\"=\"/usr/bin/kd32\"\r\n"
            "garbage without quotes\r\n"
            "\"long\"=\"" + longPath + "\"\r\n"
            "\r\n"
            "# another comment\n"
            "[Other]\n"
            "\"a\"=\"1\"\n"
            "\"b\"=\"2\"\n"
            "\n"
            "[New\\x5CKey]\n"
            "\"c\"=\"line\\x0Abreak\"\n");
  EXPECT_EQ(value("New\\Key", "c"), "line\nbreak");
}

TEST_F(Store, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 2, kEach = 150;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    if (pid == 0) {
      int failed = 0;
      for (int i = 0; i < kEach; ++i) {
        std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
        failed += set("Software\\Race", name.c_str(), std::to_string(i)) != 0;
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  int found = 0;
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kEach; ++i) {
      std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      found += value("Software\\Race", name.c_str()) == std::to_string(i);
    }
  EXPECT_EQ(found, kWriters * kEach);
}

TEST_F(Store, DeletesAKeyWithItsSubkeys) {
  write(file_, "[Software\\Quillworks\\ox]\n; kept: not ours\n\"x\"=\"1\"\n\n");
  ASSERT_EQ(set("Software\\Quillworks\\ox\\Window", "y", "2"), 0);
  ASSERT_EQ(set("Software\\Quillworks\\oxford", "z", "3"), 0);
  // A parent of a key exists too.
  EXPECT_NE(open("Software\\Quillworks"), 0u);

  EXPECT_EQ(w32::RegDeleteTreeA(w32::HKEY_CURRENT_USER, "software\\quillworks\\OX"), w32::ERROR_SUCCESS);
  EXPECT_EQ(open("Software\\Quillworks\\ox"), 0u);
  EXPECT_EQ(open("Software\\Quillworks\\ox\\Window"), 0u);
  EXPECT_EQ(value("Software\\Quillworks\\oxford", "z"), "3");
  EXPECT_NE(read(file_).find("; kept: not ours"), std::string::npos);
  EXPECT_EQ(w32::RegDeleteTreeA(w32::HKEY_CURRENT_USER, "Software\\Quillworks\\ox"),
            w32::ERROR_FILE_NOT_FOUND);
  // Through an open handle, and never the root itself.
  w32::HKEY sw = open("Software");
  ASSERT_NE(sw, 0u);
  EXPECT_EQ(w32::RegDeleteTreeA(sw, "Quillworks"), w32::ERROR_SUCCESS);
  EXPECT_EQ(open("Software"), 0u);
  w32::RegCloseKey(sw);
  EXPECT_NE(w32::RegDeleteTreeA(w32::HKEY_CURRENT_USER, ""), w32::ERROR_SUCCESS);
}

TEST_F(Store, LivesOnlyInAFolderOfTheUsersOwn) {
  // Created private.
  ASSERT_EQ(set("K", "v", "1"), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/ox").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A folder of ours that others may write to is closed before a write.
  ::chmod((dir_ + "/ox").c_str(), 0777);
  ASSERT_EQ(set("K", "v", "2"), 0);
  ASSERT_EQ(::stat((dir_ + "/ox").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A folder of another user is never used: neither read nor written.
  fs::remove_all(dir_ + "/ox");
  std::string foreign = dir_ + "/foreign";
  if (::geteuid() == 0) {
    write(foreign + "/registry", "[K]\n\"v\"=\"planted\"\n");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  } else {
    foreign = "/";  // owned by root
  }
  fs::create_directory_symlink(foreign, dir_ + "/ox");
  EXPECT_EQ(value("K", "v"), "<no key>");
  EXPECT_NE(set("K", "v", "3"), w32::ERROR_SUCCESS);
  if (::geteuid() == 0) {
    EXPECT_EQ(read(foreign + "/registry"), "[K]\n\"v\"=\"planted\"\n");
  }

  // A file of another user in our own folder is not read either.
  if (::geteuid() == 0) {
    fs::remove(dir_ + "/ox");
    write(file_, "[K]\n\"v\"=\"planted\"\n");
    ::chmod((dir_ + "/ox").c_str(), 0700);
    ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(value("K", "v"), "<no key>");
  }
}

// Root with the HOME of another user (sudo without -H), whose .config/ox is a
// link to a folder of root's: the store once followed the link, closed that
// folder to 0700 and wrote into it.
TEST_F(Store, AnotherUsersHomeOrALinkInPlaceOfTheFolderIsRefused) {
  if (::geteuid() != 0) OX_ORACLE_MISSING("another user's home needs root to make");
  const std::string home = dir_ + "/alice", target = dir_ + "/root-only";
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  fs::create_directories(home + "/.config");
  for (const std::string& p : {home, home + "/.config"}) ASSERT_EQ(::chown(p.c_str(), 54321, 54321), 0);
  fs::create_directory_symlink(target, home + "/.config/ox");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", home.c_str(), 1);

  struct stat st {};
  for (uid_t configOwner : {uid_t(54321), uid_t(0)}) {  // the link is refused either way
    SCOPED_TRACE(configOwner);
    ASSERT_EQ(::chown((home + "/.config").c_str(), configOwner, configOwner), 0);
    EXPECT_EQ(w32::CheckUserConfigFolder(true).code(), w32::StatusCode::refused);
    EXPECT_NE(set("K", "v", "1"), w32::ERROR_SUCCESS);
    EXPECT_EQ(value("K", "v"), "<no key>");
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(fs::is_empty(target));
  }
  EXPECT_FALSE(w32::RegistryWriteStatus().ok());

  // A folder of the caller's own in a configuration folder of its own is used.
  fs::remove(home + "/.config/ox");
  ASSERT_EQ(set("K", "v", "2"), w32::ERROR_SUCCESS);
  EXPECT_EQ(value("K", "v"), "2");
}

TEST_F(Store, WithoutHomeTheHomeFolderOfThePasswordDatabase) {
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  struct passwd* pw = ::getpwuid(::geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(w32::RegistryFilePath(), std::string(pw->pw_dir) + "/.config/ox/registry");
  setenv("HOME", "relative/home", 1);  // not a folder to trust either
  EXPECT_EQ(w32::RegistryFilePath(), std::string(pw->pw_dir) + "/.config/ox/registry");
  setenv("HOME", dir_.c_str(), 1);
  EXPECT_EQ(w32::RegistryFilePath(), dir_ + "/.config/ox/registry");
}

}  // namespace
