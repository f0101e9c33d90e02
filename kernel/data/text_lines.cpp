/*
 * Reads and writes the three comma-separated header lines of a drawing file without using the
 * process locale. Each parse function splits its line with fields and takes values in a fixed
 * order through a Reader, which gives a default for every field the line lacks. Integers saturate
 * instead of overflowing, and reals that overflow or cannot be parsed read as 0. Each format
 * function prints every value with a fixed number of decimals, joins them with commas and cuts the
 * result to 199 characters. parseLineC returns its first two fields unparsed, and linearAddress
 * turns them into numbers.
 */
#include "kernel/data/text_lines.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <vector>
#include <cctype>

namespace kd {
namespace {

// Fields of a line: a run of commas is one separator, so empty fields vanish.
std::vector<std::string> fields(const char* text, size_t maxChars = 199) {
  std::vector<std::string> out;
  std::string cur;
  // strnlen stops at the first NUL or after maxChars bytes, whichever comes first. For example,
  // "1,,2," gives {"1", "2"}.
  size_t n = strnlen(text, maxChars);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += text[i];
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

const char* skipSpace(const char* s) {
  while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
  return s;
}

// atoi: optional sign and decimal digits after white space; saturates instead of overflowing.
int32_t toInt(const std::string& f) {
  const char* s = skipSpace(f.c_str());
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  int64_t v = 0;
  while (*s >= '0' && *s <= '9') {
    v = v * 10 + (*s++ - '0');
    // Capping v at 2^32 after each digit stops long digit runs from overflowing int64, while still
    // leaving v above INT32_MAX for the clamps below. For example, "-99999999999" gives INT32_MIN.
    if (v > int64_t(1) << 32) v = int64_t(1) << 32;
  }
  v = neg ? -v : v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return int32_t(v);
}

// atof, independent of the process locale.
double toReal(const std::string& f) {
  const char* s = skipSpace(f.c_str());
  // from_chars does not accept a leading '+', so it is skipped here; a '-' is left for from_chars
  // to read.
  if (*s == '+') ++s;
  double v = 0;
  auto r = std::from_chars(s, f.c_str() + f.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v alone on overflow; atof gives infinity or 0.
    return 0.0;
  }
  // Text with no number at its start gives 0; characters after a number are ignored.
  return r.ec == std::errc() ? v : 0.0;
}

// Hands out one line's fields in order. Once the fields run out, each call returns the default it
// was given, so a short line keeps defaults for its trailing values. i16 keeps only the low 16
// bits of the saturated value, so 70000 reads as 4464.
struct Reader {
  const std::vector<std::string>& f;
  size_t i = 0;
  bool has() const { return i < f.size(); }
  int32_t i32(int32_t missing) { return has() ? toInt(f[i++]) : missing; }
  int16_t i16(int16_t missing) { return has() ? int16_t(toInt(f[i++])) : missing; }
  float real(float missing) {
    if (!has()) return missing;
    double v = toReal(f[i++]);
    if (v > 3.4028234663852886e38) return INFINITY;  // as atof's value stored in a float
    if (v < -3.4028234663852886e38) return -INFINITY;
    return float(v);
  }
};

// printf "%.Nf" without the locale; N < 0 means "%f".
void fixed(std::string& out, double v, int digits) {
  char buf[400];
  // A negative digits value uses six decimals, the "%f" precision. On any conversion error the
  // field is written as "0".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits < 0 ? 6 : digits);
  if (r.ec != std::errc()) {
    out += "0";
    return;
  }
  out.append(buf, r.ptr);
}

void integer(std::string& out, int64_t v) { out += std::to_string(v); }

std::string bounded(std::string s) {
  if (s.size() > 199) s.resize(199);  // the header area holds 199 characters and a NUL
  return s;
}

}  // namespace

std::vector<std::string> splitFields(const char* text, size_t maxChars) { return fields(text, maxChars); }
int32_t fieldInt(const std::string& f) { return toInt(f); }
double fieldReal(const std::string& f) { return toReal(f); }

// Splits at the first colon; without one, the whole field is the segment and the offset is 0. Each
// part skips white space and an optional 0x, then reads hex digits up to the first other
// character, capped at 2^40. For example, "1A2B:0010" gives 6699 * 16 + 16 = 107200.
int64_t linearAddress(const std::string& field) {
  size_t colon = field.find(':');
  std::string seg = colon == std::string::npos ? field : field.substr(0, colon);
  std::string off = colon == std::string::npos ? "" : field.substr(colon + 1);
  auto hex = [](const std::string& p) -> int64_t {
    const char* s = skipSpace(p.c_str());
    int64_t v = 0;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
    for (; std::isxdigit(static_cast<unsigned char>(*s)); ++s) {
      int d = (*s <= '9') ? *s - '0' : (std::tolower(*s) - 'a' + 10);
      v = v * 16 + d;
      if (v > (int64_t(1) << 40)) v = int64_t(1) << 40;
    }
    return v;
  };
  return hex(seg) * 16 + hex(off);
}

void parseLineC(DrawingHeader& d, const char* text, std::string& c1, std::string& c2) {
  auto f = fields(text);
  Reader r{f};
  // C1 and C2 are "0" when the line lacks them.
  c1 = r.has() ? f[r.i++] : "0";
  c2 = r.has() ? f[r.i++] : "0";
  for (int k = 0; k < 18; ++k) {
    // The 16th to 18th reals default to 36, -23.45 and 4; every other real defaults to 0.
    float missing = k == 15 ? 36.0f : k == 16 ? -23.45f : k == 17 ? 4.0f : 0.0f;
    d.c3_20[k] = r.real(missing);
  }
  d.c21 = r.i16(0);
  d.c22 = r.i16(-1);
  d.c23 = r.i16(115);
  d.c24 = r.i16(0);
}

void parseLineB(DrawingHeader& d, const char* text) {
  auto f = fields(text);
  Reader r{f};
  // Values are read in the order formatLineB prints them, so the two functions must change
  // together.
  const float b14[4] = {0.5f, 5.0f, 2.0f, 15.0f};
  for (int k = 0; k < 4; ++k) d.b1_4[k] = r.real(b14[k]);
  for (auto& v : d.b5_10) v = r.i16(0);
  for (auto& v : d.b11_16) v = r.real(0);
  for (auto& v : d.b17_19) v = r.i16(0);
  const float b2025[6] = {1000, 1000, 2000, 3000, 4000, 5000};
  for (int k = 0; k < 6; ++k) d.b20_25[k] = r.real(b2025[k]);
  d.b26 = r.real(0);
  d.b27 = r.real(0);
  d.b28 = r.real(0);
}

void parseLineA(DrawingHeader& d, const char* text) {
  auto f = fields(text);
  Reader r{f};
  // Values are read in the order formatLineA prints them. a17, a18 and paperWidth default to 5, 10
  // and 518, and every other field defaults to 0.
  d.lineCount = r.i32(0);
  d.circleCount = r.i32(0);
  d.textCount = r.i32(0);
  d.pointCount = r.i32(0);
  d.a5 = r.i32(0);
  d.textStyle = r.i16(0);
  d.a7 = r.i16(0);
  d.a8 = r.i16(0);
  d.a9 = r.i16(0);
  d.scale = r.real(0);
  d.writeLayer = r.i16(0);
  d.paperSize = r.i16(0);
  d.penColor = r.i16(0);
  d.lineType = r.i16(0);
  d.a15 = r.real(0);
  d.a16 = r.real(0);
  d.a17 = r.real(5);
  d.a18 = r.real(10);
  d.a19 = r.i32(0);
  for (auto& v : d.a20_25) v = r.real(0);
  d.a26 = r.real(0);
  d.a27 = r.real(0);
  d.a28 = r.real(0);
  d.a29 = r.real(0);
  d.a30 = r.real(0);
  d.paperWidth = r.real(518);
  d.a32 = r.i16(0);
}

std::string formatLineA(const DrawingHeader& d) {
  std::string s;
  auto sep = [&] { s += ','; };
  integer(s, d.lineCount), sep(), integer(s, d.circleCount), sep(), integer(s, d.textCount), sep();
  integer(s, d.pointCount), sep(), integer(s, d.a5), sep(), integer(s, d.textStyle), sep();
  integer(s, d.a7), sep(), integer(s, d.a8), sep(), integer(s, d.a9), sep();
  // scale, a20_25, a30 and paperWidth are printed with no decimals, a15 and a16 with six, and the
  // other reals with three. Every field but the last is followed by a comma.
  fixed(s, d.scale, 0), sep(), integer(s, d.writeLayer), sep(), integer(s, d.paperSize), sep();
  integer(s, d.penColor), sep(), integer(s, d.lineType), sep();
  fixed(s, d.a15, 6), sep(), fixed(s, d.a16, 6), sep(), fixed(s, d.a17, 3), sep();
  fixed(s, d.a18, 3), sep(), integer(s, d.a19), sep();
  for (float v : d.a20_25) fixed(s, v, 0), sep();
  fixed(s, d.a26, 3), sep(), fixed(s, d.a27, 3), sep(), fixed(s, d.a28, 3), sep();
  fixed(s, d.a29, 3), sep(), fixed(s, d.a30, 0), sep(), fixed(s, d.paperWidth, 0), sep();
  integer(s, d.a32);
  return bounded(s);
}

std::string formatLineB(const DrawingHeader& d) {
  std::string s;
  auto sep = [&] { s += ','; };
  for (float v : d.b1_4) fixed(s, v, 1), sep();
  for (int16_t v : d.b5_10) integer(s, v), sep();
  for (float v : d.b11_16) fixed(s, v, 1), sep();
  for (int16_t v : d.b17_19) integer(s, v), sep();
  for (float v : d.b20_25) fixed(s, v, 3), sep();
  // b26 to b28 are printed like "%f" (six decimals), and the last field has no trailing comma.
  fixed(s, d.b26, -1), sep(), fixed(s, d.b27, -1), sep(), fixed(s, d.b28, -1);
  return bounded(s);
}

std::string formatLineC(const DrawingHeader& d) {
  char addr[32];
  uint32_t used = d.textUsed < 0 ? 0u : uint32_t(d.textUsed);
  // C1 is always written as 0000:0000, and C2 as 0000 followed by textUsed in four or more hex
  // digits. linearAddress therefore reads C2 back as textUsed. A negative textUsed is written as
  // 0.
  std::snprintf(addr, sizeof addr, "%04X:%04X,%04X:%04X", 0u, 0u, 0u, used);
  std::string s = addr;
  for (float v : d.c3_20) s += ',', fixed(s, v, 3);
  for (int16_t v : {d.c21, d.c22, d.c23, d.c24}) s += ',', integer(s, v);
  return bounded(s);
}

}  // namespace kd
