// The standard input and output of ox-convert, through a private temporary
// folder that a signal removes too.
#include "cli/convert_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system/file.h"

namespace oxconvert {

namespace {

// Retries a write cut by a signal and carries on after short writes; a write of zero bytes or an
// error gives false.
bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // The search resumes after the inserted text, so a to that contains from is not replaced again;
  // an empty from, which would match everywhere, is refused above.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

// Files go before the folder because rmdir removes only an empty one; the signal registrations are
// dropped after that.
StreamFiles::~StreamFiles() {
  if (!in_.empty()) ::unlink(in_.c_str());
  if (!out_.empty()) ::unlink(out_.c_str());
  if (!dir_.empty()) ::rmdir(dir_.c_str());
  for (int slot : slots_) w32::ForgetOnSignal(slot);
}

std::optional<Failure> StreamFiles::folder() {
  // The folder is made once; later calls from input() and output() reuse it.
  if (!dir_.empty()) return std::nullopt;
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the six X in place.
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/ox-convert-XXXXXX";
  if (!::mkdtemp(tmpl.data()))
    return Failure{kInternal, "cannot make a temporary folder in " + tmpl.substr(0, tmpl.size() - 18) +
                                  ": " + std::strerror(errno)};
  dir_ = tmpl;
  slots_[0] = w32::RemoveOnSignal(dir_, true);
  return std::nullopt;
}

std::optional<Failure> StreamFiles::input(std::string& path) {
  struct stat st {};
  if (::fstat(0, &st) != 0) return Failure{kNoInput, std::string("cannot be opened: ") + std::strerror(errno)};
  if (S_ISREG(st.st_mode)) {
    // Read from its start, as a file given by name would be.
    path = "/proc/self/fd/0";
    return std::nullopt;
  }
  if (auto f = folder()) return f;
  in_ = dir_ + "/input";
  // Registered before the file exists, so a signal during the copy still removes a partial one.
  slots_[1] = w32::RemoveOnSignal(in_, false);
  int fd = ::open(in_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Failure{kInternal, "cannot keep the standard input: " + std::string(std::strerror(errno))};
  size_t total = 0;
  char buf[65536];
  std::optional<Failure> failure;
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = Failure{kNoInput, std::string("cannot be read: ") + std::strerror(errno)};
      break;
    }
    if (n == 0) break;
    total += size_t(n);
    // The limit is checked before the chunk is written, so the copy never holds more than
    // kMaxInputBytes; the chunk that crosses it is not written.
    if (total > kMaxInputBytes) {
      failure = Failure{kNotDrawing, "not a drawing: more than 1 GB on the standard input"};
      break;
    }
    if (!writeAll(fd, buf, size_t(n))) {
      failure = Failure{kInternal, "cannot keep the standard input: " + std::string(std::strerror(errno))};
      break;
    }
  }
  ::close(fd);
  path = in_;
  // A drawing from a pipe has no date of its own: PDF output takes a fixed one.
  ::setenv("SOURCE_DATE_EPOCH", "0", 0);
  return failure;
}

std::optional<Failure> StreamFiles::output(Kind kind, std::string& path) {
  if (auto f = folder()) return f;
  // For example, Kind::Png gives DIR/output.png.
  out_ = dir_ + "/output" + extensionOf(kind);
  slots_[2] = w32::RemoveOnSignal(out_, false);
  path = out_;
  return std::nullopt;
}

// Call it after the conversion has written out_. Only a failed write to descriptor 1 gives a
// failure; a read returning zero or less ends the copy.
std::optional<Failure> StreamFiles::sendOutput() {
  int fd = ::open(out_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Failure{kWriteFailed, "cannot write the standard output: " + std::string(std::strerror(errno))};
  char buf[65536];
  std::optional<Failure> failure;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!writeAll(1, buf, size_t(n))) {
      failure = Failure{kWriteFailed, "cannot write the standard output: " + std::string(std::strerror(errno))};
      break;
    }
  }
  ::close(fd);
  return failure;
}

// An in_ or out_ that was never set changes nothing, since replaceAll refuses an empty pattern;
// "cannot write DIR/output.png" becomes "cannot write -".
std::string StreamFiles::shown(std::string message) const {
  replaceAll(message, out_, "-");
  replaceAll(message, in_, "-");
  replaceAll(message, "/proc/self/fd/0", "-");
  return message;
}

}  // namespace oxconvert
