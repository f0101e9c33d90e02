// The fixture maker on its own: section offsets and sizes, the scale forms,
// the composed text lines and the chain flags. No kernel involved.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/jwcfixture/jwcfixture.h"

using namespace jwcfix;

namespace {

// Reads a NUL-ended header line at off, stopping after kTextLineSize bytes when the line has no
// NUL.
std::string headerLine(const std::vector<uint8_t>& f, size_t off) {
  const char* p = reinterpret_cast<const char*>(f.data() + off);
  return std::string(p, strnlen(p, kTextLineSize));
}

// Fields of a header line split at commas, read like atoi.
std::vector<long> fields(const std::string& line) {
  // Looping while i <= size yields a field after a trailing comma, and atol reads empty fields as
  // 0: "3,,5," gives 3, 0, 5, 0.
  std::vector<long> v;
  size_t i = 0;
  while (i <= line.size()) {
    size_t j = line.find(',', i);
    if (j == std::string::npos) j = line.size();
    v.push_back(std::atol(line.substr(i, j - i).c_str()));
    i = j + 1;
  }
  return v;
}

// Segment times 16 plus offset: "1000:0010" gives 0x10000 + 0x10 = 65552.
uint32_t linear(const std::string& addr) {  // "SSSS:OOOO"
  return uint32_t(std::stoul(addr.substr(0, 4), nullptr, 16) * 16 +
                  std::stoul(addr.substr(5, 4), nullptr, 16));
}

float f32At(const std::vector<uint8_t>& f, size_t off) {
  float v;
  std::memcpy(&v, f.data() + off, 4);
  return v;
}

int32_t i32At(const std::vector<uint8_t>& f, size_t off) {
  return int32_t(uint32_t(f[off]) | uint32_t(f[off + 1]) << 8 | uint32_t(f[off + 2]) << 16 |
                 uint32_t(f[off + 3]) << 24);
}

// The file size the reader expects, from the header the file itself carries.
size_t expectedSize(const std::vector<uint8_t>& f) {
  // Fixed parts, plus 22 bytes per line (a[0]), 32 per circle (a[1]), 24 per text (a[2]) and 12
  // per point (a[3]), plus the text buffer as the span between line C's two addresses; byte 22 'f'
  // doubles the scales from 32 to 64 bytes.
  std::vector<long> a = fields(headerLine(f, kLineAOffset));
  std::string c = headerLine(f, kLineCOffset);
  size_t scales = f[22] == 'f' ? 64 : 32;
  return 1797 + scales + 560 + 22 * a[0] + 32 * a[1] + 24 * a[2] +
         (linear(c.substr(10, 9)) - linear(c.substr(0, 9))) + 12 * a[3] + 2304;
}

// Everything lies on the A3 paper: 518 by 366.3 drawing units.
bool onA3Paper(const Drawing& d) {
  const float w = 518, h = 518.0f * 297 / 420;
  auto in = [&](float x, float y) { return x >= 0 && x <= w && y >= 0 && y <= h; };
  bool ok = d.lineA.paperSize == 3;
  for (const Line& l : d.lines) ok = ok && in(l.x1, l.y1) && in(l.x2, l.y2);
  for (const Circle& c : d.circles)
    ok = ok && in(c.cx - c.radius, c.cy - c.radius) && in(c.cx + c.radius, c.cy + c.radius);
  for (const Text& t : d.texts) ok = ok && in(t.x1, t.y1) && in(t.x2, t.y2);
  for (const Point& p : d.points) ok = ok && in(p.x, p.y);
  return ok;
}

// One line, an open three-point chain (two more lines), a circle and an ellipse, two texts and one
// point: 3, 2, 2 and 1 records.
Drawing smallDrawing(bool floatScales) {
  Drawing d;
  d.floatScales = floatScales;
  d.addLine(1, 2, 3, 4, 2, 5, 0x13, 0, 7);
  d.addChain({{0, 0}, {10, 0}, {10, 10}}, false);
  d.addCircle(50, 60, 7);
  d.addEllipse(5, 5, 3, 5000, 30, 120, 45);
  d.addText(0, 0, 10, 0, 3, 0, 0, "AB");
  d.addText(0, 5, 10, 5, 4, 0, kVertical, sjis("和室"));
  d.addPoint(7, 8, 0x21, 4);
  return d;
}

}  // namespace

TEST(JwcFixture, SectionsFollowEachOtherAndSizeMatchesHeader) {
  for (bool fl : {false, true}) {
    Drawing d = smallDrawing(fl);
    std::vector<uint8_t> f = build(d);
    Layout l = layoutOf(d);
    size_t scales = fl ? 64 : 32;
    EXPECT_EQ(f.size(), l.total);
    EXPECT_EQ(f.size(), expectedSize(f));
    // For the integer form this is 1797 + 32 + 560 + 66 + 64 + 48 + 8 + 12 + 2304 = 4891, where
    // the 8 text bytes are "AB" and two SJIS characters, each string with its NUL.
    EXPECT_EQ(f.size(), 1797 + scales + 560 + 22 * 3 + 32 * 2 + 24 * 2 + (3 + 5) + 12 + 2304);
    EXPECT_EQ(l.layerBlock, 1797 + scales);
    EXPECT_EQ(l.lines, 1797 + scales + 560);
    // First line record, first circle's angles, second text, the point.
    EXPECT_EQ(f32At(f, l.lines + 12), 4.0f);
    EXPECT_EQ(f[l.lines + 16], 2);      // type
    EXPECT_EQ(f[l.lines + 18], 0x13);   // layer code
    EXPECT_EQ(f[l.lines + 21], 7);      // attribute
    // l.circles + 32 is the second circle record, the ellipse; angles are stored as degrees times
    // 65536.
    EXPECT_EQ(i32At(f, l.circles + 32 + 14), 30 * 65536);
    EXPECT_EQ(i32At(f, l.circles + 32 + 22), 45 * 65536);
    EXPECT_EQ(f[l.circles + 32 + 12], uint8_t(5000 & 0xFF));
    // The second text's position is textBase 8192 plus the 3 bytes of "AB" and its NUL.
    EXPECT_EQ(i32At(f, l.texts + 24 + 16), 8192 + 3);
    EXPECT_EQ(f[l.texts + 24 + 22], 0x20);
    EXPECT_EQ(std::memcmp(f.data() + l.textBuffer, "AB\0", 3), 0);
    EXPECT_EQ(f32At(f, l.points + 4), 8.0f);
    EXPECT_EQ(f[l.points + 8], 0x21);
    EXPECT_EQ(f[l.points + 9], 4);
    EXPECT_EQ(f[l.layerBlock + 544 + 3], 0x30);  // remembered write layer of group 3
  }
  Drawing empty;
  // With no entities and no text only the fixed parts remain: 1797 + 32 + 560 + 2304 = 4693.
  EXPECT_EQ(build(empty).size(), 1797u + 32 + 560 + 2304);
}

TEST(JwcFixture, ScaleFormFollowsByte22) {
  Drawing d;
  d.setGroupScale(2, 50);
  std::vector<uint8_t> i = build(d);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(i.data()), 40), std::string(kIdInt, 40));
  EXPECT_EQ(i[22], '.');
  // Integer scales are 16-bit little-endian words, so group 2 sits 4 bytes in.
  EXPECT_EQ(i[1797 + 4] | i[1797 + 5] << 8, 50);

  d.floatScales = true;
  d.floatScaleValues[2] = 12.5f;
  std::vector<uint8_t> f = build(d);
  EXPECT_EQ(f[22], 'f');
  EXPECT_EQ(f.size(), i.size() + 32);
  // Float scales take 4 bytes each: group 0 keeps its default 100, and group 2 sits 8 bytes in.
  EXPECT_EQ(f32At(f, 1797), 100.0f);
  EXPECT_EQ(f32At(f, 1797 + 8), 12.5f);

  // The identification string is written over the announced form: byte 22 reads '.' while the body
  // still carries the 64-byte float block.
  d.identification = "jw_cad(c)data.......a...m..";  // 'f' body announced as '.'
  f = build(d);
  EXPECT_EQ(f[22], '.');
  EXPECT_EQ(f.size(), i.size() + 32);
}

TEST(JwcFixture, ComposedTextLines) {
  Drawing d;
  EXPECT_EQ(composeLineA(d),
            "0,0,0,0,0,3,3,1,1,100,0,2,2,1,0.000000,0.000000,0.000,0.000,0,0,0,0,0,0,0,"
            "5.000,5.000,0.000,0.000,0,518,0");
  EXPECT_EQ(composeLineB(d),
            "0.0,0.0,0.0,0.0,0,0,0,0,0,0,0.0,0.0,0.0,0.0,0.0,0.0,0,0,0,0.000,0.000,0.000,0.000,"
            "0.000,0.000,0.000000,0.000000,1.000000");
  EXPECT_EQ(composeLineC(d),
            "0000:0000,0000:0000,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.000,"
            "0.000,0.000,0.000,0.000,0.000,0.000,0.000,0.000,0,0,115,0");

  d.addLine(0, 0, 1, 1);
  d.addText(0, 0, 1, 0, 1, 0, 0, "0123456789A");  // 12 bytes with the NUL
  // The first four counts read "1,0,1,7": the real line count, circle count and text count, then
  // pointCount written exactly as set.
  d.lineA.pointCount = 7;                          // counts can lie
  d.lineA.scale = 49.5f;                           // "%.0f" rounds to even
  // 0x35 is written in decimal, as the 53 in field 10.
  d.lineA.writeLayer = 0x35;
  d.lineA.a15 = 1.25f;
  d.lineB.b1to4[0] = 0.25f;
  d.lineB.b5to10[1] = -3;
  d.lineC.c3to20[16] = -23.45f;
  d.lineC.c21to24[1] = -1;
  EXPECT_EQ(composeLineA(d).substr(0, 45), "1,0,1,7,0,3,3,1,1,50,53,2,2,1,1.250000,0.0000");
  EXPECT_EQ(composeLineB(d).substr(0, 20), "0.2,0.0,0.0,0.0,0,-3");
  std::string c = composeLineC(d);
  // With no start set, line C's end address is the 12 text-buffer bytes, 0000:000C.
  EXPECT_EQ(c.substr(0, 20), "0000:0000,0000:000C,");
  EXPECT_NE(c.find(",-23.450,0.000,0,-1,115,0"), std::string::npos);  // C19 .. C24

  d.lineC.start = Address{0x1000, 0};
  d.lineC.end = Address{0x1000, 0x10};
  EXPECT_EQ(composeLineC(d).substr(0, 20), "1000:0000,1000:0010,");

  // Verbatim lines: written as given; 200 bytes or more leave no NUL.
  d.lineARaw = "3,,5,";
  // Line B is cut at its slot, so line C still begins with its own composed "1000:".
  d.lineBRaw = std::string(250, '9');
  std::vector<uint8_t> f = build(d);
  EXPECT_EQ(headerLine(f, kLineAOffset), "3,,5,");
  EXPECT_EQ(f[kLineBOffset + 199], '9');
  EXPECT_EQ(f[kLineCOffset], '1');
}

TEST(JwcFixture, ChainFlagsAndTextPositions) {
  // A lone segment is both start and end (0xC0); in longer chains the first is 0x40, the middle
  // ones 0x80 and the last 0xC0.
  EXPECT_EQ(chainFlags(0, 1), 0xC0);
  EXPECT_EQ(chainFlags(0, 3), 0x40);
  EXPECT_EQ(chainFlags(1, 3), 0x80);
  EXPECT_EQ(chainFlags(2, 3), 0xC0);

  Drawing d;
  // A closed four-point chain gives four lines, a two-point chain one segment, and a one-point
  // chain none: 5 lines in all.
  d.addChain({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
  d.addChain({{5, 5}, {6, 6}}, false);
  d.addChain({{9, 9}}, false);  // nothing
  ASSERT_EQ(d.lines.size(), 5u);
  const uint8_t want[] = {0x40, 0x80, 0x80, 0xC0, 0xC0};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(d.lines[i].flags, want[i]) << i;
  EXPECT_EQ(d.lines[3].x2, 0.0f);  // closed back to the first point
  EXPECT_EQ(d.lines[3].y2, 0.0f);

  d.textBase = 8192;
  d.addText(0, 0, 1, 0, 1, 0, 0, "A");
  d.addText(0, 0, 1, 0, 1, 0, 0, "BCDEFGHIJK");
  d.addText(0, 0, 1, 0, 1, 0, 0, "");
  // Each text takes its bytes plus a NUL: 8192, then 8192 + 2, then 8194 + 11, and 14 bytes in all
  // after the empty string's NUL.
  EXPECT_EQ(d.texts[0].stringPos, 8192);
  EXPECT_EQ(d.texts[1].stringPos, 8194);
  EXPECT_EQ(d.texts[2].stringPos, 8205);
  EXPECT_EQ(d.textBuffer.size(), 14u);

  // Degrees times 65536: 90 gives 5898240 and -23.5 gives -1540096.
  EXPECT_EQ(fixedDegrees(90), 5898240);
  EXPECT_EQ(fixedDegrees(-23.5), -1540096);
}

TEST(JwcFixture, MemosAndNamesAreCutAndPadded) {
  Drawing d;
  d.memo1 = "memo";
  d.memo2 = std::string(40, 'x');
  d.setLayerName(0x12, "ABCDEFGHIJ");
  d.setLayerName(0x13, std::string("ABCDEFG") + sjis("和"));  // would split at byte 8
  d.setGroupName(15, sjis("文字・寸法"));
  std::vector<uint8_t> f = build(d);
  // memo1 is padded with spaces to its 32 bytes at offset 40; memo2 is cut to 32 bytes at offset
  // 72, and byte 104 stays 0.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[40]), 32), "memo" + std::string(28, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[72]), 32), std::string(32, 'x'));
  EXPECT_EQ(f[104], 0);
  size_t names = layoutOf(d).names;
  // Layer names take 8 bytes per layer code; a two-byte SJIS character that would cross byte 8 is
  // dropped and the slot is padded with NULs.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[names + 0x12 * 8]), 8), "ABCDEFGH");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[names + 0x13 * 8]), 8),
            std::string("ABCDEFG\0", 8));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&f[names + 2048 + 15 * 16])), sjis("文字・寸法"));
}

TEST(JwcFixture, SampleDrawing) {
  Drawing d = sampleDrawing();
  std::vector<uint8_t> f = build(d);
  EXPECT_EQ(f.size(), expectedSize(f));
  std::vector<long> a = fields(headerLine(f, kLineAOffset));
  EXPECT_EQ(a[11], 3);   // A3
  EXPECT_EQ(a[9], 100);  // 1:100
  EXPECT_LT(d.textBuffer.size(), kMaxTextBuffer);
  EXPECT_EQ(d.texts.front().stringPos, 8192);

  EXPECT_TRUE(onA3Paper(d));

  // The committed copy is what the maker makes now.
  std::ifstream in_(std::string(OX_SOURCE_DIR) + "/examples/sample.jwc", std::ios::binary);
  if (!in_) GTEST_SKIP() << "examples/sample.jwc not found";
  std::vector<uint8_t> committed{std::istreambuf_iterator<char>(in_), {}};
  EXPECT_TRUE(committed == f) << "examples/sample.jwc is stale: build the target jwc_sample_update";
}

TEST(JwcFixture, BenchmarkDrawingsAreConsistent) {
  // 1001 lines built as chains: each chain start (0x40) has a matching end (0xC0), and no line has
  // type 1.
  Drawing l = makeLines(1001, true);
  ASSERT_EQ(l.lines.size(), 1001u);
  size_t starts = 0, ends = 0;
  for (const Line& x : l.lines) {
    EXPECT_NE(x.type, 1);
    starts += x.flags == 0x40;
    ends += x.flags == 0xC0;
  }
  EXPECT_GT(starts, 0u);
  EXPECT_EQ(starts, ends);
  for (const Drawing& d : {l, makeArcs(500), makeTexts(500), makePoints(500)}) {
    std::vector<uint8_t> f = build(d);
    EXPECT_EQ(f.size(), expectedSize(f));
    EXPECT_TRUE(onA3Paper(d));
  }
}
