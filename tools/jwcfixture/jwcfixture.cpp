/*
 * Builds JWC drawings in memory and turns them into the file's bytes. A Drawing collects line,
 * circle, text and point records, a NUL-separated text buffer, layer states and names; its add
 * helpers narrow doubles to the stored float, byte and 16.16 fixed-point widths. layoutOf places
 * each section right after the one before it, and build writes them in that same order into a
 * zero-filled buffer of that size: header text lines, style tables, scales, layer block, records,
 * text buffer, points and names. writeFile writes through a temporary file and a rename, and the
 * make functions fill benchmark drawings from a seeded generator, so a given seed always gives the
 * same drawing.
 */
#include "tools/jwcfixture/jwcfixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstring>

#include "platform/system/codepage.h"

namespace jwcfix {

// Format of the header's first text line; composeLineA passes its 32 values in exactly this order,
// so a conversion and its argument's cast must change together.
const char* const kLineAFormat =
    "%ld,%ld,%ld,%ld,%ld,%d,%d,%d,%d,%.0f,%d,%d,%d,%d,%.6f,%.6f,%.3f,%.3f,%ld,%.0f,%.0f,%.0f,"
    "%.0f,%.0f,%.0f,%.3f,%.3f,%.3f,%.3f,%.0f,%.0f,%d";
// Format of the second header line: 28 values, filled by composeLineB in this order.
const char* const kLineBFormat =
    "%.1f,%.1f,%.1f,%.1f,%d,%d,%d,%d,%d,%d,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%d,%d,%d,%.3f,%.3f,"
    "%.3f,%.3f,%.3f,%.3f,%f,%f,%f";
// Format of the third header line: two segment:offset addresses in hex, then 18 decimals and 4
// integers, filled by composeLineC.
const char* const kLineCFormat =
    "%04X:%04X,%04X:%04X,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,"
    "%.3f,%.3f,%.3f,%.3f,%d,%d,%d,%d";

// Paper length in millimetres for a paper code; codes 0 to 4 give the longer side of A0 to A4
// (code 3 gives 420 for A3). Any other code gives 0, which makes paperToUnits, and so textLength,
// return 0.
double paperMillimetres(int code) {
  switch (code) {
    case 0: return 1189;
    case 1: return 841;
    case 2: return 594;
    case 3: return 420;
    case 4: return 297;
    case 8: return 1682;
    case 9: return 2378;
    case 10: return 3364;
    case 11: return 4756;
    case 12: return 6728;
    default: return 0;
  }
}

// A single segment (n of 1) gets kChainEnd, because the end test comes before the start test;
// otherwise the first segment is the start and the rest are inner.
uint8_t chainFlags(size_t i, size_t n) {
  if (i + 1 >= n) return kChainEnd;
  return i == 0 ? kChainStart : kChainInner;
}

// Degrees as 16.16 fixed point, rounded to the nearest unit: 90 degrees gives 90 × 65536 =
// 5898240.
int32_t fixedDegrees(double degrees) { return int32_t(std::llround(degrees * 65536.0)); }

std::string sjis(std::string_view utf8) { return w32::utf8ToSjis(utf8); }

// Shift_JIS lead bytes; a lead byte and the byte after it make one double-byte character two cells
// wide.
static bool isLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Width of a Shift_JIS string in half-width cells, counting caret codes. Each single byte takes 1
// cell and each double-byte character takes 2. For the codes c, d and u, the character after the
// code takes 1 cell whatever its width: "m^u2" gives m at 1 cell, then ^u2 at 1 cell, for 2 cells
// in all. For B, b, o and n, the character after the code adds no width.
double textCells(std::string_view t) {
  // p: position in cells; s, k: start and length of the last placed piece.
  size_t n = t.size(), i = 0;
  long p = 0, s = 0, k = 0;
  auto place = [&](long m) { s = p, p += m, k = m; };
  while (i < n) {
    unsigned char c = uint8_t(t[i]);
    if (isLead(c) && i + 1 < n) {
      place(2), i += 2;
      continue;
    }
    // strchr also matches the string's terminating NUL, so the test against 0 keeps a NUL byte
    // after a caret from counting as a code letter.
    if (c == '^' && i + 1 < n && std::strchr("Bbcdnou", t[i + 1]) != nullptr && t[i + 1] != 0) {
      char code = t[i + 1];
      bool overlay = code == 'B' || code == 'b' || code == 'o';
      // Leading overlay codes, codes with nothing after the letter, and codes followed by another
      // caret are all counted as plain text.
      if ((overlay && i == 0) || i + 2 >= n || t[i + 2] == '^') {
        place(1), i += 1;  // a plain caret; the letter is read next
        continue;
      }
      // m is the width in bytes of the character after the code: 2 only if it is a lead byte with
      // a trail byte after it.
      long m = isLead(uint8_t(t[i + 2])) && i + 3 < n ? 2 : 1;
      if (overlay) {
        p = s + k;
      } else if (code == 'n') {
        p = s, s = p, p += k;
      } else {
        s = p, p += 1;
      }
      k = m;
      // Skips the caret, the code letter and that character.
      i += 2 + size_t(m);
      continue;
    }
    place(1), i += 1;
  }
  // "^m" is not a code above, so it was counted as two plain cells; a trailing "^m" takes both
  // back off.
  if (n > 1 && t[n - 2] == '^' && t[n - 1] == 'm') p -= 2;
  return double(p);
}

// ---------------------------------------------------------------------------

LayerBlock::LayerBlock() {
  // Every group and layer starts visible and editable. Layer codes run 16 to a group, so
  // writeLayer[g] starts at the group's first code (group 2 starts at 32).
  groupEditable.fill(1);
  layerEditable.fill(1);
  groupVisible.fill(1);
  layerVisible.fill(1);
  for (int g = 0; g < 16; ++g) writeLayer[g] = uint8_t(g * 16);
}

void LayerBlock::setGroupState(int group, int state) {
  // Out-of-range groups wrap instead of failing: group 17 sets group 1. State 0 hides the group, 1
  // shows it read-only, and 2 or more shows it and allows editing.
  group &= 15;
  groupVisible[group] = state >= 1;
  groupEditable[group] = state >= 2;
}

void LayerBlock::setLayerState(int code, int state) {
  // The code is masked to 0 to 255, which is how far both 256-entry layer arrays reach.
  code &= 255;
  layerVisible[code] = state >= 1;
  layerEditable[code] = state >= 2;
}

Drawing::Drawing() {
  // Both scale tables start at 100; build writes only the one that floatScales picks.
  intScales.fill(100);
  floatScaleValues.fill(100.0f);
}

// Copies at most `slot` bytes, not ending on the first byte of a double-byte
// character; the rest of the slot is NUL.
static void putName(uint8_t* dst, size_t slot, std::string_view name) {
  // Example: in an 8-byte slot, a 9-byte name whose byte 7 is a lead byte copies 7 bytes, because
  // the character at bytes 7 and 8 would cross the slot's end. A name of exactly slot bytes is
  // copied with no NUL after it.
  size_t n = std::min(slot, name.size());
  if (name.size() > slot) {
    // Walk from the start so that a trail byte is never taken for a lead byte.
    size_t i = 0;
    while (i < slot) {
      size_t m = isLead(uint8_t(name[i])) ? 2 : 1;
      if (i + m > slot) break;
      i += m;
    }
    n = i;
  }
  std::memset(dst, 0, slot);
  std::memcpy(dst, name.data(), n);
}

void Drawing::setLayerName(int code, std::string_view name) {
  // Layer names take the first 2048 bytes of names, as 256 slots of 8 bytes each.
  putName(names.data() + size_t(code & 255) * 8, 8, name);
}

void Drawing::setGroupName(int group, std::string_view name) {
  // Group names follow the layer names, as 16 slots of 16 bytes each.
  putName(names.data() + 2048 + size_t(group & 15) * 16, 16, name);
}

void Drawing::setGroupScale(int group, double scale) {
  // The integer table truncates: a scale of 2.5 is stored as 2 there and as 2.5f in the float
  // table.
  intScales[group & 15] = int16_t(scale);
  floatScaleValues[group & 15] = float(scale);
}

Line& Drawing::addLine(double x1, double y1, double x2, double y2, int type, int colour, int layer,
                       int flags, int attr) {
  Line l;
  l.x1 = float(x1);
  l.y1 = float(y1);
  l.x2 = float(x2);
  l.y2 = float(y2);
  l.type = uint8_t(type);
  l.colour = uint8_t(colour);
  l.layer = uint8_t(layer);
  l.flags = uint8_t(flags);
  l.attr = uint8_t(attr);
  lines.push_back(l);
  // The returned reference points into the vector and is only good until the next record of this
  // kind is added.
  return lines.back();
}

void Drawing::addChain(const std::vector<XY>& pts, bool closed, int type, int colour, int layer,
                       int attr) {
  if (pts.size() < 2) return;
  // An open chain of k points has k-1 segments; a closed chain gets one more, and the modulo makes
  // its last segment run from the last point back to the first. Example: 3 closed points give
  // segments 0-1, 1-2 and 2-0 with flags start, inner and end. Fewer than 2 points add nothing.
  size_t n = pts.size() - 1 + (closed ? 1 : 0);
  for (size_t i = 0; i < n; ++i) {
    const XY& a = pts[i];
    const XY& b = pts[(i + 1) % pts.size()];
    addLine(a.x, a.y, b.x, b.y, type, colour, layer, chainFlags(i, n), attr);
  }
}

Circle& Drawing::addCircle(double cx, double cy, double r, int type, int colour, int layer,
                           int flags, int attr) {
  // Flatness 10000 with start and end both 0 is what makeArcs also uses for its full circles.
  return addEllipse(cx, cy, r, 10000, 0, 0, 0, type, colour, layer, flags, attr);
}

Circle& Drawing::addArc(double cx, double cy, double r, double s, double e, int type, int colour,
                        int layer, int flags, int attr) {
  return addEllipse(cx, cy, r, 10000, s, e, 0, type, colour, layer, flags, attr);
}

Circle& Drawing::addEllipse(double cx, double cy, double r, int flatness, double s, double e,
                            double tilt, int type, int colour, int layer, int flags, int attr) {
  Circle c;
  c.cx = float(cx);
  c.cy = float(cy);
  c.radius = float(r);
  c.flatness = int16_t(flatness);
  c.start = fixedDegrees(s);
  c.end = fixedDegrees(e);
  c.tilt = fixedDegrees(tilt);
  c.type = uint8_t(type);
  c.colour = uint8_t(colour);
  c.layer = uint8_t(layer);
  c.flags = uint8_t(flags);
  c.attr = uint8_t(attr);
  circles.push_back(c);
  return circles.back();
}

Point& Drawing::addPoint(double x, double y, int layer, int colour, int flags) {
  Point p;
  p.x = float(x);
  p.y = float(y);
  p.layer = uint8_t(layer);
  p.attr = uint8_t(colour);
  p.flags = uint8_t(flags);
  points.push_back(p);
  return points.back();
}

Text& Drawing::addText(double x1, double y1, double x2, double y2, int style, int layer, int flags,
                       std::string_view s, int attr) {
  Text t;
  t.x1 = float(x1);
  t.y1 = float(y1);
  t.x2 = float(x2);
  t.y2 = float(y2);
  // The position is taken before the string is appended, so it points at the string's first byte.
  // If the buffer already holds "A1" and its NUL (3 bytes), the next text gets textBase + 3.
  t.stringPos = int32_t(textBase + int64_t(textBuffer.size()));
  t.style = uint8_t(style);
  t.layer = uint8_t(layer);
  t.flags = uint8_t(flags);
  t.attr = uint8_t(attr);
  textBuffer.insert(textBuffer.end(), s.begin(), s.end());
  textBuffer.push_back(0);
  texts.push_back(t);
  return texts.back();
}

double Drawing::paperToUnits(double mm) const {
  // Example: with paperWidth 518 on A3 (code 3, 420 mm), 100 mm becomes 100 × 518 / 420 ≈ 123.3
  // units.
  double m = paperMillimetres(lineA.paperSize);
  return m > 0 ? mm * double(lineA.paperWidth) / m : 0.0;
}

double Drawing::textLength(int style, std::string_view s, bool vertical) const {
  if (style < 0 || style > 10) return 0;
  // n counts full-width characters, two cells each, so "壁" and "A1" both give n = 1. The style's
  // size and spacing are divided by 10 to give millimetres before conversion to units, and spacing
  // falls only between characters.
  double n = textCells(s) / 2.0;
  double a = vertical ? styles.height[style] : styles.width[style];
  double d = styles.spacing[style];
  if (n <= 0) return 0;
  return paperToUnits(n * a / 10.0 + (n - 1) * d / 10.0);
}

Text& Drawing::addTextAt(double x, double y, double angleDeg, int style, int layer, int flags,
                         std::string_view s) {
  // Vertical text runs by character height and other text by width.
  double len = textLength(style, s, flags == kVertical);
  double th = angleDeg * std::numbers::pi / 180.0;
  double ex = x + std::cos(th) * len, ey = y + std::sin(th) * len;
  // Keep exact axes exact.
  if (std::fmod(angleDeg, 90.0) == 0.0) {
    int q = int(std::lround(angleDeg / 90.0)) & 3;
    ex = x + (q == 0 ? len : q == 2 ? -len : 0);
    ey = y + (q == 1 ? len : q == 3 ? -len : 0);
  }
  return addText(x, y, ex, ey, style, layer, flags, s);
}

// ---------------------------------------------------------------------------

static size_t scalesSize(const Drawing& d) { return d.floatScales ? kFloatScalesSize : kIntScalesSize; }

// Each section starts where the one before it ends, in the order build writes them; total is the
// size of build's buffer, so the two must change together.
Layout layoutOf(const Drawing& d) {
  Layout l;
  l.scales = kHeaderSize;
  l.layerBlock = l.scales + scalesSize(d);
  l.lines = l.layerBlock + kLayerBlockSize;
  l.circles = l.lines + kLineSize * d.lines.size();
  l.texts = l.circles + kCircleSize * d.circles.size();
  l.textBuffer = l.texts + kTextSize * d.texts.size();
  l.points = l.textBuffer + d.textBuffer.size();
  l.names = l.points + kPointSize * d.points.size();
  l.total = l.names + kNamesSize;
  return l;
}

template <typename... Args>
static std::string format(const char* fmt, Args... args) {
  // The first call only measures. The second call is given one byte more, for the terminator,
  // which lands in the std::string's own trailing NUL. A format error (negative n) gives an empty
  // string.
  int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string s(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) std::snprintf(s.data(), s.size() + 1, fmt, args...);
  return s;
}

std::string composeLineA(const Drawing& d) {
  // A raw line is written verbatim; otherwise each count is the record vector's size unless its
  // optional sets another value.
  if (d.lineARaw) return *d.lineARaw;
  const LineA& a = d.lineA;
  auto cnt = [](const std::optional<int32_t>& o, size_t n) { return long(o ? *o : int32_t(n)); };
  return format(kLineAFormat, cnt(a.lineCount, d.lines.size()), cnt(a.circleCount, d.circles.size()),
                cnt(a.textCount, d.texts.size()), cnt(a.pointCount, d.points.size()), long(a.a5),
                int(a.textStyle), int(a.a7), int(a.a8), int(a.a9), double(a.scale),
                int(a.writeLayer), int(a.paperSize), int(a.penColour), int(a.lineType),
                double(a.a15), double(a.a16), double(a.a17), double(a.a18), long(a.a19),
                double(a.a20to25[0]), double(a.a20to25[1]), double(a.a20to25[2]),
                double(a.a20to25[3]), double(a.a20to25[4]), double(a.a20to25[5]),
                double(a.a26to29[0]), double(a.a26to29[1]), double(a.a26to29[2]),
                double(a.a26to29[3]), double(a.a30), double(a.paperWidth), int(a.a32));
}

std::string composeLineB(const Drawing& d) {
  if (d.lineBRaw) return *d.lineBRaw;
  const LineB& b = d.lineB;
  return format(kLineBFormat, double(b.b1to4[0]), double(b.b1to4[1]), double(b.b1to4[2]),
                double(b.b1to4[3]), int(b.b5to10[0]), int(b.b5to10[1]), int(b.b5to10[2]),
                int(b.b5to10[3]), int(b.b5to10[4]), int(b.b5to10[5]), double(b.b11to16[0]),
                double(b.b11to16[1]), double(b.b11to16[2]), double(b.b11to16[3]),
                double(b.b11to16[4]), double(b.b11to16[5]), int(b.b17to19[0]), int(b.b17to19[1]),
                int(b.b17to19[2]), double(b.b20to25[0]), double(b.b20to25[1]),
                double(b.b20to25[2]), double(b.b20to25[3]), double(b.b20to25[4]),
                double(b.b20to25[5]), double(b.b26to28[0]), double(b.b26to28[1]),
                double(b.b26to28[2]));
}

std::string composeLineC(const Drawing& d) {
  if (d.lineCRaw) return *d.lineCRaw;
  const LineC& c = d.lineC;
  Address s = c.start.value_or(Address{});
  Address e;
  if (c.end) {
    e = *c.end;
  } else {
    size_t size = d.textBuffer.size();
    // Buffers past 0xFFFF bytes are written as segment:offset with segment × 16 + offset equal to
    // the size: 70000 bytes give segment 0x1117, offset 0.
    e = size <= 0xFFFF ? Address{0, uint16_t(size)} : Address{uint16_t(size >> 4), uint16_t(size & 15)};
  }
  const auto& f = c.c3to20;
  return format(kLineCFormat, unsigned(s.segment), unsigned(s.offset), unsigned(e.segment),
                unsigned(e.offset), double(f[0]), double(f[1]), double(f[2]), double(f[3]),
                double(f[4]), double(f[5]), double(f[6]), double(f[7]), double(f[8]),
                double(f[9]), double(f[10]), double(f[11]), double(f[12]), double(f[13]),
                double(f[14]), double(f[15]), double(f[16]), double(f[17]), int(c.c21to24[0]),
                int(c.c21to24[1]), int(c.c21to24[2]), int(c.c21to24[3]));
}

// ---------------------------------------------------------------------------

namespace {

// Little-endian writer over a buffer sized in advance.
struct Out {
  // Writes are not bounds-checked; only build's use of layoutOf's sizes keeps them inside the
  // buffer.
  uint8_t* p;
  void bytes(const void* src, size_t n) {
    std::memcpy(p, src, n);
    p += n;
  }
  void u8(uint8_t v) { *p++ = v; }
  void i16(int16_t v) {
    uint16_t u = uint16_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p += 2;
  }
  void i32(int32_t v) {
    uint32_t u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
    p += 4;
  }
  // Stores the float's bit pattern through i32, so the file is little-endian whatever the host's
  // byte order.
  void f32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    i32(int32_t(u));
  }
};

// A text line: its bytes, then a NUL when there is room in the 200 bytes.
void putTextLine(uint8_t* dst, const std::string& s) {
  // The destination is already zeroed by build, so a shorter line is followed by NUL; a line of
  // kTextLineSize bytes or more is cut off with no NUL.
  std::memcpy(dst, s.data(), std::min(s.size(), kTextLineSize));
}

void putMemo(uint8_t* dst, const std::string& s) {
  // Memos are padded with spaces, not NULs, and cut at 32 bytes.
  std::memset(dst, ' ', 32);
  std::memcpy(dst, s.data(), std::min<size_t>(s.size(), 32));
}

}  // namespace

std::vector<uint8_t> build(const Drawing& d) {
  const Layout lay = layoutOf(d);
  // Zero-filled, so header gaps and record zero fields not written below stay 0.
  std::vector<uint8_t> buf(lay.total, 0);
  uint8_t* h = buf.data();

  // An identification shorter than kIdSize leaves the rest zero. Without an override, the
  // identification follows floatScales, so it always matches the scale table written below.
  if (d.identification) {
    std::memcpy(h, d.identification->data(), std::min(d.identification->size(), kIdSize));
  } else {
    std::memcpy(h, d.floatScales ? kIdFloat : kIdInt, kIdSize);
  }
  putMemo(h + kMemo1Offset, d.memo1);
  putMemo(h + kMemo2Offset, d.memo2);
  std::memcpy(h + kFreeAreaOffset, d.freeArea.data(), d.freeArea.size());
  putTextLine(h + kLineAOffset, composeLineA(d));
  putTextLine(h + kLineBOffset, composeLineB(d));
  putTextLine(h + kLineCOffset, composeLineC(d));
  std::memcpy(h + kReservedOffset, d.reserved.data(), d.reserved.size());

  Out o{h + kStyleOffset};
  // The four 16-bit style tables are written back to back, in this order.
  for (const auto* table : {&d.styles.colour, &d.styles.width, &d.styles.height, &d.styles.spacing})
    for (int16_t v : *table) o.i16(v);

  // From here on every write is sequential, so the order below must match layoutOf's section
  // order.
  o.p = h + lay.scales;
  if (d.floatScales) {
    for (float v : d.floatScaleValues) o.f32(v);
  } else {
    for (int16_t v : d.intScales) o.i16(v);
  }
  o.bytes(d.layers.groupEditable.data(), 16);
  o.bytes(d.layers.layerEditable.data(), 256);
  o.bytes(d.layers.groupVisible.data(), 16);
  o.bytes(d.layers.layerVisible.data(), 256);
  o.bytes(d.layers.writeLayer.data(), 16);

  for (const Line& l : d.lines) {
    o.f32(l.x1), o.f32(l.y1), o.f32(l.x2), o.f32(l.y2);
    o.u8(l.type), o.u8(l.colour), o.u8(l.layer), o.u8(l.zero), o.u8(l.flags), o.u8(l.attr);
  }
  for (const Circle& c : d.circles) {
    o.f32(c.cx), o.f32(c.cy), o.f32(c.radius);
    o.i16(c.flatness);
    o.i32(c.start), o.i32(c.end), o.i32(c.tilt);
    o.u8(c.type), o.u8(c.colour), o.u8(c.layer), o.u8(c.zero), o.u8(c.flags), o.u8(c.attr);
  }
  for (const Text& t : d.texts) {
    o.f32(t.x1), o.f32(t.y1), o.f32(t.x2), o.f32(t.y2);
    o.i32(t.stringPos);
    o.u8(t.style), o.u8(t.layer), o.u8(t.flags), o.u8(t.attr);
  }
  // Skipped when empty, since memcpy must not be given the null pointer an empty vector may
  // return, even for zero bytes.
  if (!d.textBuffer.empty()) o.bytes(d.textBuffer.data(), d.textBuffer.size());
  for (const Point& p : d.points) {
    o.f32(p.x), o.f32(p.y);
    o.u8(p.layer), o.u8(p.attr), o.u8(p.flags), o.u8(p.zero);
  }
  o.bytes(d.names.data(), d.names.size());
  return buf;
}

// Writing to a temporary file beside the target and renaming it means the target is replaced whole
// or left untouched. Only the first limit bytes are written.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, size_t limit) {
  std::string tmp = path + ".tmpXXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  size_t n = std::min(limit, bytes.size());
  const uint8_t* p = bytes.data();
  bool ok = true;
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      // A write cut short by a signal is retried; a partial write moves on by the bytes written.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += w;
    n -= size_t(w);
  }
  // mkstemp creates the file 0600; give it the usual permissions.
  if (ok && fchmod(fd, 0644) != 0) ok = false;
  // Close is checked because a write error can first show up there.
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    // errno is kept across the cleanup so the caller's strerror reports why writing failed, not
    // anything about the removal.
    int e = errno;
    std::remove(tmp.c_str());
    errno = e;
  }
  return ok;
}

bool writeFile(const std::string& path, const Drawing& d, size_t limit) {
  return writeFile(path, build(d), limit);
}

// ---------------------------------------------------------------------------
// Benchmark drawings.

namespace {

// A fixed seed gives a fixed sequence, so benchmark drawings are the same from run to run.
struct Rng {
  uint64_t s;
  explicit Rng(uint32_t seed) : s(0x9E3779B97F4A7C15ull ^ seed) {}
  uint32_t next() {  // xorshift64*
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return uint32_t((s * 0x2545F4914F6CDD1Dull) >> 32);
  }
  // The 32-bit draw scaled to [0, 1), so range(a, b) stays below b.
  double unit() { return next() * (1.0 / 4294967296.0); }
  double range(double a, double b) { return a + (b - a) * unit(); }
};

// A3 at 1:100: the paper is 518 by 366.3 drawing units.
Drawing benchBase() {
  // Code 3 is 420 mm in paperMillimetres; this is the base of every benchmark drawing.
  Drawing d;
  d.lineA.paperSize = 3;
  d.lineA.scale = 100;
  d.lineA.textStyle = 3;
  return d;
}

// kH keeps A3's 297:420 ratio, about 366.3; random positions stay kMargin inside the paper.
constexpr double kW = 518.0, kH = 518.0 * 297.0 / 420.0, kMargin = 5.0;

}  // namespace

Drawing makeLines(size_t n, bool dashed, uint32_t seed) {
  static const uint8_t kDashTypes[] = {2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18};
  Drawing d = benchBase();
  d.lines.reserve(n);
  Rng r(seed);
  size_t i = 0;
  while (i < n) {
    double x = r.range(kMargin, kW - kMargin), y = r.range(kMargin, kH - kMargin);
    uint8_t colour = uint8_t(1 + r.next() % 8);
    uint8_t layer = uint8_t(r.next() % 48);  // groups 0 to 2
    uint8_t type = dashed ? kDashTypes[r.next() % std::size(kDashTypes)] : 1;
    // Dashed drawings draw every fourth run as a chain of four lines.
    size_t run = dashed && (i / 4) % 4 == 3 ? std::min<size_t>(4, n - i) : 1;
    for (size_t k = 0; k < run; ++k) {
      // Each segment starts at the previous end point and shares the run's type, colour and layer;
      // end points are clamped onto the paper.
      double len = r.range(2.0, 20.0), th = r.range(0.0, 2 * std::numbers::pi);
      double x2 = std::clamp(x + std::cos(th) * len, 0.0, kW);
      double y2 = std::clamp(y + std::sin(th) * len, 0.0, kH);
      Line l;
      l.x1 = float(x), l.y1 = float(y), l.x2 = float(x2), l.y2 = float(y2);
      l.type = type, l.colour = colour, l.layer = layer;
      // Single lines get flags 0 instead of chainFlags, which would mark them as chain ends.
      l.flags = run > 1 ? chainFlags(k, run) : 0;
      d.lines.push_back(l);
      x = x2, y = y2;
    }
    i += run;
  }
  return d;
}

Drawing makeArcs(size_t n, uint32_t seed) {
  Drawing d = benchBase();
  d.circles.reserve(n);
  Rng r(seed);
  for (size_t i = 0; i < n; ++i) {
    double rad = r.range(0.5, 15.0);
    double cx = r.range(rad, kW - rad), cy = r.range(rad, kH - rad);
    int kind = int(r.next() % 4);  // circle, arc, ellipse, elliptical arc
    // Only kind 0 gets start and end 0; other kinds get whole degrees, and kinds 2 and 3 also get
    // flatness 3000 to 9998 and a tilt.
    double s = kind == 0 ? 0 : std::floor(r.range(0, 360));
    double e = kind == 0 ? 0 : std::floor(r.range(0, 360));
    int flat = kind >= 2 ? int(r.range(3000, 9999)) : 10000;
    double tilt = kind >= 2 ? std::floor(r.range(0, 180)) : 0;
    // Types 2 to 9 go to about one arc in three, and plain type 1 to the rest.
    int type = r.next() % 3 == 0 ? int(2 + r.next() % 8) : 1;
    d.addEllipse(cx, cy, rad, flat, s, e, tilt, type, int(1 + r.next() % 8), int(r.next() % 48));
  }
  return d;
}

Drawing makeTexts(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"A1", "寸法", "12.5", "壁", "W^d1", "洋室", "X", "通り芯",
                                       "m^u2", "3640", "和", "CH"};
  std::string words[std::size(kWords)];
  // Words are converted once; they include caret codes such as "W^d1", so textCells' code handling
  // is exercised.
  for (size_t k = 0; k < std::size(kWords); ++k) words[k] = sjis(kWords[k]);
  Drawing d = benchBase();
  d.texts.reserve(n);
  Rng r(seed);
  for (size_t i = 0; i < n; ++i) {
    const std::string& w = words[r.next() % std::size(words)];
    int style = int(1 + r.next() % 10);
    bool vertical = r.next() % 16 == 0;
    // Vertical texts are always at 270 degrees. A quarter of the others get a random whole-degree
    // angle, and the rest lie at 0.
    double angle = vertical ? 270.0 : (r.next() % 4 == 0 ? std::floor(r.range(0, 360)) : 0.0);
    // Keep both ends of the baseline, and room for a character, on the paper.
    double len = d.textLength(style, w, vertical), th = angle * std::numbers::pi / 180.0;
    // m is 5 + 13 = 18. For angle 180 and len 10, dx is -10, so x is drawn from 28 to 500 and the
    // end at x - 10 stays on the paper.
    double dx = std::cos(th) * len, dy = std::sin(th) * len, m = kMargin + 13.0;
    double x = r.range(m + std::max(0.0, -dx), kW - m - std::max(0.0, dx));
    double y = r.range(m + std::max(0.0, -dy), kH - m - std::max(0.0, dy));
    d.addTextAt(x, y, angle, style, int(r.next() % 48), vertical ? kVertical : 0, w);
  }
  return d;
}

Drawing makePoints(size_t n, uint32_t seed) {
  Drawing d = benchBase();
  d.points.reserve(n);
  Rng r(seed);
  for (size_t i = 0; i < n; ++i)
    d.addPoint(r.range(kMargin, kW - kMargin), r.range(kMargin, kH - kMargin), int(r.next() % 48),
               int(1 + r.next() % 8));
  return d;
}

}  // namespace jwcfix
