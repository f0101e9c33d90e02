// Shift-JIS string functions: cutting, widths with control sequences,
// special codes and the flag-bit helpers.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "platform/system/codepage.h"

namespace kd {

// Cuts s in place to at most n bytes without splitting a two-byte Shift-JIS character: when the
// byte at n-1 is a lead byte, the cut moves one byte earlier. For example, n = 3 with a lead byte
// at index 2 leaves 2 bytes.
void cutSjis(char* s, size_t n) {
  if (!s) return;
  size_t len = std::strlen(s);
  if (len <= n) return;
  if (n == 0) {
    s[0] = 0;
    return;
  }
  s[w32::isSjisLead(uint8_t(s[n - 1])) ? n - 1 : n] = 0;
}

// strnlen reads at most cap bytes of src, so len > n just means the source does not fit. A lead
// byte that would end the copy is dropped, because its partner byte is cut off.
void copyCut(char* dst, size_t cap, const char* src) {
  if (!dst || cap == 0) return;
  size_t len = src ? strnlen(src, cap) : 0;
  size_t n = len < cap - 1 ? len : cap - 1;
  if (len > n && n > 0 && w32::isSjisLead(uint8_t(src[n - 1]))) --n;
  if (n) std::memcpy(dst, src, n);
  dst[n] = 0;
}

}  // namespace kd

using kd::cutSjis;
using w32::isSjisLead;

namespace {

// strchr also finds the terminating zero, so the c != 0 test keeps a NUL from counting as a
// placing letter.
bool isPlacingLetter(char c) { return std::strchr("BbcdnouB", c) != nullptr && c != 0; }

}  // namespace

extern "C" {

KDAPI char* OwariClear(char* s) {
  if (!s) return s;
  size_t n = std::strlen(s);
  while (n > 0 && s[n - 1] == ' ') s[--n] = 0;
  return s;
}

// Keeps at most 32 bytes.
KDAPI char* MemoKiritsume(char* s) {
  cutSjis(s, 32);
  return s;
}

KDAPI char* strJcut(char* s, int32_t n) {
  cutSjis(s, n < 0 ? 0 : size_t(n));
  return s;
}

// Only bits 1 to 16 of the low half-word can be read, and bit 1 is the lowest. Example: value
// 0x8000 with bit 16 gives 1.
KDAPI int32_t bitchk(int32_t value, int32_t bit) {
  if (bit < 1 || bit > 16) return 0;
  return (uint32_t(value) & 0xFFFF) >> (bit - 1) & 1;
}

// An odd v sets the bit and an even v clears it; a bit outside 1 to 8 leaves the byte unchanged.
KDAPI void setflag8(uint8_t* byte, int32_t bit, int32_t v) {
  if (!byte || bit < 1 || bit > 8) return;
  uint8_t mask = uint8_t(1u << (bit - 1));
  *byte = (v & 1) ? uint8_t(*byte | mask) : uint8_t(*byte & ~mask);
}

// Bits 1 to 8 address the first byte and 11 to 18 the second, where bit 11 is its lowest; 9, 10
// and all other numbers are ignored.
KDAPI void setflag16(uint8_t* bytes, int32_t bit, int32_t v) {
  if (!bytes) return;
  if (bit >= 1 && bit <= 8) setflag8(bytes, bit, v);
  else if (bit >= 11 && bit <= 18) setflag8(bytes + 1, bit - 10, v);
}

// Counts width in bytes: a two-byte character adds 2 and any other byte adds 1, except where a "^"
// sequence changes the count.
KDAPI int32_t kd32_strlen(const char* str) {
  if (!str) return 0;
  const auto* s = reinterpret_cast<const uint8_t*>(str);
  size_t len = std::strlen(str);
  int32_t p = 0, start = 0, k = 0;
  size_t i = 0;
  // Remembers where the last character started and how wide it was, so that a later overstrike
  // sequence can measure from it.
  auto plain = [&](int m) {
    start = p;
    p += m;
    k = m;
  };
  while (i < len) {
    uint8_t c = s[i];
    if (isSjisLead(c) && i + 1 < len) {
      plain(2);
      i += 2;
      continue;
    }
    if (c == '^' && i + 1 < len && isPlacingLetter(char(s[i + 1]))) {
      char letter = char(s[i + 1]);
      bool overstrike = letter == 'B' || letter == 'b' || letter == 'o';
      if ((overstrike && i == 0) || i + 2 >= len || s[i + 2] == '^') {
        plain(1);  // the "^" stands for itself; the letter is read next
        i += 1;
        continue;
      }
      int m = (isSjisLead(s[i + 2]) && i + 3 < len) ? 2 : 1;
      // The following character sits over the previous one, so p returns to the previous
      // character's end and this character adds nothing.
      if (overstrike) {
        p = start + k;
      } else if (letter == 'n') {
        p = start;
        start = p;
        p = p + k;
      } else {  // c, d, u: half size
        // The following character adds 1 even when it is two bytes.
        start = p;
        p = p + 1;
      }
      k = m;
      i += 2 + size_t(m);
      continue;
    }
    plain(1);
    i += 1;
  }
  // A trailing "^m" was counted as two plain bytes above, so those two are taken back.
  if (len > 1 && s[len - 2] == '^' && s[len - 1] == 'm') p -= 2;
  return p;
}

// For "ABCD^1", '1' is not a placing letter, so the count is 6 and w = (6 - 1 - 2) / 2 = 1.5 with
// flag 1. When w is not positive, the "^digit" ending is cut off the string.
KDAPI float check_rkinto(char* s, int32_t* flag) {
  if (flag) *flag = 0;
  if (!s) return 0.0f;
  size_t len = std::strlen(s);
  if (len >= 2 && s[len - 2] == '^' && s[len - 1] >= '1' && s[len - 1] <= '9') {
    int d = s[len - 1] - '0';
    float w = float(kd32_strlen(s) - d - 2) / 2.0f;
    if (w > 0) {
      if (flag) *flag = 1;
      return w;
    }
    s[len - 2] = 0;
    return float(len - 2) / 2.0f;
  }
  return float(kd32_strlen(s)) / 2.0f;
}

// text must be exactly two bytes: the first picks the number format and the second the field, and
// the result overwrites text. For example, "%m" in March gives "03" and "&m" gives " 3".
KDAPI int32_t jw_sconv(char* text, const char* fileName) {
  if (!text || std::strlen(text) != 2) return 0;
  const char* fmt;
  switch (text[0]) {
    case '$': fmt = "%d"; break;
    case '%': fmt = "%02d"; break;
    case '&': fmt = "%2d"; break;
    default: return 0;
  }
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char out[256];
  auto number = [&](int v) { std::snprintf(out, sizeof out, fmt, v); };
  std::string name;
  if (text[1] == 'F' || text[1] == 'f') {
    std::string path = fileName ? fileName : "";
    // For 'f', the name is also cut at its last dot.
    size_t cut = path.find_last_of("\\/:");
    name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (text[1] == 'f') {
      size_t dot = name.find_last_of('.');
      if (dot != std::string::npos) name.resize(dot);
    }
  }
  switch (text[1]) {
    case 'F':
    case 'f': kd::copyCut(out, sizeof out, name.c_str()); break;
    case 'Y': number(t.tm_year + 1900 - 1988); break;
    case 'y': number(t.tm_year); break;
    case 'm': number(t.tm_mon + 1); break;
    case 'd': number(t.tm_mday); break;
    case 'H': number(t.tm_hour); break;
    // Hour 12 gives 0.
    case 'h': number(t.tm_hour % 12); break;
    case 'M': number(t.tm_min); break;
    case 'S': number(t.tm_sec); break;
    case 'N': std::strcpy(out, t.tm_hour < 12 ? "\x91\x4F" : "\x8C\xE3"); break;  // 前 / 後
    case 'n': std::strcpy(out, t.tm_hour < 12 ? "AM" : "PM"); break;
    default: return 0;
  }
  std::strcpy(text, out);
  return 0;
}

// Returns the byte length left after trailing marks are trimmed, or -1 when fewer than two
// characters remain.
KDAPI int32_t h_kintod(const char* str) {
  if (!str) return -1;
  if (std::strcmp(str, "\xA5") == 0 || std::strcmp(str, "\x81\x45") == 0) return -1;
  // Character boundaries, walking from the start.
  const auto* s = reinterpret_cast<const uint8_t*>(str);
  size_t len = std::strlen(str);
  // Byte 0xA5 or 0x81 at a trail-byte position is part of another character, so it is not trimmed.
  std::string starts;  // 1 at each byte that starts a character
  starts.assign(len, 0);
  size_t chars = 0;
  for (size_t i = 0; i < len;) {
    starts[i] = 1;
    ++chars;
    i += (isSjisLead(s[i]) && i + 1 < len) ? 2 : 1;
  }
  size_t end = len;
  if (end > 0 && s[end - 1] == 0xA5 && starts[end - 1]) {
    --end;
    --chars;
  }
  while (end >= 2 && s[end - 2] == 0x81 && s[end - 1] == 0x45 && starts[end - 2]) {
    end -= 2;
    --chars;
  }
  return chars >= 2 ? int32_t(end) : -1;
}

// Rewrites str in place, reading at most 255 bytes. Every "^m" is removed, and each "^c", "^d" or
// "^u" is dropped with the first byte of the character that follows it marked '"' in marks. marks
// needs room for the result plus its terminator.
KDAPI int32_t h_thenkand(char* str, char* marks) {
  if (!str) return 0;
  const size_t cap = 256;
  const auto* s = reinterpret_cast<const uint8_t*>(str);
  size_t len = strnlen(str, cap - 1);
  char out[cap];
  char mk[cap];
  size_t o = 0;
  for (size_t i = 0; i < len && o < cap - 1;) {
    if (s[i] == '^' && i + 1 < len && s[i + 1] == 'm') {
      i += 2;
      continue;
    }
    bool half = s[i] == '^' && i + 2 < len &&
                (s[i + 1] == 'c' || s[i + 1] == 'd' || s[i + 1] == 'u');
    if (half) i += 2;
    size_t m = (isSjisLead(s[i]) && i + 1 < len) ? 2 : 1;
    // A character that would pass the buffer's end is dropped whole.
    if (o + m > cap - 1) break;
    for (size_t j = 0; j < m; ++j) {
      out[o] = char(s[i + j]);
      mk[o] = (half && j == 0) ? '"' : ' ';
      ++o;
    }
    i += m;
  }
  out[o] = 0;
  mk[o] = 0;
  std::memcpy(str, out, o + 1);
  if (marks) std::memcpy(marks, mk, o + 1);
  return 0;
}

}  // extern "C"
