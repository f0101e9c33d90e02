// Fixture maker for JWW drawing files (the CAD's Windows format).
//
// Writes JWW files byte by byte from a plain description, on its own code:
// nothing here uses the kernel's parser or import, so that both can be
// tested against files they did not make.
//
// A JWW file is one MFC CArchive stream, all numbers little-endian:
//   "JwwData." | DWORD version | header (memo, paper, groups and layers, every
//   setting in its order) | CTypedPtrList of entities | CTypedPtrList of block
//   definitions (CDataList, each with its own entity list) | from version 700:
//   DWORD image count, then per image CString name, DWORD size, bytes.
// Objects are written as MFC writes them: the first object of a class brings a
// new-class record (0xFFFF, WORD schema = the file version, WORD name length,
// the class name), later ones a back reference 0x8000 | class index, or
// 0x7FFF and the DWORD 0x80000000 | index once the index passes 0x7FFE.
// Classes and objects share one running index from 1 (0 is the null tag);
// an object takes its index before its own contents are written, so the
// objects of a block definition's list come after the definition's index.
// Strings are MFC CStrings: Shift-JIS with a BYTE length (0xFF and a WORD,
// 0xFFFF and a DWORD for longer ones) in version 600 and before, UTF-16 with
// the marker FF FE FF in front of the same length form from version 700.
//
// Coordinates are paper millimetres, the origin at the paper's centre; an
// entity's real size is its coordinates times its layer group's scale.
// Strings in the description are UTF-8; they are converted when written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jwwfix {

inline constexpr char kSignature[] = "JwwData.";  // written without its NUL
inline constexpr size_t kSignatureSize = 8;

// MFC archive tags.
inline constexpr uint16_t kNullTag = 0;
inline constexpr uint16_t kNewClassTag = 0xFFFF;
inline constexpr uint16_t kClassTag = 0x8000;
inline constexpr uint16_t kBigObjectTag = 0x7FFF;
inline constexpr uint32_t kBigClassTag = 0x80000000u;

// Text flags (m_sFlg of a text).
inline constexpr uint16_t kVerticalText = 0x0020;
inline constexpr uint16_t kDimensionText = 0x4010;  // a dimension's value

// Pen colour that makes a solid carry its own RGB colour.
inline constexpr uint16_t kOwnColour = 10;
// Pen style that makes a point carry a code, an angle and a scale.
inline constexpr uint8_t kCodedPoint = 100;

// Paper width and height in millimetres for a paper code (0..4 A0..A4,
// 8..11 2A..5A), 0 for codes without a fixed sheet.
double paperWidth(uint32_t code);
double paperHeight(uint32_t code);

// ---------------------------------------------------------------------------
// Header.

struct LayerSetting {
  uint32_t state = 2;    // 0 hidden, 1 shown only, 2 editable, 3 the write layer
  uint32_t protect = 0;
  std::string name;
};

struct GroupSetting {
  uint32_t state = 2;    // as LayerSetting::state; 3 for the write group
  uint32_t writeLayer = 0;
  double scale = 100;    // 1:scale
  uint32_t protect = 0;
  std::string name;
  std::array<LayerSetting, 16> layers;
};

struct ZoomJump {
  double scale = 1, x = 0, y = 0;
  uint32_t group = 0xFFFFFFFF;  // version 300 and later
};

struct ScreenPen {
  uint32_t colour = 0;  // 0x00BBGGRR
  uint32_t width = 1;
};

struct PrintPen {
  uint32_t colour = 0;
  uint32_t width = 1;
  double pointRadius = 0.5;
};

struct LinePattern {
  uint32_t pattern = 0, unitDots = 0, pitch = 0, printPitch = 0;
};

struct RandomLinePattern {
  uint32_t pattern = 0, amplitude = 0, pitch = 0, printAmplitude = 0, printPitch = 0;
};

struct NamedPrintPen {  // SXF colours
  std::string name;
  uint32_t colour = 0, width = 18;
  double pointRadius = 0.18;
};

struct UserLineType {  // SXF line types
  std::string name;
  uint32_t segments = 0;
  std::array<double, 10> pitches{};
};

struct TextStyle {
  double width = 0, height = 0, spacing = 0;  // paper mm
  uint32_t colour = 1;
};

// Every setting of the header, in the file's order. The defaults are those of
// a drawing saved by the CAD with its usual settings (A3, all groups 1:100).
struct Header {
  std::string memo;
  uint32_t paper = 3;
  uint32_t writeGroup = 0;
  std::array<GroupSetting, 16> groups;
  std::array<uint32_t, 14> reserved{};
  std::array<uint32_t, 5> dimensionSettings{2002111, 5, 50150030, 11000000, 4100};
  uint32_t reserved2 = 0;
  int32_t maxLineWidth = 100;
  double printOriginX = 0, printOriginY = 0, printScale = 1;
  uint32_t printSettings = 0;
  int32_t gridMode = 0;
  double gridMinDots = 15, gridX = 5, gridY = 5, gridOriginX = 0, gridOriginY = 0;
  // (layer names and group names are written here, from `groups`)
  double shadowLevel = 0, latitude = 36;
  uint32_t shadowNineToFifteen = 0;
  double wallShadowLevel = 0;
  double skyLevel = 0, skyRadius = 50;  // version 300 and later
  uint32_t millimetres25D = 0;
  double viewScale = 1, viewX = 0, viewY = 0;
  double rangeScale = 1, rangeX = 0, rangeY = 0;
  std::array<ZoomJump, 8> zoomJumps;  // 8 from version 300, 4 before
  // Version 300 and later: text drawing settings (reserved words first).
  std::array<double, 3> textReserved1{};
  uint32_t textReserved2 = 0;
  std::array<double, 2> textReserved3{};
  double textBackgroundMargin = 0;
  uint32_t textBackgroundMode = 11;
  std::array<double, 10> parallelSpacings{4900, 600, 2000, 200, 10308.31085,
                                          300,  1100, 75,   2850, 3700};
  double parallelBothEnds = 0;
  std::array<ScreenPen, 10> screenPens;
  std::array<PrintPen, 10> printPens;
  std::array<LinePattern, 8> lineTypes;          // line types 2..9
  std::array<RandomLinePattern, 5> randomLines;  // 11..15
  std::array<LinePattern, 4> doubleLineTypes;    // 16..19
  uint32_t screenPointRadius = 0, printPointRadius = 0, bitmapFirst = 0, reverseDraw = 0,
           reverseSearch = 0, colourPrint = 0, layerOrderPrint = 1, colourOrderPrint = 1,
           printSeries = 0, printCommonGrey = 0, printShownOnly = 10;
  // Version 223 and later.
  uint32_t drawTime = 0, eyeSet = 0;
  std::array<int32_t, 3> eyeHorizontal{-4500, -4500, -4500};
  double eyeHeight1 = 2000, eyeDistance1 = 1000000, eyeHeight2 = 1000000, eyeDistance2 = 1000000,
         eyeVertical3 = 35.264389682754654;
  // Version 225 and later.
  double lastLineLength = 0, lastBoxX = 0, lastBoxY = 0, lastRadius = 0;
  // Version 230 and later.
  uint32_t solidOwnColour = 0, solidColour = 0x808080;
  // Version 420 and later: SXF colours 100..356 and line types 30..62.
  std::array<ScreenPen, 257> sxfScreenPens;
  std::array<NamedPrintPen, 257> sxfPrintPens;
  std::array<LinePattern, 33> sxfLineTypes;
  std::array<UserLineType, 33> sxfLineTypeNames;
  std::array<TextStyle, 10> textStyles;  // styles 1..10
  TextStyle writeText{15, 15, 1, 3};
  uint32_t writeTextStyle = 10;
  double tidyLineSpacing = 5, tidyCount = 0;
  uint32_t textOffsetsOn = 0;
  std::array<double, 3> textOffsetX{-1, 0, 1}, textOffsetY{-1, 0, 1};

  Header();
};

// Calls v(field) for every field of the header after the version, in the
// file's order, for the given version: uint32_t, int32_t, double and
// std::string fields (H is Header or const Header). The one place that knows
// the order; the writer and anything that reads a header back both use it.
template <class H, class V>
void forEachHeaderField(H& h, uint32_t version, V&& v) {
  v(h.memo);
  v(h.paper);
  v(h.writeGroup);
  for (auto& g : h.groups) {
    v(g.state);
    v(g.writeLayer);
    v(g.scale);
    v(g.protect);
    for (auto& l : g.layers) {
      v(l.state);
      v(l.protect);
    }
  }
  for (auto& r : h.reserved) v(r);
  for (auto& s : h.dimensionSettings) v(s);
  v(h.reserved2);
  v(h.maxLineWidth);
  v(h.printOriginX), v(h.printOriginY), v(h.printScale), v(h.printSettings);
  v(h.gridMode), v(h.gridMinDots), v(h.gridX), v(h.gridY), v(h.gridOriginX), v(h.gridOriginY);
  for (auto& g : h.groups)
    for (auto& l : g.layers) v(l.name);
  for (auto& g : h.groups) v(g.name);
  v(h.shadowLevel), v(h.latitude), v(h.shadowNineToFifteen), v(h.wallShadowLevel);
  if (version >= 300) v(h.skyLevel), v(h.skyRadius);
  v(h.millimetres25D);
  v(h.viewScale), v(h.viewX), v(h.viewY);
  v(h.rangeScale), v(h.rangeX), v(h.rangeY);
  for (size_t i = 0; i < (version >= 300 ? 8u : 4u); ++i) {
    auto& z = h.zoomJumps[i];
    v(z.scale), v(z.x), v(z.y);
    if (version >= 300) v(z.group);
  }
  if (version >= 300) {
    for (auto& d : h.textReserved1) v(d);
    v(h.textReserved2);
    for (auto& d : h.textReserved3) v(d);
    v(h.textBackgroundMargin), v(h.textBackgroundMode);
  }
  for (auto& d : h.parallelSpacings) v(d);
  v(h.parallelBothEnds);
  for (auto& p : h.screenPens) v(p.colour), v(p.width);
  for (auto& p : h.printPens) v(p.colour), v(p.width), v(p.pointRadius);
  for (auto& t : h.lineTypes) v(t.pattern), v(t.unitDots), v(t.pitch), v(t.printPitch);
  for (auto& t : h.randomLines)
    v(t.pattern), v(t.amplitude), v(t.pitch), v(t.printAmplitude), v(t.printPitch);
  for (auto& t : h.doubleLineTypes) v(t.pattern), v(t.unitDots), v(t.pitch), v(t.printPitch);
  v(h.screenPointRadius), v(h.printPointRadius), v(h.bitmapFirst), v(h.reverseDraw);
  v(h.reverseSearch), v(h.colourPrint), v(h.layerOrderPrint), v(h.colourOrderPrint);
  v(h.printSeries), v(h.printCommonGrey), v(h.printShownOnly);
  if (version >= 223) {
    v(h.drawTime), v(h.eyeSet);
    for (auto& e : h.eyeHorizontal) v(e);
    v(h.eyeHeight1), v(h.eyeDistance1), v(h.eyeHeight2), v(h.eyeDistance2), v(h.eyeVertical3);
  }
  if (version >= 225) v(h.lastLineLength), v(h.lastBoxX), v(h.lastBoxY), v(h.lastRadius);
  if (version >= 230) v(h.solidOwnColour), v(h.solidColour);
  if (version >= 420) {
    for (auto& p : h.sxfScreenPens) v(p.colour), v(p.width);
    for (auto& p : h.sxfPrintPens) v(p.name), v(p.colour), v(p.width), v(p.pointRadius);
    for (auto& t : h.sxfLineTypes) v(t.pattern), v(t.unitDots), v(t.pitch), v(t.printPitch);
    for (auto& t : h.sxfLineTypeNames) {
      v(t.name), v(t.segments);
      for (auto& p : t.pitches) v(p);
    }
  }
  for (auto& s : h.textStyles) v(s.width), v(s.height), v(s.spacing), v(s.colour);
  v(h.writeText.width), v(h.writeText.height), v(h.writeText.spacing), v(h.writeText.colour);
  v(h.writeTextStyle);
  v(h.tidyLineSpacing), v(h.tidyCount);
  v(h.textOffsetsOn);
  for (auto& d : h.textOffsetX) v(d);
  for (auto& d : h.textOffsetY) v(d);
}

// ---------------------------------------------------------------------------
// Entities, field for field as in the file.

struct Attr {                // CData
  uint32_t curve = 0;        // curve attribute (m_lGroup)
  uint8_t penStyle = 1;      // line type
  uint16_t penColour = 1;
  uint16_t penWidth = 0;     // version 351 and later
  uint16_t layer = 0;        // 0..15
  uint16_t group = 0;        // 0..15
  uint16_t flags = 0;        // m_sFlg
};

// Attributes on a group and layer with a pen colour and line type.
Attr on(int group, int layer, int colour = 1, int style = 1);

struct Line {  // CDataSen
  Attr a;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct Arc {  // CDataEnko: circle, arc, ellipse
  Attr a;
  double cx = 0, cy = 0, r = 0;
  double start = 0, span = 0, tilt = 0;  // radians
  double flatness = 1;                   // minor / major radius
  uint32_t full = 1;                     // a whole turn
};

struct Point {  // CDataTen
  Attr a;
  double x = 0, y = 0;
  uint32_t temporary = 0;
  // Written only when a.penStyle is kCodedPoint.
  uint32_t code = 0;
  double angle = 0, scale = 1;
};

struct Text {  // CDataMoji
  Attr a;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // start and end of the baseline
  uint32_t kind = 0;                      // text style 1..10, 0 for a size of its own
  double width = 0, height = 0, spacing = 0;  // paper mm
  double angle = 0;                           // degrees
  std::string font = "ＭＳ ゴシック";
  std::string text;
};

struct Solid {  // CDataSolid: a filled quadrilateral p1 p2 p3 p4
  Attr a;
  double x[4] = {}, y[4] = {};
  uint32_t rgb = 0;  // 0x00BBGGRR, written only when a.penColour is kOwnColour
};

struct Dimension {  // CDataSunpou
  Attr a;
  Line line;
  Text text;
  // Version 420 and later.
  uint16_t sxfMode = 0;
  Line ext[2];
  Point points[4];
};

struct BlockRef {  // CDataBlock
  Attr a;
  double x = 0, y = 0, sx = 1, sy = 1, rotation = 0;  // rotation in radians
  uint32_t number = 0;  // the block definition's number
};

enum class Kind : uint8_t { Line, Arc, Point, Text, Solid, Dimension, Block };

// An entity list: each kind in its own vector, `order` the file's order.
struct EntityList {
  std::vector<Line> lines;
  std::vector<Arc> arcs;
  std::vector<Point> points;
  std::vector<Text> texts;
  std::vector<Solid> solids;
  std::vector<Dimension> dimensions;
  std::vector<BlockRef> blocks;
  std::vector<std::pair<Kind, uint32_t>> order;

  size_t size() const { return order.size(); }
  Line& add(const Line& e);
  Arc& add(const Arc& e);
  Point& add(const Point& e);
  Text& add(const Text& e);
  Solid& add(const Solid& e);
  Dimension& add(const Dimension& e);
  BlockRef& add(const BlockRef& e);
};

struct BlockDef {  // CDataList
  Attr a;
  uint32_t number = 0;
  uint32_t referenced = 1;
  uint32_t time = 1700000000;  // creation time, seconds since 1970 (CTime, 4 bytes)
  std::string name;
  EntityList entities;
};

struct Image {  // version 700 and later
  std::string name;
  std::vector<uint8_t> data;
};

// ---------------------------------------------------------------------------
// Geometry helpers.

// A circle, an arc (counter-clockwise from startDeg through spanDeg) or an
// elliptical arc; a span of 360 or more makes a whole turn.
Arc makeArc(const Attr& a, double cx, double cy, double r, double startDeg = 0,
            double spanDeg = 360, double flatness = 1, double tiltDeg = 0);

// Width of a text in half-width cells: a character that takes two bytes in
// Shift-JIS takes two cells.
std::vector<int> textCells(std::string_view utf8);

// A text from (x, y) along angleDeg with its own size; the end point is where
// the CAD puts it: every character takes its cells times (width + spacing) / 2,
// less the spacing after the last one. A vertical text runs downwards from
// (x, y), a character height and a spacing a character.
Text makeText(const Attr& a, double x, double y, std::string_view utf8, double width,
              double height, double spacing = 0, double angleDeg = 0, bool vertical = false,
              uint32_t kind = 0);

// A dimension between (x1, y1) and (x2, y2) with its line `offset` to the
// left of that direction: extension lines from the measured points, the
// value (the real length for the group's `scale`, as "16,000") above the
// middle of the line, points at the ends.
Dimension makeDimension(const Attr& a, double x1, double y1, double x2, double y2,
                        double offset, double scale, double textHeight = 2.5);

// ---------------------------------------------------------------------------

struct Drawing {
  uint32_t version = 700;
  std::optional<bool> unicode;  // UTF-16 strings; unset: from version 700 on
  Header header;
  EntityList entities;
  std::vector<BlockDef> blockDefs;
  std::vector<Image> images;  // written from version 700 on

  bool unicodeStrings() const { return unicode.value_or(version >= 700); }
  // Makes (group, layer) the write layer: group and layer states 3, the
  // previous write group and its layer back to 2.
  void setWriteLayer(int group, int layer);
  // A new block definition with the next free number.
  BlockDef& addBlockDef(std::string_view name);
};

// ---------------------------------------------------------------------------
// The archive writer, for drawings and for files with forged parts.

class Archive {
 public:
  Archive(uint32_t version, bool unicode);

  uint32_t version() const { return version_; }
  bool unicode() const { return unicode_; }

  void u8(uint8_t v) { out.push_back(v); }
  void u16(uint16_t v);
  void u32(uint32_t v);
  void u64(uint64_t v);
  void f64(double v);
  void bytes(const void* p, size_t n);

  // CArchive::WriteCount: a WORD below 0xFFFF, else 0xFFFF and a DWORD (up
  // to and including 0xFFFFFFFF, so a forged count can take that value),
  // else 0xFFFF, 0xFFFFFFFF and a QWORD.
  void count(uint64_t n);
  // A CString from UTF-8.
  void string(std::string_view utf8);
  // The length prefix alone, for `length` characters (bytes in Shift-JIS,
  // UTF-16 units in a unicode archive), with the marker FF FE FF in front
  // when unicode.
  void stringPrefix(uint64_t length);
  // CArchive::WriteObject of a new object: its class (a new-class record or
  // a back reference), then the object's index is taken.
  void object(std::string_view className);
  // A class back reference for any index, declared or not.
  void classRef(uint32_t index);
  // The index the next class or object takes.
  uint32_t nextIndex() const { return next_; }
  // The index of a class written so far, 0 when it was not.
  uint32_t classIndex(std::string_view className) const;

  std::vector<uint8_t> out;

 private:
  uint32_t version_;
  bool unicode_;
  uint32_t next_ = 1;
  std::vector<std::pair<std::string, uint32_t>> classes_;
};

// The parts of a file, for drawings written piece by piece.
void writeSignature(Archive& ar);  // "JwwData." and the version
void writeHeader(Archive& ar, const Header& h);
void writeAttr(Archive& ar, const Attr& a);
// An entity's contents (after its object tag).
void writeBody(Archive& ar, const Line& e);
void writeBody(Archive& ar, const Arc& e);
void writeBody(Archive& ar, const Point& e);
void writeBody(Archive& ar, const Text& e);
void writeBody(Archive& ar, const Solid& e);
void writeBody(Archive& ar, const Dimension& e);
void writeBody(Archive& ar, const BlockRef& e);
// Class name of each kind ("CDataSen", ...).
const char* className(Kind k);
// The list: count, then every entity as an object.
void writeEntityList(Archive& ar, const EntityList& list);
void writeBlockDefs(Archive& ar, const std::vector<BlockDef>& defs);
void writeImages(Archive& ar, const std::vector<Image>& images);

// Offsets of the sections of a built file.
struct Layout {
  size_t header = 0;     // the memo's length prefix
  size_t entities = 0;   // the entity list's count
  size_t blockDefs = 0;  // the block definition list's count
  size_t images = 0;     // the image count (== total before version 700)
  size_t total = 0;
};

std::vector<uint8_t> build(const Drawing& d, Layout* layout = nullptr);

// Writes bytes (all, or only the first `limit`) through a temporary file in the
// same folder renamed over path. False, with errno set, on failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes,
               size_t limit = SIZE_MAX);
bool writeFile(const std::string& path, const Drawing& d, size_t limit = SIZE_MAX);

// ---------------------------------------------------------------------------
// Drawings.

// n short solid lines spread over an A3 sheet, on groups 0 to 2 in all eight
// pen colours; deterministic for a seed.
Drawing makeLines(size_t n, uint32_t version = 700, uint32_t seed = 1);

// n entities of every kind in turn (lines, circles, arcs, ellipses, points
// and temporary points, texts of several sizes and some vertical, solids
// with and without their own colour, dimensions, block insertions) on
// groups 0 to 3 at 1:100, 1:50, 1:200 and 1:1, and three block definitions,
// one inserting another. Counts of each kind: mixCounts(n).
Drawing makeMix(size_t n, uint32_t version = 700, uint32_t seed = 1);
struct MixCounts {
  size_t lines = 0, arcs = 0, points = 0, texts = 0, solids = 0, dimensions = 0, blocks = 0;
};
MixCounts mixCounts(size_t n);
inline constexpr size_t kMixBlockDefs = 3;

// A small plan of a house at 1:100 on A3: grid, walls, openings, fittings,
// room names, dimensions, a coloured terrace and a block of furniture.
Drawing sampleDrawing(uint32_t version = 700);

// ---------------------------------------------------------------------------
// Hostile files for parser tests: each is a sound drawing but for one forged
// part, written where a reader meets it.

// A text whose string's length prefix says `length` characters; the file
// ends a few bytes later.
std::vector<uint8_t> forgedStringLength(uint32_t version, uint64_t length);
// An entity list whose count says `count`, followed by two lines and the
// rest of a sound file.
std::vector<uint8_t> forgedListCount(uint32_t version, uint64_t count);
// A line, then an object whose class tag refers to class `index` (small or
// big form), which the file never declared, with a line's contents.
std::vector<uint8_t> undeclaredClassRef(uint32_t version, uint32_t index);
// `length` block definitions that insert each other in a ring (1: a block
// that inserts itself), and an insertion of the first one.
Drawing blockCycle(uint32_t version, size_t length = 1);

}  // namespace jwwfix
