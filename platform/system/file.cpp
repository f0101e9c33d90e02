#include "platform/system/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace w32 {
namespace {

// What a path that is not a regular file is, for messages.
std::string notRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  return "is not a regular file";
}

std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- removal on signals -----------------------------------------------------
// A fixed table that a signal handler can walk: a slot is 0 free, 1 being
// filled, 2 in use. Only lock-free atomics and async-signal-safe calls.
constexpr int kSlots = 64;
constexpr size_t kSlotPath = 4096;
struct CleanupSlot {
  std::atomic<int> state{0};
  bool folder = false;
  char path[kSlotPath] = {};
};
CleanupSlot g_slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free);

void removeRegistered() {
  for (CleanupSlot& s : g_slots)
    if (s.state.load() == 2 && !s.folder) ::unlink(s.path);
  for (int i = kSlots - 1; i >= 0; --i)
    if (g_slots[i].state.load() == 2 && g_slots[i].folder) ::rmdir(g_slots[i].path);
}

extern "C" void onEndingSignal(int sig) {
  int saved = errno;
  removeRegistered();
  // The handler was reset to the default action when it ran (SA_RESETHAND)
  // and the signal is not blocked (SA_NODEFER): this ends the process.
  ::raise(sig);
  errno = saved;
}

// Temporaries of our own pattern for this target (".NAME.XXXXXX", six
// letters or digits) that a killed save left: regular files of this user not
// written to for a minute. A live save writes far more often than that.
void removeStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const std::string prefix = "." + name + ".";
  const time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    std::string_view n(e->d_name);
    if (n.size() != prefix.size() + 6 || n.substr(0, prefix.size()) != prefix) continue;
    bool pattern = true;
    for (char c : n.substr(prefix.size()))
      pattern = pattern && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    if (!pattern) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || now - st.st_mtime < 60) continue;
    ::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

// ---- reading ------------------------------------------------------------------

Status CheckRegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Status::FromErrno(errno, path);
  if (!S_ISREG(st.st_mode)) return Status(StatusCode::unsupported, path, notRegular(st.st_mode));
  return Status();
}

namespace {
FileOpenObserver openObserver;
}  // namespace

FileOpenObserver SetFileOpenHook(FileOpenObserver observer) {
  FileOpenObserver before = openObserver;
  openObserver = observer;
  return before;
}

ReadFile::ReadFile(const std::string& path) {
  if (openObserver.hook) openObserver.hook(path, openObserver.context);
  // Looked at before opening: opening a FIFO for reading waits for a writer.
  status_ = CheckRegularFile(path);
  if (!status_.ok()) {
    errno = EINVAL;
    return;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    status_ = Status::FromErrno(errno, path);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced in between
    status_ = Status(StatusCode::unsupported, path, notRegular(st.st_mode));
    ::close(fd);
    errno = EINVAL;
    return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
}

ReadFile::~ReadFile() {
  if (fd_ >= 0) ::close(fd_);
}

size_t ReadFile::read(void* dst, size_t n) {
  if (fd_ < 0) return 0;
  size_t done = 0;
  auto* p = static_cast<char*>(dst);
  while (done < n) {
    ssize_t r = ::read(fd_, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += size_t(r);
  }
  return done;
}

int64_t ReadFile::size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return int64_t(st.st_size);
}

int64_t ReadFile::position() const { return fd_ < 0 ? -1 : int64_t(::lseek(fd_, 0, SEEK_CUR)); }

Status ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  ReadFile f(path);
  if (!f.ok()) return f.status();
  int64_t n = f.size();
  if (n < 0) return Status::FromErrno(errno, path);
  out.resize(size_t(n));
  out.resize(f.read(out.data(), out.size()));
  return Status();
}

// ---- saving ---------------------------------------------------------------------

// A link in a sticky folder that everyone may write to is followed only when
// it belongs to us or to the folder's owner (the kernel's protected_symlinks
// rule, which our own readlink() walk would otherwise step around).
namespace {
Status checkLinkOwner(const std::string& link, const struct stat& linkStat) {
  struct stat dir {};
  if (::stat(folderOf(link).c_str(), &dir) != 0) return Status::FromErrno(errno, link);
  const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  if (!shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == dir.st_uid) return Status();
  return Status(StatusCode::refused, link,
                "a symbolic link of another user in a shared folder is not followed");
}
}  // namespace

Status ResolveLinks(const std::string& path, std::string& out) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = p;  // the file itself, or the name a new file will have
      return Status();
    }
    if (Status owner = checkLinkOwner(p, st); !owner.ok()) return owner;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n < 0) return Status::FromErrno(errno, p);
    if (size_t(n) >= sizeof buf) return Status::FromErrno(ENAMETOOLONG, p);
    std::string to(buf, size_t(n));
    if (to.empty()) return Status::FromErrno(ENOENT, p);
    if (to[0] != '/') {
      std::string folder = folderOf(p);
      to = (folder == "/" ? "" : folder) + "/" + to;
    }
    p = std::move(to);
  }
  return Status(StatusCode::refused, path, std::strerror(ELOOP));
}

bool AtomicFile::fail(Status why) {
  status_.update(why);
  return false;
}

bool AtomicFile::failErrno(int err) { return fail(Status::FromErrno(err, target_)); }

AtomicFile::AtomicFile(const std::string& target, unsigned newFileMode) : target_(target) {
  if (target.empty()) {
    fail(Status(StatusCode::not_found, "", "no file name"));
    return;
  }
  if (Status s = ResolveLinks(target, final_); !s.ok()) {
    fail(s);
    return;
  }
  struct stat st {};
  const bool exists = ::stat(final_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    fail(Status(StatusCode::unsupported, target_, notRegular(st.st_mode)));
    return;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, FIFO or socket is what the user means to write to; renaming
    // a new file over it would replace it (as root, /dev/null itself). Opened
    // without waiting: a FIFO that nobody reads gives ENXIO instead of
    // blocking this process for ever.
    mode_ = Mode::Direct;
    fd_ = ::open(final_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_TRUNC | O_NONBLOCK);
    if (fd_ < 0 && errno == ENXIO && S_ISFIFO(st.st_mode)) {
      fail(Status(StatusCode::io, target_, "no program is reading from this FIFO"));
    } else if (fd_ < 0) {
      failErrno(errno);
    } else {
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    }
    return;
  }
  const std::string folder = folderOf(final_), name = nameOf(final_);
  removeStaleTemporaries(folder, name);
  temp_ = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temp_.clear();
    failErrno(errno);
    return;
  }
  cleanupSlot_ = RemoveOnSignal(temp_, false);
  if (!exists) {
    // The permissions a newly created file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, mode_t(newFileMode) & 0777 & ~mask);
  } else {
    if (st.st_nlink > 1) otherLinks_ = unsigned(st.st_nlink - 1);
    // Keep owner (where allowed: root), group (where the user belongs to it)
    // and mode of the file replaced; the mode last, as a change of owner
    // clears the set-id bits.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0 && ::fchown(fd_, uid_t(-1), st.st_gid) != 0) {
    }
    ::fchmod(fd_, st.st_mode & 07777);
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
  ForgetOnSignal(cleanupSlot_);
}

bool AtomicFile::write(const void* data, size_t n) {
  if (!ok()) return false;
  if (!writeAll(fd_, static_cast<const char*>(data), n)) return failErrno(errno);
  return true;
}

namespace {
std::atomic<bool> gSkipFlushes{false};
// fsync, or nothing once SkipDiskFlushes was called.
int flushToDisk(int fd) { return gSkipFlushes.load(std::memory_order_relaxed) ? 0 : ::fsync(fd); }
}  // namespace

void SkipDiskFlushes() { gSkipFlushes.store(true, std::memory_order_relaxed); }

bool AtomicFile::commit() {
  if (!ok()) return false;
  if (mode_ == Mode::Direct) {
    // Devices and FIFOs may not sync; that is no failure of the save.
    if (flushToDisk(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
      int e = errno;
      ::close(fd_);
      fd_ = -1;
      return failErrno(e);
    }
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 || failErrno(errno);
  }
  bool good = flushToDisk(fd_) == 0;
  int e = errno;
  if (::close(fd_) != 0 && good) {
    good = false;
    e = errno;
  }
  fd_ = -1;
  if (good && ::rename(temp_.c_str(), final_.c_str()) != 0) {
    good = false;
    e = errno;
  }
  if (!good) return failErrno(e);
  temp_.clear();
  ForgetOnSignal(cleanupSlot_);
  cleanupSlot_ = -1;
  // The rename itself reaches the disk only with the folder.
  int dir = gSkipFlushes.load(std::memory_order_relaxed)
                ? -1
                : ::open(folderOf(final_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  if (otherLinks_ > 0) {
    status_ = Status(StatusCode::ok, target_, "");
    status_.setNote(StatusNote::other_links_kept, otherLinks_);
  }
  return true;
}

Status WriteFileAtomic(const std::string& path, const void* data, size_t n, unsigned newFileMode) {
  AtomicFile f(path, newFileMode);
  f.write(data, n);
  f.commit();
  return f.status();
}

int RemoveOnSignal(const std::string& path, bool folder) {
  if (path.empty() || path.size() >= kSlotPath) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!g_slots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
    g_slots[i].folder = folder;
    g_slots[i].state.store(2);
    return i;
  }
  return -1;
}

void ForgetOnSignal(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(0);
}

void InstallCleanupOnSignals() {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    ::sigaction(sig, &sa, nullptr);
  }
  // Past the file size limit a write then fails with EFBIG, and a reader that
  // went away makes it fail with EPIPE: both end the save as a write error.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

// ---- lookup ----------------------------------------------------------------------

HANDLE FindFirstFileA(const char* path, WIN32_FIND_DATAA* data) {
  if (!path || !data) return INVALID_HANDLE_VALUE;
  struct stat st {};
  if (::stat(path, &st) != 0) return INVALID_HANDLE_VALUE;
  *data = WIN32_FIND_DATAA{};
  data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.find_last_of('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.empty()) name = "/";
  std::snprintf(data->cFileName, sizeof data->cFileName, "%s", name.c_str());
  return 1;
}

BOOL FindClose(HANDLE h) { return h != INVALID_HANDLE_VALUE ? TRUE : FALSE; }

}  // namespace w32
