// The shared decoding of record fields: nothing is read from a record too
// short for it, and counts that run past the record are refused.
#include <gtest/gtest.h>

#include <functional>

#include "platform/metafile/emf_records.h"

using namespace w32;

namespace {

// A record of the given size, its fields after the head all 0 unless set.
struct RecordBytes {
  // The record bytes: type at 0 and size at 4 as little-endian words, the rest 0 until put.
  std::vector<uint8_t> bytes;
  RecordBytes(uint32_t type, uint32_t size) : bytes(size, 0) {
    put(0, type);
    put(4, size);
  }
  void put(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  }
  // The record's size is the byte count, so a reader sees exactly these bytes and nothing past
  // them.
  EmfRecord record() const { return EmfRecord{rdU32(bytes.data()), bytes.data(), uint32_t(bytes.size())}; }
};

// Each reader must refuse every size from the bare head up to one word short, and accept its least
// size. A CREATEPEN of 28 is the 8-byte head, the pen index and 16 bytes of style, width point and
// colour. A font of 104 is the head, the index and a 92-byte LOGFONTW.
TEST(EmfRecords, EachReaderNeedsItsWholeRecord) {
  EmfPenFields pen;
  EmfBrushFields brush;
  EmfShapeFields shape;
  EmfTextFields text;
  LOGFONTW lf;
  uint32_t ih = 0;
  struct Case {
    uint32_t type;
    uint32_t size;  // the least the reader accepts
    std::function<bool(const EmfRecord&)> read;
  } cases[] = {
      {EMR_CREATEPEN, 28, [&](const EmfRecord& r) { return ReadEmfCreatePen(r, pen); }},
      {EMR_EXTCREATEPEN, 52, [&](const EmfRecord& r) { return ReadEmfExtCreatePen(r, pen); }},
      {EMR_CREATEBRUSHINDIRECT, 24, [&](const EmfRecord& r) { return ReadEmfCreateBrush(r, brush); }},
      {EMR_EXTCREATEFONTINDIRECTW, 104, [&](const EmfRecord& r) { return ReadEmfCreateFont(r, ih, lf); }},
      {EMR_RECTANGLE, 24, [&](const EmfRecord& r) { return ReadEmfShape(r, shape); }},
      {EMR_ROUNDRECT, 32, [&](const EmfRecord& r) { return ReadEmfShape(r, shape); }},
      {EMR_PIE, 40, [&](const EmfRecord& r) { return ReadEmfShape(r, shape); }},
      {EMR_SETWINDOWEXTEX, 16,
       [](const EmfRecord& r) {
         EmfMapping m;
         // changed starts true, so the case fails only if the record is refused or the reader
         // clears it.
         bool changed = true;
         return ApplyEmfMappingRecord(r, m, &changed) && changed;
       }},
      {EMR_MODIFYWORLDTRANSFORM, 36,
       [](const EmfRecord& r) {
         EmfMapping m;
         bool changed = true;
         return ApplyEmfMappingRecord(r, m, &changed) && changed;
       }},
  };
  for (const Case& c : cases) {
    for (uint32_t size = 8; size < c.size; size += 4)
      EXPECT_FALSE(c.read(RecordBytes(c.type, size).record())) << c.type << " of " << size;
    EXPECT_TRUE(c.read(RecordBytes(c.type, c.size).record())) << c.type;
  }
  // Another type is no shape and no mapping record.
  EXPECT_FALSE(ReadEmfShape(RecordBytes(EMR_LINETO, 64).record(), shape));
  EmfMapping m;
  EXPECT_FALSE(ApplyEmfMappingRecord(RecordBytes(EMR_LINETO, 64).record(), m, nullptr));
}

TEST(EmfRecords, PointsAndDashesThatRunPastTheRecordAreRefused) {
  // Points start at 28, after the bounds and count. The 12 bytes hold three 16-bit points but not
  // four, and not two 32-bit points of 8 bytes each. A count of 0xFFFFFFFF is refused rather than
  // wrapping the size.
  RecordBytes poly(EMR_POLYLINE16, 28 + 3 * 4);
  std::vector<EmfPoint> pts;
  EXPECT_TRUE(ReadEmfPoints(poly.record(), 28, 3, true, pts));
  EXPECT_EQ(pts.size(), 3u);
  EXPECT_FALSE(ReadEmfPoints(poly.record(), 28, 4, true, pts));
  EXPECT_FALSE(ReadEmfPoints(poly.record(), 28, 2, false, pts));
  EXPECT_FALSE(ReadEmfPoints(poly.record(), 28, 0xFFFFFFFFu, true, pts));

  // A user-styled geometric pen with 2 dashes in the record; claiming 3 or
  // 17 drops them all and keeps the pen.
  for (uint32_t claimed : {2u, 3u, 17u}) {
    // Style is at 28, width at 32, dash count at 48 and dashes from 52. The record ends at 60,
    // room for two.
    RecordBytes ext(EMR_EXTCREATEPEN, 52 + 2 * 4);
    ext.put(28, PS_GEOMETRIC | PS_USERSTYLE);
    ext.put(32, 5);
    ext.put(48, claimed);
    ext.put(52, 7);
    ext.put(56, 9);
    EmfPenFields f;
    ASSERT_TRUE(ReadEmfExtCreatePen(ext.record(), f));
    EXPECT_EQ(f.width, 5);
    const std::vector<DWORD> want = claimed == 2 ? std::vector<DWORD>{7, 9} : std::vector<DWORD>{};
    EXPECT_EQ(f.dashes, want) << claimed;
  }
}

TEST(EmfRecords, TextHeadsWithoutDrawableCharactersAreRefused) {
  struct Case {
    const char* what;
    uint32_t count, offString, options;
    bool ok;
  } cases[] = {
      {"four characters inside", 4, 76, 0, true},
      {"no characters", 0, 76, 0, false},
      {"more than 2^20 characters", 0x100001, 76, 0, false},
      {"glyph indexes", 4, 76, ETO_GLYPH_INDEX, false},
      {"characters past the end", 5, 76, 0, false},
      {"string offset past the end", 1, 0xFFFFFFF0u, 0, false},
  };
  for (const Case& c : cases) {
    // An 84-byte record: count at 44, string offset at 48, options at 52, and 8 bytes from 76
    // holding four UTF-16 characters, so five run past.
    RecordBytes r(EMR_EXTTEXTOUTW, 76 + 8);
    r.put(44, c.count);
    r.put(48, c.offString);
    r.put(52, c.options);
    EmfTextFields f;
    EXPECT_EQ(ReadEmfText(r.record(), true, f), c.ok) << c.what;
  }
  EmfTextFields f;
  // 72 bytes is shorter than the 76-byte text head.
  EXPECT_FALSE(ReadEmfText(RecordBytes(EMR_EXTTEXTOUTA, 72).record(), false, f));
}

TEST(EmfRecords, FontFaceNameAlwaysEnds) {
  RecordBytes r(EMR_EXTCREATEFONTINDIRECTW, 104);
  // The face name runs from byte 40 (head 8, index 4, 28 bytes of LOGFONTW fields) to 104. Only
  // the low byte of each unit is set, so each reads u'A'.
  for (size_t at = 40; at < 104; at += 2) r.bytes[at] = 'A';
  LOGFONTW lf;
  uint32_t ih = 0;
  ASSERT_TRUE(ReadEmfCreateFont(r.record(), ih, lf));
  EXPECT_EQ(lf.lfFaceName[30], u'A');
  EXPECT_EQ(lf.lfFaceName[31], 0);
}

TEST(EmfRecords, RestoreLevels) {
  struct Case {
    int32_t rel;
    size_t depth, levels;
  } cases[] = {
      {-1, 3, 1}, {-3, 3, 3}, {-4, 3, 0}, {0, 3, 0},         {1, 3, 3},
      {3, 3, 1},  {4, 3, 0},  {-1, 0, 0}, {INT32_MIN, 5, 0},
  };
  // EmfRestoreLevels on its own, with the same cases the player's test checks.
  for (const Case& c : cases)
    EXPECT_EQ(EmfRestoreLevels(c.rel, c.depth), c.levels) << c.rel << " at depth " << c.depth;
}

}  // namespace
