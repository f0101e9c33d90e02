/*
 * Reads and writes whole files for tests, as bytes or as text. The readers return whatever the
 * stream yields, so a missing file gives an empty result. The writers replace the file and report
 * failure through the stream's state.
 */
#include "tests/support/files.h"

#include <fstream>
#include <iterator>

namespace oxtest {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // The range constructor reads until end of file; binary mode keeps CR and NUL bytes unchanged.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Flushing before the test makes a failed write show up in the result rather than only when the
  // stream closes.
  return bool(f.flush());
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace oxtest
