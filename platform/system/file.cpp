#include "platform/system/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace w32 {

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
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    error_ = EISDIR;
  }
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

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* err) {
  ReadFile f(path);
  if (!f.ok()) {
    if (err) *err = path + ": " + std::strerror(f.error());
    return false;
  }
  int64_t n = f.size();
  if (n < 0) {
    if (err) *err = path + ": cannot read size";
    return false;
  }
  out.resize(size_t(n));
  out.resize(f.read(out.data(), out.size()));
  return true;
}

AtomicFile::AtomicFile(const std::string& target) : target_(target) {
  std::string dir = ".";
  size_t slash = target.find_last_of('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  temp_ = dir + "/." + base + ".XXXXXX";
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) {
    error_ = target + ": " + std::strerror(errno);
    temp_.clear();
  } else {
    // Keep the permissions a newly created file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::write(const void* data, size_t n) {
  if (!ok()) return false;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      failed_ = true;
      error_ = target_ + ": " + std::strerror(errno);
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

bool AtomicFile::commit() {
  if (!ok()) return false;
  bool good = ::fsync(fd_) == 0;
  good = ::close(fd_) == 0 && good;
  fd_ = -1;
  if (good && ::rename(temp_.c_str(), target_.c_str()) == 0) {
    temp_.clear();
    return true;
  }
  failed_ = true;
  error_ = target_ + ": " + std::strerror(errno);
  return false;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t n, std::string* err) {
  AtomicFile f(path);
  bool done = f.write(data, n) && f.commit();
  if (!done && err) *err = f.error();
  return done;
}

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
