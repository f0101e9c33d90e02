// Files: reading, atomic writing, and a FindFirstFile-style lookup.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/w32types.h"

namespace w32 {

// A file opened for reading (shared with other readers). A folder is not a
// file: opening one fails with EISDIR.
class ReadFile {
 public:
  explicit ReadFile(const std::string& path);
  ~ReadFile();
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  int error() const { return error_; }  // errno of a failed open, else 0
  // Reads up to n bytes; returns the count read (short at the end of the file).
  size_t read(void* dst, size_t n);
  int64_t size() const;
  int64_t position() const;

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Called with the path of every ReadFile opened, for tests that count how
// often a file is read; null removes the hook. Returns the previous one.
using FileOpenHook = void (*)(const std::string& path, void* context);
struct FileOpenObserver {
  FileOpenHook hook = nullptr;
  void* context = nullptr;
};
FileOpenObserver SetFileOpenHook(FileOpenObserver observer);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* err = nullptr);

// Writes to a temporary file in the target's folder; commit() renames it over
// the target once everything is written. Destroyed without commit, it removes
// the temporary file and leaves the target untouched.
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  bool ok() const { return fd_ >= 0 && !failed_; }
  bool write(const void* data, size_t n);
  bool commit();  // false if any write, the flush or the rename failed
  const std::string& error() const { return error_; }

 private:
  std::string target_, temp_, error_;
  int fd_ = -1;
  bool failed_ = false;
};

bool WriteFileAtomic(const std::string& path, const void* data, size_t n, std::string* err = nullptr);

// FindFirstFileA in the small form the kernel needs: does the path exist, and
// under what name. Short names do not exist here; cAlternateFileName is empty.
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
  char cFileName[260] = {};
  char cAlternateFileName[14] = {};
};
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr HANDLE INVALID_HANDLE_VALUE = 0xFFFFFFFFu;

HANDLE FindFirstFileA(const char* path, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE h);

}  // namespace w32
