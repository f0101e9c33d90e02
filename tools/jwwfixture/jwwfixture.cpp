/*
 * Builds the drawing model and serializes it to the JWW byte layout. Header's constructor fills
 * the pen, line-type, SXF and text-style tables, while on, makeArc, makeText and makeDimension
 * derive geometry such as text end points and dimension parts. EntityList keeps a vector per kind
 * plus an order list that preserves interleaving. Archive appends little-endian numbers,
 * length-prefixed Shift_JIS or UTF-16 strings and class tags, counting class and object indices.
 * build writes signature, header, entities, block definitions and, from version 700, images, in
 * that order.
 */
#include "tools/jwwfixture/jwwfixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/system/codepage.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace jwwfix {

// Code 3 gives 420, the sheet base() sets. Codes 5 to 7, and any code past 11, give 0.
double paperWidth(uint32_t code) {
  static const double kWidths[] = {1189, 841, 594, 420, 297, 0, 0, 0, 1682, 2378, 3364, 4756};
  return code < std::size(kWidths) ? kWidths[code] : 0;
}

// Heights pair with paperWidth code by code; code 3 gives 297.
double paperHeight(uint32_t code) {
  static const double kHeights[] = {841, 594, 420, 297, 210, 0, 0, 0, 1189, 1682, 2378, 3364};
  return code < std::size(kHeights) ? kHeights[code] : 0;
}

// ---------------------------------------------------------------------------
// Header defaults: the CAD's own tables of pens, line types and SXF colours.

Header::Header() {
  // State 3 marks the group and layer being written. setWriteLayer moves this mark and demotes the
  // old one to 2.
  groups[0].state = 3;
  for (auto& g : groups) g.layers[0].state = 3;

  static const uint32_t kScreen[10] = {0xFFFFFF, 0xC0C000, 0x000000, 0x00C000, 0x00C0C0,
                                       0xC000C0, 0xFF0000, 0x808000, 0x8000FF, 0xC0C0C0};
  static const uint32_t kScreenWidth[10] = {1, 1, 1, 1, 1, 1, 2, 3, 5, 1};
  static const uint32_t kPrint[10] = {0xFFFFFF, 0xFFFF00, 0x000000, 0x00FF00, 0x00FFFF,
                                      0xFF00FF, 0xFF0000, 0x808000, 0x0000FF, 0xC0C0C0};
  static const uint32_t kPrintWidth[10] = {1, 1, 2, 3, 4, 5, 6, 7, 8, 1};
  static const double kPrintRadius[10] = {1, 0.2, 0.3, 0.4, 0.5, 0.5, 0.5, 0.5, 0.5, 1};
  for (int i = 0; i < 10; ++i) {
    screenPens[i] = {kScreen[i], kScreenWidth[i]};
    printPens[i] = {kPrint[i], kPrintWidth[i], kPrintRadius[i]};
  }
  static const LinePattern kTypes[8] = {
      {0x99999999, 4, 1, 10},  {0xC3C3C3C3, 8, 1, 10},  {0xE7E7E7E7, 8, 1, 10},
      {0xF99FF99F, 16, 1, 10}, {0xFFF99FFF, 32, 1, 10}, {0xF24FF24F, 16, 1, 10},
      {0xFFF24FFF, 32, 1, 10}, {0x22222222, 4, 1, 10}};
  std::copy(std::begin(kTypes), std::end(kTypes), lineTypes.begin());
  // Random line i uses 1 for its second and fourth fields when i < 2, and 2 otherwise. i = 4 gives
  // {.., 2, 7, 2, 25}.
  for (int i = 0; i < 5; ++i)
    randomLines[i] = {0xCCB2B32A, i < 2 ? 1u : 2u, uint32_t(3 + i), i < 2 ? 1u : 2u,
                      uint32_t(5 + 5 * i)};
  doubleLineTypes = {{{0xFFF99FFF, 32, 2, 20},
                      {0xFFF24FFF, 32, 2, 20},
                      {0xFFFE7FFF, 32, 2, 20},
                      {0xFFFE7FFF, 32, 4, 40}}};

  // SXF colours: 100 a spare, 101..116 the standard colours, 117..132 grey,
  // the rest unset.
  static const char* const kSxfNames[17] = {
      "",         "black",     "red",       "green",     "blue",      "yellow",
      "magenta",  "cyan",      "white",     "deeppink",  "brown",     "orange",
      "lightgreen", "lightblue", "lavender", "lightgray", "darkgray"};
  static const uint32_t kSxfColours[17] = {
      0x000000, 0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
      0x8000C0, 0x4080C0, 0x0080FF, 0x80C080, 0xFF8000, 0xFF4080, 0xC0C0C0, 0x808080};
  // All 257 SXF pen slots are set. Indices below 17 take the table colour, 17 to 32 take 0xC0C0C0,
  // and the rest 0. Only the first 17 get names.
  for (size_t i = 0; i < 257; ++i) {
    uint32_t c = i < 17 ? kSxfColours[i] : i < 33 ? 0xC0C0C0 : 0;
    sxfScreenPens[i] = {c, 18};
    sxfPrintPens[i] = {i < 17 ? kSxfNames[i] : "", c, 18, 0.18};
  }
  static const LinePattern kSxfTypes[17] = {
      {0, 0, 0, 0},             {0xFFFFFFFF, 32, 1, 10}, {0xFE3FFE3F, 16, 1, 15},
      {0xF00FF00F, 16, 1, 24},  {0xFFFBBFFF, 32, 1, 15}, {0xFFEEEFFF, 32, 1, 17},
      {0xFFBBBBFF, 32, 1, 19},  {0x10101010, 8, 1, 7},   {0xFFFDBFFF, 32, 1, 19},
      {0xFFF6DFFF, 32, 1, 24},  {0xFFE083FF, 32, 1, 9},  {0xFC7FF11F, 32, 1, 17},
      {0xFF8421FF, 32, 1, 11},  {0xF8FF888F, 32, 1, 19}, {0xFE10843F, 32, 1, 13},
      {0xF9FF249F, 32, 1, 20},  {0xFFFFFFFF, 32, 1, 10}};
  static const uint32_t kSxfUnitDots[16] = {32, 16, 16, 32, 32, 32, 8, 32,
                                            32, 32, 32, 32, 32, 32, 32, 32};
  // From entry 17 on, patterns are empty and unit dots come from kSxfUnitDots[i - 17].
  for (size_t i = 0; i < 33; ++i)
    sxfLineTypes[i] = i < 17 ? kSxfTypes[i] : LinePattern{0, kSxfUnitDots[i - 17], 1, 10};

  struct Named {
    const char* name;
    std::vector<double> pitches;
  };
  static const Named kSxfNamed[17] = {
      {"", {}},
      {"continuous", {}},
      {"dashed", {6, 1.5}},
      {"dashed spaced", {6, 6}},
      {"long dashed dotted", {12, 1.5, 0.25, 1.5}},
      {"long dashed double-dotted", {12, 1.5, 0.25, 1.5, 0.25, 1.5}},
      {"long dashed triplicate-dotted", {12, 1.5, 0.25, 1.5, 0.25, 1.5, 0.25, 1.5}},
      {"dotted", {0.25, 1.5}},
      {"chain", {12, 1.5, 3.5, 1.5}},
      {"chain double dash", {12, 1.5, 3.5, 1.5, 3.5, 1.5}},
      {"dashed dotted", {6, 1.5, 0.25, 1.5}},
      {"double-dashed dotted", {6, 1.5, 6, 1.5, 0.25, 1.5}},
      {"dashed double-dotted", {6, 1.5, 0.25, 1.5, 0.25, 1.5}},
      {"double-dashed double-dotted", {6, 1.5, 6, 1.5, 0.25, 1.5, 0.25, 1.5}},
      {"dashed triplicate-dotted", {6, 1.5, 0.25, 1.5, 0.25, 1.5, 0.25, 1.5}},
      {"double-dashed triplicate-dotted", {6, 1.5, 6, 1.5, 0.25, 1.5, 0.25, 1.5, 0.25, 1.5}},
      {"undefined", {}}};
  // segments counts the pitches copied. The longest list has ten, so each pitches array must hold
  // ten.
  for (size_t i = 0; i < 17; ++i) {
    sxfLineTypeNames[i].name = kSxfNamed[i].name;
    sxfLineTypeNames[i].segments = uint32_t(kSxfNamed[i].pitches.size());
    std::copy(kSxfNamed[i].pitches.begin(), kSxfNamed[i].pitches.end(),
              sxfLineTypeNames[i].pitches.begin());
  }

  static const double kSizes[10] = {2, 2.5, 3, 4, 5, 6, 7, 8, 9, 15};
  static const double kSpacing[10] = {0, 0, 0.5, 0.5, 0.5, 1, 1, 1, 1, 1};
  static const uint32_t kColours[10] = {1, 1, 2, 2, 2, 3, 3, 3, 3, 3};
  for (int i = 0; i < 10; ++i) textStyles[i] = {kSizes[i], kSizes[i], kSpacing[i], kColours[i]};
}

// ---------------------------------------------------------------------------
// Entities.

Attr on(int group, int layer, int colour, int style) {
  // Group and layer are masked to 0..15, so on(17, ...) gives group 1. Colour and style are only
  // narrowed by the casts.
  Attr a;
  a.group = uint16_t(group & 15);
  a.layer = uint16_t(layer & 15);
  a.penColour = uint16_t(colour);
  a.penStyle = uint8_t(style);
  return a;
}

template <class T>
static T& append(std::vector<T>& v, std::vector<std::pair<Kind, uint32_t>>& order, Kind k,
                 const T& e) {
  // The index is taken before push_back, so it equals the entity's position. The returned
  // reference lasts only until the next add of that kind.
  order.emplace_back(k, uint32_t(v.size()));
  v.push_back(e);
  return v.back();
}

Line& EntityList::add(const Line& e) { return append(lines, order, Kind::Line, e); }
Arc& EntityList::add(const Arc& e) { return append(arcs, order, Kind::Arc, e); }
Point& EntityList::add(const Point& e) { return append(points, order, Kind::Point, e); }
Text& EntityList::add(const Text& e) { return append(texts, order, Kind::Text, e); }
Solid& EntityList::add(const Solid& e) { return append(solids, order, Kind::Solid, e); }
Dimension& EntityList::add(const Dimension& e) {
  return append(dimensions, order, Kind::Dimension, e);
}
BlockRef& EntityList::add(const BlockRef& e) { return append(blocks, order, Kind::Block, e); }

static constexpr double kDeg = std::numbers::pi / 180.0;

Arc makeArc(const Attr& a, double cx, double cy, double r, double startDeg, double spanDeg,
            double flatness, double tiltDeg) {
  Arc e;
  e.a = a;
  e.cx = cx, e.cy = cy, e.r = r;
  // A span of 360 degrees or more makes a full arc with start 0 and span 2π. Otherwise the angles
  // are converted from degrees to radians.
  e.full = spanDeg >= 360 ? 1 : 0;
  e.start = e.full ? 0 : startDeg * kDeg;
  e.span = e.full ? 2 * std::numbers::pi : spanDeg * kDeg;
  e.tilt = tiltDeg * kDeg;
  e.flatness = flatness;
  return e;
}

// Decodes one UTF-8 sequence at s[i]; a malformed byte stands for itself.
static char32_t nextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = uint8_t(s[i]);
  // n counts continuation bytes: leads 0xC0–0xDF take one, 0xE0–0xEF two, 0xF0–0xF7 three. Any
  // other byte of 0x80 or more gives -1.
  int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  // A sequence that would run past the end also yields its lone lead byte.
  if (n <= 0 || i + size_t(n) >= s.size()) {
    ++i;
    return c;
  }
  // The mask keeps the lead's payload bits, so C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = c & (0x3F >> n);
  for (int k = 1; k <= n; ++k) cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
  i += size_t(n) + 1;
  return cp;
}

static std::u16string utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = nextCodePoint(s, i);
    // Code points above 0xFFFF become a surrogate pair; U+1F600 gives 0xD83D 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

// ASCII counts one cell. Any other character counts two if its Shift_JIS form has two or more
// bytes, else one. makeText uses these cells to estimate length.
std::vector<int> textCells(std::string_view utf8) {
  std::vector<int> cells;
  for (size_t i = 0; i < utf8.size();) {
    size_t j = i;
    nextCodePoint(utf8, j);
    if (uint8_t(utf8[i]) < 0x80) {
      cells.push_back(1);
    } else {
      cells.push_back(w32::utf8ToSjis(utf8.substr(i, j - i)).size() >= 2 ? 2 : 1);
    }
    i = j;
  }
  return cells;
}

Text makeText(const Attr& a, double x, double y, std::string_view utf8, double width,
              double height, double spacing, double angleDeg, bool vertical, uint32_t kind) {
  Text t;
  t.a = a;
  if (vertical) t.a.flags |= kVerticalText;
  t.x1 = x, t.y1 = y;
  t.kind = kind;
  t.width = width, t.height = height, t.spacing = spacing;
  t.angle = angleDeg;
  t.text = std::string(utf8);
  std::vector<int> cells = textCells(utf8);
  double len = 0;
  // Vertical length counts characters, not cells. Three characters at height 4 and spacing 0.5
  // give 3 × 4.5 - 0.5 = 13.
  if (vertical) {
    len = double(cells.size()) * (height + spacing) - (cells.empty() ? 0 : spacing);
  } else {
    // Each cell adds half of width plus spacing, less the last character's share of spacing. Two
    // 2-cell characters at width 4 and spacing 0.5 give 9 - 0.5 = 8.5.
    for (int c : cells) len += c * (width + spacing) / 2;
    if (!cells.empty()) len -= cells.back() * spacing / 2;
  }
  // Vertical text runs 90 degrees clockwise of its angle, so at angle 0 the end lies below the
  // start.
  double th = (vertical ? angleDeg - 90 : angleDeg) * kDeg;
  t.x2 = x + std::cos(th) * len;
  t.y2 = y + std::sin(th) * len;
  return t;
}

// "16,000": a whole number with thousands separated by commas.
static std::string grouped(double v) {
  // The sign is kept only when the rounded value is nonzero, so -0.4 prints 0. For 16000, the
  // comma goes before digit index 2, giving 16,000.
  long long n = std::llround(std::fabs(v));
  std::string digits = std::to_string(n), s = v < 0 && n != 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  return s;
}

Dimension makeDimension(const Attr& a, double x1, double y1, double x2, double y2,
                        double offset, double scale, double textHeight) {
  Dimension d;
  d.a = a;
  double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  // A zero-length measurement falls back to the x direction.
  double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
  double nx = -uy * offset, ny = ux * offset;  // to the left
  double ax = x1 + nx, ay = y1 + ny, bx = x2 + nx, by = y2 + ny;
  d.line.a = a;
  d.line.x1 = ax, d.line.y1 = ay, d.line.x2 = bx, d.line.y2 = by;
  // The value is the paper length times the scale: 36.4 mm at 100 gives 3,640.
  std::string value = grouped(len * scale);
  Attr ta = a;
  // Dimension text replaces the attribute's flags rather than adding to them.
  ta.flags = kDimensionText;
  double angle = std::atan2(uy, ux) / kDeg;
  // The probe measures the text so it can be centred. The start moves back half its length along
  // the line and up 0.4 of its height.
  Text probe = makeText(ta, 0, 0, value, textHeight, textHeight, 0, 0);
  double half = (probe.x2 - probe.x1) / 2, lift = textHeight * 0.4;
  double mx = (ax + bx) / 2 - ux * half - uy * lift, my = (ay + by) / 2 - uy * half + ux * lift;
  d.text = makeText(ta, mx, my, value, textHeight, textHeight, 0, angle);
  // Extension lines start 1 mm from the measured points and end 1 mm past the dimension line, on
  // the side given by the sign of offset.
  double dir = offset >= 0 ? 1 : -1, gap = 1.0, over = 1.0;
  double gx = -uy * dir, gy = ux * dir;
  d.ext[0].a = d.ext[1].a = a;
  d.ext[0].x1 = x1 + gx * gap, d.ext[0].y1 = y1 + gy * gap;
  d.ext[0].x2 = ax + gx * over, d.ext[0].y2 = ay + gy * over;
  d.ext[1].x1 = x2 + gx * gap, d.ext[1].y1 = y2 + gy * gap;
  d.ext[1].x2 = bx + gx * over, d.ext[1].y2 = by + gy * over;
  // Points hold the dimension line's ends first, then the measured points.
  const double px[4] = {ax, bx, x1, x2}, py[4] = {ay, by, y1, y2};
  for (int i = 0; i < 4; ++i) {
    d.points[i].a = a;
    d.points[i].x = px[i], d.points[i].y = py[i];
  }
  return d;
}

// The old write group's state 3 drops to 2. Within the new group, its previous write layer drops
// too, before the new group and layer are marked 3.
void Drawing::setWriteLayer(int group, int layer) {
  group &= 15, layer &= 15;
  GroupSetting& old = header.groups[header.writeGroup & 15];
  if (old.state == 3) old.state = 2;
  header.writeGroup = uint32_t(group);
  GroupSetting& g = header.groups[size_t(group)];
  g.state = 3;
  if (g.layers[g.writeLayer & 15].state == 3) g.layers[g.writeLayer & 15].state = 2;
  g.writeLayer = uint32_t(layer);
  g.layers[size_t(layer)].state = 3;
}

BlockDef& Drawing::addBlockDef(std::string_view name) {
  uint32_t number = 0;
  // The new number is one above the largest so far, or 0 for the first. emplace_back may
  // reallocate, which is why callers reserve before holding references.
  for (const BlockDef& b : blockDefs) number = std::max(number, b.number + 1);
  BlockDef& b = blockDefs.emplace_back();
  b.number = number;
  b.name = std::string(name);
  return b;
}

// ---------------------------------------------------------------------------
// Archive.

Archive::Archive(uint32_t version, bool unicode) : version_(version), unicode_(unicode) {}

// Multi-byte values are written lowest byte first.
void Archive::u16(uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  bytes(b, 2);
}

void Archive::u32(uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  bytes(b, 4);
}

void Archive::u64(uint64_t v) {
  u32(uint32_t(v));
  u32(uint32_t(v >> 32));
}

void Archive::f64(double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  u64(u);
}

void Archive::bytes(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

void Archive::count(uint64_t n) {
  // Counts below 0xFFFF take two bytes. Larger ones write 0xFFFF and then 32 bits, so 70000 gives
  // FF FF 70 11 01 00. Beyond 32 bits, a further 0xFFFFFFFF precedes 64 bits.
  if (n < 0xFFFF) {
    u16(uint16_t(n));
    return;
  }
  u16(0xFFFF);
  if (n <= 0xFFFFFFFFu) {
    u32(uint32_t(n));
    return;
  }
  u32(0xFFFFFFFF);
  u64(n);
}

void Archive::stringPrefix(uint64_t n) {
  // UTF-16 strings are flagged by the bytes FF FE FF before the length.
  if (unicode_) {
    u8(0xFF);
    u16(0xFFFE);
  }
  // Lengths below 0xFF take one byte. Below 0xFFFE they take 0xFF and 16 bits, so 300 gives FF 2C
  // 01. Larger lengths escalate through 0xFFFF to 32 and then 64 bits.
  if (n < 0xFF) {
    u8(uint8_t(n));
  } else if (n < 0xFFFE) {
    u8(0xFF);
    u16(uint16_t(n));
  } else {
    u8(0xFF);
    u16(0xFFFF);
    if (n < 0xFFFFFFFFu) {
      u32(uint32_t(n));
    } else {
      u32(0xFFFFFFFF);
      u64(n);
    }
  }
}

// In Unicode mode the length counts UTF-16 units, with a surrogate pair counting two. Otherwise it
// counts the bytes written.
void Archive::string(std::string_view utf8) {
  if (unicode_) {
    std::u16string s = utf16(utf8);
    stringPrefix(s.size());
    for (char16_t c : s) u16(uint16_t(c));
    return;
  }
  bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return uint8_t(c) < 0x80; });
  std::string s = ascii ? std::string(utf8) : w32::utf8ToSjis(utf8);
  stringPrefix(s.size());
  bytes(s.data(), s.size());
}

// 0 means the name is not yet declared, which object takes as the cue to declare it.
uint32_t Archive::classIndex(std::string_view name) const {
  for (const auto& [n, i] : classes_)
    if (n == name) return i;
  return 0;
}

void Archive::classRef(uint32_t index) {
  // Small indices are ORed with kClassTag into 16 bits. Larger ones write kBigObjectTag and then
  // 32 bits carrying kBigClassTag.
  if (index < kBigObjectTag) {
    u16(uint16_t(kClassTag | index));
  } else {
    u16(kBigObjectTag);
    u32(kBigClassTag | index);
  }
}

// The first object of a class declares it, and the class takes index next_. Every object then
// takes one more index, so a declaration uses two.
void Archive::object(std::string_view name) {
  if (uint32_t i = classIndex(name)) {
    classRef(i);
  } else {
    u16(kNewClassTag);
    u16(uint16_t(version_));  // the schema: the file version
    u16(uint16_t(name.size()));
    bytes(name.data(), name.size());
    classes_.emplace_back(std::string(name), next_++);
  }
  ++next_;  // the object's own index
}

// ---------------------------------------------------------------------------
// Sections.

void writeSignature(Archive& ar) {
  ar.bytes(kSignature, kSignatureSize);
  ar.u32(ar.version());
}

namespace {

// Signed header fields keep their bit pattern in 32 bits.
struct FieldWriter {
  Archive& ar;
  void operator()(uint32_t v) const { ar.u32(v); }
  void operator()(int32_t v) const { ar.u32(uint32_t(v)); }
  void operator()(double v) const { ar.f64(v); }
  void operator()(const std::string& s) const { ar.string(s); }
};

}  // namespace

void writeHeader(Archive& ar, const Header& h) {
  // forEachHeaderField chooses the fields the version has, in file order.
  forEachHeaderField(h, ar.version(), FieldWriter{ar});
}

void writeAttr(Archive& ar, const Attr& a) {
  ar.u32(a.curve);
  ar.u8(a.penStyle);
  ar.u16(a.penColour);
  // Before version 351 each attribute is two bytes shorter.
  if (ar.version() >= 351) ar.u16(a.penWidth);
  ar.u16(a.layer);
  ar.u16(a.group);
  ar.u16(a.flags);
}

void writeBody(Archive& ar, const Line& e) {
  writeAttr(ar, e.a);
  ar.f64(e.x1), ar.f64(e.y1), ar.f64(e.x2), ar.f64(e.y2);
}

void writeBody(Archive& ar, const Arc& e) {
  writeAttr(ar, e.a);
  ar.f64(e.cx), ar.f64(e.cy), ar.f64(e.r);
  ar.f64(e.start), ar.f64(e.span), ar.f64(e.tilt), ar.f64(e.flatness);
  ar.u32(e.full);
}

void writeBody(Archive& ar, const Point& e) {
  writeAttr(ar, e.a);
  ar.f64(e.x), ar.f64(e.y);
  ar.u32(e.temporary);
  if (e.a.penStyle == kCodedPoint) {
    ar.u32(e.code);
    ar.f64(e.angle), ar.f64(e.scale);
  }
}

void writeBody(Archive& ar, const Text& e) {
  writeAttr(ar, e.a);
  ar.f64(e.x1), ar.f64(e.y1), ar.f64(e.x2), ar.f64(e.y2);
  ar.u32(e.kind);
  ar.f64(e.width), ar.f64(e.height), ar.f64(e.spacing), ar.f64(e.angle);
  ar.string(e.font);
  ar.string(e.text);
}

void writeBody(Archive& ar, const Solid& e) {
  writeAttr(ar, e.a);
  // The file keeps the corners in the order 1, 4, 2, 3.
  for (int i : {0, 3, 1, 2}) ar.f64(e.x[i]), ar.f64(e.y[i]);
  if (e.a.penColour == kOwnColour) ar.u32(e.rgb);
}

void writeBody(Archive& ar, const Dimension& e) {
  writeAttr(ar, e.a);
  writeBody(ar, e.line);
  writeBody(ar, e.text);
  // Before version 420 a dimension is only its line and text.
  if (ar.version() >= 420) {
    ar.u16(e.sxfMode);
    for (const Line& l : e.ext) writeBody(ar, l);
    for (const Point& p : e.points) writeBody(ar, p);
  }
}

void writeBody(Archive& ar, const BlockRef& e) {
  writeAttr(ar, e.a);
  ar.f64(e.x), ar.f64(e.y), ar.f64(e.sx), ar.f64(e.sy), ar.f64(e.rotation);
  ar.u32(e.number);
}

const char* className(Kind k) {
  switch (k) {
    case Kind::Line: return "CDataSen";
    case Kind::Arc: return "CDataEnko";
    case Kind::Point: return "CDataTen";
    case Kind::Text: return "CDataMoji";
    case Kind::Solid: return "CDataSolid";
    case Kind::Dimension: return "CDataSunpou";
    case Kind::Block: return "CDataBlock";
  }
  return "";
}

void writeEntityList(Archive& ar, const EntityList& list) {
  ar.count(list.size());
  // order replays entities in insertion order across kinds, each as a class tag or declaration
  // followed by its body.
  for (auto [kind, i] : list.order) {
    ar.object(className(kind));
    switch (kind) {
      case Kind::Line: writeBody(ar, list.lines[i]); break;
      case Kind::Arc: writeBody(ar, list.arcs[i]); break;
      case Kind::Point: writeBody(ar, list.points[i]); break;
      case Kind::Text: writeBody(ar, list.texts[i]); break;
      case Kind::Solid: writeBody(ar, list.solids[i]); break;
      case Kind::Dimension: writeBody(ar, list.dimensions[i]); break;
      case Kind::Block: writeBody(ar, list.blocks[i]); break;
    }
  }
}

void writeBlockDefs(Archive& ar, const std::vector<BlockDef>& defs) {
  ar.count(defs.size());
  for (const BlockDef& b : defs) {
    // Each definition writes its attribute, number, referenced and time fields and name, then its
    // nested list.
    ar.object("CDataList");
    writeAttr(ar, b.a);
    ar.u32(b.number);
    ar.u32(b.referenced);
    ar.u32(b.time);
    ar.string(b.name);
    writeEntityList(ar, b.entities);
  }
}

void writeImages(Archive& ar, const std::vector<Image>& images) {
  ar.u32(uint32_t(images.size()));
  for (const Image& im : images) {
    ar.string(im.name);
    ar.u32(uint32_t(im.data.size()));
    ar.bytes(im.data.data(), im.data.size());
  }
}

// Layout records where each section starts. Below version 700 images equals total.
std::vector<uint8_t> build(const Drawing& d, Layout* layout) {
  Archive ar(d.version, d.unicodeStrings());
  // Lines take 49 bytes with their tag; enough for drawings of lines at once.
  ar.out.reserve(20000 + d.entities.size() * 50);
  Layout l;
  writeSignature(ar);
  l.header = ar.out.size();
  writeHeader(ar, d.header);
  l.entities = ar.out.size();
  writeEntityList(ar, d.entities);
  l.blockDefs = ar.out.size();
  writeBlockDefs(ar, d.blockDefs);
  l.images = ar.out.size();
  if (d.version >= 700) writeImages(ar, d.images);
  l.total = ar.out.size();
  if (layout) *layout = l;
  return std::move(ar.out);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, size_t limit) {
  return jwcfix::writeFile(path, bytes, limit);
}

bool writeFile(const std::string& path, const Drawing& d, size_t limit) {
  return writeFile(path, build(d), limit);
}

}  // namespace jwwfix
