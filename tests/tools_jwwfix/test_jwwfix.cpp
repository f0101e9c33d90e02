// The JWW fixture maker against drawings saved by the CAD program: a small
// reader of this test's own takes a real file into a description, and the
// writer must give back the very same bytes (header, MFC tags and indexes,
// strings, records). Then what real files cannot show: big tags, long
// counts, string forms, the forged files, the command.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "platform/system/codepage.h"
#include "platform/system/messagebox.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tools/jwwfixture/jwwfixture.h"

using namespace jwwfix;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readAll(const fs::path& p) { return oxtest::ReadBytes(p.string()); }

// Turns UTF-16 into UTF-8, joining a high surrogate with the unit after it: D840 DC0B gives
// 0x10000 + (0x40 << 10) + 0x0B = 0x2000B, written as four bytes.
std::string utf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size())
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

struct Bad {
  std::string what;
};

// Reads a whole JWW file into a description, the header through the
// library's field order, the objects on its own. Keeps every object tag it
// meets (a big tag as its DWORD) and throws Bad where the file is not sound.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}

  // Reads in file order: signature, version, every header field through forEachHeaderField, the
  // entity list, the counted block definitions (each a CDataList object with attributes, three
  // numbers, a name and its own list), and from version 700 the images.
  Drawing read() {
    Drawing d;
    if (b_.size() < kSignatureSize || std::memcmp(b_.data(), kSignature, kSignatureSize) != 0)
      throw Bad{"no signature"};
    pos = kSignatureSize;
    d.version = version_ = u32();
    // Every string read from here on must be of this form, or str() throws.
    unicode_ = d.unicodeStrings();
    forEachHeaderField(d.header, version_, Field{*this});
    entities = pos;
    list(d.entities);
    for (uint64_t i = 0, n = count(); i < n; ++i) {
      // Each definition must be an object of class CDataList; any other class makes the file
      // unsound.
      if (object() != "CDataList") throw Bad{"a block definition of another class"};
      BlockDef& b = d.blockDefs.emplace_back();
      b.a = attr();
      b.number = u32(), b.referenced = u32(), b.time = u32();
      b.name = str();
      list(b.entities);
    }
    if (version_ >= 700) {
      // Images are a DWORD count, then for each one a name, a DWORD size and that many bytes.
      for (uint32_t i = 0, n = u32(); i < n; ++i) {
        Image& im = d.images.emplace_back();
        im.name = str();
        uint32_t size = u32();
        // need throws before the copy when the image size runs past the end.
        need(size);
        im.data.assign(b_.begin() + long(pos), b_.begin() + long(pos + size));
        pos += size;
      }
    }
    return d;
  }

  size_t pos = 0;
  size_t entities = 0;          // where the entity list starts
  std::vector<uint32_t> tags;   // object tags in file order

 private:
  // forEachHeaderField calls this visitor with each header field, and the overload decides what to
  // read: 4 bytes for the integers, 8 for a double, a length-prefixed string otherwise.
  struct Field {
    Reader& r;
    void operator()(uint32_t& v) const { v = r.u32(); }
    void operator()(int32_t& v) const { v = int32_t(r.u32()); }
    void operator()(double& v) const { v = r.f64(); }
    void operator()(std::string& s) const { s = r.str(); }
  };

  void need(uint64_t n) {
    // pos never passes the end, since every read calls need first, so the subtraction cannot wrap;
    // a length near 2^64 still throws.
    if (n > b_.size() - pos) throw Bad{"the file ends at " + std::to_string(b_.size())};
  }
  // Assembles n bytes as little-endian and moves pos past them.
  uint64_t le(int n) {
    need(uint64_t(n));
    uint64_t v = 0;
    for (int k = 0; k < n; ++k) v |= uint64_t(b_[pos + size_t(k)]) << (8 * k);
    pos += size_t(n);
    return v;
  }
  uint8_t u8() { return uint8_t(le(1)); }
  uint16_t u16() { return uint16_t(le(2)); }
  uint32_t u32() { return uint32_t(le(4)); }
  double f64() {
    uint64_t u = le(8);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
  }
  // A WORD count in which 0xFFFF escapes to a DWORD: 70000 is FF FF 70 11 01 00.
  uint64_t count() {
    uint16_t w = u16();
    return w == 0xFFFF ? u32() : w;
  }
  // MFC's string prefix: a byte; on 0xFF a word; a word of 0xFFFE marks UTF-16 and restarts the
  // length from a byte; on 0xFFFF a DWORD. FF FE FF 04 reads as four UTF-16 units.
  std::string str() {
    uint64_t n = u8();
    bool uni = false;
    if (n == 0xFF) {
      n = u16();
      if (n == 0xFFFE) {
        uni = true;
        n = u8();
        if (n == 0xFF) n = u16();
      }
      if (n == 0xFFFF) n = u32();
    }
    if (uni != unicode_) throw Bad{"a string of the other form at " + std::to_string(pos)};
    need(uni ? n * 2 : n);
    if (!uni) {
      std::string s(b_.begin() + long(pos), b_.begin() + long(pos + n));
      pos += n;
      // Shift-JIS text is turned into UTF-8, so both forms come back in one encoding.
      return w32::sjisToUtf8(s);
    }
    std::u16string s;
    for (uint64_t i = 0; i < n; ++i) s.push_back(char16_t(u16()));
    return utf8(s);
  }
  // An object's class, from its tag; takes the object's index as MFC does.
  std::string object() {
    // A new class record is the new-class tag, a schema that must equal the version, a name length
    // word and the name; the class takes the next index and its first object the one after.
    uint16_t w = u16();
    if (w == kNewClassTag) {
      tags.push_back(w);
      if (u16() != version_) throw Bad{"a class schema other than the version"};
      uint16_t n = u16();
      need(n);
      std::string name(b_.begin() + long(pos), b_.begin() + long(pos + n));
      pos += n;
      classes_[next_++] = name;
      ++next_;
      return name;
    }
    // Otherwise a small tag has its class bit moved up 16 places beside its low 15 bits, or the
    // big-object tag is followed by the whole DWORD: 0x8001 is class 1, and FF 7F 72 11 01 80 is
    // class 70002.
    uint32_t tag = w == kBigObjectTag ? u32() : (uint32_t(w & kClassTag) << 16) | (w & 0x7FFF);
    // Big tags are kept as their DWORD and small ones as the WORD that was read.
    tags.push_back(w == kBigObjectTag ? tag : w);
    if (!(tag & kBigClassTag)) throw Bad{"no class tag"};
    auto it = classes_.find(tag & ~kBigClassTag);
    if (it == classes_.end()) throw Bad{"undeclared class " + std::to_string(tag & ~kBigClassTag)};
    // A back reference to a class still gives its object an index.
    ++next_;
    return it->second;
  }
  Attr attr() {
    Attr a;
    a.curve = u32();
    a.penStyle = u8();
    a.penColour = u16();
    // The pen width field exists only from version 351.
    if (version_ >= 351) a.penWidth = u16();
    a.layer = u16(), a.group = u16(), a.flags = u16();
    return a;
  }
  Line line() {
    Line e;
    e.a = attr();
    e.x1 = f64(), e.y1 = f64(), e.x2 = f64(), e.y2 = f64();
    return e;
  }
  Point point() {
    Point e;
    e.a = attr();
    e.x = f64(), e.y = f64();
    e.temporary = u32();
    // Only a coded point carries its code, angle and scale.
    if (e.a.penStyle == kCodedPoint) e.code = u32(), e.angle = f64(), e.scale = f64();
    return e;
  }
  Text text() {
    Text e;
    e.a = attr();
    e.x1 = f64(), e.y1 = f64(), e.x2 = f64(), e.y2 = f64();
    e.kind = u32();
    e.width = f64(), e.height = f64(), e.spacing = f64(), e.angle = f64();
    e.font = str();
    e.text = str();
    return e;
  }
  void list(EntityList& l) {
    for (uint64_t i = 0, n = count(); i < n; ++i) {
      std::string c = object();
      if (c == "CDataSen") {
        l.add(line());
      } else if (c == "CDataEnko") {
        Arc e;
        e.a = attr();
        e.cx = f64(), e.cy = f64(), e.r = f64();
        e.start = f64(), e.span = f64(), e.tilt = f64(), e.flatness = f64();
        e.full = u32();
        l.add(e);
      } else if (c == "CDataTen") {
        l.add(point());
      } else if (c == "CDataMoji") {
        l.add(text());
      } else if (c == "CDataSolid") {
        Solid e;
        e.a = attr();
        // The four corners are stored in the order 0, 3, 1, 2 of the arrays.
        for (int k : {0, 3, 1, 2}) e.x[k] = f64(), e.y[k] = f64();
        // The colour value is stored only when the pen colour is kOwnColour.
        if (e.a.penColour == kOwnColour) e.rgb = u32();
        l.add(e);
      } else if (c == "CDataSunpou") {
        Dimension e;
        e.a = attr();
        e.line = line();
        e.text = text();
        // From version 420 a dimension also has its SXF mode, its extension lines and its points.
        if (version_ >= 420) {
          e.sxfMode = u16();
          for (Line& x : e.ext) x = line();
          for (Point& p : e.points) p = point();
        }
        l.add(e);
      } else if (c == "CDataBlock") {
        BlockRef e;
        e.a = attr();
        e.x = f64(), e.y = f64(), e.sx = f64(), e.sy = f64(), e.rotation = f64();
        e.number = u32();
        l.add(e);
      } else {
        throw Bad{"unknown class " + c};
      }
    }
  }

  const std::vector<uint8_t>& b_;
  uint32_t version_ = 0;
  bool unicode_ = false;
  // MFC's indexes start at 1, so the first class record takes 1 and its object 2.
  uint32_t next_ = 1;
  std::map<uint32_t, std::string> classes_;
};

// Reads a whole file; false, with a failure, where it is not sound or
// has bytes after its end.
bool readWhole(const std::vector<uint8_t>& bytes, Drawing& d,
               std::vector<uint32_t>* tags = nullptr) {
  // Any Bad becomes a test failure that names where reading stopped; a file with bytes past its
  // last record also fails.
  Reader r(bytes);
  try {
    d = r.read();
  } catch (const Bad& b) {
    ADD_FAILURE() << b.what << " at " << r.pos;
    return false;
  }
  if (tags) *tags = r.tags;
  EXPECT_EQ(r.pos, bytes.size()) << "bytes after the end";
  return r.pos == bytes.size();
}

// readWhole has already recorded any failure; an unreadable file gives a default drawing.
Drawing readBack(const std::vector<uint8_t>& bytes, std::vector<uint32_t>* tags = nullptr) {
  Drawing d;
  readWhole(bytes, d, tags);
  return d;
}

fs::path realFolder() { return fs::path(OX_SOURCE_DIR) / "tests/data/jww"; }

std::vector<fs::path> realFiles() {
  std::vector<fs::path> out;
  if (!fs::is_directory(realFolder())) return out;
  for (const auto& e : fs::recursive_directory_iterator(realFolder()))
    if (e.path().extension() == ".jww") out.push_back(e.path());
  // Sorted so the files are visited in a fixed order.
  std::sort(out.begin(), out.end());
  return out;
}

// The drawings ship with the project: none found is a fault, not a reason to skip.
#define REAL_FILES(files)                   \
  std::vector<fs::path> files = realFiles(); \
  ASSERT_FALSE(files.empty()) << "no real drawings in " << realFolder();

TEST(JwwFixtureRealFiles, EveryRealFileComesBackByteForByte) {
  REAL_FILES(files);
  std::map<uint32_t, int> versions;
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.filename().string());
    std::vector<uint8_t> real = readAll(p);
    Drawing d;
    // A file that cannot be read has already failed and is not rebuilt.
    if (!readWhole(real, d)) continue;
    ++versions[d.version];
    std::vector<uint8_t> ours = build(d);
    auto diff = std::mismatch(ours.begin(), ours.end(), real.begin(), real.end());
    // Either both ranges end together, or the offset of the first difference is reported.
    EXPECT_TRUE(diff.first == ours.end() && diff.second == real.end())
        << "first difference at " << (diff.first - ours.begin()) << " of " << real.size();
  }
  // Exactly two distinct versions must be among the readable files.
  EXPECT_EQ(versions.size(), 2u) << "both 600 and 700 files";
}

// Values known from the files themselves (the paper, the text styles, the
// group scales and names a user gave): the fields are where the order says.
TEST(JwwFixtureRealFiles, FieldsLandOnTheirMeaning) {
  REAL_FILES(files);
  // A missing file gives an empty drawing, so its checks fail rather than the reader throwing.
  auto load = [](const char* name) {
    std::vector<uint8_t> b = readAll(realFolder() / name);
    if (b.empty()) return Drawing{};
    return Reader(b).read();
  };
  Drawing a = load("Test2.jww");
  EXPECT_EQ(a.version, 600u);
  EXPECT_EQ(a.header.memo.rfind("日影図", 0), 0u);
  EXPECT_EQ(a.header.paper, 2u);
  EXPECT_EQ(a.header.groups[0].state, 3u);
  EXPECT_EQ(a.header.groups[0].layers[a.header.groups[0].writeLayer].state, 3u);
  EXPECT_EQ(a.header.groups[0].layers[2].name, "　方位");
  EXPECT_DOUBLE_EQ(a.header.textStyles[0].height, 2.0);
  EXPECT_DOUBLE_EQ(a.header.textStyles[9].width, 15.0);
  EXPECT_EQ(a.header.sxfPrintPens[16].name, "darkgray");
  EXPECT_EQ(a.header.sxfLineTypeNames[8].name, "chain");
  EXPECT_EQ(a.entities.lines.size(), 38u);
  EXPECT_EQ(a.entities.texts.size(), 23u);

  Drawing b = load("block_regressions/2blocks.jww");
  EXPECT_EQ(b.version, 700u);
  EXPECT_DOUBLE_EQ(b.header.groups[1].scale, 200.0);
  EXPECT_DOUBLE_EQ(b.header.groups[15].scale, 1.0);
  EXPECT_EQ(b.header.groups[8].layers[0].name, "通り芯");
  ASSERT_EQ(b.blockDefs.size(), 2u);
  EXPECT_EQ(b.blockDefs[1].name, "2circles@@SfigorgFlag@@4");
  EXPECT_EQ(b.blockDefs[1].entities.arcs.size(), 2u);
  ASSERT_EQ(b.entities.blocks.size(), 2u);
  EXPECT_EQ(b.entities.blocks[1].number, 1u);

  // A dimension value "16,000" on a line 160 long, in a group at 1:100.
  Drawing c = load("サンプル.jww");
  auto t = std::find_if(c.entities.texts.begin(), c.entities.texts.end(),
                        [](const Text& x) { return x.text == "16,000"; });
  ASSERT_NE(t, c.entities.texts.end());
  EXPECT_DOUBLE_EQ(c.header.groups[t->a.group].scale, 100.0);
  // 160 drawing units at 1:100 is the 16,000 the text shows.
  EXPECT_TRUE(std::any_of(c.entities.lines.begin(), c.entities.lines.end(), [&](const Line& l) {
    return l.a.group == t->a.group && std::fabs(std::hypot(l.x2 - l.x1, l.y2 - l.y1) - 160) < 1e-9;
  }));
}

// With a real file's memo and names and nothing else of it, a drawing's
// entity list starts where the real one does: the defaults have the real
// lengths. The real start is found by its first class record alone.
TEST(JwwFixtureRealFiles, DefaultHeaderHasTheRealLength) {
  REAL_FILES(files);
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.filename().string());
    std::vector<uint8_t> real = readAll(p);
    Drawing src = Reader(real).read();
    // A new class record: the new-class tag FF FF followed by the schema, which is the version,
    // little-endian.
    const uint8_t rec[] = {0xFF, 0xFF, uint8_t(src.version), uint8_t(src.version >> 8)};
    auto at = std::search(real.begin(), real.end(), std::begin(rec), std::end(rec),
                          [](uint8_t x, uint8_t y) { return x == y; });
    // A hit counts only when the class name, after the two-byte name length at +4, begins with
    // CData.
    while (at != real.end() && std::memcmp(&*at + 6, "CData", 5) != 0)
      at = std::search(at + 1, real.end(), std::begin(rec), std::end(rec));
    ASSERT_NE(at, real.end());
    size_t realStart = size_t(at - real.begin()) - 2;  // the list's WORD count before it

    Drawing d;
    d.version = src.version;
    d.header.memo = src.header.memo;
    // Only the memo, the 16 group names and their 16 layer names each come from the real file;
    // every other header field keeps its default.
    for (size_t g = 0; g < 16; ++g) {
      d.header.groups[g].name = src.header.groups[g].name;
      for (size_t l = 0; l < 16; ++l)
        d.header.groups[g].layers[l].name = src.header.groups[g].layers[l].name;
    }
    Layout layout;
    build(d, &layout);
    // The default header fields must therefore write as many bytes as the real ones.
    EXPECT_EQ(layout.entities, realStart);
  }
}

// Class records the first time, back references after, one running index
// for classes and objects, a block definition's index before its own list.
TEST(JwwFixtureTags, IndexesCountAsMfcCountsThem) {
  Drawing d;
  d.version = 600;
  d.entities.add(Line{});
  d.entities.add(Line{});
  d.entities.add(BlockRef{});
  d.entities.add(Line{});
  // Two definitions with the same entities: the second one meets only classes already declared and
  // uses back references.
  for (int k = 0; k < 2; ++k) {
    BlockDef& b = d.addBlockDef("b");
    b.entities.add(Line{});
    b.entities.add(makeArc(Attr{}, 0, 0, 1));
  }
  std::vector<uint32_t> tags;
  readBack(build(d), &tags);
  // Line: class 1, object 2; line 3; block class 4, object 5; line 6;
  // CDataList class 7, object 8; line 9; arc class 10, object 11;
  // CDataList 12; line 13; arc 14.
  const std::vector<uint32_t> want = {0xFFFF, 0x8001, 0xFFFF, 0x8001, 0xFFFF, 0x8001,
                                      0xFFFF, 0x8007, 0x8001, 0x800A};
  EXPECT_EQ(tags, want);
}

TEST(JwwFixtureTags, PastIndex7FFEReferencesTakeTheBigForm) {
  // 70000 lines in a version 700 drawing: CDataSen is class 1, and the lines take indexes 2 to
  // 70001.
  Drawing d = makeLines(70000, 700);
  for (int k = 0; k < 2; ++k) d.addBlockDef("b").entities.add(Line{});
  Layout layout;
  std::vector<uint8_t> bytes = build(d, &layout);
  // 70000 entities: the count's long form.
  const uint8_t count[] = {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00};
  EXPECT_EQ(std::memcmp(bytes.data() + layout.entities, count, 6), 0);
  std::vector<uint32_t> tags;
  readBack(bytes, &tags);
  // CDataList: class 70002 (new), its object 70003, the line inside 70004;
  // the second definition refers to class 70002 in the big form.
  ASSERT_GE(tags.size(), 4u);
  const std::vector<uint32_t> tail(tags.end() - 4, tags.end());
  EXPECT_EQ(tail, (std::vector<uint32_t>{0xFFFF, 0x8001, kBigClassTag | 70002, 0x8001}));
  // 0x7FFF, then 70002 = 0x11172 with the class bit set, little-endian.
  const uint8_t big[] = {0xFF, 0x7F, 0x72, 0x11, 0x01, 0x80};
  EXPECT_NE(std::search(bytes.begin() + long(layout.blockDefs), bytes.end(), std::begin(big),
                        std::end(big)),
            bytes.end());
}

TEST(JwwFixtureStrings, LengthsTakeMfcsForms) {
  struct Case {
    uint32_t version;
    uint64_t length;
    std::vector<uint8_t> prefix;
  };
  // One byte below 255; 0xFF and a word up to 0xFFFD; past that 0xFF, 0xFFFF and a DWORD. UTF-16
  // strings put FF FE FF first and then use the same forms: 300 is FF FF 2C 01 after it.
  const Case cases[] = {
      {600, 0, {0x00}},
      {600, 254, {0xFE}},
      {600, 255, {0xFF, 0xFF, 0x00}},
      {600, 0xFFFD, {0xFF, 0xFD, 0xFF}},
      {600, 0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {600, 1u << 31, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80}},
      {700, 0, {0xFF, 0xFE, 0xFF, 0x00}},
      {700, 300, {0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01}},
      {700, 0x10000, {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    Archive ar(c.version, c.version >= 700);
    ar.stringPrefix(c.length);
    EXPECT_EQ(ar.out, c.prefix) << c.version << " " << c.length;
  }
  // Characters: Shift-JIS bytes, or UTF-16 units.
  Archive sj(600, false), u16(700, true);
  sj.string("壁A");
  // 壁 and A are one unit each and 𠀋 is a surrogate pair, so there are four units and the length
  // byte after FF FE FF is 04.
  u16.string("壁A𠀋");
  // In Shift-JIS the kanji takes two bytes and A one: length 3.
  EXPECT_EQ(sj.out, (std::vector<uint8_t>{0x03, 0x95, 0xC7, 0x41}));
  EXPECT_EQ(u16.out, (std::vector<uint8_t>{0xFF, 0xFE, 0xFF, 0x04, 0xC1, 0x58, 0x41, 0x00, 0x40,
                                           0xD8, 0x0B, 0xDC}));
}

// Texts from the real files: their end points follow from their cells,
// sizes and spacing.
TEST(JwwFixtureText, EndPointsAsTheCadPutsThem) {
  struct Case {
    const char* text;
    double width, spacing, length;
  };
  // The lengths fit this rule: each full-width character takes its width plus the spacing, each
  // half-width one takes half of both, and one trailing spacing is taken off: 13 × 11 + 8 × 5.5 -
  // 1 = 186.
  const Case cases[] = {
      {"10,000", 2.5, 0, 7.5},
      {"ＥＶ", 4, 0.5, 8.5},
      {"廊　下", 4, 0.5, 13},
      {"５ｍラインの書き方", 10, 1, 98},
      {"　敷地線を複線で５ｍ(5000mm)の位置", 10, 1, 186},
  };
  for (const Case& c : cases) {
    // At 90 degrees the text runs up the y axis, so x2 stays at 1.
    Text t = makeText(Attr{}, 1, 2, c.text, c.width, c.width, c.spacing, 90);
    EXPECT_NEAR(t.x2, 1, 1e-9) << c.text;
    EXPECT_NEAR(t.y2 - t.y1, c.length, 1e-9) << c.text;
  }
  Text v = makeText(Attr{}, 0, 0, "北側", 5, 5, 1, 0, true);
  EXPECT_EQ(v.a.flags & kVerticalText, kVerticalText);
  EXPECT_NEAR(v.y2, -11, 1e-9);  // downwards: two heights and one spacing
}

// Each forged file is sound up to its forged part, which sits where a
// reader meets it.
TEST(JwwFixtureHostile, ForgedPartsLandWhereTheReaderLooks) {
  for (uint32_t version : {600u, 700u}) {
    SCOPED_TRACE(version);
    Drawing plain;
    plain.version = version;
    Layout at;
    // The plain drawing's layout gives, for each version, where the forged parts must lie.
    build(plain, &at);
    // Passes only when reading throws Bad and its message contains what.
    auto expectBadRead = [](const std::vector<uint8_t>& b, const std::string& what) {
      Reader r(b);
      try {
        r.read();
        ADD_FAILURE() << "read to the end: " << what;
      } catch (const Bad& bad) {
        EXPECT_NE(bad.what.find(what), std::string::npos) << bad.what;
      }
    };

    // The entity count in its long form, with a DWORD of all ones.
    std::vector<uint8_t> count = forgedListCount(version, 0xFFFFFFFF);
    const uint8_t all[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(count.data() + at.entities, all, 6), 0);
    expectBadRead(count, "no class tag");  // the block count read as a third tag

    // The second object: after the count, the line's class record and body.
    size_t second = at.entities + 2 + 14 + (version >= 351 ? 47 : 45);
    // Index 5 in the small form is 05 80, and no class has been declared with that index.
    std::vector<uint8_t> small = undeclaredClassRef(version, 5);
    EXPECT_EQ(small[second], 0x05);
    EXPECT_EQ(small[second + 1], 0x80);
    expectBadRead(small, "undeclared class 5");
    // 0x9000 is past 0x7FFE, so it takes the big form: FF 7F and the DWORD 0x80009000, where
    // 0x9000 is 36864.
    std::vector<uint8_t> big = undeclaredClassRef(version, 0x9000);
    const uint8_t bigTag[] = {0xFF, 0x7F, 0x00, 0x90, 0x00, 0x80};
    EXPECT_EQ(std::memcmp(big.data() + second, bigTag, 6), 0);
    expectBadRead(big, "undeclared class 36864");

    // The string claims 2^31 characters but only ABC follows, so the reader runs out of file.
    std::vector<uint8_t> str = forgedStringLength(version, uint64_t(1) << 31);
    const std::vector<uint8_t> tail =
        version >= 700 ? std::vector<uint8_t>{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
                                              0x80, 'A', 0, 'B', 0, 'C', 0}
                       : std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80, 'A', 'B',
                                              'C'};
    ASSERT_GE(str.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), str.end() - long(tail.size())));
    expectBadRead(str, "the file ends");

    // Definition i inserts definition (i + 1) mod ring; a ring of 1 inserts itself.
    for (size_t ring : {1u, 3u}) {
      Drawing cyc = readBack(build(blockCycle(version, ring)));
      ASSERT_EQ(cyc.blockDefs.size(), ring);
      for (size_t i = 0; i < ring; ++i)
        EXPECT_EQ(cyc.blockDefs[i].entities.blocks.at(0).number, (i + 1) % ring);
    }
  }
}

TEST(JwwFixtureDrawings, MixHoldsEveryKindInItsCounts) {
  for (uint32_t version : {600u, 700u}) {
    for (size_t n : {0u, 5u, 16u, 1000u}) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(n));
      Drawing d = readBack(build(makeMix(n, version)));
      MixCounts c = mixCounts(n);
      const EntityList& e = d.entities;
      EXPECT_EQ(e.size(), n);
      EXPECT_EQ(e.lines.size(), c.lines);
      EXPECT_EQ(e.arcs.size(), c.arcs);
      EXPECT_EQ(e.points.size(), c.points);
      EXPECT_EQ(e.texts.size(), c.texts);
      EXPECT_EQ(e.solids.size(), c.solids);
      EXPECT_EQ(e.dimensions.size(), c.dimensions);
      EXPECT_EQ(e.blocks.size(), c.blocks);
      ASSERT_EQ(d.blockDefs.size(), kMixBlockDefs);
      EXPECT_FALSE(d.blockDefs[1].entities.blocks.empty()) << "a nested insertion";
      // The rarer features are checked only in the 1000-entity mix.
      if (n < 1000) continue;
      auto any = [](const auto& v, auto pred) { return std::any_of(v.begin(), v.end(), pred); };
      EXPECT_TRUE(any(e.points, [](const Point& p) { return p.temporary != 0; }));
      EXPECT_TRUE(any(e.points, [](const Point& p) { return p.a.penStyle == kCodedPoint; }));
      EXPECT_TRUE(any(e.texts, [](const Text& t) { return t.a.flags & kVerticalText; }));
      EXPECT_TRUE(any(e.texts, [](const Text& t) { return t.height != 2.5 && t.kind == 0; }));
      EXPECT_TRUE(any(e.solids, [](const Solid& s) { return s.a.penColour == kOwnColour; }));
      EXPECT_TRUE(any(e.arcs, [](const Arc& a) { return !a.full && a.flatness < 1; }));
      for (int g = 0; g < 4; ++g)
        EXPECT_TRUE(any(e.lines, [g](const Line& l) { return l.a.group == g; })) << g;
    }
  }
}

// Runs the built jwwfix with its error output discarded; returns -1 when it did not exit normally.
int run(const std::string& args) {
  std::string cmd = std::string(OX_BINARY_DIR) + "/bin/jwwfix " + args + " 2>/dev/null";
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(JwwFixtureCommand, WritesEachDrawingAndRefusesBadArguments) {
  const oxtest::TempDir tmp("jwwfix");
  const fs::path dir = tmp.path;
  struct Case {
    std::string args;
    uint32_t version;
    size_t entities;  // 0: not checked
  };
  // The version option may come before or after the rest; without it the drawing is version 700.
  const Case cases[] = {{"lines 300 OUT", 700, 300},
                        {"mix 64 OUT --version 600", 600, 64},
                        {"--version 600 sample OUT", 600, 0},
                        {"sample OUT --version 700", 700, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fs::path out = dir / "out.jww";
    std::string args = c.args;
    // OUT marks where the output path goes in each case.
    args.replace(args.find("OUT"), 3, out.string());
    ASSERT_EQ(run(args), 0);
    Drawing d = readBack(readAll(out));
    EXPECT_EQ(d.version, c.version);
    if (c.entities) {
      EXPECT_EQ(d.entities.size(), c.entities);
    } else {
      EXPECT_FALSE(d.entities.dimensions.empty());
    }
  }
  // Each malformed argument list exits with 2; a path that cannot be written exits with 1.
  for (const char* bad : {"", "lines", "lines 1x " , "mix 5", "sample a b", "lines 5 o --version 500",
                          "draw 5 o", "sample o --bogus"})
    EXPECT_EQ(run(bad), 2) << bad;
  EXPECT_EQ(run("sample " + (dir / "no/such/folder.jww").string()), 1);
}

// What the kernel holds once it has read a drawing: blocks expanded,
// dimensions as their line, extension lines and value, coded points as the
// two strokes of an arrow.
struct Flat {
  size_t lines = 0, circles = 0, points = 0, texts = 0, solids = 0;
};

// Each dimension adds 3 lines and a text, each coded point 2 lines instead of a point, and each
// block reference the entities of every definition with its number.
void flatten(const Drawing& d, const EntityList& l, Flat& f) {
  f.lines += l.lines.size() + 3 * l.dimensions.size();
  f.circles += l.arcs.size();
  f.texts += l.texts.size() + l.dimensions.size();
  f.solids += l.solids.size();
  for (const Point& p : l.points) (p.a.penStyle == kCodedPoint ? f.lines += 2 : f.points += 1);
  for (const BlockRef& b : l.blocks)
    for (const BlockDef& def : d.blockDefs)
      if (def.number == b.number) flatten(d, def.entities, f);
}

struct Opened {
  kd::ReadReport report{};
  int32_t lines = 0, circles = 0, points = 0, texts = 0, solids = 0;
};

Opened openInKernel(const std::string& path) {
  // Any message box raised while opening returns 1 at once; the handler is removed afterwards.
  w32::SetMessageBoxHandler([](uint32_t, const std::string&, const std::string&, uint32_t) {
    return 1;
  });
  KDHANDLE h = kdvcl_Create(0, 1000, 1000, 1000, 1000);
  kdvcl_open(h, 0, path.c_str());
  Opened o;
  {
    // The Locked object lives only in this block, so it is gone before kdvcl_free.
    kd::Locked in(h);
    o.report = in->lastRead;
    o.lines = in->hdr.lineCount, o.circles = in->hdr.circleCount;
    o.points = in->hdr.pointCount, o.texts = in->hdr.textCount, o.solids = in->hdr.solidCount;
  }
  kdvcl_free(h, 0);
  w32::SetMessageBoxHandler(nullptr);
  return o;
}

// Our drawings through kdvcl_open: the parser finds every entity of every
// kind the writer put in, and the kernel holds what they expand to.
TEST(JwwFixtureKernel, DrawingsOpenWithEveryEntity) {
  const oxtest::TempDir tmp("jwwfix-k");
  const fs::path dir = tmp.path;
  // 70000 entities: the list's long count, and big tags for the classes of
  // the block definitions that follow.
  const std::pair<const char*, Drawing> cases[] = {{"mix 400", makeMix(400, 600)},
                                                   {"mix 70000", makeMix(70000, 700)},
                                                   {"sample 600", sampleDrawing(600)},
                                                   {"sample 700", sampleDrawing(700)}};
  for (const auto& [name, d] : cases) {
    SCOPED_TRACE(name);
    std::string path = (dir / "d.jww").string();
    // Each drawing is written to the same path, replacing the previous one.
    ASSERT_TRUE(writeFile(path, d));
    Opened o = openInKernel(path);
    ASSERT_EQ(o.report.code, 0) << o.report.jwwReason;
    EXPECT_EQ(o.report.signature, 2);
    EXPECT_STREQ(o.report.jwwReason, "");
    const kd::JwwSummary& s = o.report.jww;
    const EntityList& e = d.entities;
    EXPECT_EQ(s.version, d.version);
    EXPECT_EQ(size_t(s.lines), e.lines.size());
    EXPECT_EQ(size_t(s.arcs), e.arcs.size());
    EXPECT_EQ(size_t(s.points), e.points.size());
    EXPECT_EQ(size_t(s.texts), e.texts.size());
    EXPECT_EQ(size_t(s.solids), e.solids.size());
    EXPECT_EQ(size_t(s.dimensions), e.dimensions.size());
    EXPECT_EQ(size_t(s.blockRefs), e.blocks.size());
    EXPECT_EQ(size_t(s.blockDefs), d.blockDefs.size());
    // Only points marked temporary that have no code count here.
    EXPECT_EQ(size_t(s.temporaryPoints),
              size_t(std::count_if(e.points.begin(), e.points.end(),
                                   [](const Point& p) { return p.temporary && !p.code; })));
    EXPECT_EQ(s.blocksNotExpanded, 0);
    EXPECT_EQ(s.entitiesDropped, 0);
    EXPECT_EQ(s.unconvertedChars, 0);
    // The kernel's own counts must equal what the drawing expands to.
    Flat f;
    flatten(d, d.entities, f);
    EXPECT_EQ(size_t(o.lines), f.lines);
    EXPECT_EQ(size_t(o.circles), f.circles);
    EXPECT_EQ(size_t(o.points), f.points);
    EXPECT_EQ(size_t(o.texts), f.texts);
    EXPECT_EQ(size_t(o.solids), f.solids);
  }
  // A block that inserts itself opens, the insertion not expanded.
  std::string path = (dir / "cycle.jww").string();
  ASSERT_TRUE(writeFile(path, blockCycle(700, 1)));
  Opened o = openInKernel(path);
  EXPECT_EQ(o.report.code, 0);
  EXPECT_GE(o.report.jww.blocksNotExpanded, 1);
}

}  // namespace
