// The JWW reader: the real drawings of tests/data/jww, archives written here
// for every version the reader knows, and damaged input of every kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/data/jww_import.h"
#include "kernel/data/jww_model.h"
#include "kernel/kdvcl1.h"
#include "platform/system/codepage.h"
#include "platform/system/memory.h"
#include "tests/support/temp_dir.h"

using namespace kd::jww;
using Bytes = std::vector<uint8_t>;

namespace {

// The reader turns angles given in degrees into radians, so expected angles are written against
// this constant: 90 degrees is kPi / 2 and 30 degrees is kPi / 6.
constexpr double kPi = 3.14159265358979323846;

// OX_SOURCE_DIR in the environment wins over the macro of the same name given at build time, so
// the tests can find their data when the source tree lies somewhere else.
std::filesystem::path dataDir() {
  const char* src = std::getenv("OX_SOURCE_DIR");
  return std::filesystem::path(src ? src : OX_SOURCE_DIR) / "tests" / "data" / "jww";
}

// Reads the whole file into bytes. A file that cannot be opened gives an empty vector, which the
// real-drawing tests catch with ASSERT_FALSE(empty()). The extra parentheses keep the first
// argument from being taken as a function declaration.
Bytes readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), {});
}

// Source literals are UTF-8, while the reader keeps strings in Shift-JIS, so expected Japanese
// strings are converted before they are compared.
std::string sjis(const char* utf8) { return w32::utf8ToSjis(utf8); }

// The in-memory parse over a whole byte vector, the reference that the streamed parse is checked
// against further down.
ParseResult parseBytes(const Bytes& b, Drawing& d) { return parse(b.data(), b.size(), d); }

// Base fields of an entity written here.
struct At {
  // Brace lists in the tests fill these fields in this order. For example, {2, 3, 7, 1, 2, 0x800,
  // 5} means style 2, colour 3, width 7, layer 1, group 2, flags 0x800 and curve 5, which are the
  // values EveryVersionReadsItsGatedFields expects back.
  int style = 1, color = 1, width = 0, layer = 0, group = 0, flags = 0;
  uint32_t curve = 0;
};

// Writes JWW archives: the header of any version with its gated fields, and
// objects with MFC's class and object tags. Strings are given in Shift-JIS and
// written so, or in UTF-16 for `wide` archives.
class Archive {
 public:
  // Writes the eight-byte signature and the version as a little-endian word. The version gates
  // header and record fields. `wide` turns every str() into UTF-16, and `bigTags` forces the
  // 32-bit tag form.
  explicit Archive(uint32_t version, bool wide = false, bool bigTags = false)
      : v_(version), wide_(wide), big_(bigTags) {
    put("JwwData.");
    u32(version);
  }

  // The archive so far. Tests take b.size() as the offset where a later write begins.
  Bytes b;
  // Per-group scale written by header(). A zero entry writes the default g + 1, so group 6 reads
  // back as 7.
  double scale[16] = {};
  std::string memo = "memo";

  // Raw bytes with no length prefix, used for the signature, class names and hand-made damage.
  void put(std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }
  void u8(uint8_t x) { b.push_back(x); }
  // Little-endian: low byte first. u32 builds on it the same way.
  void u16(uint16_t x) {
    u8(uint8_t(x));
    u8(uint8_t(x >> 8));
  }
  void u32(uint32_t x) {
    u16(uint16_t(x));
    u16(uint16_t(x >> 16));
  }
  // Writes the double's eight bytes as they lie in memory.
  void f64(double x) {
    uint8_t t[8];
    std::memcpy(t, &x, 8);
    b.insert(b.end(), t, t + 8);
  }
  // The string length prefix. Below 0xFF it is one byte. Otherwise 0xFF is followed by a word
  // below 0xFFFE, or by 0xFFFF and a dword. For example, 300 gives FF 2C 01 and 70000 gives FF FF
  // FF 70 11 01 00. The word form stops before 0xFFFE because wstr uses that value as its UTF-16
  // marker.
  void length(uint64_t n) {
    if (n < 0xFF) return u8(uint8_t(n));
    u8(0xFF);
    if (n < 0xFFFE) return u16(uint16_t(n));
    u16(0xFFFF);
    u32(uint32_t(n));
  }
  // Callers always pass Shift-JIS. A narrow archive writes it as is. A wide archive converts it to
  // UTF-16 first, so the same test text serves both forms.
  void str(std::string_view s) {
    if (!wide_) {
      length(s.size());
      put(s);
      return;
    }
    wstr(w32::sjisToUtf16(s));
  }
  // The UTF-16 form: 0xFF, the word 0xFFFE, then a length in UTF-16 units (not bytes), then the
  // units themselves. A character outside the BMP counts as two units.
  void wstr(std::u16string_view s) {
    u8(0xFF);
    u16(0xFFFE);
    length(s.size());
    for (char16_t c : s) u16(c);
  }

  // Writes the header field by field in the order the reader expects. Fields from version 300 and
  // 420 on are written only for those versions, so any change here must keep the byte count the
  // reader expects for each version.
  void header() {
    str(memo);
    u32(3);  // A3
    u32(1);  // write group
    // Each group takes 4 + 4 + 8 + 4 + 16 × 8 = 148 bytes. Group 15's state is 0, group 1's write
    // layer is 4, and layer 4 of every group has state 3. NothingUsable computes an offset from
    // these 148 bytes.
    for (int g = 0; g < 16; ++g) {
      u32(g == 15 ? 0 : 2);
      u32(g == 1 ? 4 : 0);
      f64(scale[g] ? scale[g] : g + 1);
      u32(0);
      for (int l = 0; l < 16; ++l) {
        u32(l == 4 ? 3 : 2);
        u32(0);
      }
    }
    for (int i = 0; i < 14 + 5 + 1; ++i) u32(0);
    u32(uint32_t(-101));  // line widths in 1/100 mm
    for (int i = 0; i < 3; ++i) f64(1);
    u32(0), u32(0);
    for (int i = 0; i < 5; ++i) f64(2);
    // Group 2's layer 3 gets a Japanese name, every group's layer 0 is "L<g>", and the other layer
    // names are empty. The group names that follow are "G<g>".
    for (int g = 0; g < 16; ++g)
      for (int l = 0; l < 16; ++l)
        str(g == 2 && l == 3 ? sjis("通り芯") : l == 0 ? "L" + std::to_string(g) : "");
    for (int g = 0; g < 16; ++g) str("G" + std::to_string(g));
    f64(0), f64(35), u32(0), f64(0);
    if (v_ >= 300) f64(0), f64(100);
    u32(0);
    for (int i = 0; i < 6; ++i) f64(1);
    // Version 300 and later write eight entries of four fields each; earlier versions write four
    // entries of three.
    for (int i = 0; i < (v_ >= 300 ? 8 : 4); ++i) {
      f64(1), f64(0), f64(0);
      if (v_ >= 300) u32(0);
    }
    if (v_ >= 300) {
      f64(0), f64(0), f64(0), u32(0), f64(0), f64(0), f64(1), u32(0);
    }
    for (int i = 0; i < 11; ++i) f64(i);
    // Pen i has colour 0x010203 × i and width i + 1, so pen 2 reads back as 0x020406.
    for (int i = 0; i < 10; ++i) u32(0x010203u * i), u32(i + 1);
    for (int i = 0; i < 10; ++i) u32(0), u32(1), f64(0.5);
    for (int i = 0; i < 8 * 4 + 5 * 5 + 4 * 4 + 11 + 5; ++i) u32(7);
    for (int i = 0; i < 5 + 4; ++i) f64(3);
    // The reader takes this pair as solidAnyColor (true) and solidDefaultRgb, which the tests
    // expect as 0xFF8040.
    u32(1), u32(0x00FF8040);
    // From version 420: 257 SXF colours 0x00100000 + i (entry 16 is 0x100010), 257 named entries
    // of which the first 17 have names, then 33 entries of another table.
    if (v_ >= 420) {
      for (int i = 0; i < 257; ++i) u32(0x00100000u + i), u32(1);
      for (int i = 0; i < 257; ++i) {
        str(i < 17 ? "c" + std::to_string(i) : "");
        u32(0), u32(1), f64(0.5);
      }
      for (int i = 0; i < 33 * 4; ++i) u32(16);
      for (int i = 0; i < 33; ++i) {
        str("t");
        u32(2);
        for (int k = 0; k < 10; ++k) f64(k);
      }
    }
    // Text styles 1 to 10: width i, height i + 0.5, spacing i / 10 and colour i % 9 + 1. Style 3
    // is therefore 3, 3.5, 0.3 and 4, as the tests expect.
    for (int i = 1; i <= 10; ++i) f64(i), f64(i + 0.5), f64(i / 10.0), u32(i % 9 + 1);
    f64(3), f64(3), f64(0), u32(1), u32(1);
    f64(1), f64(1), u32(0);
    for (int i = 0; i < 6; ++i) f64(0);
  }

  // MFC's tags: a class the first time, then its index; objects take the
  // next index. `big` writes every index in the 0x7FFF form.
  void index(uint32_t i, bool isClass) {
    // In the 32-bit form, the top bit marks a class index.
    uint32_t t = isClass ? (0x80000000u | i) : i;
    // Fifteen bits cannot hold an index of 0x7FFF or more, so the escape word 0x7FFF and a dword
    // are written then, and for every index when `big_` is set.
    if (big_ || i >= 0x7FFF) {
      u16(0x7FFF);
      u32(t);
    } else {
      // The short form: the index itself, with 0x8000 added for a class.
      u16(uint16_t(isClass ? (0x8000 | i) : i));
    }
  }
  // The first use of a class writes the new-class tag 0xFFFF, the version as schema, and the name,
  // and the class takes an index. Later uses write that class index instead. Either way the object
  // takes the next index. Example: the first line gives CDataSen index 1 and the line index 2; a
  // second line writes tag 0x8001 and takes index 3.
  void object(const std::string& cls) {
    auto it = classes_.find(cls);
    if (it == classes_.end()) {
      u16(0xFFFF);
      u16(uint16_t(v_));
      u16(uint16_t(cls.size()));
      put(cls);
      classes_[cls] = next_++;
    } else {
      index(it->second, true);
    }
    // Remembered so tests can write a back-reference to the object just written.
    last_ = next_++;
  }
  uint32_t lastObject() const { return last_; }
  // The index the next object would take. A reference to it points at nothing read yet, which the
  // damage tests use.
  uint32_t nextIndex() const { return next_; }
  // map::at throws if the class has not been written yet, so call this only after an object of
  // that class.
  uint32_t classIndex(const std::string& cls) const { return classes_.at(cls); }
  // The item count: a word, or the word 0xFFFF followed by a dword. Its thresholds differ from
  // those of length().
  void count(uint32_t n) {
    if (n < 0xFFFF) return u16(uint16_t(n));
    u16(0xFFFF);
    u32(n);
  }

  // The header every entity shares. Width is written only from version 351 on, so older archives
  // read penWidth back as 0.
  void base(const At& a) {
    u32(a.curve);
    u8(uint8_t(a.style));
    u16(uint16_t(a.color));
    if (v_ >= 351) u16(uint16_t(a.width));
    u16(uint16_t(a.layer));
    u16(uint16_t(a.group));
    u16(uint16_t(a.flags));
  }
  // The line fields without a class tag, as they sit inside a dimension.
  void lineBody(double x1, double y1, double x2, double y2, const At& a = {}) {
    base(a);
    f64(x1), f64(y1), f64(x2), f64(y2);
  }
  void line(double x1, double y1, double x2, double y2, const At& a = {}) {
    object("CDataSen");
    lineBody(x1, y1, x2, y2, a);
  }
  // Tilt 0.25 and flatness 0.5 are fixed, and `full` is written as a dword.
  void arc(double cx, double cy, double r, double start, double span, bool full, const At& a = {}) {
    object("CDataEnko");
    base(a);
    f64(cx), f64(cy), f64(r), f64(start), f64(span), f64(0.25), f64(0.5);
    u32(full);
  }
  // A non-zero code turns the point into a coded one: style becomes 100 and the code, angle 0.5
  // and scale 2 follow. The reader expects exactly these fields for such points.
  void pointBody(double x, double y, bool temporary, int code = 0, const At& at = {}) {
    At a = at;
    if (code) a.style = 100;
    base(a);
    f64(x), f64(y);
    u32(temporary);
    if (code) u32(uint32_t(code)), f64(0.5), f64(2);
  }
  void point(double x, double y, bool temporary, int code = 0, const At& a = {}) {
    object("CDataTen");
    pointBody(x, y, temporary, code, a);
  }
  // Corners (1, 2) and (11, 2), the kind, width 2.5, height 3, spacing 0.5, the angle in degrees,
  // the font "font", and then the string.
  void textBody(std::string_view s, double degrees = 0, const At& a = {}, int kind = 2) {
    base(a);
    f64(1), f64(2), f64(11), f64(2);
    u32(uint32_t(kind));
    f64(2.5), f64(3), f64(0.5), f64(degrees);
    str("font");
    str(s);
  }
  void text(std::string_view s, double degrees = 0, const At& a = {}, int kind = 2) {
    object("CDataMoji");
    textBody(s, degrees, a, kind);
  }
  // Eight doubles. Only colour 10 is followed by its own RGB, which ArcSolidsFromSolidRecords
  // relies on when it expects -1 for the other colours.
  void solid(const double v[8], const At& a = {}, uint32_t rgb = 0) {
    object("CDataSolid");
    base(a);
    for (int i = 0; i < 8; ++i) f64(v[i]);
    if (a.color == 10) u32(rgb);
  }
  // The dimension's own header, then an untagged line and text, both with colour 3. From version
  // 420 on, an SXF mode of 1, two extension lines and four points follow: two coded with 3 and two
  // temporary.
  void dimension(const At& a = {}) {
    object("CDataSunpou");
    base(a);
    lineBody(0, 0, 160, 0, {1, 3});
    textBody("16,000", 0, {1, 3});
    if (v_ >= 420) {
      u16(1);
      lineBody(0, -5, 0, 0);
      lineBody(160, -5, 160, 0);
      pointBody(0, 0, false, 3);
      pointBody(160, 0, false, 3);
      pointBody(0, -5, true);
      pointBody(160, -5, true);
    }
  }
  // An insertion at (10, 20) with scales 2 and 3, rotation kPi / 2, and the number of the
  // definition it names.
  void block(uint32_t number, const At& a = {}) {
    object("CDataBlock");
    base(a);
    f64(10), f64(20), f64(2), f64(3), f64(kPi / 2);
    u32(number);
  }
  // A block definition's fields up to its entity list, which the caller writes.
  void blockDefHead(uint32_t number, std::string_view name) {
    // After the number come the words 1 and 1700000000; the tests read the second back as
    // `created`.
    object("CDataList");
    base({});
    u32(number), u32(1), u32(1700000000);
    str(name);
  }
  // A name, a size and `size` bytes of 0x42. Because it is written last, an image's offset is
  // b.size() - size.
  void image(std::string_view name, size_t size) {
    str(name);
    u32(uint32_t(size));
    b.insert(b.end(), size, 0x42);
  }

 private:
  // The version given to the constructor; it gates the header's fields and the width in base().
  uint32_t v_;
  bool wide_, big_;
  // Class name to class index, filled by object() on first use.
  std::map<std::string, uint32_t> classes_;
  uint32_t next_ = 1;  // 0 is the null object
  // Index of the last object written, 0 until one is.
  uint32_t last_ = 0;
};

// A text record up to its string: the caller writes the string.
void textUpToString(Archive& a) {
  // Every text field before the string, so a caller can write the string itself: as wstr, with a
  // damaged length, or not at all.
  a.object("CDataMoji");
  a.base({});
  for (int i = 0; i < 4; ++i) a.f64(1);
  a.u32(1);
  for (int i = 0; i < 4; ++i) a.f64(1);
  a.str("font");
}

// A small drawing of every kind, as one archive.
Bytes everyKind(uint32_t version, bool wide = false, bool bigTags = false) {
  // Nine items in the drawing's list. One is an image text, which the reader takes out of the
  // order, leaving eight. There is one block definition, number 7, with four items: a line, a
  // reference back to it, a coded point and another image text, so it keeps three entities. From
  // version 700 on, an image section with one 20-byte image follows.
  Archive a(version, wide, bigTags);
  a.header();
  a.count(9);
  a.line(0, 0, 10, 0, {2, 3, 7, 1, 2, 0x800, 5});
  a.arc(5, 5, 3, 0.5, 1.0, false);
  a.point(1, 1, true);
  // Style 1, colour 2 and flags 0x20, with kind 20003 at 90 degrees. EntityFields expects this
  // text to read back as vertical.
  a.text(sjis("縦書き"), 90, {1, 2, 0, 0, 0, 0x20}, 20003);
  const double solid[8] = {0, 0, 0, 1, 1, 0, 1, 1};  // p1, p4, p2, p3
  // Colour 10, so the RGB 0x123456 follows the corners.
  a.solid(solid, {1, 10}, 0x00123456);
  a.dimension();
  a.block(7);
  // An image text at 30 degrees. The reader keeps the part after the path as params.
  a.text("^@BM%temp%pic.bmp,100,64.5,0,0,1,0", 30);
  a.line(1, 1, 2, 2);
  a.count(1);
  a.blockDefHead(7, "door@@SfigorgFlag@@4");
  a.count(4);
  a.line(0, 0, 1, 1);
  a.index(a.lastObject(), false);  // the same line again
  a.point(0, 0, false, 5);
  a.text("^@BMdoor.jpg,10,20", 0);
  // Archives before version 700 end after the block definitions, with no image section.
  if (version >= 700) {
    a.u32(1);
    a.image("pic.bmp", 20);
  }
  return a.b;
}

// ---- The real drawings -------------------------------------------------------

struct RealFile {
  const char* path;
  uint32_t version;
  // Expected counts per file: entities of each kind, block definitions and the entities inside
  // them, the settings kept out of the texts, and the temporary points.
  size_t lines, arcs, points, texts, blocks, defs, defEntities, settings, temporary;
};

// Version-600 drawings have no block definitions or settings. Each version-700 drawing has six
// settings.
const RealFile kReal[] = {
    {"Test1.jww", 600, 1642, 4, 4, 36, 0, 0, 0, 0, 0},
    {"Test2.jww", 600, 38, 4, 6, 23, 0, 0, 0, 0, 0},
    {"Test3.jww", 600, 104, 6, 33, 56, 0, 0, 0, 0, 11},
    {"Test4.jww", 600, 72, 1, 18, 21, 0, 0, 0, 0, 9},
    {"サンプル.jww", 600, 592, 64, 19, 20, 0, 0, 0, 0, 0},
    {"敷地図.jww", 600, 9, 0, 0, 0, 0, 0, 0, 0, 0},
    {"block_regressions/2-circles-blocks.jww", 700, 4, 0, 0, 0, 1, 1, 2, 6, 0},
    {"block_regressions/2blocks.jww", 700, 0, 0, 0, 0, 2, 2, 4, 6, 0},
    {"block_regressions/3blocks.jww", 700, 0, 0, 0, 0, 1, 1, 6, 6, 0},
    {"block_regressions/copy-block.jww", 700, 0, 0, 0, 0, 1, 1, 8, 6, 0},
    {"block_regressions/non_block.jww", 700, 4, 2, 0, 0, 0, 0, 0, 6, 0},
    {"block_regressions/out1_in2.jww", 700, 1, 0, 0, 0, 1, 1, 2, 6, 0},
    {"block_regressions/sqr-circle-blocks.jww", 700, 0, 1, 0, 0, 1, 1, 5, 6, 0},
};

// Each drawing must parse Ok with the offset at its last byte. e.size() must equal the sum of the
// five kinds checked, because solids, arc solids and dimensions are empty in all of them.
TEST(JwwRealDrawings, EveryFileReadsToItsLastByteWithItsCounts) {
  for (const RealFile& f : kReal) {
    SCOPED_TRACE(f.path);
    Bytes b = readFile(dataDir() / f.path);
    ASSERT_FALSE(b.empty());
    EXPECT_TRUE(hasSignature(b.data(), b.size()));
    Drawing d;
    ParseResult r = parseBytes(b, d);
    ASSERT_EQ(r.code, ParseResult::Ok) << r.reason;
    EXPECT_EQ(r.offset, b.size());
    EXPECT_EQ(d.version, f.version);
    const EntityList& e = d.entities;
    EXPECT_EQ(e.lines.size(), f.lines);
    EXPECT_EQ(e.arcs.size(), f.arcs);
    EXPECT_EQ(e.points.size(), f.points);
    EXPECT_EQ(e.texts.size(), f.texts);
    EXPECT_EQ(e.blocks.size(), f.blocks);
    EXPECT_TRUE(e.solids.empty() && e.arcSolids.empty() && e.dimensions.empty());
    EXPECT_EQ(e.size(), f.lines + f.arcs + f.points + f.texts + f.blocks);
    ASSERT_EQ(d.blockDefs.size(), f.defs);
    size_t inDefs = 0;
    for (const BlockDef& def : d.blockDefs) inDefs += def.entities.size();
    EXPECT_EQ(inDefs, f.defEntities);
    EXPECT_EQ(d.settings.size(), f.settings);
    size_t temporary = 0;
    for (const Point& p : e.points) temporary += p.temporary;
    EXPECT_EQ(temporary, f.temporary);
    EXPECT_EQ(d.unconvertedChars, 0u);
    EXPECT_TRUE(d.hasTextStyles);
    // 257 SXF colours in each file, as header() writes from version 420 on.
    EXPECT_EQ(d.sxfRgb.size(), 257u);
    // Every insertion names a definition of the file.
    for (const BlockRef& ref : e.blocks) {
      bool found = false;
      for (const BlockDef& def : d.blockDefs) found |= def.number == ref.number;
      EXPECT_TRUE(found) << ref.number;
    }
  }
}

TEST(JwwRealDrawings, HeaderFactsAndStrings) {
  Drawing d;
  ASSERT_EQ(parseBytes(readFile(dataDir() / "サンプル.jww"), d).code, ParseResult::Ok);
  // rfind at position 0 checks only that the memo starts with this text.
  EXPECT_EQ(d.memo.rfind(sjis("事務所基準階平面図"), 0), 0u);
  EXPECT_EQ(d.paper, 3);
  EXPECT_EQ(d.groups[0].state, 3);
  EXPECT_EQ(d.groups[0].writeLayer, 5);
  EXPECT_EQ(d.groups[0].layers[0].name, sjis("　芯"));
  EXPECT_DOUBLE_EQ(d.textStyles[2].height, 2.5);
  EXPECT_DOUBLE_EQ(d.textStyles[10].spacing, 1);
  EXPECT_EQ(d.textStyles[10].color, 5);
  EXPECT_EQ(d.penRgb[0], 0xFFFFFFu);  // white background

  // A dimension drawn as a line and its value: "16,000" half a millimetre
  // above a line 160 paper mm long, in a group at 1:100 (16 m).
  const Text* value = nullptr;
  // Keeps the last text equal to "16,000", if there are several.
  for (const Text& t : d.entities.texts)
    if (t.text == "16,000") value = &t;
  ASSERT_NE(value, nullptr);
  EXPECT_DOUBLE_EQ(d.groups[value->a.group].scale, 100);
  int under = 0;
  double mid = (value->x1 + value->x2) / 2;
  for (const Line& l : d.entities.lines) {
    if (std::fabs(std::hypot(l.x2 - l.x1, l.y2 - l.y1) - 160.0) > 1e-9) continue;
    if (std::fabs((l.x1 + l.x2) / 2 - mid) < 0.5 && std::fabs(value->y1 - l.y1 - 0.5) < 1e-9 &&
        l.y1 == l.y2 && d.groups[l.a.group].scale == 100) {
      ++under;
      EXPECT_EQ(l.a.flags & 0x2000, 0x2000);  // drawn as a dimension
    }
  }
  EXPECT_EQ(under, 1);

  // The same Drawing is parsed again for the second file, and only its scales and first layer name
  // are checked.
  ASSERT_EQ(parseBytes(readFile(dataDir() / "敷地図.jww"), d).code, ParseResult::Ok);
  EXPECT_DOUBLE_EQ(d.groups[0].scale, 200);
  EXPECT_DOUBLE_EQ(d.groups[1].scale, 100);
  EXPECT_EQ(d.groups[0].layers[0].name, sjis("敷地"));
}

// A version-700 drawing: UTF-16 strings come back as Shift-JIS, there are two named definitions,
// and six settings.
TEST(JwwRealDrawings, Version700StringsAndBlocks) {
  Drawing d;
  ASSERT_EQ(parseBytes(readFile(dataDir() / "block_regressions/2blocks.jww"), d).code,
            ParseResult::Ok);
  // UTF-16 in the file, Shift-JIS here.
  EXPECT_EQ(d.groups[8].layers[0].name, sjis("通り芯"));
  EXPECT_DOUBLE_EQ(d.groups[0].scale, 50);
  EXPECT_DOUBLE_EQ(d.groups[1].scale, 200);
  EXPECT_DOUBLE_EQ(d.textStyles[4].height, 3.5);
  ASSERT_EQ(d.blockDefs.size(), 2u);
  EXPECT_EQ(d.blockDefs[0].name, "2lines");
  EXPECT_EQ(d.blockDefs[1].name, "2circles");
  for (const BlockDef& def : d.blockDefs) {
    EXPECT_EQ(def.figureKind, 4);
    EXPECT_TRUE(def.referenced);
    EXPECT_GT(def.created, 1500000000u);
  }
  EXPECT_EQ(d.blockDefs[0].entities.lines.size(), 2u);
  EXPECT_EQ(d.blockDefs[1].entities.arcs.size(), 2u);
  // The program's settings are kept apart from the texts.
  ASSERT_EQ(d.settings.size(), 6u);
  EXPECT_EQ(d.settings[0], "Printer_Orientation = 0");
  EXPECT_EQ(d.settings[4], "View_Direct2d = 1");
  EXPECT_TRUE(d.embeddedImages.empty());
}

// ---- Archives written here ---------------------------------------------------

TEST(JwwArchive, EveryVersionReadsItsGatedFields) {
  // From 700 on, strings are written as UTF-16, as the version-700 real drawings carry them. Each
  // version must read to its last byte.
  for (uint32_t v : {230u, 300u, 351u, 420u, 600u, 700u, 800u}) {
    SCOPED_TRACE(v);
    Bytes b = everyKind(v, v >= 700);
    Drawing d;
    ParseResult r = parseBytes(b, d);
    ASSERT_EQ(r.code, ParseResult::Ok) << r.reason << " at " << r.offset;
    EXPECT_EQ(r.offset, b.size());
    EXPECT_EQ(d.memo, "memo");
    EXPECT_EQ(d.writeGroup, 1);
    EXPECT_EQ(d.groups[1].writeLayer, 4);
    EXPECT_EQ(d.groups[15].state, 0);
    EXPECT_EQ(d.groups[3].layers[4].state, 3);
    // Group 6 takes header()'s default scale of g + 1.
    EXPECT_DOUBLE_EQ(d.groups[6].scale, 7);
    EXPECT_EQ(d.groups[5].layers[0].name, "L5");
    EXPECT_EQ(d.groups[2].layers[3].name, sjis("通り芯"));
    EXPECT_EQ(d.groups[9].name, "G9");
    EXPECT_EQ(d.maxDrawWidth, -101);
    // Pen 2's colour is 2 × 0x010203.
    EXPECT_EQ(d.penRgb[2], 0x020406u);
    EXPECT_TRUE(d.solidAnyColor);
    EXPECT_EQ(d.solidDefaultRgb, 0xFF8040u);
    EXPECT_DOUBLE_EQ(d.textStyles[3].width, 3);
    EXPECT_DOUBLE_EQ(d.textStyles[3].height, 3.5);
    EXPECT_DOUBLE_EQ(d.textStyles[3].spacing, 0.3);
    EXPECT_EQ(d.textStyles[3].color, 4);
    // The SXF table exists only from version 420 on; before that it stays empty.
    ASSERT_EQ(d.sxfRgb.size(), v >= 420 ? 257u : 0u);
    if (v >= 420) {
      EXPECT_EQ(d.sxfRgb[16], 0x100010u);
    }

    const EntityList& e = d.entities;
    ASSERT_EQ(e.lines.size(), 2u);
    // Width is a field only from version 351 on.
    EXPECT_EQ(e.lines[0].a.penWidth, v >= 351 ? 7 : 0);
    EXPECT_EQ(e.lines[0].a.penStyle, 2);
    EXPECT_EQ(e.lines[0].a.penColor, 3);
    EXPECT_EQ(e.lines[0].a.layer, 1);
    EXPECT_EQ(e.lines[0].a.group, 2);
    EXPECT_EQ(e.lines[0].a.flags, 0x800u);
    EXPECT_EQ(e.lines[0].a.curve, 5u);
    ASSERT_EQ(e.dimensions.size(), 1u);
    const Dimension& dm = e.dimensions[0];
    EXPECT_EQ(dm.text.text, "16,000");
    EXPECT_DOUBLE_EQ(dm.line.x2, 160);
    EXPECT_EQ(dm.line.a.penColor, 3);
    // Extension lines and points exist only from version 420 on.
    EXPECT_EQ(dm.hasExtensions, v >= 420);
    if (v >= 420) {
      EXPECT_EQ(dm.sxfMode, 1);
      EXPECT_DOUBLE_EQ(dm.ext2.x1, 160);
      EXPECT_EQ(dm.p[1].code, 3);
      EXPECT_TRUE(dm.p[3].temporary);
    }
    EXPECT_EQ(d.embeddedImages.size(), v >= 700 ? 1u : 0u);
    ASSERT_EQ(d.blockDefs.size(), 1u);
    // Four items in the definition, less its image text, gives three.
    EXPECT_EQ(d.blockDefs[0].entities.size(), 3u);
  }
}

TEST(JwwArchive, EntityFields) {
  Bytes b = everyKind(700, true);
  Drawing d;
  ASSERT_EQ(parseBytes(b, d).code, ParseResult::Ok);
  const EntityList& e = d.entities;
  // The file's order, the image text left out of it.
  const Kind order[] = {Kind::Line,  Kind::Arc,       Kind::Point, Kind::Text,
                        Kind::Solid, Kind::Dimension, Kind::Block, Kind::Line};
  ASSERT_EQ(e.order.size(), std::size(order));
  for (size_t i = 0; i < e.order.size(); ++i) EXPECT_EQ(e.order[i].kind, order[i]) << i;

  const Arc& arc = e.arcs[0];
  EXPECT_DOUBLE_EQ(arc.r, 3);
  EXPECT_DOUBLE_EQ(arc.start, 0.5);
  EXPECT_DOUBLE_EQ(arc.span, 1.0);
  EXPECT_DOUBLE_EQ(arc.tilt, 0.25);
  EXPECT_DOUBLE_EQ(arc.flatness, 0.5);
  EXPECT_FALSE(arc.full);
  EXPECT_TRUE(e.points[0].temporary);
  EXPECT_EQ(e.points[0].code, 0);

  const Text& t = e.texts[0];
  EXPECT_EQ(t.text, sjis("縦書き"));
  EXPECT_TRUE(t.vertical);
  // Written as 90 degrees, read as radians.
  EXPECT_DOUBLE_EQ(t.angle, kPi / 2);  // 90 degrees in the file
  EXPECT_EQ(t.kind, 20003);
  EXPECT_EQ(t.font, "font");
  EXPECT_DOUBLE_EQ(t.width, 2.5);
  EXPECT_DOUBLE_EQ(t.height, 3);
  EXPECT_DOUBLE_EQ(t.spacing, 0.5);

  // Corners come as p1 p4 p2 p3; colour 10 brings its own RGB.
  const Solid& s = e.solids[0];
  EXPECT_EQ(s.rgb, 0x123456);
  // Written as (0,0) p1, (0,1) p4, (1,0) p2, (1,1) p3. Put back in order, p1 to p4 are (0,0),
  // (1,0), (1,1) and (0,1), which gives these xs and ys.
  const double xs[4] = {0, 1, 1, 0}, ys[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ(s.x[k], xs[k]) << k;
    EXPECT_DOUBLE_EQ(s.y[k], ys[k]) << k;
  }

  const BlockRef& ref = e.blocks[0];
  EXPECT_EQ(ref.number, 7u);
  EXPECT_DOUBLE_EQ(ref.sx, 2);
  EXPECT_DOUBLE_EQ(ref.sy, 3);
  EXPECT_DOUBLE_EQ(ref.rotation, kPi / 2);

  // The first image comes from the drawing's list: the path before the comma, width and height
  // from the params, and 30 degrees as kPi / 6. A blockDef of -1 marks it as outside any
  // definition.
  ASSERT_GE(d.images.size(), 1u);
  EXPECT_EQ(d.images[0].path, "%temp%pic.bmp");
  EXPECT_DOUBLE_EQ(d.images[0].width, 100);
  EXPECT_DOUBLE_EQ(d.images[0].height, 64.5);
  EXPECT_DOUBLE_EQ(d.images[0].angle, kPi / 6);
  EXPECT_EQ(d.images[0].params, ",100,64.5,0,0,1,0");
  EXPECT_EQ(d.images[0].blockDef, -1);
  ASSERT_EQ(d.images.size(), 2u);
  // The second image comes from the text in definition 0, so its blockDef is 0.
  EXPECT_EQ(d.images[1].path, "door.jpg");
  EXPECT_DOUBLE_EQ(d.images[1].height, 20);
  EXPECT_EQ(d.images[1].blockDef, 0);
  ASSERT_EQ(d.embeddedImages.size(), 1u);
  EXPECT_EQ(d.embeddedImages[0].name, "pic.bmp");
  EXPECT_EQ(d.embeddedImages[0].size, 20u);
  // The image's bytes end the archive, so its offset is the size minus its 20 bytes.
  EXPECT_EQ(d.embeddedImages[0].offset, b.size() - 20);

  const BlockDef& def = d.blockDefs[0];
  EXPECT_EQ(def.number, 7u);
  EXPECT_EQ(def.name, "door");
  EXPECT_EQ(def.figureKind, 4);
  EXPECT_EQ(def.created, 1700000000u);
  // An object reference repeats the line it names.
  ASSERT_EQ(def.entities.order.size(), 3u);
  EXPECT_EQ(def.entities.order[1].kind, Kind::Line);
  // The repeated entry points at the same line as the first, not at a second copy.
  EXPECT_EQ(def.entities.order[1].index, def.entities.order[0].index);
  // The coded point carries style 100, angle 0.5 and scale 2, written by pointBody.
  const Point& coded = def.entities.points[0];
  EXPECT_EQ(coded.code, 5);
  EXPECT_EQ(coded.a.penStyle, 100);
  EXPECT_DOUBLE_EQ(coded.angle, 0.5);
  EXPECT_DOUBLE_EQ(coded.scale, 2);
}

// The same drawing with every tag in the 32-bit form must give the same entities as with short
// tags.
TEST(JwwArchive, BigTagsReadAsSmallOnes) {
  Drawing small, big;
  ASSERT_EQ(parseBytes(everyKind(600), small).code, ParseResult::Ok);
  ParseResult r = parseBytes(everyKind(600, false, true), big);
  ASSERT_EQ(r.code, ParseResult::Ok) << r.reason;
  EXPECT_EQ(big.entities.size(), small.entities.size());
  EXPECT_EQ(big.blockDefs[0].entities.size(), small.blockDefs[0].entities.size());
}

// Solid records with styles 101, 105, 106 and 111 become arc solids. With {4, 5, 3, 0.5, 0.25,
// 0.75, span, last}, they read as cx 4, cy 5, r 3, flatness 0.5, tilt 0.25, start 0.75 and span.
// The last value is the shape for 101 and 111 and the inner radius for 105 and 106.
TEST(JwwArchive, ArcSolidsFromSolidRecords) {
  struct Case {
    int style;
    double last;  // the fourth corner's y: shape, or a ring's inner radius
    double span;
    bool full;
    int shape;
    double inner;
  };
  const Case cases[] = {
      {101, 0, 1.0, false, 0, 0},         // sector
      {101, 5, 1.0, false, 5, 0},         // segment
      {101, -1, 0.5, false, -1, 0},       // outside of the arc
      {101, 100, 2 * kPi, true, 100, 0},  // disc
      {105, 2.5, 2 * kPi, true, 0, 2.5},  // whole ring
      {106, 1.5, 1.0, false, 0, 1.5},     // part of a ring
      {111, 100, 2 * kPi, true, 100, 0},  // circumference
  };
  Archive a(600);
  a.header();
  a.count(uint32_t(std::size(cases)));
  for (const Case& c : cases) {
    const double v[8] = {4, 5, 3, 0.5, 0.25, 0.75, c.span, c.last};
    // Only style 101 uses colour 10, so only those records carry the RGB. The others read back as
    // -1.
    a.solid(v, {c.style, c.style == 101 ? 10 : 2}, 0xABCDEF);
  }
  // No block definitions. A version-600 archive has no image section, so it ends here.
  a.count(0);
  Drawing d;
  ASSERT_EQ(parseBytes(a.b, d).code, ParseResult::Ok);
  ASSERT_EQ(d.entities.arcSolids.size(), std::size(cases));
  EXPECT_TRUE(d.entities.solids.empty());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const ArcSolid& s = d.entities.arcSolids[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(s.arc.a.penStyle, c.style);
    EXPECT_DOUBLE_EQ(s.arc.cx, 4);
    EXPECT_DOUBLE_EQ(s.arc.cy, 5);
    EXPECT_DOUBLE_EQ(s.arc.r, 3);
    EXPECT_DOUBLE_EQ(s.arc.flatness, 0.5);
    EXPECT_DOUBLE_EQ(s.arc.tilt, 0.25);
    EXPECT_DOUBLE_EQ(s.arc.start, 0.75);
    EXPECT_DOUBLE_EQ(s.arc.span, c.span);
    EXPECT_EQ(s.arc.full, c.full);
    EXPECT_EQ(s.shape, c.shape);
    EXPECT_DOUBLE_EQ(s.inner, c.inner);
    EXPECT_EQ(s.rgb, c.style == 101 ? 0xABCDEF : -1);
  }
}

// Each case runs twice: narrow, and UTF-16 with the same length forms counted in units.
TEST(JwwArchive, StringLengthsAndUtf16) {
  const std::string medium(300, 'm');    // 0xFF, WORD length
  const std::string large(70000, 'L');  // 0xFF 0xFFFF, DWORD length
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    Archive a(700, wide);
    a.header();
    a.count(4);
    a.text(medium);
    a.text(large);
    // The third text's string is always written by hand as UTF-16, even in narrow archives.
    textUpToString(a);
    // é and U+1F600 are not in code page 932; the rest is.
    a.wstr(u"a\u00E9\U0001F600\u3042\uFF76");
    a.text("");
    // No block definitions, then an image count of zero, which version 700 requires.
    a.count(0);
    a.u32(0);
    Drawing d;
    ParseResult r = parseBytes(a.b, d);
    ASSERT_EQ(r.code, ParseResult::Ok) << r.reason;
    ASSERT_EQ(d.entities.texts.size(), 4u);
    EXPECT_EQ(d.entities.texts[0].text, medium);
    EXPECT_EQ(d.entities.texts[1].text, large);
    // Each character with no Shift-JIS form becomes one '?'. The surrogate pair counts as one
    // character, which makes two unconverted characters.
    EXPECT_EQ(d.entities.texts[2].text, "a??" + sjis("あｶ"));
    EXPECT_EQ(d.entities.texts[3].text, "");
    EXPECT_EQ(d.unconvertedChars, 2u);
  }
}

// ---- Damaged input -----------------------------------------------------------

bool soundCode(ParseResult::Code c) {
  return c == ParseResult::Ok || c == ParseResult::Partial || c == ParseResult::NotJww ||
         c == ParseResult::BadVersion || c == ParseResult::BadHeader;
}

// Input that never reaches an entity: the code names the failure, nothing is kept, and the reason
// stays on one line.
TEST(JwwDamaged, NothingUsable) {
  struct Case {
    const char* name;
    Bytes bytes;
    ParseResult::Code code;
  };
  Bytes good = everyKind(600);
  // A copy of the good archive with bytes overwritten from `at`. b.at throws if the write would
  // run past the end.
  auto with = [&](size_t at, std::initializer_list<uint8_t> v) {
    Bytes b = good;
    for (uint8_t x : v) b.at(at++) = x;
    return b;
  };
  // Group 4's scale: after the memo (5 bytes at 12), paper, write group and
  // four groups of 148 bytes, 8 into the group.
  Bytes zeroScale = good;
  // The signature and version take 12 bytes and the memo 5 more, which gives 17. Paper and write
  // group add 8, four groups add 592, and 8 more reach group 4's scale: offset 625.
  std::memset(zeroScale.data() + 17 + 8 + 4 * 148 + 8, 0, 8);
  const Case cases[] = {
      {"empty", {}, ParseResult::NotJww},
      {"other format", Bytes{'J', 'w', 'c', 'D', 'a', 't', 'a', '.', 0, 0, 0, 0}, ParseResult::NotJww},
      {"signature only", Bytes(good.begin(), good.begin() + 8), ParseResult::BadHeader},
      {"old version", with(8, {100, 0, 0, 0}), ParseResult::BadVersion},
      {"absurd version", with(8, {0xFF, 0xFF, 0xFF, 0xFF}), ParseResult::BadVersion},
      {"header cut", Bytes(good.begin(), good.begin() + 500), ParseResult::BadHeader},
      {"memo too long", with(12, {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F}), ParseResult::BadHeader},
      {"zero scale", zeroScale, ParseResult::BadHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing d;
    ParseResult r = parseBytes(c.bytes, d);
    EXPECT_EQ(r.code, c.code) << r.reason;
    EXPECT_EQ(d.entities.size(), 0u);
    EXPECT_EQ(r.reason.find('\n'), std::string::npos);
  }
  Drawing d;
  // A null pointer with a non-zero size reads as not JWW.
  EXPECT_EQ(parse(nullptr, 100, d).code, ParseResult::NotJww);
}

// A good line, then one damaged item: the line stays, the parse stops at the
// item with a reason that names the fault.
TEST(JwwDamaged, FaultsInTheLists) {
  struct Case {
    const char* name;
    // Writes the damage into the archive after the good line.
    std::function<void(Archive&)> poison;  // writes after the good line
    const char* reason;
    // The section in which the parse is expected to stop.
    Section section = Section::Entities;
  };
  // After damage in the drawing's list, empty lists follow it.
  auto endLists = [](Archive& a) { a.count(0); };
  const Case cases[] = {
      {"bad class index", [](Archive& a) { a.u16(0x8000 | 200); }, "class index 200 out of range"},
      {"big class index",
       [](Archive& a) {
         a.u16(0x7FFF);
         a.u32(0x80000000u | 0x12345678);
       },
       "class index"},
      {"class index names an object", [](Archive& a) { a.u16(uint16_t(0x8000 | a.lastObject())); },
       "names an object"},
      {"object refers to itself", [](Archive& a) { a.index(a.nextIndex(), false); }, "out of range"},
      {"object refers to a class", [](Archive& a) { a.index(a.classIndex("CDataSen"), false); },
       "not an entity"},
      {"null object", [](Archive& a) { a.u16(0); }, "out of range"},
      {"unknown class", [](Archive& a) { a.object("CDataFoo"); }, "unknown class CDataFoo"},
      {"class name too long",
       [](Archive& a) {
         a.u16(0xFFFF), a.u16(600), a.u16(200);
         a.put(std::string(200, 'C'));
       },
       "class name length 200"},
      {"huge string",
       [](Archive& a) {
         textUpToString(a);
         a.u8(0xFF), a.u16(0xFFFF), a.u32(0x7FFFFFF0);
       },
       "string length 2147483632"},
      {"huge UTF-16 string",
       [](Archive& a) {
         textUpToString(a);
         a.u8(0xFF), a.u16(0xFFFE), a.u8(0xFF), a.u16(0xFFFF), a.u32(0xFFFFFFF0);
       },
       "string length"},
      {"layer out of range", [](Archive& a) { a.line(0, 0, 1, 1, {1, 1, 0, 3, 16}); }, "out of range"},
      {"coordinate not finite", [](Archive& a) { a.line(0, NAN, 1, 1); }, "not finite"},
      {"block definition in an entity list", [](Archive& a) { a.blockDefHead(1, "x"); },
       "block definition inside an entity list"},
      {"record cut", [](Archive& a) { a.object("CDataEnko"), a.base({}), a.f64(1); },
       "ends inside the CDataEnko record"},
      {"line among the block definitions",
       [&](Archive& a) {
         a.count(1);
         a.line(0, 0, 1, 1);
       },
       "CDataSen record among the block definitions", Section::Blocks},
      {"huge block count",
       [](Archive& a) {
         a.u16(0xFFFF);
         a.u32(0x7FFFFFFF);
       },
       "count 2147483647 more than", Section::Blocks},
      {"huge image count",
       [](Archive& a) {
         a.count(0);
         a.u32(0x10000000);
       },
       "image count", Section::Images},
      {"huge image",
       [](Archive& a) {
         a.count(0);
         a.u32(1);
         a.str("a.bmp");
         a.u32(0xFFFFFFF0);
       },
       "image size", Section::Images},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Archive a(700);
    a.header();
    bool inEntities = c.section == Section::Entities;
    // For damage in the list, the count covers the good line and the damaged item. Block and image
    // damage comes after a list holding only the line.
    a.count(inEntities ? 2 : 1);
    a.line(0, 0, 1, 1);
    size_t at = a.b.size();
    c.poison(a);
    if (inEntities) endLists(a), endLists(a);
    Drawing d;
    ParseResult r = parseBytes(a.b, d);
    EXPECT_EQ(r.code, ParseResult::Partial);
    EXPECT_EQ(r.section, c.section);
    EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
    // The reported offset lies at or after the start of the damage and inside the archive.
    EXPECT_GE(r.offset, at);
    EXPECT_LE(r.offset, a.b.size());
    // The good line read before the fault is kept.
    EXPECT_EQ(d.entities.lines.size(), 1u);
  }
  // A count the rest of the file cannot hold is refused before any entity.
  Archive a(600);
  a.header();
  a.u16(0xFFFF);
  a.u32(0x7FFFFFFF);
  a.line(0, 0, 1, 1);
  Drawing d;
  ParseResult r = parseBytes(a.b, d);
  EXPECT_EQ(r.code, ParseResult::Partial);
  EXPECT_NE(r.reason.find("count 2147483647"), std::string::npos) << r.reason;
  EXPECT_EQ(d.entities.size(), 0u);
}

// Every real drawing cut short and with bytes changed: the reader returns a
// sound code and keeps no more than the whole file holds.
TEST(JwwDamaged, RealDrawingsCutAndFlipped) {
  std::mt19937 rng(1234);
  for (const RealFile& f : kReal) {
    SCOPED_TRACE(f.path);
    const Bytes whole = readFile(dataDir() / f.path);
    Drawing full;
    ASSERT_EQ(parseBytes(whole, full).code, ParseResult::Ok);
    std::vector<size_t> cuts;
    for (size_t n = 0; n < 64; ++n) cuts.push_back(n);
    const size_t step = std::max<size_t>(37, whole.size() / 400);
    for (size_t n = 64; n < whole.size(); n += step) cuts.push_back(n);
    for (size_t n = 1; n < 200 && n <= whole.size(); ++n) cuts.push_back(whole.size() - n);
    for (size_t cut : cuts) {
      Bytes b(whole.begin(), whole.begin() + long(cut));
      Drawing d;
      ParseResult r = parseBytes(b, d);
      ASSERT_NE(r.code, ParseResult::Ok) << cut;
      ASSERT_TRUE(soundCode(r.code)) << cut;
      ASSERT_LE(r.offset, cut);
      ASSERT_LE(d.entities.size(), full.entities.size()) << cut;
      ASSERT_LE(d.blockDefs.size(), full.blockDefs.size()) << cut;
    }
    for (int round = 0; round < 300; ++round) {
      Bytes b = whole;
      int flips = 1 + int(rng() % 8);
      // An XOR with a value from 1 to 255 always changes the byte it hits. Two flips on the same
      // byte can undo each other.
      for (int k = 0; k < flips; ++k) b[rng() % b.size()] ^= uint8_t(1 + rng() % 255);
      Drawing d;
      ParseResult r = parseBytes(b, d);
      ASSERT_TRUE(soundCode(r.code)) << round;
      ASSERT_LE(r.offset, b.size()) << round;
      ASSERT_EQ(r.reason.find('\n'), std::string::npos);
    }
  }
}

// ---- Parsed as it is read ----------------------------------------------------

// Every field of an entity, as bytes (numbers exactly).
std::string nums(std::initializer_list<double> v) {
  std::string s(v.size() * sizeof(double), 0);
  std::memcpy(s.data(), std::data(v), s.size());
  return s;
}
// Each record starts with its kind and attributes. "| " ends the attributes, and the text's font
// and string follow its numbers.
std::string show(const Attr& a) {
  return nums({double(a.curve), double(a.penStyle), double(a.penColor), double(a.penWidth), double(a.layer),
               double(a.group), double(a.flags)}) + "| ";
}
std::string show(const Line& l) { return "line " + show(l.a) + nums({l.x1, l.y1, l.x2, l.y2}); }
std::string show(const Arc& a) {
  return "arc " + show(a.a) + nums({a.cx, a.cy, a.r, a.start, a.span, a.tilt, a.flatness, double(a.full)});
}
std::string show(const Point& p) {
  return "point " + show(p.a) + nums({p.x, p.y, double(p.temporary), double(p.code), p.angle, p.scale});
}
std::string show(const Text& t) {
  return "text " + show(t.a) +
         nums({t.x1, t.y1, t.x2, t.y2, double(t.kind), t.width, t.height, t.spacing, t.angle, double(t.vertical)}) +
         t.font + "|" + t.text;
}
std::string show(const Solid& s) {
  return "solid " + show(s.a) +
         nums({s.x[0], s.y[0], s.x[1], s.y[1], s.x[2], s.y[2], s.x[3], s.y[3], double(s.rgb)});
}
std::string show(const ArcSolid& s) {
  return "arc solid " + show(s.arc) + nums({double(s.shape), s.inner, double(s.rgb)});
}
std::string show(const Dimension& d) {
  std::string s = "dimension " + show(d.a) + show(d.line) + show(d.text) + nums({double(d.sxfMode)});
  if (d.hasExtensions) {
    s += show(d.ext1) + show(d.ext2);
    for (const Point& p : d.p) s += show(p);
  }
  return s;
}
std::string show(const BlockRef& b) {
  return "block " + show(b.a) + nums({b.x, b.y, b.sx, b.sy, b.rotation, double(b.number)});
}
// Follows the list's order, so a repeated reference appears twice. at() throws on an index the
// order holds but the vectors do not.
std::vector<std::string> shown(const EntityList& l) {
  std::vector<std::string> out;
  for (const EntityRef& r : l.order) {
    switch (r.kind) {
      case Kind::Line: out.push_back(show(l.lines.at(r.index))); break;
      case Kind::Arc: out.push_back(show(l.arcs.at(r.index))); break;
      case Kind::Point: out.push_back(show(l.points.at(r.index))); break;
      case Kind::Text: out.push_back(show(l.texts.at(r.index))); break;
      case Kind::Solid: out.push_back(show(l.solids.at(r.index))); break;
      case Kind::ArcSolid: out.push_back(show(l.arcSolids.at(r.index))); break;
      case Kind::Dimension: out.push_back(show(l.dimensions.at(r.index))); break;
      case Kind::Block: out.push_back(show(l.blocks.at(r.index))); break;
    }
  }
  return out;
}

// Writes down what the parser hands over.
struct Recorder : EntitySink {
  std::vector<std::string> got;
  bool headerRead = false;
  uint32_t items = 0;
  size_t linesAtMost = 0;
  // The header must arrive before any entity.
  void header(const Drawing& d) override {
    EXPECT_TRUE(d.hasTextStyles);
    EXPECT_TRUE(got.empty());
    headerRead = true;
  }
  // Keeps the announced item count and the `most` value; expectSameAsWhole checks that `most` is
  // no more than the count.
  void listSize(uint32_t n, size_t most) override { items = n, linesAtMost = most; }
  void lines(const Line* l, size_t n) override {
    for (size_t i = 0; i < n; ++i) got.push_back(show(l[i]));
  }
  // Lines can arrive as an array or as a run. Both are recorded the same way, so how the parser
  // groups lines does not affect the comparison.
  void lines(const LineRun& run) override {
    for (size_t i = 0; i < run.count; ++i) got.push_back(show(run[i]));
  }
  void arc(const Arc& a) override { got.push_back(show(a)); }
  void point(const Point& p) override { got.push_back(show(p)); }
  void text(const Text& t) override { got.push_back(show(t)); }
  void solid(const Solid& so) override { got.push_back(show(so)); }
  void arcSolid(const ArcSolid& so) override { got.push_back(show(so)); }
  void dimension(const Dimension& d) override { got.push_back(show(d)); }
  void block(const BlockRef& b) override { got.push_back(show(b)); }
};

// The bytes as a file gives them.
struct ByteSource : Source {
  explicit ByteSource(const Bytes& b) : b(b) {}
  // Gives no more than is left and returns 0 at the end, as a file read does at EOF.
  size_t read(uint8_t* dst, size_t n) override {
    n = std::min(n, b.size() - at);
    std::memcpy(dst, b.data() + at, n);
    at += n;
    return n;
  }
  const Bytes& b;
  size_t at = 0;
};

// Parses the bytes as they are read: the result of the parse in memory, its
// drawing, and its list's entities in order, through the sink.
void expectSameAsWhole(const Bytes& b) {
  Drawing whole, d;
  Recorder rec;
  ByteSource src(b);
  const ParseResult w = parseBytes(b, whole);
  ParseResult r;
  ASSERT_TRUE(parse(src, b.size(), d, rec, r));
  EXPECT_EQ(r.code, w.code);
  EXPECT_EQ(r.section, w.section);
  EXPECT_EQ(r.offset, w.offset);
  EXPECT_EQ(r.reason, w.reason);
  // The header reaches the sink only when the parse gets past the header.
  EXPECT_EQ(rec.headerRead, w.code == ParseResult::Ok || w.code == ParseResult::Partial);
  EXPECT_LE(rec.linesAtMost, rec.items);
  EXPECT_EQ(d.entities.size(), 0u);
  EXPECT_TRUE(rec.got == shown(whole.entities));
  EXPECT_EQ(d.version, whole.version);
  EXPECT_EQ(d.memo, whole.memo);
  EXPECT_EQ(d.unconvertedChars, whole.unconvertedChars);
  EXPECT_EQ(d.settings, whole.settings);
  ASSERT_EQ(d.blockDefs.size(), whole.blockDefs.size());
  for (size_t i = 0; i < d.blockDefs.size(); ++i) {
    EXPECT_EQ(d.blockDefs[i].number, whole.blockDefs[i].number);
    EXPECT_EQ(d.blockDefs[i].name, whole.blockDefs[i].name);
    EXPECT_EQ(shown(d.blockDefs[i].entities), shown(whole.blockDefs[i].entities));
  }
  ASSERT_EQ(d.images.size(), whole.images.size());
  for (size_t i = 0; i < d.images.size(); ++i) {
    EXPECT_EQ(d.images[i].path, whole.images[i].path);
    EXPECT_EQ(d.images[i].blockDef, whole.images[i].blockDef);
  }
  ASSERT_EQ(d.embeddedImages.size(), whole.embeddedImages.size());
  for (size_t i = 0; i < d.embeddedImages.size(); ++i) {
    EXPECT_EQ(d.embeddedImages[i].name, whole.embeddedImages[i].name);
    EXPECT_EQ(d.embeddedImages[i].offset, whole.embeddedImages[i].offset);
    EXPECT_EQ(d.embeddedImages[i].size, whole.embeddedImages[i].size);
  }
}

// A drawing bigger than the parser's window: records, a string and an
// embedded image cross its edges.
Bytes bigDrawing(uint32_t version) {
  Archive a(version);
  a.header();
  const uint32_t lines = 8000;
  a.count(lines + 5);
  a.text(std::string(300000, 's'));
  // Style 1, colour i % 12, layer i % 16 and group i % 3, so lines vary in their attributes.
  for (uint32_t i = 0; i < lines; ++i) a.line(i, 0.5 * i, i + 1, -double(i), {1, int(i % 12), 0, int(i % 16), int(i % 3)});
  a.arc(5, 5, 3, 0.5, 1.0, false);
  a.dimension();
  a.block(7);
  a.line(1, 2, 3, 4);
  a.count(1);
  a.blockDefHead(7, "door");
  a.count(1);
  a.line(0, 0, 1, 1);
  if (version >= 700) {
    a.u32(2);
    a.image("big.bmp", 700000);
    a.image("small.bmp", 10);
  }
  return a.b;
}

TEST(JwwStream, ReadAsItComesGivesTheWholeParse) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const RealFile& f : kReal) files.push_back({f.path, readFile(dataDir() / f.path)});
  for (uint32_t v : {230u, 300u, 351u, 420u, 600u, 700u})
    files.push_back({"every kind " + std::to_string(v), everyKind(v)});
  files.push_back({"every kind, UTF-16, big tags", everyKind(700, true, true)});
  files.push_back({"big 600", bigDrawing(600)});
  files.push_back({"big 700", bigDrawing(700)});
  for (const auto& [name, b] : files) {
    SCOPED_TRACE(name);
    expectSameAsWhole(b);
    // Cut anywhere, and with bytes changed: the same faults in the same places.
    const size_t step = std::max<size_t>(1, b.size() / (b.size() > 200000 ? 7 : 97));
    for (size_t n = 0; n < b.size(); n += step) {
      SCOPED_TRACE(n);
      expectSameAsWhole(Bytes(b.begin(), b.begin() + long(n)));
      Bytes flipped = b;
      flipped[n] ^= 0x5A;
      expectSameAsWhole(flipped);
    }
  }
}

// A reference back to an entity of the drawing's list (which went to the
// sink) asks for the whole file; other references are faults, as in memory.
TEST(JwwStream, ReferencesBack) {
  // `whole` marks references to a line already handed to the sink. Those must make the streamed
  // parse return false. The other cases must behave as in memory.
  struct Case {
    const char* name;
    std::function<void(Archive&)> list;  // writes the drawing's list of three items
    bool whole;
  };
  const Case cases[] = {
      {"to a line that went", [](Archive& a) { a.line(0, 0, 1, 1), a.index(a.lastObject(), false), a.line(1, 1, 2, 2); },
       true},
      {"to a line after an insertion", [](Archive& a) { a.block(7), a.line(0, 0, 1, 1), a.index(a.lastObject(), false); },
       true},
      {"to a line before an insertion",
       [](Archive& a) {
         a.line(0, 0, 1, 1);
         uint32_t first = a.lastObject();
         a.block(7), a.index(first, false);
       },
       true},
      {"to a class", [](Archive& a) { a.line(0, 0, 1, 1), a.index(a.classIndex("CDataSen"), false), a.line(1, 1, 2, 2); },
       false},
      {"to what comes next", [](Archive& a) { a.line(0, 0, 1, 1), a.index(a.nextIndex(), false), a.line(1, 1, 2, 2); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Archive a(600);
    a.header();
    a.count(3);
    c.list(a);
    a.count(1);
    a.blockDefHead(7, "door");
    a.count(0);
    if (c.whole) {
      Drawing d;
      Recorder rec;
      ByteSource src(a.b);
      ParseResult r;
      EXPECT_FALSE(parse(src, a.b.size(), d, rec, r));
    } else {
      expectSameAsWhole(a.b);
    }
  }
}

// What kd_open makes of a file (read as it comes) is what importJww makes of
// the file parsed whole: every pool byte, the header, the layers, the names
// and the report.
struct Opened {
  // The outputs that readDrawing and importJww fill. The destructor hands the header to
  // kd_MemFree.
  kd::DrawingHeader d{};
  uint8_t image[kd::kHeaderImageSize]{};
  int16_t intScales[16]{};
  float scales[16]{};
  kd::LayerBlock layers{};
  kd::Names names{};
  kd::JwwSummary sum{};
  ~Opened() { kd_MemFree(&d); }
  // Both sides get the same reserves, so their pools start out alike.
  void reserve(int32_t n) { d.lineReserve = d.circleReserve = d.textReserve = d.pointReserve = n; }
  // A copy of a global memory block's bytes, or nothing for a null handle.
  static Bytes pool(w32::HGLOBAL h) {
    if (!h) return {};
    const uint8_t* p = static_cast<const uint8_t*>(w32::GlobalLock(h));
    Bytes b(p, p + w32::GlobalSize(h));
    w32::GlobalUnlock(h);
    return b;
  }
  std::vector<Bytes> all() const {
    kd::DrawingHeader h = d;
    // Handles differ between the two sides, so they are zeroed in the header copy, and the pools
    // are compared by their contents instead.
    h.linePool = h.circlePool = h.textPool = h.textBuffer = h.pointPool = h.solidPool = h.ownStyles = 0;
    auto bytes = [](const void* p, size_t n) { return Bytes(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    return {bytes(&h, sizeof h),         pool(d.linePool),      pool(d.circlePool),
            pool(d.textPool),            pool(d.textBuffer),    pool(d.pointPool),
            pool(d.solidPool),           pool(d.ownStyles),     bytes(image, sizeof image),
            bytes(scales, sizeof scales), bytes(&layers, sizeof layers), bytes(&names, sizeof names),
            bytes(&sum, sizeof sum)};
  }
};

// A text of its own width (its style depends on it) and string.
void sizedText(Archive& a, double width, const std::string& s) {
  a.object("CDataMoji");
  a.base({1, 1 + int(width * 7) % 8});
  a.f64(width), a.f64(3), a.f64(width + 10), a.f64(3);
  a.u32(0);
  a.f64(width), a.f64(width * 1.5), a.f64(0.25), a.f64(15);
  a.str("");
  a.str(s);
}

// Insertions among texts, lines and the rest, blocks holding texts and one
// another: what an insertion makes lands between what comes before and
// after it, and texts take their styles (more sizes than there are own
// styles) and their room in the buffer (longer texts than it holds) in the
// drawing's order.
Bytes interleaved() {
  Archive a(600);
  a.header();
  const uint32_t items = 900;
  a.count(items);
  for (uint32_t i = 0; i < items; ++i) {
    switch (i % 6) {
      case 0: sizedText(a, 1 + i * 0.013, "t" + std::to_string(i)); break;
      case 1: a.block(i % 12 == 1 ? 7 : 8); break;
      case 2: a.line(i, 1, i + 2, 3, {1, int(i % 9) + 1}); break;
      case 3: sizedText(a, 2 + i * 0.007, std::string(i % 4 == 3 ? 4000 : 3, char('a' + i % 26))); break;
      case 4: a.arc(i, 5, 3, 0.5, 1.0, false); break;
      case 5: i % 12 == 5 ? a.dimension() : a.point(i, 2, false); break;
    }
  }
  a.count(2);
  a.blockDefHead(7, "seven");
  a.count(4);
  sizedText(a, 0.75, "in seven");
  a.line(0, 0, 1, 1);
  a.arc(1, 1, 1, 0, 1, false);
  a.point(0, 1, true);
  a.blockDefHead(8, "eight");
  a.count(4);
  const double v[8] = {0, 0, 0, 1, 1, 0, 1, 1};
  a.solid(v, {1, 10}, 0x00123456);
  a.dimension();
  sizedText(a, 1.25, std::string(900, 'e'));
  a.block(7);
  a.count(0);
  return a.b;
}

TEST(JwwStream, OpenedAsReadIsImportedWhole) {
  {
    // The drawing of insertions among texts takes the paths it is for.
    Drawing dr;
    const Bytes b = interleaved();
    ASSERT_EQ(parseBytes(b, dr).code, ParseResult::Ok);
    Opened im;
    kd::importJww(dr, im.d, im.image, im.scales, im.layers, im.names, im.sum);
    // The drawing must reach the paths for shared styles, dropped entities and exploded
    // insertions.
    EXPECT_GT(im.sum.stylesShared, 0);
    EXPECT_GT(im.sum.entitiesDropped, 0);
    EXPECT_GT(im.sum.exploded, 0);
  }
  std::vector<std::pair<std::string, Bytes>> files;
  files.push_back({"insertions among texts", interleaved()});
  for (const RealFile& f : kReal) files.push_back({f.path, readFile(dataDir() / f.path)});
  files.push_back({"every kind", everyKind(700)});
  files.push_back({"big", bigDrawing(600)});
  {
    // Lines at the edges of what a float holds, and of what a double does,
    // in pens and line types that are mapped.
    const double far[] = {0.0, -0.0, 1e-310, -3e38, 3e38, 3.1e38, -1e39, 1e300, -1e308, 1.7976931348623157e308};
    Archive a(420);
    a.header();
    a.count(uint32_t(std::size(far) * std::size(far)));
    int k = 0;
    for (double x : far)
      for (double y : far) ++k, a.line(x, y, -y, x, {k % 20, k % 12 == 11 ? 100 + k : k % 12, 0, k % 16, k % 16});
    a.count(0);
    files.push_back({"far lines", a.b});
  }
  {
    Archive a(600);  // refers back to a line that went: read again, whole
    a.header();
    a.count(4);
    a.line(0, 0, 1, 1, {1, 9});
    a.text("x");
    a.index(a.lastObject() - 1, false);
    a.line(1, 1, 2, 2);
    a.count(0);
    files.push_back({"repeated line", a.b});
  }
  // readDrawing takes a path, so each case is written to this file first.
  const oxtest::TempDir dir("jww-stream");
  const std::string path = dir.file("d.jww");
  for (const auto& [name, whole] : files) {
    // Each file whole and cut to two thirds.
    for (size_t n : {whole.size(), whole.size() * 2 / 3}) {
      SCOPED_TRACE(name + " " + std::to_string(n));
      const Bytes b(whole.begin(), whole.begin() + long(n));
      {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
      }
      Opened read, imported;
      read.reserve(100), imported.reserve(100);
      kd::ReadReport rep{};
      const int32_t code = kd::readDrawing(0, read.d, read.image, read.intScales, read.scales, &read.layers,
                                           &read.names, path.c_str(), &rep);
      read.sum = rep.jww;
      Drawing dr;
      const ParseResult r = parseBytes(b, dr);
      // When the in-memory parse gives neither Ok nor Partial, readDrawing must report
      // kReadNotDrawing, and nothing is compared.
      if (r.code != ParseResult::Ok && r.code != ParseResult::Partial) {
        EXPECT_EQ(code, kd::kReadNotDrawing);
        continue;
      }
      ASSERT_EQ(code, kd::kReadOk);
      kd::importJww(dr, imported.d, imported.image, imported.scales, imported.layers, imported.names, imported.sum);
      EXPECT_GT(read.d.lineCount, 0);
      // The header, every pool and each filled block must match byte for byte.
      EXPECT_TRUE(read.all() == imported.all());
    }
  }
}

}  // namespace
