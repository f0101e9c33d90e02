// ox-convert's lines and its report.
#include "cli/convert_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace oxconvert {

// Bytes from 0x20 up, DEL aside, pass as they are, so the bytes of a multibyte name stay whole;
// only control bytes are escaped, for example ESC (0x1B) becomes \x1B.
std::string printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7F) {
      out += char(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

void say(const std::string& line) { std::fprintf(stderr, "ox-convert: %s\n", printable(line).c_str()); }

// min turns npos into notes.size(), so the last piece ends there and at moves past the end; "a\n"
// prints one line, while "a\n\nb" prints a bare "ox-convert: " between a and b.
void printNotes(const std::string& notes) {
  for (size_t at = 0; at < notes.size();) {
    size_t end = std::min(notes.find('\n', at), notes.size());
    say(notes.substr(at, end - at));
    at = end + 1;
  }
}

namespace {

// The length of the UTF-8 sequence at s[i], or 0 when the bytes there are no
// well-formed one (overlong forms, surrogates and values past U+10FFFF included).
size_t utf8Length(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  // Lead bytes 0xC0 and 0xC1 (overlong), 0xF5 and up (past U+10FFFF) and stray continuation bytes
  // 0x80 to 0xBF give 0, as does a sequence cut short by the end of the string.
  size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                                        : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  // E0 needs a second byte of A0 or more, or the form is overlong; ED needs one below A0, or it
  // encodes a surrogate. F0 and F4 below do the same with 90 for overlong forms and values past
  // U+10FFFF. E2 82 AC passes with 3.
  if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;
  if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;
  return n;
}

}  // namespace

std::string jsonString(const std::string& bytes) {
  std::string out = "\"";
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    const size_t n = utf8Length(bytes, i);
    char esc[8];
    if (n == 0) {
      std::snprintf(esc, sizeof esc, "\\udc%02x", c);
      out += esc;
      ++i;
    } else if (n > 1) {
      out.append(bytes, i, n);
      i += n;
    } else {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += char(c);
      } else if (c < 0x20 || c == 0x7F) {
        std::snprintf(esc, sizeof esc, "\\u%04x", c);
        out += esc;
      } else {
        out += char(c);
      }
      ++i;
    }
  }
  return out + "\"";
}

// An empty path leaves fd_ at -1, so enabled() is false and add() writes nothing; "-" borrows
// descriptor 1 without own_, so the destructor leaves the standard output open.
bool Report::open(const std::string& path, std::string* why) {
  if (path.empty()) return true;
  if (path == "-") {
    fd_ = 1;
    return true;
  }
  // O_APPEND puts each write at the file's current end, so lines from other processes follow one
  // another instead of overwriting.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  own_ = true;
  return true;
}

Report::~Report() {
  if (own_) ::close(fd_);
}

void Report::add(const std::string& input, const std::string& output, const char* status, int code,
                 const std::string& message, double seconds) {
  if (fd_ < 0) return;
  char num[64];
  std::snprintf(num, sizeof num, "%.3f", seconds);
  std::string line = "{\"input\":" + jsonString(input) + ",\"output\":" + jsonString(output) +
                     ",\"status\":\"" + status + "\",\"code\":" + std::to_string(code) +
                     ",\"message\":" + jsonString(message) + ",\"seconds\":" + num + "}\n";
  // A short write continues from off; any other error drops the rest of the line, and add()
  // returns nothing for the caller to check.
  for (size_t off = 0; off < line.size();) {
    ssize_t n = ::write(fd_, line.data() + off, line.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    off += size_t(n);
  }
}

}  // namespace oxconvert
