// The standard input and output as files: the kernel reads a drawing from a
// path and the writers write to one, so a drawing from a pipe is first kept
// in a private temporary folder, and a target "-" is written there and then
// sent to the standard output.
#pragma once
#include <optional>
#include <string>

#include "cli/convert_one.h"
#include "cli/convert_options.h"

namespace oxconvert {

class StreamFiles {
 public:
  StreamFiles() = default;
  ~StreamFiles();  // the temporary folder goes
  StreamFiles(const StreamFiles&) = delete;
  StreamFiles& operator=(const StreamFiles&) = delete;

  // The path of the drawing on the standard input: the input itself when it
  // is a regular file, otherwise a copy (at most kMaxInputBytes).
  std::optional<Failure> input(std::string& path);
  // A path to convert into, to be sent to the standard output afterwards.
  std::optional<Failure> output(Kind kind, std::string& path);
  // Copies what was written to the standard output.
  std::optional<Failure> sendOutput();
  // A message with the temporary paths put back as "-".
  std::string shown(std::string message) const;

  static constexpr size_t kMaxInputBytes = size_t(1) << 30;

 private:
  std::optional<Failure> folder();
  std::string dir_, in_, out_;
  int slots_[3] = {-1, -1, -1};
};

}  // namespace oxconvert
