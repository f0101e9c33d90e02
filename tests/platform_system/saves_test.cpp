// Saving never replaces what it should not and never leaves a cut file:
// links (and links planted in shared folders), modes, hard links, devices and
// FIFOs; stale temporaries; temporaries on signals; a kill at any moment;
// reading refuses what is not a regular file; the status and its messages.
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
#include "tests/oracle.h"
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

  ASSERT_EQ(w32::WriteFileAtomic(file("link2.emf"), "new", 3).text(), "");
  EXPECT_TRUE(S_ISLNK(lstatOf(file("link.emf")).st_mode));
  EXPECT_TRUE(S_ISLNK(lstatOf(file("link2.emf")).st_mode));
  struct stat st = lstatOf(file("real.emf"));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_gid, group);
  EXPECT_EQ(read(file("real.emf")), "new");

  // A dangling link makes its target; a new file gets the umask's mode.
  fs::create_symlink("made.emf", file("dangling.emf"));
  ASSERT_EQ(w32::WriteFileAtomic(file("dangling.emf"), "x", 1).text(), "");
  EXPECT_EQ(read(file("made.emf")), "x");
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(lstatOf(file("made.emf")).st_mode & 0777, 0666u & ~mask);
  ASSERT_EQ(w32::WriteFileAtomic(file("private"), "x", 1, 0600).text(), "");
  EXPECT_EQ(lstatOf(file("private")).st_mode & 0777, 0600u);

  // A loop of links is refused.
  fs::create_symlink("loop2", file("loop1"));
  fs::create_symlink("loop1", file("loop2"));
  EXPECT_EQ(w32::WriteFileAtomic(file("loop1"), "x", 1).code(), w32::StatusCode::refused);
  EXPECT_TRUE(S_ISLNK(lstatOf(file("loop1")).st_mode));
  EXPECT_TRUE(hidden().empty());
}

TEST_F(Saves, HardLinkedTargetIsReplacedAndItsOtherNamesKeepTheOldContent) {
  write(file("a.jwc"), "old content, longer than the new one");
  ASSERT_EQ(::link(file("a.jwc").c_str(), file("b.jwc").c_str()), 0);
  ASSERT_EQ(::link(file("a.jwc").c_str(), file("c.jwc").c_str()), 0);
  ::chmod(file("a.jwc").c_str(), 0640);
  const ino_t inode = lstatOf(file("a.jwc")).st_ino;
  {
    w32::AtomicFile f(file("a.jwc"));
    ASSERT_TRUE(f.write("new", 3));
    ASSERT_TRUE(f.commit()) << f.status().text();
    EXPECT_EQ(f.status().note(), w32::StatusNote::other_links_kept);
    EXPECT_EQ(f.status().noteCount(), 2u);
    const std::string en = w32::StatusMessage(f.status(), w32::Language::English);
    EXPECT_NE(en.find("2 other name(s) of \"" + file("a.jwc") + "\""), std::string::npos) << en;
    EXPECT_EQ(en.find('\n'), std::string::npos);
  }
  EXPECT_NE(lstatOf(file("a.jwc")).st_ino, inode);  // replaced, never rewritten in place
  EXPECT_EQ(lstatOf(file("a.jwc")).st_mode & 0777, 0640u);
  EXPECT_EQ(read(file("a.jwc")), "new");
  EXPECT_EQ(read(file("b.jwc")), "old content, longer than the new one");
  EXPECT_EQ(read(file("c.jwc")), "old content, longer than the new one");
  // A file with one name has nothing to say.
  EXPECT_EQ(w32::WriteFileAtomic(file("a.jwc"), "again", 5), w32::Status());
  EXPECT_TRUE(hidden().empty());
}

// A save killed at any moment leaves the old file or the new one, whole. The
// old form copied the content into a hard-linked target in place and left cut
// files behind a kill (or a full disk).
TEST_F(Saves, AKillAtAnyMomentLeavesTheOldOrTheNewFileWhole) {
  const std::string oldContent(300000, 'o'), newContent(8 << 20, 'n');
  const std::string target = file("plan.dxf");
  write(target, oldContent);
  ASSERT_EQ(::link(target.c_str(), file("other-name.dxf").c_str()), 0);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      for (;;) {
        w32::AtomicFile f(target);
        for (size_t at = 0; at < newContent.size(); at += 65536)
          f.write(newContent.data() + at, std::min<size_t>(65536, newContent.size() - at));
        f.commit();
      }
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::usleep(useconds_t(1000 + round * 3000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const std::string now = read(target);
    EXPECT_TRUE(now == oldContent || now == newContent) << now.size() << " bytes";
    EXPECT_EQ(read(file("other-name.dxf")), oldContent);
  }
}

// Root saving into a sticky folder that everyone may write to must not
// follow another user's link there to a file of its own choosing.
TEST_F(Saves, LinksInStickySharedFoldersAreFollowedOnlyWhenTheirOwnerMayBeTrusted) {
  if (::geteuid() != 0) OX_ORACLE_MISSING("links of another user need root to make");
  const uid_t other = 54321, folderOwner = 54322;
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t linkOwner;
    bool followed;
  } cases[] = {
      {"another user's link in a sticky shared folder", 01777, other, false},
      {"the caller's own link there", 01777, 0, true},
      {"a link of the folder's owner", 01777, folderOwner, true},
      {"another user's link in a shared folder without the sticky bit", 0777, other, true},
      {"another user's link in a sticky folder closed to others", 01775, other, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shared = file("shared"), secret = file("secret");
    fs::remove_all(shared);
    write(secret, "root's own");
    ::chmod(secret.c_str(), 0600);
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), folderOwner, folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    fs::create_symlink(secret, shared + "/out.png");
    ASSERT_EQ(::lchown((shared + "/out.png").c_str(), c.linkOwner, c.linkOwner), 0);

    w32::Status st = w32::WriteFileAtomic(shared + "/out.png", "picture", 7);
    EXPECT_EQ(st.ok(), c.followed) << st.text();
    EXPECT_EQ(read(secret), c.followed ? "picture" : "root's own");
    EXPECT_TRUE(S_ISLNK(lstatOf(shared + "/out.png").st_mode));
    if (!c.followed) {
      EXPECT_EQ(st.code(), w32::StatusCode::refused);
      EXPECT_EQ(st.path(), shared + "/out.png");
      EXPECT_EQ(w32::StatusMessage(st, w32::Language::English).find('\n'), std::string::npos);
    }
  }
}

TEST_F(Saves, DevicesAndFifosAreWrittenToNeverReplaced) {
  ASSERT_EQ(w32::WriteFileAtomic("/dev/null", "abc", 3).text(), "");
  EXPECT_TRUE(S_ISCHR(lstatOf("/dev/null").st_mode));
  // Through a link to the device as well.
  fs::create_symlink("/dev/null", file("null"));
  ASSERT_EQ(w32::WriteFileAtomic(file("null"), "abc", 3).text(), "");
  EXPECT_TRUE(S_ISLNK(lstatOf(file("null")).st_mode));

  ASSERT_EQ(::mkfifo(file("pipe").c_str(), 0600), 0);
  auto reader = std::async(std::launch::async, [&] { return read(file("pipe")); });
  // The reader may not have opened the FIFO yet: wait for it as a caller would.
  w32::Status st;
  for (int tries = 0; tries < 500; ++tries) {
    st = w32::WriteFileAtomic(file("pipe"), "through the pipe", 16);
    if (st.ok()) break;
    ::usleep(10000);
  }
  ASSERT_TRUE(st.ok()) << st.text();
  EXPECT_EQ(reader.get(), "through the pipe");
  EXPECT_TRUE(S_ISFIFO(lstatOf(file("pipe")).st_mode));

  // A FIFO that nobody reads is refused at once, not waited on for ever.
  auto alone = std::async(std::launch::async, [&] { return w32::WriteFileAtomic(file("pipe"), "x", 1); });
  ASSERT_EQ(alone.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  st = alone.get();
  EXPECT_EQ(st.code(), w32::StatusCode::io);
  EXPECT_NE(st.reason().find("no program is reading"), std::string::npos) << st.text();

  // A folder is no target.
  fs::create_directory(file("folder"));
  st = w32::WriteFileAtomic(file("folder"), "x", 1);
  EXPECT_EQ(st.code(), w32::StatusCode::unsupported);
  EXPECT_NE(st.text().find("folder"), std::string::npos);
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
  ASSERT_EQ(w32::WriteFileAtomic(file("plan.png"), "x", 1).text(), "");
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
    std::string big(100000, 'x');
    w32::Status st = w32::WriteFileAtomic(target, big.data(), big.size());
    ::_exit(st.code() == w32::StatusCode::too_big && st.path() == target ? 3 : 4);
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
    EXPECT_NE(f.status().reason().find(c.why), std::string::npos) << f.status().text();
    std::vector<uint8_t> bytes;
    EXPECT_EQ(w32::ReadWholeFile(c.path, bytes).ok(), c.ok);
    if (c.ok) EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "data");
  }
}

TEST(Status, TheFirstFailureSticksAndIsWordedInEitherLanguage) {
  w32::Status s;
  EXPECT_TRUE(s.update(w32::Status()));
  EXPECT_FALSE(s.update(w32::Status::FromErrno(ENOSPC, "/data/図面.png")));
  EXPECT_FALSE(s.update(w32::Status::FromErrno(EIO, "/data/later")));  // a consequence: dropped
  EXPECT_EQ(s.code(), w32::StatusCode::no_space);
  EXPECT_EQ(s.path(), "/data/図面.png");

  struct Case {
    w32::Status status;
    const char* english;
    const char* japanese;
  } cases[] = {
      {w32::Status(), "", ""},
      {s, "There is no room on the disk for \"/data/図面.png\" (No space left on device).",
       "ディスクに \"/data/図面.png\" を書き込む空きがありません (No space left on device)。"},
      {w32::Status(w32::StatusCode::cancelled, "a.jwc", ""), "The work on \"a.jwc\" was cancelled.",
       "\"a.jwc\" の処理を中止しました。"},
      {w32::Status(w32::StatusCode::damaged, "b.emf", ""), "\"b.emf\" is damaged.",
       "\"b.emf\" は壊れています。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(w32::StatusMessage(c.status, w32::Language::English), c.english);
    EXPECT_EQ(w32::StatusMessage(c.status, w32::Language::Japanese), c.japanese);
  }
  // Every code has words in both languages.
  for (int code = 1; code <= int(w32::StatusCode::internal); ++code) {
    w32::Status st(w32::StatusCode(code), "p", "r");
    EXPECT_NE(w32::StatusMessage(st, w32::Language::English), "") << code;
    EXPECT_NE(w32::StatusMessage(st, w32::Language::Japanese), "") << code;
    EXPECT_NE(w32::StatusMessage(st, w32::Language::English),
              w32::StatusMessage(st, w32::Language::Japanese));
  }
}

}  // namespace
