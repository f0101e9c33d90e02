// Whole files in and out, for tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace oxtest {

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::string& path);
// The same as text.
std::string ReadText(const std::string& path);
// Writes the bytes over the file; false when that failed.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteText(const std::string& path, const std::string& text);

}  // namespace oxtest
