// Files: reading, safe saving, and a FindFirstFile-style lookup.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/status.h"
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
  // Why the file could not be opened (ok when it was).
  const Status& status() const { return status_; }
  // Reads up to n bytes; returns the count read (short at the end of the file).
  size_t read(void* dst, size_t n);
  int64_t size() const;
  int64_t position() const;

 private:
  int fd_ = -1;
  Status status_;
};

// Ok when path names a regular file (through symbolic links); otherwise why
// not (not_found, unsupported for a folder, FIFO, device or socket, ...).
Status CheckRegularFile(const std::string& path);

// Called with the path of every ReadFile opened, for tests that count how
// often a file is read; a null hook removes it. Returns the previous one.
using FileOpenHook = void (*)(const std::string& path, void* context);
struct FileOpenObserver {
  FileOpenHook hook = nullptr;
  void* context = nullptr;
};
FileOpenObserver SetFileOpenHook(FileOpenObserver observer);

Status ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);

// Saving a file so that the old one survives a failed save.
//
// The target is the file a symbolic link points to (a save writes through the
// link and keeps it). What is written goes to a temporary file ".NAME.XXXXXX"
// beside that target; commit() flushes it to the disk, renames it over the
// target and flushes the folder, so that after a crash, a full disk or a kill
// at any moment the target holds either its old or its new content, whole.
// The mode, owner and group of the file replaced are kept where the system
// allows. Destroyed without commit, the temporary file goes and the target is
// untouched. Temporaries of the same pattern older than a minute, left by a
// process that was killed, are removed when the next save of that target
// begins.
//
// A target with other hard links is replaced like any other: the name saved
// to gets the new content and the other names keep the old; status() then
// carries the note StatusNote::other_links_kept for the caller to print.
// Anything that is not a regular file (a device such as /dev/null, a FIFO) is
// written to directly; a FIFO that no program reads is refused at once
// rather than waited on.
//
// A symbolic link in a sticky folder that everyone may write to (/tmp) is
// followed only when it belongs to the caller or to the folder's owner, as
// the kernel's protected_symlinks rule has it: another user's link there may
// point anywhere (as root, at any file), so such a save is refused.
//
// Failures stick: after the first one, write() and commit() do nothing and
// return false, and status() says what failed first.
class AtomicFile {
 public:
  // newFileMode: permissions of a file that does not exist yet, before the umask.
  explicit AtomicFile(const std::string& target, unsigned newFileMode = 0666);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  bool ok() const { return fd_ >= 0 && status_.ok(); }
  bool write(const void* data, size_t n);
  bool commit();  // false if any write, the flush or the rename failed
  const Status& status() const { return status_; }

 private:
  enum class Mode { Replace, Direct };
  bool fail(Status why);
  bool failErrno(int err);
  std::string target_, final_, temp_;
  Status status_;
  Mode mode_ = Mode::Replace;
  unsigned otherLinks_ = 0;
  int fd_ = -1;
  int cleanupSlot_ = -1;
};

Status WriteFileAtomic(const std::string& path, const void* data, size_t n,
                       unsigned newFileMode = 0666);

// From now on, saves in this process skip flushing to the disk: the rename
// still makes each save whole or absent, but a power cut may lose it. For
// the fuzz targets, which save throwaway files thousands of times; no normal
// run calls it, and there is no way back.
void SkipDiskFlushes();

// The path a chain of symbolic links ends at (the path itself when it is no
// link). A link to a file that does not exist yet gives the path it would
// have. Refused: a loop, a link that cannot be read, and a link in a sticky
// world-writable folder that belongs neither to the caller nor to the
// folder's owner.
Status ResolveLinks(const std::string& path, std::string& out);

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
