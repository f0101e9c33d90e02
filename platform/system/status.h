// The one failure type of the platform and app layers.
//
// A Status is ok, or a failure: a code from a small set, the path concerned
// and the system's reason, all text in UTF-8. It may also carry a note, one
// line the user should read even when the work succeeded (a save that left
// other names of a file with the old content).
//
// Sticky, as a drawing surface keeps its first error: an object that does a
// series of steps keeps one Status, records each failure with update(), and
// every later step returns at once when status() is no longer ok. The first
// failure is the one reported; later ones (usually its consequences) are
// dropped.
//
//   w32::AtomicFile f(path);                 // a failure to create sticks...
//   f.write(head.data(), head.size());       // ...and these do nothing then
//   f.write(body.data(), body.size());
//   f.commit();                              // false when anything failed
//   const w32::Status& st = f.status();      // the first failure, or ok
//   if (!st.ok()) ShowToUser(w32::StatusMessage(st, w32::Language::Japanese));
//   else if (st.note() != w32::StatusNote::none) Tell(w32::StatusMessage(st, lang));
//
// Functions return a Status instead of bool plus a std::string*; the text a
// user reads comes only from StatusMessage(), English or Japanese from one
// table. Messages stay UTF-8; whoever hands them to a Shift-JIS interface
// (a message box of the kernel's kind) converts at that edge.
#pragma once
#include <cstdint>
#include <string>

namespace w32 {

enum class StatusCode : uint8_t {
  ok = 0,
  io,           // reading or writing failed (a device error, a reader that went away)
  not_found,    // the file or folder is not there
  access,       // the system refused: no permission, a read-only file system
  refused,      // we refused: a link or folder that another user could have planted
  no_space,     // the disk or the user's quota is full
  too_big,      // larger than the file system, the file size limit or our bounds allow
  damaged,      // the content cannot be read as what it should be
  unsupported,  // not a kind of file or value we handle (a folder, a socket, a format)
  cancelled,    // the user or a signal stopped the work
  internal,     // a fault of ours; the reason says where
};

// Something the user should know although the work succeeded.
enum class StatusNote : uint8_t {
  none = 0,
  other_links_kept,  // a save replaced one name of a file; its other hard links (count) keep the old content
};

enum class Language : uint8_t { English, Japanese };

class Status {
 public:
  Status() = default;  // ok
  Status(StatusCode code, std::string path, std::string reason)
      : code_(code), path_(std::move(path)), reason_(std::move(reason)) {}

  // A failure from an errno value: the code it maps to and strerror's text.
  static Status FromErrno(int err, std::string path);

  bool ok() const { return code_ == StatusCode::ok; }
  StatusCode code() const { return code_; }
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }
  StatusNote note() const { return note_; }
  unsigned noteCount() const { return noteCount_; }

  // Sticky: takes `later` only while this is ok; returns ok() afterwards.
  // A note of `later` is kept when this had none.
  bool update(const Status& later);
  // Adds a note (kept on an ok status; a failure's message says it too).
  void setNote(StatusNote note, unsigned count = 0) {
    note_ = note;
    noteCount_ = count;
  }

  // One line for logs and tests: "path: reason" (English, the code's words
  // when there is no reason); "" when ok.
  std::string text() const;

  // For callers not yet turned over to Status: *err = text() on failure
  // (when err is given); returns ok().
  bool report(std::string* err) const;

  bool operator==(const Status&) const = default;

 private:
  StatusCode code_ = StatusCode::ok;
  StatusNote note_ = StatusNote::none;
  unsigned noteCount_ = 0;
  std::string path_, reason_;
};

// The message a user reads for s, one line in UTF-8: what went wrong, the
// path and the system's reason, then the note. "" for an ok status without a
// note; the note alone for an ok status with one.
std::string StatusMessage(const Status& s, Language language);

// The name of a code ("no_space"), for logs and tests.
const char* StatusCodeName(StatusCode code);

}  // namespace w32
