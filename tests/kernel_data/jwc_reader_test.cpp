// Reading JWC files made by the fixture maker, good and damaged.
#include <cmath>

#include "kernel_test_util.h"
#include "tools/jwcfixture/jwcfixture.h"

using kdtest::Kernel;
using kdtest::MessageLog;
using kdtest::TempDir;

namespace {

// Holds the result of kd_open and every message it raised while the log was collecting.
struct Opened {
  int32_t result;
  std::vector<kdtest::Message> messages;
};

Opened openWith(Kernel& k, const std::string& path) {
  MessageLog log;
  // Owner 7 is passed to kd_open, and each message must carry it back.
  int32_t r = k.with([&](kd::Instance& in) {
    return kd_open(7, &in.hdr, in.headerImage, in.intScales, in.floatScales, &in.layers,
                   &in.names, path.c_str());
  });
  // The messages are copied out before the log goes out of scope.
  return {r, log.messages};
}

jwcfix::Drawing smallDrawing() {
  jwcfix::Drawing d;
  d.addLine(10, 20, 30, 40, 2, 3, 0x12, 0x40, 9);
  d.addCircle(100, 100, 25, 1, 4, 0x01);
  d.addArc(50, 50, 10, 0, 90, 3, 2, 0x01);
  d.addText(5, 5, 50, 5, 4, 0x00, 0, "AB");
  // Flag 0x20 makes this a vertical text; its three double-byte characters take 6 bytes of the
  // text buffer.
  d.addText(5, 15, 50, 15, 5, 0x00, 0x20, jwcfix::sjis("縦書き"));
  d.addPoint(1, 2, 0x03, 5);
  d.setLayerName(0x12, jwcfix::sjis("壁"));
  // This name is longer than the 16 bytes a group name keeps.
  d.setGroupName(1, jwcfix::sjis("家具グループ名長い"));
  d.memo1 = "first memo   ";
  return d;
}

TEST(JwcReader, ReadsEverySection) {
  TempDir tmp;
  jwcfix::Drawing d = smallDrawing();
  d.setGroupScale(0, 50);
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("a.jwc"), d));
  Kernel k;
  Opened o = openWith(k, tmp.file("a.jwc"));
  ASSERT_EQ(o.result, 0);
  EXPECT_TRUE(o.messages.empty());
  k.with([&](kd::Instance& in) {
    EXPECT_EQ(in.hdr.lineCount, 1);
    // The arc is read as a second circle record.
    EXPECT_EQ(in.hdr.circleCount, 2);
    EXPECT_EQ(in.hdr.textCount, 2);
    EXPECT_EQ(in.hdr.pointCount, 1);
    // Reading one line sets the line pool's capacity to 1001.
    EXPECT_EQ(in.hdr.lineCap, 1001);
    // That is 3 bytes for "AB" and its zero, and 7 for the vertical text's six bytes and its zero.
    EXPECT_EQ(in.hdr.textUsed, 3 + 7);
    // The memo's trailing spaces are trimmed.
    EXPECT_STREQ(in.hdr.memo1, "first memo");
    EXPECT_EQ(in.intScales[0], 50);
    kd::PoolLock<kd::LineRec> lines(in.hdr.linePool);
    EXPECT_FLOAT_EQ(lines[0].x2, 30.0f);
    EXPECT_EQ(lines[0].type, 2);
    EXPECT_EQ(lines[0].layer, 0x12);
    EXPECT_EQ(lines[0].flags, 0x40);
    EXPECT_EQ(lines[0].attr, 9);
    kd::PoolLock<kd::CircleRec> circles(in.hdr.circlePool);
    EXPECT_EQ(+circles[1].end, 90 * 65536);  // a copy: the packed field is not aligned
    kd::PoolLock<kd::TextRec> texts(in.hdr.textPool);
    EXPECT_EQ(texts[0].pos, 0);  // rebased from the file's 8192
    EXPECT_EQ(texts[1].pos, 3);
    EXPECT_EQ(std::memcmp(in.headerImage, "jw_cad(c)data", 13), 0);
  });
  char name[17];
  kdvcl_GetLayerText(k.h, 0x12, name);
  EXPECT_EQ(std::string(name), jwcfix::sjis("壁"));
  kdvcl_GetGroupeText(k.h, 1, name);
  // Nine double-byte characters, 18 bytes, come back as 16.
  EXPECT_EQ(std::string(name).size(), 16u);
}

TEST(JwcReader, FloatScalesShiftLaterSections) {
  TempDir tmp;
  jwcfix::Drawing d = smallDrawing();
  // With float scales the scale block is 64 bytes instead of 32, so every later section starts 32
  // bytes further on; a point read correctly shows that the shift was followed.
  d.floatScales = true;
  d.setGroupScale(0, 33.5);
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("f.jwc"), d));
  Kernel k;
  ASSERT_EQ(openWith(k, tmp.file("f.jwc")).result, 0);
  k.with([](kd::Instance& in) {
    EXPECT_EQ(in.hdr.floatScales, 1);
    EXPECT_FLOAT_EQ(in.floatScales[0], 33.5f);
    EXPECT_EQ(in.hdr.lineCount, 1);
    kd::PoolLock<kd::PointRec> p(in.hdr.pointPool);
    EXPECT_FLOAT_EQ(p[0].x, 1.0f);
  });
  EXPECT_FLOAT_EQ(kdvcl_GetNowScale(k.h), 33.5f);
}

TEST(JwcReader, MissingFieldsAndCommaRuns) {
  TempDir tmp;
  jwcfix::Drawing d;
  for (int i = 0; i < 3; ++i) d.addLine(i, 0, i + 1, 1);
  d.lineARaw = "3,0,0,0,0";
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("a.jwc"), d));
  Kernel k;
  ASSERT_EQ(openWith(k, tmp.file("a.jwc")).result, 0);
  k.with([](kd::Instance& in) {
    EXPECT_EQ(in.hdr.lineCount, 3);
    // After line A "3,0,0,0,0", style, pen colour, line type and write layer read 0, while a17,
    // a18 and the paper width keep 5, 10 and 518.
    EXPECT_EQ(in.hdr.textStyle, 0);
    EXPECT_EQ(in.hdr.penColor, 0);
    EXPECT_EQ(in.hdr.lineType, 0);
    EXPECT_EQ(in.hdr.writeLayer, 0);
    EXPECT_FLOAT_EQ(in.hdr.a17, 5.0f);
    EXPECT_FLOAT_EQ(in.hdr.a18, 10.0f);
    EXPECT_FLOAT_EQ(in.hdr.paperWidth, 518.0f);
  });

  jwcfix::Drawing e;
  for (int i = 0; i < 3; ++i) e.addLine(i, 0, i + 1, 1);
  for (int i = 0; i < 5; ++i) e.addCircle(10, 10, i + 1);
  // Empty fields between commas still count: in "3,,5," the 5 is the third field and becomes the
  // circle count, read back as value 4.
  e.lineARaw = "3,,5,";
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("b.jwc"), e));
  ASSERT_EQ(openWith(k, tmp.file("b.jwc")).result, 0);
  EXPECT_EQ(kdvcl_GetIntVaule(k.h, 4), 5);
}

TEST(JwcReader, TextBufferAddresses) {
  TempDir tmp;
  Kernel k;
  struct Case {
    jwcfix::Address start, end;
    int32_t result, size;
  } cases[] = {
      {{0, 0}, {0, 0xFA00}, 0, 64000},
      {{0, 0}, {0, 0xFA01}, 97, 64001},
      {{0x1000, 0}, {0x1000, 0x10}, 0, 16},
      {{0x0001, 0}, {0, 0}, 97, -1},  // end below start
  };
  for (const auto& c : cases) {
    jwcfix::Drawing d;
    d.lineC.start = c.start;
    d.lineC.end = c.end;
    if (c.size > 0) d.textBuffer.assign(size_t(c.size), 'x');
    ASSERT_TRUE(jwcfix::writeFile(tmp.file("t.jwc"), d));
    Opened o = openWith(k, tmp.file("t.jwc"));
    EXPECT_EQ(o.result, c.result) << c.size;
    // Refusing the text buffer raises no message.
    EXPECT_TRUE(o.messages.empty());
    if (c.size >= 0) {
      EXPECT_EQ(k.with([](kd::Instance& in) { return in.hdr.textUsed; }), c.size);
    }
  }
}

TEST(JwcReader, RefusalsWithTheirMessages) {
  TempDir tmp;
  std::vector<uint8_t> good = jwcfix::build(smallDrawing());
  jwcfix::Drawing fd = smallDrawing();
  fd.floatScales = true;
  std::vector<uint8_t> goodFloat = jwcfix::build(fd);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t result;
    const char* text;
    const char* caption;
  };
  std::vector<uint8_t> upper = good;
  // Only the first byte changes; the identification is compared exactly, so an upper-case letter
  // makes the file not a drawing.
  upper[0] = 'J';
  // The header is 1797 bytes, followed by 32 bytes of integer scales or 64 of float scales, then
  // the layer block; cutting inside any of them gives 95, with a caption naming the part.
  std::vector<Case> cases = {
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 1000), 95, "P2", "Open Error"},
      {"not jwc", upper, 99, "Illegal File", "Open Error"},
      {"short int scales", std::vector<uint8_t>(good.begin(), good.begin() + 1797 + 10), 95, "P2",
       "Open Error2n"},
      {"short float scales", std::vector<uint8_t>(goodFloat.begin(), goodFloat.begin() + 1797 + 40),
       95, "P2", "Open Error2f"},
      {"short layer block", std::vector<uint8_t>(good.begin(), good.begin() + 1797 + 32 + 100), 95,
       "P2", "Open Error3"},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(jwcfix::writeFile(tmp.file("x.jwc"), c.bytes));
    Kernel k;
    Opened o = openWith(k, tmp.file("x.jwc"));
    EXPECT_EQ(o.result, c.result) << c.name;
    ASSERT_EQ(o.messages.size(), 1u) << c.name;
    EXPECT_EQ(o.messages[0].text, c.text);
    EXPECT_EQ(o.messages[0].caption, c.caption);
    EXPECT_EQ(o.messages[0].owner, 7u);
  }
  Kernel k;
  // A file that does not exist gives 90 and a message whose text is its path.
  Opened o = openWith(k, tmp.file("missing.jwc"));
  EXPECT_EQ(o.result, 90);
  ASSERT_EQ(o.messages.size(), 1u);
  EXPECT_EQ(o.messages[0].text, tmp.file("missing.jwc"));
  EXPECT_EQ(o.messages[0].caption, "Open Error");
}

TEST(JwcReader, TruncatedSectionsReadAsZeros) {
  TempDir tmp;
  jwcfix::Drawing d;
  for (int i = 0; i < 10; ++i) d.addPoint(i + 1, i + 1);
  std::vector<uint8_t> bytes = jwcfix::build(d);
  jwcfix::Layout l = jwcfix::layoutOf(d);
  // Points are 12 bytes each, so this size ends 4 bytes into the sixth point.
  bytes.resize(l.points + 5 * 12 + 4);  // ends inside the sixth point
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("t.jwc"), bytes));
  Kernel k;
  // A section cut short is not refused: what is missing reads as zero, and no message is raised.
  Opened o = openWith(k, tmp.file("t.jwc"));
  EXPECT_EQ(o.result, 0);
  EXPECT_TRUE(o.messages.empty());
  k.with([](kd::Instance& in) {
    kd::PoolLock<kd::PointRec> p(in.hdr.pointPool);
    EXPECT_FLOAT_EQ(p[4].x, 5.0f);
    EXPECT_FLOAT_EQ(p[6].x, 0.0f);
    EXPECT_FLOAT_EQ(p[9].y, 0.0f);
  });
}

TEST(JwcReader, ImpossibleCountsAreRefused) {
  TempDir tmp;
  Kernel k;
  // A negative line count, two thousand million lines and 99999999 points are each refused with 99
  // and leave no line.
  for (const char* lineA : {"-1,0,0,0", "2000000000,0,0,0", "0,0,0,99999999"}) {
    jwcfix::Drawing d;
    d.lineARaw = lineA;
    ASSERT_TRUE(jwcfix::writeFile(tmp.file("c.jwc"), d));
    Opened o = openWith(k, tmp.file("c.jwc"));
    EXPECT_EQ(o.result, 99) << lineA;
    EXPECT_EQ(kdvcl_GetIntVaule(k.h, 3), 0);
  }
}

TEST(JwcReader, StringPositionsOutsideTheBufferAreNotFollowed) {
  TempDir tmp;
  jwcfix::Drawing d;
  d.addText(0, 0, 10, 0, 3, 0, 0, "AB");
  d.addText(0, 5, 10, 5, 3, 0, 0, "CD");
  // One position lies 100000 past the buffer's start at 8192 and another is negative; both read as
  // empty strings.
  d.texts[1].stringPos = 8192 + 100000;
  d.texts.push_back(d.texts[0]);
  d.texts[2].stringPos = -5;
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("s.jwc"), d));
  Kernel k;
  ASSERT_EQ(openWith(k, tmp.file("s.jwc")).result, 0);
  for (int i = 0; i < 3; ++i) {
    kdvcl_SetTextRecPos(k.h, i);
    kd::TextX x;
    kdvcl_GetTextToVCL(k.h, &x);
    char s[300];
    kdvcl_GetTextString(k.h, s);
    EXPECT_STREQ(s, i == 0 ? "AB" : "") << i;
  }
  // Compaction keeps the good string and drops the bad positions.
  kdvcl_TextBufCompact(k.h);
  // That is 3 bytes for "AB" and its zero, plus one zero for each of the two empty strings.
  EXPECT_EQ(k.with([](kd::Instance& in) { return in.hdr.textUsed; }), 3 + 1 + 1);
}

TEST(JwcReader, SymbolFileLoadedWhole) {
  TempDir tmp;
  std::vector<uint8_t> bytes = {'j', 'w', '_', 'c', 'a', 'd', '(', 'c', ')', 's', 'y', 'm', 1, 2, 3};
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("s.jws"), bytes));
  // kd_jwkRead returns a global block holding the whole file, which the caller unlocks and frees;
  // a missing file gives 0.
  KDHGLOBAL h = kd_jwkRead(tmp.file("s.jws").c_str());
  ASSERT_NE(h, 0u);
  EXPECT_EQ(w32::GlobalSize(h), bytes.size());
  EXPECT_EQ(std::memcmp(w32::GlobalLock(h), bytes.data(), bytes.size()), 0);
  w32::GlobalUnlock(h);
  w32::GlobalFree(h);
  EXPECT_EQ(kd_jwkRead(tmp.file("none").c_str()), 0u);
}

}  // namespace

// kdvcl_open keeps why it refused a drawing on the instance: the code, the
// part of the file and the offset, and the field out of range.
kd::ReadReport openReport(Kernel& k, const std::string& path) {
  // Collects any message the open raises, so none escapes the test.
  MessageLog quiet;
  kdvcl_open(k.h, 0, path.c_str());
  // lastRead is returned by value from inside the lock.
  return k.with([](kd::Instance& in) { return in.lastRead; });
}

TEST(JwcReader, EachRefusalIsKeptOnTheInstance) {
  TempDir tmp;
  std::vector<uint8_t> good = jwcfix::build(smallDrawing());
  jwcfix::Drawing fd = smallDrawing();
  fd.floatScales = true;
  std::vector<uint8_t> goodFloat = jwcfix::build(fd);
  auto cut = [](const std::vector<uint8_t>& b, size_t n) { return std::vector<uint8_t>(b.begin(), b.begin() + long(n)); };
  auto withLine = [](char line, const char* raw) {
    jwcfix::Drawing d = smallDrawing();
    (line == 'A' ? d.lineARaw : d.lineCRaw) = raw;
    return jwcfix::build(d);
  };
  std::vector<uint8_t> upper = good;
  upper[0] = 'J';
  std::string text = "just some words\n";
  using P = kd::FilePart;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t code;
    P part;
    int64_t offset, needed;
    uint8_t signature;
    const char* field;
    int64_t value;
  };
  // Offsets and sizes follow the layout: the header needs 1797 bytes, the scales at 1797 need 32
  // or 64, the layer block at 1829 = 1797 + 32 needs 560, and lines A and C sit at 200 and 600.
  // Signature is 1 where the file begins with the drawing identification.
  const Case cases[] = {
      {"short header", cut(good, 1000), kd::kReadTooShort, P::Header, 0, 1797, 1, "", 0},
      {"short text file", {text.begin(), text.end()}, kd::kReadTooShort, P::Header, 0, 1797, 0, "", 0},
      {"not a drawing", upper, kd::kReadNotDrawing, P::Identification, 0, 13, 0, "", 0},
      {"short int scales", cut(good, 1797 + 10), kd::kReadTooShort, P::GroupScales, 1797, 32, 1, "", 0},
      {"short float scales", cut(goodFloat, 1797 + 40), kd::kReadTooShort, P::GroupScales, 1797, 64, 1, "", 0},
      {"short layer block", cut(good, 1797 + 32 + 100), kd::kReadTooShort, P::LayerBlock, 1829, 560, 1, "", 0},
      {"text buffer too large", withLine('C', "0000:0000,0000:FA01"), kd::kReadTextBuffer, P::LineC, 600, 0, 1,
       "C1:C2", 64001},
      {"text buffer ends first", withLine('C', "0000:0010,0000:0000"), kd::kReadTextBuffer, P::LineC, 600, 0, 1,
       "C1:C2", -16},
      {"negative line count", withLine('A', "-1,0,0,0"), kd::kReadNotDrawing, P::LineA, 200, -22, 1, "A1", -1},
      {"too many points", withLine('A', "0,0,0,99999999"), kd::kReadNotDrawing, P::LineA, 200, 99999999LL * 12, 1,
       "A4", 99999999},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(jwcfix::writeFile(tmp.file("x.jwc"), c.bytes));
    Kernel k;
    kd::ReadReport r = openReport(k, tmp.file("x.jwc"));
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.part, c.part) << c.name;
    EXPECT_EQ(r.offset, c.offset) << c.name;
    // For counts, needed is the count times the record size: −1 line of 22 bytes gives −22, and
    // 99999999 points of 12 bytes give 1199999988.
    EXPECT_EQ(r.needed, c.needed) << c.name;
    EXPECT_EQ(r.signature, c.signature) << c.name;
    EXPECT_STREQ(r.field, c.field) << c.name;
    EXPECT_EQ(r.value, c.value) << c.name;
    EXPECT_EQ(r.fileSize, int64_t(c.bytes.size())) << c.name;
    // limit is the most 12-byte points the file's size could hold.
    if (std::string(c.field) == "A4") EXPECT_EQ(r.limit, int64_t(c.bytes.size()) / 12);
  }

  // A file that cannot be opened keeps the system's reason; so does a folder.
  Kernel k;
  kd::ReadReport missing = openReport(k, tmp.file("missing.jwc"));
  EXPECT_EQ(missing.code, kd::kReadCannotOpen);
  EXPECT_EQ(missing.part, P::File);
  // The reason given for a missing file is the system's own text.
  EXPECT_STREQ(missing.reason, "No such file or directory");
  MessageLog log;
  // This opens the temporary folder itself with owner 9, which raises one message whose text is
  // the folder's path.
  kdvcl_open(k.h, 9, tmp.path.c_str());
  kd::ReadReport folder = k.with([](kd::Instance& in) { return in.lastRead; });
  EXPECT_EQ(folder.code, kd::kReadCannotOpen);
  EXPECT_STREQ(folder.reason, "is a folder, not a file");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0].text, tmp.path);
  EXPECT_EQ(log.messages[0].caption, "Open Error");

  // The next read starts afresh: a good drawing leaves no refusal behind.
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("good.jwc"), good));
  // A successful read clears part and cut and records where the lines, the text buffer and the
  // names began, matching the fixture's layout.
  kd::ReadReport ok = openReport(k, tmp.file("good.jwc"));
  EXPECT_EQ(ok.code, kd::kReadOk);
  EXPECT_EQ(ok.part, P::None);
  EXPECT_EQ(ok.cut, P::None);
  jwcfix::Layout l = jwcfix::layoutOf(smallDrawing());
  EXPECT_EQ(ok.linesAt, int64_t(l.lines));
  EXPECT_EQ(ok.textBufferAt, int64_t(l.textBuffer));
  EXPECT_EQ(ok.namesAt, int64_t(l.names));
}

TEST(JwcReader, ASectionCutShortIsReportedAndStillRead) {
  TempDir tmp;
  jwcfix::Drawing d;
  for (int i = 0; i < 10; ++i) d.addPoint(i + 1, i + 1);
  std::vector<uint8_t> bytes = jwcfix::build(d);
  jwcfix::Layout l = jwcfix::layoutOf(d);
  struct Case {
    size_t size;
    kd::FilePart part;
    int64_t have, want;
  };
  // have and want count points in the points section but bytes in the names: 100 of 2304.
  const Case cases[] = {
      {l.points + 5 * 12 + 4, kd::FilePart::Points, 5, 10},  // inside the sixth point
      {l.names + 100, kd::FilePart::Names, 100, 2304},
  };
  for (const Case& c : cases) {
    // Given a size, writeFile writes only that many leading bytes.
    ASSERT_TRUE(jwcfix::writeFile(tmp.file("t.jwc"), bytes, c.size));
    Kernel k;
    kd::ReadReport r = openReport(k, tmp.file("t.jwc"));
    EXPECT_EQ(r.code, kd::kReadOk);
    EXPECT_EQ(r.cut, c.part);
    EXPECT_EQ(r.cutAt, int64_t(c.size));
    EXPECT_EQ(r.cutHave, c.have);
    EXPECT_EQ(r.cutWant, c.want);
    // Value 5, the point count, stays 10 even though only five points were whole.
    EXPECT_EQ(kdvcl_GetIntVaule(k.h, 5), 10);
  }
}

// The pools are not zeroed before the file fills them: what the file leaves
// unfilled (the rest of a section cut short, the later sections, the free
// slots) is zero also where a former drawing's records lay in that memory.
TEST(JwcReader, WhatTheFileDoesNotFillIsZeroAfterAFormerDrawing) {
  TempDir tmp;
  jwcfix::Drawing d;
  for (int i = 0; i < 300; ++i) d.addLine(i + 1, i + 2, i + 3, i + 4);
  for (int i = 0; i < 10; ++i) d.addPoint(i + 1, i + 1);
  std::vector<uint8_t> bytes = jwcfix::build(d);
  jwcfix::Layout l = jwcfix::layoutOf(d);
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("full.jwc"), bytes));
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("cut.jwc"), bytes, l.lines + 250 * 22 + 7));
  // With a reserve of 50, the line pool's capacity after 300 lines is 350.
  Kernel k(50);
  // The full drawing is read first, so its records fill the memory the cut drawing then reuses.
  EXPECT_EQ(openReport(k, tmp.file("full.jwc")).code, kd::kReadOk);
  kd::ReadReport r = openReport(k, tmp.file("cut.jwc"));
  ASSERT_EQ(r.code, kd::kReadOk);
  EXPECT_EQ(r.cut, kd::FilePart::Lines);
  k.with([](kd::Instance& in) {
    ASSERT_EQ(in.hdr.lineCap, 350);
    kd::PoolLock<kd::LineRec> p(in.hdr.linePool);
    const float x1 = p[249].x1;  // a packed field: read by value
    EXPECT_NE(x1, 0.0f);         // read from the file
    const auto* bytes = reinterpret_cast<const uint8_t*>(p.data());
    size_t nonzero = 0;
    // Lines are 22 bytes each; from the cut, 7 bytes into the 251st line, to the end of the pool,
    // no byte may remain nonzero.
    for (size_t b = 250 * 22 + 7; b < size_t(in.hdr.lineCap) * 22; ++b) nonzero += bytes[b] != 0;
    EXPECT_EQ(nonzero, 0u) << "lines past the cut and the free slots";
    kd::PoolLock<kd::PointRec> pts(in.hdr.pointPool);
    const auto* pb = reinterpret_cast<const uint8_t*>(pts.data());
    nonzero = 0;
    // The file ends inside the lines, so no point is read and the whole point pool must be zero.
    for (size_t b = 0; b < size_t(in.hdr.pointCap) * 12; ++b) nonzero += pb[b] != 0;
    EXPECT_EQ(nonzero, 0u) << "points after the cut";
    kd::PoolLock<char> text(in.hdr.textBuffer);
    nonzero = 0;
    // The drawing has no text, so the whole buffer must be zero.
    for (size_t b = 0; b < size_t(kd::kTextBufferSize); ++b) nonzero += text[b] != 0;
    EXPECT_EQ(nonzero, 0u) << "text buffer";
  });
}
