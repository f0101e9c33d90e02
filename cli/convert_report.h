// What ox-convert tells: lines for people on the standard error, with the
// control characters of file names escaped, and the report for machines (one
// JSON line per drawing).
#pragma once
#include <optional>
#include <string>

namespace oxconvert {

// A file name or message fit for one line: control characters become \n, \t,
// \r or \xNN, so that a name cannot start a line of its own or move the cursor.
std::string printable(const std::string& text);

// Prints "ox-convert: LINE" on the standard error, escaped.
void say(const std::string& line);

// Convert's notes (lines joined by newlines), a line each on the standard error.
void printNotes(const std::string& notes);

// A JSON string with its quotes. Bytes that are no UTF-8 become \udcNN (the
// "surrogate escape" that Python's json module with errors="surrogateescape"
// turns back into the same bytes), so that a Shift-JIS file name survives.
std::string jsonString(const std::string& bytes);

// The report: one JSON line per drawing, appended with one write() each, so
// that processes writing the same file do not tear each other's lines.
class Report {
 public:
  // Empty path: no report. "-": the standard output. False with the reason in
  // *why when the file cannot be opened.
  bool open(const std::string& path, std::string* why);
  ~Report();
  bool enabled() const { return fd_ >= 0; }
  // status: "converted", "skipped" or "failed"; code: the exit code of the drawing.
  void add(const std::string& input, const std::string& output, const char* status, int code,
           const std::string& message, double seconds);

 private:
  int fd_ = -1;
  bool own_ = false;
};

}  // namespace oxconvert
