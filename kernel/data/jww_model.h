// A JWW drawing as its file says it, before it becomes a kernel instance.
//
// The JWW file is the CAD's Windows format: an MFC archive of objects that
// holds the same model as the DOS format (16 groups of 16 layers, a scale
// per group, pens, line types, text styles, a paper). The parser fills this
// plain structure from the bytes; kernel/data/jww_import.cpp turns it into
// the instance's pools. Coordinates are paper millimetres (an entity's real
// size is its coordinates times its group's scale), angles radians, strings
// Shift-JIS bytes (the UTF-16 strings of newer files are converted; a
// character Shift-JIS lacks becomes "?" and is counted).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kd::jww {

// What every entity carries (CData's fields).
struct Attr {
  uint32_t curve = 0;      // the file's curve attribute (m_lGroup), kept
  int penStyle = 1;        // line type: 1 solid .. 9 auxiliary, 10..15 random, 16..19 double pitch,
                           // 30.. SXF types (as the file gives it)
  int penColor = 1;        // 0 background, 1..9 pens, 10.. extended colours (as the file gives it)
  int penWidth = 0;        // version 351 and later; 0 before
  int layer = 0;           // 0..15 within its group
  int group = 0;           // layer group 0..15
  uint32_t flags = 0;      // m_sFlg
};

struct Line {
  Attr a;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Circle, arc or ellipse (CDataEnko): a whole turn when `full`.
struct Arc {
  Attr a;
  double cx = 0, cy = 0, r = 0;
  double start = 0;     // radians, counter-clockwise from the major axis
  double span = 0;      // radians (arc angle)
  double tilt = 0;      // radians: direction of the major axis
  double flatness = 1;  // minor / major radius
  bool full = true;
};

// A point (CDataTen). `temporary` for a temporary point (a construction
// point the CAD does not print). `code` is the marker kind of points with a
// code (arrow ends of dimensions and the like), with its angle and scale.
struct Point {
  Attr a;
  double x = 0, y = 0;
  bool temporary = false;
  int code = 0;
  double angle = 0;   // radians (only with a code)
  double scale = 1;   // only with a code
};

// A text (CDataMoji): start and end of its baseline, its own size.
// For texts the file gives two base fields other meanings: Attr::penStyle is
// the base point position, Attr::penWidth the dimension value settings
// (0x0002 settings present, 0x0008 full-width digits, 0x1000..0x3000 decimals).
// `kind` is the text style 1..10 (0 for a free size), plus 10000 and/or
// 20000 for the italic and bold faces (which of the two is which the format's
// description tells two ways: its prose says 20000 italic, its code 10000). The file stores the angle in degrees; here
// it is radians. `vertical` is Attr::flags bit 0x0020.
struct Text {
  Attr a;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int kind = 0;           // m_nMojiShu as the file gives it (style number, italic/bold flags)
  double width = 0;       // character width, paper mm
  double height = 0;      // character height, paper mm
  double spacing = 0;     // space between characters, paper mm
  double angle = 0;       // radians
  bool vertical = false;  // written top to bottom
  std::string font;       // face name, Shift-JIS
  std::string text;       // Shift-JIS
};

// A solid (CDataSolid): a filled quadrilateral p1 p2 p3 p4 (p4 may equal
// p3 for a triangle). `rgb` is the fill colour when penColor says the file
// gives its own colour (0x00BBGGRR), else -1. The file gives its own colour
// when penColor is 10; it stores the corners in the order p1 p4 p2 p3.
struct Solid {
  Attr a;
  double x[4] = {}, y[4] = {};
  int64_t rgb = -1;
};

// An arc solid: a filled circle, sector, segment or ring, stored by the file
// as a solid record with a circle pen style. Same geometry fields as Arc;
// `inner` is the inner radius of a ring (0 for none); `shape` as the file
// says (kept for reports).
// The file keeps these in a solid record (CDataSolid) whose pen style is 101
// or more, its four corners reused: centre, radius and flatness, tilt and
// start angle, span and a shape value. arc.a.penStyle keeps that style:
//   101 filled circle: shape -1 the part outside the arc (span at most pi/2),
//       0 sector, 5 segment (chord), 100 whole disc;
//   105, 106 ring from `inner` to the radius (106: an elliptic ring whose
//       width is the same along both axes); whole when the span is a full turn;
//   111 the circumference drawn as a filled band: shape 0 arc, 100 whole.
// `full` is worked out from these; `rgb` as for Solid (penColor 10).
struct ArcSolid {
  Arc arc;
  int shape = 0;
  double inner = 0;
  int64_t rgb = -1;
};

// A dimension (CDataSunpou): its line and value text, and from version 420
// the two extension lines and four points (arrow ends and feet).
struct Dimension {
  Attr a;
  Line line;
  Text text;
  bool hasExtensions = false;
  Line ext1, ext2;
  Point p[4];       // the two arrow ends (or points) of the line, then the two feet
  int sxfMode = 0;  // version 420 and later: the SXF mode word, as the file gives it
};

// A block insertion (CDataBlock): the definition with this number placed at
// (x, y) with scales and a rotation.
struct BlockRef {
  Attr a;
  double x = 0, y = 0, sx = 1, sy = 1, rotation = 0;  // rotation in radians
  uint32_t number = 0;
};

// An image the file refers to through a text whose string starts "^@BM":
// "^@BM" path "," width "," height ["," more values]. The picture's lower
// left corner is the text's start; it turns with the text.
struct ImageRef {
  std::string path;  // as the text gives it, Shift-JIS ("%temp%" names an embedded image)
  Attr a;              // the text's attributes
  double x = 0, y = 0;            // the text's start, paper mm
  double width = 0, height = 0;   // paper mm, from the string (0 when it gives none)
  double angle = 0;               // radians (the text's angle)
  std::string params;             // everything after the path, from its comma on
  int blockDef = -1;   // the block definition (index in blockDefs) holding it; -1 the drawing
};

// An image stored in the file (version 700 and later): its name and where
// its bytes lie in the buffer that was parsed. Texts refer to it as
// "%temp%" + name.
struct EmbeddedImage {
  std::string name;     // Shift-JIS
  uint64_t offset = 0;  // of its first byte in the parsed buffer
  uint32_t size = 0;    // bytes
};

enum class Kind : uint8_t { Line, Arc, Point, Text, Solid, ArcSolid, Dimension, Block };

// One entity, by kind: `index` is its place in the vector of that kind.
struct EntityRef {
  Kind kind;
  uint32_t index;
};

// An entity list: each kind in its own vector, `order` the file's order.
struct EntityList {
  std::vector<Line> lines;
  std::vector<Arc> arcs;
  std::vector<Point> points;
  std::vector<Text> texts;
  std::vector<Solid> solids;
  std::vector<ArcSolid> arcSolids;
  std::vector<Dimension> dimensions;
  std::vector<BlockRef> blocks;
  std::vector<EntityRef> order;
  size_t size() const { return order.size(); }
};

struct BlockDef {
  Attr a;
  uint32_t number = 0;
  std::string name;  // Shift-JIS, without the "@@SfigorgFlag@@" suffix some files add
  EntityList entities;
  bool referenced = false;  // the file's flag: some insertion refers to it
  uint32_t created = 0;     // when it was defined (seconds since 1970, as the file gives it)
  int figureKind = 0;       // the number after "@@SfigorgFlag@@": 1, 2 partial drawing
                            // (mathematical, surveying axes), 3 drawing group, 4 part; 0 none
};

struct Layer {
  int state = 2;     // 0 hidden, 1 shown only, 2 editable, 3 the write layer
  int protect = 0;
  std::string name;  // Shift-JIS (may be empty)
};

struct Group {
  int state = 2;       // as Layer::state
  int writeLayer = 0;  // 0..15
  double scale = 1;    // 1:scale
  int protect = 0;
  std::string name;    // Shift-JIS (may be empty)
  Layer layers[16];
};

// A text style of the file's header (styles 1..10): sizes in paper mm.
struct TextStyle {
  double width = 0, height = 0, spacing = 0;
  int color = 1;
};

struct Drawing {
  uint32_t version = 0;   // 230 .. 700 and later
  std::string memo;       // Shift-JIS
  int paper = 3;          // 0..4 A0..A4, 8..11 2A..5A, 12 10 m, 13 50 m, 14 100 m
  int writeGroup = 0;     // 0..15
  Group groups[16];
  TextStyle textStyles[11];  // [1..10]; [0] unused
  bool hasTextStyles = false;
  EntityList entities;
  std::vector<BlockDef> blockDefs;
  std::vector<ImageRef> images;
  uint32_t unconvertedChars = 0;  // UTF-16 characters that Shift-JIS lacks

  // Screen colours of the header (0x00BBGGRR): [0] the background, [1..8] the
  // pens, [9] the auxiliary colour; and each pen's screen width.
  uint32_t penRgb[10] = {};
  uint32_t penScreenWidth[10] = {};
  // Version 420 and later: the screen colours of the extended (SXF) pen
  // colours 100..356, [0] being colour 100; 101..116 are the standard SXF
  // colours, the others the user's. Empty before 420.
  std::vector<uint32_t> sxfRgb;
  int32_t maxDrawWidth = 0;  // the header's line width setting; -101: widths in 1/100 mm
  bool solidAnyColor = false;     // solids are drawn in their own colour by default
  uint32_t solidDefaultRgb = 0;   // that colour (0x00BBGGRR)
  std::vector<EmbeddedImage> embeddedImages;  // version 700 and later
  // Program settings the CAD keeps as texts ("View_Direct2d = 1"): texts of
  // no length at paper (0, -1000) whose string is a name, " = " and a value.
  // The CAD does not show them; they are kept here, not among the texts.
  std::vector<std::string> settings;
};

// Where parsing stopped when the file is not sound to its end.
enum class Section : uint8_t { None, Signature, Version, Header, Entities, Blocks, Images };
inline const char* sectionName(Section s) {
  switch (s) {
    case Section::None: return "nothing";
    case Section::Signature: return "signature";
    case Section::Version: return "version";
    case Section::Header: return "header";
    case Section::Entities: return "entity list";
    case Section::Blocks: return "block definitions";
    case Section::Images: return "images";
  }
  return "?";
}

struct ParseResult {
  enum Code : uint8_t {
    Ok,           // read to its end
    Partial,      // read as far as it is sound: entities before `offset` kept
    NotJww,       // no "JwwData." signature
    BadVersion,   // a version the reader does not know (below 230 or absurd)
    BadHeader,    // the header is not sound: nothing usable
  } code = Ok;
  Section section = Section::None;  // where it stopped (Partial, BadHeader)
  uint64_t offset = 0;              // file offset where it stopped
  std::string reason;               // one line in English ("class index 812 out of range")
};

// Parses a JWW file held in memory. Never reads outside [data, data + size);
// every count and length from the file is bounded by what the rest of the
// file can hold before anything is sized by it. What was read before a fault
// stays in `out`.
ParseResult parse(const uint8_t* data, size_t size, Drawing& out);

// A line record (CDataSen) as the file holds it, after its class tag, all
// little-endian: the curve attribute (4 bytes), pen style (1), pen colour (2),
// pen width (2, version 351 and later), layer (2), group (2), flags (2), then
// x1 y1 x2 y2 (8 each).
template <bool kPenWidth>
struct LineRecord {
  static constexpr size_t kLayer = kPenWidth ? 9 : 7, kCoords = kLayer + 6, kSize = kCoords + 32;
  const uint8_t* p;

  static uint16_t u16(const uint8_t* q) { return uint16_t(q[0] | q[1] << 8); }
  int penStyle() const { return p[4]; }
  int penColor() const { return u16(p + 5); }
  int layer() const { return u16(p + kLayer); }
  int group() const { return u16(p + kLayer + 2); }
  double coord(int k) const {
    double v;
    std::memcpy(&v, p + kCoords + 8 * k, 8);
    return v;
  }
  void read(Line& l) const {
    l.a.curve = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    l.a.penStyle = penStyle();
    l.a.penColor = penColor();
    l.a.penWidth = kPenWidth ? u16(p + 7) : 0;
    l.a.layer = layer();
    l.a.group = group();
    l.a.flags = u16(p + kLayer + 4);
    l.x1 = coord(0), l.y1 = coord(1), l.x2 = coord(2), l.y2 = coord(3);
  }
};

// Sound line records (layers and groups in range, numbers finite) that
// follow one another in a file being parsed, where they lie in the parser's
// memory: `count` of them, the first at `first`, one every `stride` bytes.
// Good only during the call that hands them over.
struct LineRun {
  const uint8_t* first = nullptr;
  size_t count = 0, stride = 0;
  bool penWidth = false;  // version 351 and later

  Line operator[](size_t i) const {
    Line l;
    if (penWidth)
      LineRecord<true>{first + i * stride}.read(l);
    else
      LineRecord<false>{first + i * stride}.read(l);
    return l;
  }
};

// Where the bytes of a file come from when it is parsed as it is read: each
// read gives the next bytes, fewer than asked only at the end of the file.
class Source {
 public:
  virtual ~Source() = default;
  virtual size_t read(uint8_t* dst, size_t n) = 0;
};

// Takes the entities of the drawing's own list as the parser reads them, in
// the file's order, so that a big drawing need not be held twice. The block
// definitions an insertion places come after the list, in the drawing.
class EntitySink {
 public:
  virtual ~EntitySink() = default;
  // The header is read (the drawing's version, paper, colours and text
  // styles are in `d`): from here on the parse keeps what it reads.
  virtual void header(const Drawing& d) = 0;
  // The drawing's list has `items` entries, of which at most `linesAtMost`
  // can be line records (what the bytes left can hold).
  virtual void listSize(uint32_t items, size_t linesAtMost) = 0;
  // Lines: read field by field (the first of a file, one the parser's
  // window cut), or a run of records as they lie in the file.
  virtual void lines(const Line* l, size_t n) = 0;
  virtual void lines(const LineRun& run) = 0;
  virtual void arc(const Arc& a) = 0;
  virtual void point(const Point& p) = 0;
  virtual void text(const Text& t) = 0;
  virtual void solid(const Solid& s) = 0;
  virtual void arcSolid(const ArcSolid& s) = 0;
  virtual void dimension(const Dimension& d) = 0;
  virtual void block(const BlockRef& b) = 0;
};

// Parses a JWW file of `size` bytes as `src` gives them, holding a window of
// its bytes at a time; the same bounds and the same result as the parse of
// the whole file in memory (an embedded image's offset is its file offset).
// The entities of the drawing's own list go to `sink` (out.entities stays
// empty); the rest of the drawing is in `out`. Returns false when the
// drawing's list refers back to an entity of its own, which went to the sink
// (no drawing the CAD writes does): what was read is then of no use, and the
// whole file is to be parsed in memory.
bool parse(Source& src, uint64_t size, Drawing& out, EntitySink& sink, ParseResult& result);

// True when the bytes begin with the JWW signature "JwwData.".
bool hasSignature(const uint8_t* data, size_t size);

}  // namespace kd::jww
