// Saving never replaces what it should not: links, modes, hard links,
// devices and FIFOs; stale temporaries; temporaries on signals; reading
// refuses what is not a regular file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/file.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class Saves : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return tmp_.file(name); }
  static std::string read(const std::string& path) { return oxtest::ReadText(path); }
  static void write(const std::string& path, const std::string& text) { oxtest::WriteText(path, text); }
  // Names in the folder that start with ".", our temporaries.
  std::vector<std::string> hidden() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string()[0] == '.') out.push_back(e.path().filename().string());
    return out;
  }
  static struct stat lstatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  oxtest::TempDir tmp_{"oxsave"};
  const std::string dir_ = tmp_.path;
};

TEST_F(Saves, WriteThroughLinksKeepingModeAndGroup) {
  write(file("real.emf"), "old");
  ::chmod(file("real.emf").c_str(), 0600);
  // A second group of the user, when there is one, shows that the group is kept.
  gid_t groups[64];
  int n = ::getgroups(64, groups);
  gid_t group = ::getegid();
  for (int i = 0; i < n; ++i)
    if (groups[i] != ::getegid()) group = groups[i];
  ASSERT_EQ(::chown(file("real.emf").c_str(), uid_t(-1), group), 0);
  fs::create_symlink("real.emf", file("link.emf"));          // relative
  fs::create_symlink(file("link.emf"), file("link2.emf"));   // absolute, to a link

  std::string err;
  ASSERT_TRUE(w32::WriteFileAtomic(file("link2.emf"), "new", 3, &err)) << err;
  EXPECT_TRUE(S_ISLNK(lstatOf(file("link.emf")).st_mode));
  EXPECT_TRUE(S_ISLNK(lstatOf(file("link2.emf")).st_mode));
  struct stat st = lstatOf(file("real.emf"));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(read(file("real.emf")), "new");

  // A dangling link makes its target; a new file gets the umask's mode.
  fs::create_symlink("made.emf", file("dangling.emf"));
  ASSERT_TRUE(w32::WriteFileAtomic(file("dangling.emf"), "x", 1, &err)) << err;
  EXPECT_EQ(read(file("made.emf")), "x");
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(lstatOf(file("made.emf")).st_mode & 0777, 0666u & ~mask);
  ASSERT_TRUE(w32::WriteFileAtomic(file("private"), "x", 1, &err, 0600)) << err;
  EXPECT_EQ(lstatOf(file("private")).st_mode & 0777, 0600u);

  // A loop of links is refused.
  fs::create_symlink("loop2", file("loop1"));
  fs::create_symlink("loop1", file("loop2"));
  EXPECT_FALSE(w32::WriteFileAtomic(file("loop1"), "x", 1, &err));
  EXPECT_TRUE(S_ISLNK(lstatOf(file("loop1")).st_mode));
  EXPECT_TRUE(hidden().empty());
}

TEST_F(Saves, HardLinkedFileKeepsItsInode) {
  write(file("a.jwc"), "old content, longer than the new one");
  ASSERT_EQ(::link(file("a.jwc").c_str(), file("b.jwc").c_str()), 0);
  ino_t inode = lstatOf(file("a.jwc")).st_ino;
  {
    w32::AtomicFile f(file("a.jwc"));
    ASSERT_TRUE(f.write("new", 3));
    EXPECT_EQ(read(file("b.jwc")), "old content, longer than the new one");  // not yet
    ASSERT_TRUE(f.commit()) << f.error();
  }
  EXPECT_EQ(lstatOf(file("a.jwc")).st_ino, inode);
  EXPECT_EQ(read(file("b.jwc")), "new");
  EXPECT_EQ(lstatOf(file("a.jwc")).st_nlink, 2u);
  {
    w32::AtomicFile f(file("a.jwc"));  // given up: both names keep the old content
    ASSERT_TRUE(f.write("lost", 4));
  }
  EXPECT_EQ(read(file("b.jwc")), "new");
  EXPECT_TRUE(hidden().empty());
}

TEST_F(Saves, DevicesAndFifosAreWrittenToNeverReplaced) {
  std::string err;
  ASSERT_TRUE(w32::WriteFileAtomic("/dev/null", "abc", 3, &err)) << err;
  EXPECT_TRUE(S_ISCHR(lstatOf("/dev/null").st_mode));
  // Through a link to the device as well.
  fs::create_symlink("/dev/null", file("null"));
  ASSERT_TRUE(w32::WriteFileAtomic(file("null"), "abc", 3, &err)) << err;
  EXPECT_TRUE(S_ISLNK(lstatOf(file("null")).st_mode));

  ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return read(file("pipe")); });
  ASSERT_TRUE(w32::WriteFileAtomic(file("pipe"), "through the pipe", 16, &err)) << err;
  EXPECT_EQ(reader.get(), "through the pipe");
  EXPECT_TRUE(S_ISFIFO(lstatOf(file("pipe")).st_mode));

  // A folder is no target.
  fs::create_directory(file("folder"));
  EXPECT_FALSE(w32::WriteFileAtomic(file("folder"), "x", 1, &err));
  EXPECT_NE(err.find("folder"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(file("folder")));
  EXPECT_TRUE(hidden().empty());
}

TEST_F(Saves, StaleTemporariesOfTheTargetGoOnTheNextSave) {
  auto age = [&](const std::string& name, int seconds) {
    write(file(name), "left by a killed save");
    struct timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ::utimes(file(name).c_str(), times);
  };
  age(".plan.png.AbC123", 120);   // ours, old: removed
  age(".plan.png.XyZ789", 5);     // ours, but maybe a save in progress: kept
  age(".plan.png.toolong1", 120); // not our pattern: kept
  age(".other.png.AbC123", 120);  // another target's: kept
  age("plan.png.AbC123", 120);    // not hidden: kept
  std::string err;
  ASSERT_TRUE(w32::WriteFileAtomic(file("plan.png"), "x", 1, &err)) << err;
  EXPECT_FALSE(fs::exists(file(".plan.png.AbC123")));
  for (const char* kept : {".plan.png.XyZ789", ".plan.png.toolong1", ".other.png.AbC123", "plan.png.AbC123"})
    EXPECT_TRUE(fs::exists(file(kept))) << kept;
}

// Runs body in a child process and returns its wait status.
template <typename Body>
int inChild(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST_F(Saves, EndingSignalsRemoveTemporaries) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    fs::create_directory(file("private"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      w32::InstallCleanupOnSignals();
      w32::RemoveOnSignal(dir_ + "/private", true);
      w32::AtomicFile f(dir_ + "/out.bmp");
      f.write("half a picture", 14);
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      for (;;) ::pause();
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(hidden().size(), 1u);  // the save is in progress
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);  // still ends by the signal
    EXPECT_TRUE(hidden().empty());
    EXPECT_FALSE(fs::exists(file("private")));
    EXPECT_FALSE(fs::exists(file("out.bmp")));
  }
}

TEST_F(Saves, FileSizeLimitIsAWriteError) {
  std::string target = file("big.bmp");
  int status = inChild([&] {
    w32::InstallCleanupOnSignals();
    struct rlimit lim {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::string big(100000, 'x'), err;
    bool saved = w32::WriteFileAtomic(target, big.data(), big.size(), &err);
    ::_exit(!saved && err.find("too large") != std::string::npos ? 3 : 4);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(hidden().empty());
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(Saves, ReadingRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
  fs::create_directory(file("folder"));
  write(file("plain.jwc"), "data");
  fs::create_symlink("plain.jwc", file("link.jwc"));
  fs::create_symlink("pipe", file("link-to-pipe"));
  struct Case {
    std::string path;
    bool ok;
    const char* why;
  } cases[] = {{file("pipe"), false, "FIFO"},          {file("link-to-pipe"), false, "FIFO"},
               {file("folder"), false, "folder"},      {"/dev/zero", false, "device"},
               {file("missing"), false, "No such"},    {file("plain.jwc"), true, ""},
               {file("link.jwc"), true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Returns at once: nothing is opened that could wait for a writer.
    auto t0 = std::chrono::steady_clock::now();
    w32::ReadFile f(c.path);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(f.ok(), c.ok);
    EXPECT_NE(f.error().find(c.why), std::string::npos) << f.error();
    std::vector<uint8_t> bytes;
    std::string err;
    EXPECT_EQ(w32::ReadWholeFile(c.path, bytes, &err), c.ok);
    if (c.ok) EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "data");
  }
}

}  // namespace
