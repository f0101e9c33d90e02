// Shared pieces of the fuzz targets: a memory file with a path, and a quiet
// headless host.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/system/messagebox.h"
#include "platform/user/host.h"
#include "platform/user/user.h"

namespace oxfuzz {

// A file in memory that path() names for readers that open files by name.
class MemoryFile {
 public:
  MemoryFile() {
    fd_ = memfd_create("oxfuzz", 0);
    if (fd_ < 0) {
      std::perror("memfd_create");
      std::abort();
    }
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  // Replaces the contents with the given bytes.
  void set(const uint8_t* data, size_t size) {
    if (ftruncate(fd_, 0) != 0 || lseek(fd_, 0, SEEK_SET) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(fd_, data + done, size - done);
      if (n <= 0) std::abort();
      done += size_t(n);
    }
  }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

inline w32::LRESULT plainProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  return w32::DefWindowProcA(h, m, wp, lp);
}

// A headless host that answers message boxes without printing them.
struct QuietHost {
  w32::HeadlessHost host;
  w32::ScopedHost scoped{&host};
  QuietHost() {
    w32::SetMessageBoxHandler([](w32::HWND, const std::string&, const std::string&, w32::UINT) {
      return w32::IDOK;
    });
  }
  // The host records calls; keep that from growing over millions of runs.
  void reset() { host.clear(); }
};

}  // namespace oxfuzz
