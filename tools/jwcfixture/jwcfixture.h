// Fixture maker for JWC drawing files.
//
// Writes JWC files byte by byte from a plain description, on its own code:
// nothing here uses the kernel's reader or writer, so that both can be tested
// against files they did not make. Every part of a file can be set raw,
// including values a sound file never holds (wrong counts, odd addresses,
// text lines without a terminator), for tests of damaged input.
//
// File layout (all little-endian; see docs/jwc-format.md):
//   header 1797 | group scales 32 (int16) or 64 (float32) | layer block 560 |
//   lines 22*n | circles 32*n | texts 24*n | text buffer | points 12*n | names 2304
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jwcfix {

// Sizes and offsets of the fixed parts.
inline constexpr size_t kHeaderSize = 1797;
inline constexpr size_t kIntScalesSize = 32;
inline constexpr size_t kFloatScalesSize = 64;
inline constexpr size_t kLayerBlockSize = 560;
inline constexpr size_t kLineSize = 22;
inline constexpr size_t kCircleSize = 32;
inline constexpr size_t kTextSize = 24;
inline constexpr size_t kPointSize = 12;
inline constexpr size_t kNamesSize = 2304;

inline constexpr size_t kIdOffset = 0;         // 40 bytes
inline constexpr size_t kMemo1Offset = 40;     // 32 bytes, space padded
inline constexpr size_t kMemo2Offset = 72;     // 32 bytes, space padded
inline constexpr size_t kFreeAreaOffset = 104; // 96 bytes, not interpreted
inline constexpr size_t kLineAOffset = 200;    // 200 bytes each
inline constexpr size_t kLineBOffset = 400;
inline constexpr size_t kLineCOffset = 600;
inline constexpr size_t kTextLineSize = 200;
inline constexpr size_t kReservedOffset = 800; // 909 bytes, not interpreted
inline constexpr size_t kReservedSize = 909;
inline constexpr size_t kStyleOffset = 1709;   // 4 tables of 11 int16 = 88 bytes

// The two identifications; byte 22 tells the group scale form.
inline constexpr char kIdInt[] = "jw_cad(c)data.......a...m..............";
inline constexpr char kIdFloat[] = "jw_cad(c)data.......a.f.m..............";
inline constexpr size_t kIdSize = 40;          // 39 characters and a NUL

// The printf formats of the three text lines.
extern const char* const kLineAFormat;
extern const char* const kLineBFormat;
extern const char* const kLineCFormat;

// Paper width in millimetres for a paper size code, 0 for an unknown code.
double paperMillimetres(int code);

// A text buffer address: linear address = segment * 16 + offset.
struct Address {
  uint16_t segment = 0;
  uint16_t offset = 0;
  uint32_t linear() const { return uint32_t(segment) * 16u + offset; }
};

// Line A. Defaults are those of a freshly created drawing.
struct LineA {
  // A1..A4; unset: the number of records of that kind in the drawing.
  std::optional<int32_t> lineCount, circleCount, textCount, pointCount;
  int32_t a5 = 0;
  int16_t textStyle = 3;   // A6
  int16_t a7 = 3, a8 = 1, a9 = 1;
  float scale = 100.0f;    // A10
  int16_t writeLayer = 0;  // A11, group * 16 + layer
  int16_t paperSize = 2;   // A12
  int16_t penColour = 2;   // A13
  int16_t lineType = 1;    // A14
  float a15 = 0, a16 = 0, a17 = 0, a18 = 0;
  int32_t a19 = 0;
  std::array<float, 6> a20to25{};
  std::array<float, 4> a26to29{5.0f, 5.0f, 0.0f, 0.0f};
  float a30 = 0;
  float paperWidth = 518.0f;  // A31
  int16_t a32 = 0;
};

struct LineB {
  std::array<float, 4> b1to4{};      // "%.1f"
  std::array<int16_t, 6> b5to10{};
  std::array<float, 6> b11to16{};    // "%.1f"
  std::array<int16_t, 3> b17to19{};
  std::array<float, 6> b20to25{};    // "%.3f"
  std::array<float, 3> b26to28{0.0f, 0.0f, 1.0f};  // "%f"
};

struct LineC {
  // C1, C2; unset: 0000:0000 and 0000:<text buffer size> (segment and
  // offset of the size when it does not fit into 16 bits).
  std::optional<Address> start, end;
  std::array<float, 18> c3to20{};
  std::array<int16_t, 4> c21to24{0, 0, 115, 0};
};

// Text style tables, index 1..10 (index 0 unused); lengths in 0.1 mm on paper.
struct TextStyles {
  std::array<int16_t, 11> colour{0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3};
  std::array<int16_t, 11> width{0, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100};
  std::array<int16_t, 11> height{0, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100};
  std::array<int16_t, 11> spacing{0, 0, 0, 5, 5, 5, 10, 10, 10, 10, 10};
};

struct LayerBlock {
  std::array<uint8_t, 16> groupEditable;
  std::array<uint8_t, 256> layerEditable;
  std::array<uint8_t, 16> groupVisible;
  std::array<uint8_t, 256> layerVisible;
  std::array<uint8_t, 16> writeLayer;  // remembered write layer per group
  LayerBlock();
  // State 0 hidden, 1 shown only, 2 editable.
  void setGroupState(int group, int state);
  void setLayerState(int code, int state);
};

// Records, field for field as in the file.
struct Line {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint8_t type = 1, colour = 1, layer = 0, zero = 0, flags = 0, attr = 0;
};

struct Circle {
  float cx = 0, cy = 0, radius = 0;
  int16_t flatness = 10000;  // minor / major * 10000
  int32_t start = 0, end = 0, tilt = 0;  // degrees * 65536
  uint8_t type = 1, colour = 1, layer = 0, zero = 0, flags = 0, attr = 0;
};

struct Text {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t stringPos = 0;  // as stored in the file
  uint8_t style = 3, layer = 0, flags = 0, attr = 0;
};

struct Point {
  float x = 0, y = 0;
  uint8_t layer = 0, attr = 1, flags = 0, zero = 0;  // attr: pen colour
};

inline constexpr uint8_t kChainStart = 0x40;
inline constexpr uint8_t kChainInner = 0x80;
inline constexpr uint8_t kChainEnd = 0xC0;
inline constexpr uint8_t kVertical = 0x20;

// Chain flags of line i of a chain of n lines: the first 0x40, inner lines
// 0x80, the last both. A chain of one line gets both.
uint8_t chainFlags(size_t i, size_t n);

// Degrees to the 16.16 fixed point of circle records (rounded).
int32_t fixedDegrees(double degrees);

// UTF-8 to Shift-JIS bytes.
std::string sjis(std::string_view utf8);

// Width of a Shift-JIS text in half-width cells: a double-byte character
// takes two, ^u ^c ^d put their subject in one, ^b ^B ^o ^n overlay theirs.
double textCells(std::string_view sjisText);

struct XY {
  double x = 0, y = 0;
};

struct Drawing {
  // Header. `identification`: unset gives kIdInt or kIdFloat after the
  // scale form; set, its bytes are written verbatim (40 at most, NUL padded).
  std::optional<std::string> identification;
  std::string memo1, memo2;  // cut at 32 bytes, padded with spaces
  std::array<uint8_t, 96> freeArea{};           // bytes 104..199
  std::optional<std::string> lineARaw, lineBRaw, lineCRaw;  // verbatim text lines
  LineA lineA;
  LineB lineB;
  LineC lineC;
  std::array<uint8_t, kReservedSize> reserved{};  // bytes 800..1708
  TextStyles styles;

  bool floatScales = false;
  std::array<int16_t, 16> intScales;
  std::array<float, 16> floatScaleValues;

  LayerBlock layers;

  std::vector<Line> lines;
  std::vector<Circle> circles;
  std::vector<Text> texts;
  std::vector<Point> points;
  std::vector<uint8_t> textBuffer;
  int32_t textBase = 8192;  // string position of the first byte of the buffer

  std::array<uint8_t, kNamesSize> names{};

  Drawing();

  // Layer name index group * 16 + layer (8 bytes), group name (16 bytes);
  // Shift-JIS, cut without splitting a double-byte character.
  void setLayerName(int code, std::string_view sjisName);
  void setGroupName(int group, std::string_view sjisName);
  // Both scale tables at once.
  void setGroupScale(int group, double scale);

  Line& addLine(double x1, double y1, double x2, double y2, int type = 1, int colour = 1,
                int layer = 0, int flags = 0, int attr = 0);
  // Lines through the points, flagged as a chain; closed adds the line back
  // to the first point. Fewer than two points add nothing.
  void addChain(const std::vector<XY>& pts, bool closed, int type = 1, int colour = 1,
                int layer = 0, int attr = 0);
  // Whole circle: start, end and tilt 0.
  Circle& addCircle(double cx, double cy, double r, int type = 1, int colour = 1, int layer = 0,
                    int flags = 0, int attr = 0);
  // Counter-clockwise arc from startDeg to endDeg.
  Circle& addArc(double cx, double cy, double r, double startDeg, double endDeg, int type = 1,
                 int colour = 1, int layer = 0, int flags = 0, int attr = 0);
  Circle& addEllipse(double cx, double cy, double r, int flatness, double startDeg, double endDeg,
                     double tiltDeg, int type = 1, int colour = 1, int layer = 0, int flags = 0,
                     int attr = 0);
  Point& addPoint(double x, double y, int layer = 0, int colour = 1, int flags = 0);
  // Appends the string and a NUL to the text buffer; the record's string
  // position is textBase + its offset in the buffer.
  Text& addText(double x1, double y1, double x2, double y2, int style, int layer, int flags,
                std::string_view sjisText, int attr = 0);
  // The same with the end point from the style: along the direction angleDeg
  // (270 for vertical text, which advances by the character height).
  Text& addTextAt(double x, double y, double angleDeg, int style, int layer, int flags,
                  std::string_view sjisText);

  // Text length in drawing units for this drawing's paper and styles.
  double textLength(int style, std::string_view sjisText, bool vertical) const;
  // Millimetres on paper to drawing units for this drawing's paper.
  double paperToUnits(double mm) const;
};

// Offsets of the sections of the file a drawing builds into.
struct Layout {
  size_t scales = 0, layerBlock = 0, lines = 0, circles = 0, texts = 0, textBuffer = 0,
         points = 0, names = 0, total = 0;
};
Layout layoutOf(const Drawing& d);

// The three text lines as the drawing writes them (raw strings or composed).
std::string composeLineA(const Drawing& d);
std::string composeLineB(const Drawing& d);
std::string composeLineC(const Drawing& d);

std::vector<uint8_t> build(const Drawing& d);

// Writes bytes (all, or only the first `limit`) through a temporary file in the
// same folder renamed over path. False, with errno set, on failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes,
               size_t limit = SIZE_MAX);
bool writeFile(const std::string& path, const Drawing& d, size_t limit = SIZE_MAX);

// The realistic sample: a one-storey 2LDK house at 1:100 on A3.
Drawing sampleDrawing();

// Benchmark drawings on A3 at 1:100, deterministic for a given seed, spread
// over the paper on groups 0 to 2 in all eight pen colours: n short lines
// (solid, or dashed with types 2 to 9 and 16 to 18, one run in four of them
// a chain of four lines), n circles, arcs, ellipses and elliptical arcs, n
// short texts in all styles (some turned, some vertical), n points. Texts
// take about 4.3 bytes of text buffer each, so about 15 000 fit.
Drawing makeLines(size_t n, bool dashed, uint32_t seed = 1);
Drawing makeArcs(size_t n, uint32_t seed = 1);
Drawing makeTexts(size_t n, uint32_t seed = 1);
Drawing makePoints(size_t n, uint32_t seed = 1);

// Largest text buffer the reader accepts.
inline constexpr size_t kMaxTextBuffer = 64000;

}  // namespace jwcfix
