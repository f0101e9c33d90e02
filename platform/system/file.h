// Files: reading, safe saving, and a FindFirstFile-style lookup.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/w32types.h"

namespace w32 {

// A regular file opened for reading (shared with other readers). Anything
// else (a FIFO, a device, a socket, a folder) is refused before a byte is
// read: reading from it could block forever or never end. A symbolic link to
// a regular file is read as that file.
class ReadFile {
 public:
  explicit ReadFile(const std::string& path);
  ~ReadFile();
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Why the file could not be opened ("" when it was).
  const std::string& error() const { return error_; }
  // Reads up to n bytes; returns the count read (short at the end of the file).
  size_t read(void* dst, size_t n);
  int64_t size() const;
  int64_t position() const;

 private:
  int fd_ = -1;
  std::string error_;
};

// True when path names a regular file (through symbolic links); otherwise
// false with a one-line reason in *why.
bool IsRegularFile(const std::string& path, std::string* why = nullptr);

// Called with the path of every ReadFile opened, for tests that count how
// often a file is read; a null hook removes it. Returns the previous one.
using FileOpenHook = void (*)(const std::string& path, void* context);
struct FileOpenObserver {
  FileOpenHook hook = nullptr;
  void* context = nullptr;
};
FileOpenObserver SetFileOpenHook(FileOpenObserver observer);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* err = nullptr);

// Saving a file so that the old one survives a failed save.
//
// The target is the file a symbolic link points to (a save writes through the
// link and keeps it). What is written goes to a temporary file ".NAME.XXXXXX"
// beside that target; commit() moves it into place once everything is
// written, keeping the mode, owner and group of the file it replaces where
// the system allows. Destroyed without commit, the temporary file goes and the
// target is untouched. Temporaries of the same pattern older than a minute,
// left by a process that was killed, are removed when the next save of that
// target begins.
//
// Two targets are never replaced: a file with more than one hard link is
// rewritten in place (its inode, and so its other names, stay) once the whole
// content sits complete in the temporary file; and anything that is not a
// regular file (a device such as /dev/null, a FIFO) is written to directly.
class AtomicFile {
 public:
  // newFileMode: permissions of a file that does not exist yet, before the umask.
  explicit AtomicFile(const std::string& target, unsigned newFileMode = 0666);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  bool ok() const { return fd_ >= 0 && !failed_; }
  bool write(const void* data, size_t n);
  bool commit();  // false if any write, the flush or the rename failed
  const std::string& error() const { return error_; }

 private:
  enum class Mode { Replace, InPlace, Direct };
  bool fail(const std::string& why);
  std::string target_, final_, temp_, error_;
  Mode mode_ = Mode::Replace;
  int fd_ = -1;
  int cleanupSlot_ = -1;
  bool failed_ = false;
};

bool WriteFileAtomic(const std::string& path, const void* data, size_t n, std::string* err = nullptr,
                     unsigned newFileMode = 0666);

// The path a chain of symbolic links ends at (the path itself when it is no
// link). A link to a file that does not exist yet gives the path it would
// have. False for a loop or a link that cannot be read.
bool ResolveLinks(const std::string& path, std::string& out);

// Removal when the process is ended by a signal. The command-line tools call
// InstallCleanupOnSignals() once: SIGTERM, SIGINT and SIGHUP then remove every
// temporary file of a save in progress and every path registered here (files
// first, then folders, the last registered first), and end the process by the
// same signal; SIGXFSZ is ignored, so that a write past the file size limit
// fails as a write error and the save cleans up after itself.
int RemoveOnSignal(const std::string& path, bool folder);  // a slot, or -1 when full
void ForgetOnSignal(int slot);
void InstallCleanupOnSignals();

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
