// Recording into EMF records, saving as EMF and as placeable WMF, loading back.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "metafile_test_util.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile/metafile_canvas.h"
#include "platform/system/codepage.h"

using namespace w32;

namespace {

std::vector<uint32_t> Types(const Metafile& mf) {
  std::vector<uint32_t> t;
  for (EmfRecord r : mf) t.push_back(r.type);
  return t;
}

std::vector<EmfRecord> OfType(const Metafile& mf, uint32_t type) {
  std::vector<EmfRecord> out;
  for (EmfRecord r : mf)
    if (r.type == type) out.push_back(r);
  return out;
}

TEST(MetafileRecord, SampleBecomesTheExpectedRecords) {
  Metafile mf;
  mftest::RecordSample(mf);
  // MMWidth and MMHeight are in hundredths of a millimetre. 10000 is 100 mm, and 100 / 25.4 * 96 =
  // 377.95, which rounds to 378 pixels; 75 mm gives 283.46 and so 283.
  EXPECT_EQ(mf.MMWidth(), 10000);
  EXPECT_EQ(mf.MMHeight(), 7500);
  EXPECT_EQ(mf.Width(), 378);
  EXPECT_EQ(mf.Height(), 283);

  std::vector<uint32_t> t = Types(mf);
  ASSERT_GE(t.size(), 3u);
  EXPECT_EQ(t[0], EMR_SETMAPMODE);
  // Record offsets count from the start of the record, including its 8-byte type and size, so the
  // first parameter of a record sits at 8.
  EXPECT_EQ(OfType(mf, EMR_SETMAPMODE)[0].u32(8), uint32_t(MM_ISOTROPIC));
  EmfRecord wext = OfType(mf, EMR_SETWINDOWEXTEX).at(0);
  EXPECT_EQ(wext.i32(8), 8000);
  EXPECT_EQ(wext.i32(12), 6000);
  EmfRecord vext = OfType(mf, EMR_SETVIEWPORTEXTEX).at(0);
  EXPECT_EQ(vext.i32(8), 378);

  // Pens with their widths and styles.
  std::vector<EmfRecord> pens = OfType(mf, EMR_CREATEPEN);
  ASSERT_EQ(pens.size(), 3u);
  EXPECT_EQ(pens[0].u32(12), PS_SOLID);
  EXPECT_EQ(pens[0].i32(16), 60);
  EXPECT_EQ(pens[0].u32(24), RGB(0, 0, 255));
  EXPECT_EQ(pens[1].u32(12), PS_DASH);
  EXPECT_EQ(pens[1].i32(16), 0);

  // Every record is framed and 4-aligned; the object table reuses freed slots.
  std::set<uint32_t> live;
  uint32_t maxIndex = 0;
  for (EmfRecord r : mf) {
    EXPECT_EQ(r.size % 4, 0u);
    EXPECT_GE(r.size, 8u);
    if (r.type == EMR_CREATEPEN || r.type == EMR_CREATEBRUSHINDIRECT ||
        r.type == EMR_EXTCREATEFONTINDIRECTW) {
      uint32_t ih = r.u32(8);
      EXPECT_GT(ih, 0u);
      EXPECT_FALSE(live.count(ih)) << "slot " << ih << " created twice";
      live.insert(ih);
      maxIndex = std::max(maxIndex, ih);
    } else if (r.type == EMR_DELETEOBJECT) {
      EXPECT_TRUE(live.erase(r.u32(8))) << "deleting a slot that holds nothing";
    } else if (r.type == EMR_SELECTOBJECT) {
      uint32_t ih = r.u32(8);
      EXPECT_TRUE((ih & ENHMETA_STOCK_OBJECT) || live.count(ih));
    }
  }
  // RecordSample creates five objects (three pens, a brush and a font) but deletes each one before
  // the next is made. With slot reuse the indices stay at 1 and 2; a fresh index per object would
  // reach 5 and fail here.
  EXPECT_LE(maxIndex, 3u) << "freed slots should be reused";
  // RecordSample deletes everything it creates, so every slot must end empty.
  EXPECT_TRUE(live.empty());
  // Stock objects are selected by index.
  bool nullBrush = false;
  // Stock objects never get a slot: their select record carries the ENHMETA_STOCK_OBJECT bit or-ed
  // with the stock number.
  for (EmfRecord r : OfType(mf, EMR_SELECTOBJECT))
    nullBrush |= r.u32(8) == (ENHMETA_STOCK_OBJECT | NULL_BRUSH);
  EXPECT_TRUE(nullBrush);

  // The text carries its font and one advance per character.
  EmfRecord font = OfType(mf, EMR_EXTCREATEFONTINDIRECTW).at(0);
  // The LOGFONTW follows the index at 12, so lfHeight is at 12, lfCharSet at 35 and lfFaceName
  // starts at 40.
  EXPECT_EQ(font.i32(12), -500);
  EXPECT_EQ(font.data[35], SHIFTJIS_CHARSET);
  EXPECT_EQ(char16_t(rdU16(font.data + 40)), u'Ｍ');
  EmfRecord text = OfType(mf, EMR_EXTTEXTOUTW).at(0);
  // In EMR_EXTTEXTOUTW the EMRTEXT puts the character count at 44, the string offset at 48 and the
  // advance-array offset at 72, all measured from the record start. "AB日本" gives 4.
  ASSERT_EQ(text.u32(44), 4u);
  uint32_t offString = text.u32(48), offDx = text.u32(72);
  // has(off, n) confirms that n bytes from off lie inside the record before anything is read
  // there. offString + 4 is the third UTF-16 unit, 日, and offDx + 8 is the third 4-byte advance.
  ASSERT_TRUE(text.has(offString, 8));
  EXPECT_EQ(char16_t(rdU16(text.data + offString + 4)), u'日');
  ASSERT_NE(offDx, 0u);
  ASSERT_TRUE(text.has(offDx, 16));
  int32_t a = text.i32(offDx), kanji = text.i32(offDx + 8);
  EXPECT_GT(a, 100);
  EXPECT_LT(a, kanji) << "a half-width letter advances less than a kanji";
  // lfHeight -500 asks for 500-unit characters, so a full-width kanji is expected to advance close
  // to 500.
  EXPECT_NEAR(kanji, 500, 60);

  // Bounds in reference pixels: the picture covers about 18..360 x 18..265.
  RECT b = mf.Header().bounds;
  EXPECT_NEAR(b.left, 19, 3);
  EXPECT_NEAR(b.top, 19, 3);
  EXPECT_NEAR(b.right, 358, 4);
  EXPECT_NEAR(b.bottom, 264, 4);
}

// Text advances come from the font selected when the text is drawn, also
// after RestoreDC has brought back an earlier font.
TEST(MetafileRecord, TextAfterRestoreDcIsMeasuredWithTheRestoredFont) {
  // Records a "W" with the small font, optionally after selecting the big font inside a SaveDC /
  // RestoreDC pair, and returns its first advance. If the recorder still measured with the big
  // font after the restore, the advance would be about ten times larger.
  auto advanceOfW = [](bool restore) {
    Metafile mf;
    mf.SetMMWidth(10000);
    mf.SetMMHeight(7500);
    {
      MetafileCanvas canvas(mf);
      HDC dc = canvas.Handle();
      LOGFONTW small{};
      small.lfHeight = -20;
      small.lfWeight = 400;
      LOGFONTW big = small;
      big.lfHeight = -200;
      HFONT a = CreateFontIndirectW(&small), b = CreateFontIndirectW(&big);
      SelectObject(dc, a);
      if (restore) {
        int saved = SaveDC(dc);
        SelectObject(dc, b);
        RestoreDC(dc, saved);
      }
      TextOutW(dc, 10, 10, u"W", 1);
      // The stock font goes back in first so that neither a nor b is selected when it is deleted.
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
      DeleteObject(a);
      DeleteObject(b);
    }
    // The canvas was destroyed at the closing brace above, so the recording is complete before its
    // records are read.
    EmfRecord text = OfType(mf, EMR_EXTTEXTOUTW).at(0);
    return text.i32(text.u32(72));
  };
  int plain = advanceOfW(false);
  EXPECT_GT(plain, 0);
  EXPECT_EQ(advanceOfW(true), plain);
}

TEST(MetafileRecord, EmfFileLayoutAndRoundTrip) {
  Metafile mf;
  mftest::RecordSample(mf);
  std::vector<uint8_t> bytes = mf.SaveToEmfBytes();
  ASSERT_GE(bytes.size(), 128u);
  EXPECT_EQ(bytes.size() % 4, 0u);
  EXPECT_EQ(rdU32(bytes.data()), EMR_HEADER);
  uint32_t hsize = rdU32(bytes.data() + 4);
  // 108 bytes is the header up to and including szlMicrometers at 100..107.
  EXPECT_EQ(hsize, 108u);
  EXPECT_EQ(rdU32(bytes.data() + 40), ENHMETA_SIGNATURE);
  EXPECT_EQ(rdU32(bytes.data() + 48), bytes.size());                 // nBytes
  // The +2 is for the header and EOF records, which RecordCount leaves out.
  EXPECT_EQ(rdU32(bytes.data() + 52), mf.RecordCount() + 2);         // nRecords
  EXPECT_EQ(rdU16(bytes.data() + 56), 3u);                           // nHandles: slots 1, 2 and 0
  EXPECT_EQ(rdI32(bytes.data() + 24), 0);                            // rclFrame
  EXPECT_EQ(rdI32(bytes.data() + 32), 10000);
  EXPECT_EQ(rdI32(bytes.data() + 36), 7500);
  EXPECT_EQ(rdI32(bytes.data() + 72), 1920);                         // szlDevice
  EXPECT_EQ(rdI32(bytes.data() + 76), 1080);
  EXPECT_EQ(rdI32(bytes.data() + 80), 508);                          // szlMillimeters
  // 508 mm is 508000 µm. The height follows the same 1920 x 1080 device aspect: 508000 * 1080 /
  // 1920 = 285750.
  EXPECT_EQ(rdI32(bytes.data() + 100), 508000);                      // szlMicrometers
  EXPECT_EQ(rdI32(bytes.data() + 104), 285750);
  // The EOF record is 20 bytes, and its last field repeats that size.
  EXPECT_EQ(rdU32(bytes.data() + bytes.size() - 20), EMR_EOF);
  EXPECT_EQ(rdU32(bytes.data() + bytes.size() - 4), 20u);

  Metafile back;
  back.LoadFromBytes(bytes);
  EXPECT_TRUE(back.warning().empty()) << back.warning();
  // A load must reproduce the same records, and saving again must give the identical bytes.
  EXPECT_EQ(back.RecordBytes(), mf.RecordBytes());
  EXPECT_EQ(back.RecordCount(), mf.RecordCount());
  EXPECT_EQ(back.MMWidth(), 10000);
  EXPECT_EQ(back.MMHeight(), 7500);
  EXPECT_EQ(back.SaveToEmfBytes(), bytes);

  std::string dir = mftest::TempDir();
  mf.SaveToFile(dir + "/a.emf");
  EXPECT_EQ(mftest::ReadAll(dir + "/a.emf"), bytes);
  Metafile fromFile;
  fromFile.LoadFromFile(dir + "/a.emf");
  EXPECT_EQ(fromFile.RecordBytes(), mf.RecordBytes());
  // A missing file and a folder that does not exist both surface as MetafileError, not as silent
  // empty results.
  EXPECT_THROW(fromFile.LoadFromFile(dir + "/missing.emf"), MetafileError);
  EXPECT_THROW(mf.SaveToFile(dir + "/no/such/folder/a.emf"), MetafileError);
}

TEST(MetafileRecord, EmptyMetafileAndClear) {
  Metafile mf;
  EXPECT_TRUE(mf.Empty());
  { MetafileCanvas canvas(mf); }
  EXPECT_EQ(mf.RecordCount(), 0u);
  // With nothing drawn, the bounds are left inverted; right = -1 marks them as empty.
  EXPECT_EQ(mf.Header().bounds.right, -1) << "nothing drawn: empty bounds";
  std::vector<uint8_t> bytes = mf.SaveToEmfBytes();
  // The empty file still holds two records: the header and EOF.
  EXPECT_EQ(rdU32(bytes.data() + 52), 2u);
  mftest::RecordSample(mf);
  EXPECT_FALSE(mf.Empty());
  mf.Clear();
  EXPECT_TRUE(mf.Empty());
  EXPECT_EQ(mf.RecordCount(), 0u);
}

TEST(MetafileRecord, SizeComesFromBoundsWhenNotGiven) {
  Metafile mf;
  {
    MetafileCanvas canvas(mf);
    HDC dc = canvas.Handle();
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 95, 47);
  }
  // With no size set and no mapping, a line from 0,0 to 95,47 inks pixels 0..95 by 0..47, so the
  // picture is 96 x 48.
  EXPECT_NEAR(mf.Width(), 96, 1);
  EXPECT_NEAR(mf.Height(), 48, 1);
}

// LineSegments hands the recorder whole runs of lines; the file must be the
// one the MoveToEx / LineTo pairs make, bounds included, under any mapping:
// scaled (the corners of the run give the bounds), rotated (every point
// does), and with a wide pen; on a surface it draws the same pixels.
TEST(MetafileRecord, LineSegmentsRecordWhatMovesAndLinesWould) {
  // Multiplying by primes scatters 300 points over -1000..1000 by -800..800. The two extreme
  // points added after them make the last segment overflow any scaled 32-bit arithmetic. 302
  // points give 151 segments.
  std::vector<POINT> pts;
  for (int i = 0; i < 300; ++i)
    pts.push_back(POINT{(i * 7919) % 2001 - 1000, (i * 104729) % 1601 - 800});
  pts.push_back(POINT{INT32_MAX / 2, -5});
  pts.push_back(POINT{-7, INT32_MIN / 2});
  const int segments = int(pts.size() / 2);

  enum Mapping { Isotropic, Rotated, Huge };
  for (Mapping m : {Isotropic, Rotated, Huge}) {
    for (int penWidth : {0, 6}) {
      auto record = [&](bool together, POINT* end) {
        Metafile mf;
        mf.SetMMWidth(21000);
        mf.SetMMHeight(14850);
        {
          MetafileCanvas canvas(mf);
          HDC dc = canvas.Handle();
          SetMapMode(dc, MM_ISOTROPIC);
          SetWindowExtEx(dc, 8000, 5657, nullptr);
          // Huge maps 8000 logical units onto 2,000,000,000 device units, so device coordinates
          // overflow 32 bits.
          SetViewportExtEx(dc, m == Huge ? 2000000000 : 794, m == Huge ? 1414000000 : 561, nullptr);
          if (m == Rotated) {
            SetGraphicsMode(dc, GM_ADVANCED);
            // Rotating by 0.8 / 0.6 tilts the run, so the bounds depend on every point, not only
            // the extreme corners.
            XFORM xf{0.8f, 0.6f, -0.6f, 0.8f, 10, 20};
            SetWorldTransform(dc, &xf);
          }
          HPEN pen = CreatePen(PS_SOLID, penWidth, 0x00336699);
          HGDIOBJ old = SelectObject(dc, pen);
          if (together) {
            EXPECT_TRUE(LineSegments(dc, pts.data(), segments));
          } else {
            for (int i = 0; i < segments; ++i) {
              MoveToEx(dc, pts[2 * i].x, pts[2 * i].y, nullptr);
              LineTo(dc, pts[2 * i + 1].x, pts[2 * i + 1].y);
            }
          }
          // LineSegments must also leave the current position where the last LineTo would, so both
          // recordings report their end point.
          GetCurrentPositionEx(dc, end);
          SelectObject(dc, old);
          DeleteObject(pen);
        }
        return mf.SaveToEmfBytes();
      };
      POINT a{}, b{};
      // The same run is recorded both ways, and the complete saved files must match byte for byte.
      std::vector<uint8_t> pairs = record(false, &a), together = record(true, &b);
      EXPECT_EQ(pairs, together) << "mapping " << int(m) << " pen " << penWidth;
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.y, b.y);
    }
  }

  Surface s1(120, 90), s2(120, 90);
  HDC d1 = CreateSurfaceDC(&s1), d2 = CreateSurfaceDC(&s2);
  std::vector<POINT> small;
  for (const POINT& p : pts)
    small.push_back(POINT{(p.x % 200 + 200) % 140 - 10, (p.y % 200 + 200) % 110 - 10});
  for (int i = 0; i + 1 < int(small.size()); i += 2) {
    MoveToEx(d1, small[size_t(i)].x, small[size_t(i)].y, nullptr);
    LineTo(d1, small[size_t(i) + 1].x, small[size_t(i) + 1].y);
  }
  EXPECT_TRUE(LineSegments(d2, small.data(), int(small.size() / 2)));
  EXPECT_EQ(s1.pixels, s2.pixels);
  // Zero segments with a null array succeed. A negative count, or a null array with segments
  // requested, fails.
  EXPECT_TRUE(LineSegments(d2, nullptr, 0));
  EXPECT_FALSE(LineSegments(d2, small.data(), -1));
  EXPECT_FALSE(LineSegments(d2, nullptr, 3));
  DeleteDC(d1);
  DeleteDC(d2);
}

// The header's handle count covers every object a record creates, whether
// the records were recorded, appended or loaded from a file that undercounts.
TEST(MetafileRecord, HandleCountCoversTheCreatedObjects) {
  Metafile mf;
  mftest::RecordSample(mf);
  std::vector<uint8_t> bytes = mf.SaveToEmfBytes();
  const uint16_t handles = rdU16(bytes.data() + 56);
  ASSERT_GE(handles, 2u);
  std::vector<uint8_t> under = bytes;
  // The handle count is forced down to 1. A load must recompute it from the create records, not
  // trust it.
  under[56] = 1, under[57] = 0;
  Metafile back;
  back.LoadFromBytes(under);
  EXPECT_EQ(rdU16(back.SaveToEmfBytes().data() + 56), handles);

  // This is the payload after type and size: index 9, then the LOGPEN style, width x, width y and
  // colour. Index 9 needs ten slots, counting the reserved slot 0.
  const uint32_t pen[5] = {9, PS_SOLID, 0, 0, 0};  // index 9
  back.AppendRecord(EMR_CREATEPEN, pen, sizeof pen);
  EXPECT_EQ(rdU16(back.SaveToEmfBytes().data() + 56), 10u);
  back.Clear();
  // After Clear only the reserved slot 0 is counted.
  EXPECT_EQ(rdU16(back.SaveToEmfBytes().data() + 56), 1u);
}

// ---- placeable WMF --------------------------------------------------------------

struct WmfRecordView {
  // This is the WMF function number. params points at the parameter words, and words is how many
  // of them there are.
  uint16_t fn;
  const uint8_t* params;
  size_t words;
  // Reading past the record's parameters gives 0 instead of going out of bounds.
  int16_t p(size_t k) const { return k < words ? rdI16(params + 2 * k) : 0; }
};

std::vector<WmfRecordView> ParseWmf(const std::vector<uint8_t>& b) {
  std::vector<WmfRecordView> out;
  // Records start after the 22-byte placeable header and the 18-byte META_HEADER.
  size_t pos = 22 + 18;
  while (pos + 6 <= b.size()) {
    // The record size is a 32-bit count of 16-bit words. A size under 6 bytes, or one running past
    // the end, is reported and parsing stops.
    size_t bytes = size_t(rdU32(b.data() + pos)) * 2;
    if (bytes < 6 || pos + bytes > b.size()) {
      ADD_FAILURE() << "bad WMF record at " << pos;
      break;
    }
    out.push_back(WmfRecordView{rdU16(b.data() + pos + 4), b.data() + pos + 6, (bytes - 6) / 2});
    pos += bytes;
  }
  // The records must use up the file exactly, with no trailing bytes.
  EXPECT_EQ(pos, b.size());
  return out;
}

TEST(MetafileWmf, PlaceableHeaderAndRecords) {
  Metafile mf;
  mftest::RecordSample(mf);
  mf.SetEnhanced(false);
  std::vector<uint8_t> b = mf.SaveToBytes();
  ASSERT_GT(b.size(), 40u);
  EXPECT_EQ(rdU32(b.data()), WMF_PLACEABLE_KEY);
  uint16_t sum = 0;
  // The checksum is the XOR of the ten 16-bit words before it.
  for (int i = 0; i < 10; ++i) sum ^= rdU16(b.data() + 2 * i);
  EXPECT_EQ(rdU16(b.data() + 20), sum) << "checksum";
  int16_t l = rdI16(b.data() + 6), t = rdI16(b.data() + 8), r = rdI16(b.data() + 10),
          bo = rdI16(b.data() + 12);
  // The placeable header gives its units per inch here. With r near 8000 and a 100 mm width this
  // comes to about 8000 * 25.4 / 100 = 2032.
  int inch = rdU16(b.data() + 14);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(t, 0);
  // The box and the units per inch give back 100 x 75 mm.
  EXPECT_NEAR((r - l) * 25.4 / inch, 100.0, 0.5);
  EXPECT_NEAR((bo - t) * 25.4 / inch, 75.0, 0.5);
  EXPECT_NEAR(r, 8000, 10);
  // META_HEADER: size in words covers the file after the placeable header.
  EXPECT_EQ(rdU16(b.data() + 22), 1);
  EXPECT_EQ(rdU16(b.data() + 24), 9);
  EXPECT_EQ(size_t(rdU32(b.data() + 28)) * 2, b.size() - 22);

  std::vector<WmfRecordView> recs = ParseWmf(b);
  ASSERT_FALSE(recs.empty());
  EXPECT_EQ(recs.back().fn, META_EOF);
  std::map<uint16_t, int> count;
  for (const WmfRecordView& v : recs) ++count[v.fn];
  EXPECT_EQ(count[META_SETMAPMODE], 1);
  EXPECT_EQ(count[META_SETWINDOWEXT], 1);
  EXPECT_EQ(count[META_LINETO], 3);
  EXPECT_EQ(count[META_ELLIPSE], 1);
  EXPECT_EQ(count[META_ARC], 1);
  EXPECT_EQ(count[META_RECTANGLE], 1);
  EXPECT_EQ(count[META_EXTTEXTOUT], 1);
  EXPECT_GE(count[META_CREATEPENINDIRECT], 3);

  // Object table: a slot is only selected while it holds an object.
  std::vector<bool> slots;
  // mtNoObjects sits 10 bytes into the META_HEADER.
  uint16_t maxObjects = rdU16(b.data() + 22 + 10);
  for (const WmfRecordView& v : recs) {
    if (v.fn == META_CREATEPENINDIRECT || v.fn == META_CREATEBRUSHINDIRECT ||
        v.fn == META_CREATEFONTINDIRECT || v.fn == META_DIBCREATEPATTERNBRUSH) {
      // A WMF create takes the lowest free slot. The vector mirrors that and grows only when every
      // slot is taken.
      auto free = std::find(slots.begin(), slots.end(), false);
      if (free == slots.end()) slots.push_back(true);
      else *free = true;
    } else if (v.fn == META_SELECTOBJECT) {
      ASSERT_LT(size_t(v.p(0)), slots.size());
      EXPECT_TRUE(slots[size_t(v.p(0))]);
    } else if (v.fn == META_DELETEOBJECT) {
      ASSERT_LT(size_t(v.p(0)), slots.size());
      EXPECT_TRUE(slots[size_t(v.p(0))]);
      slots[size_t(v.p(0))] = false;
    }
  }
  EXPECT_LE(slots.size(), maxObjects);

  // The thick pen keeps its width (about 60 of 8000 units); the dashed pen is PS_DASH.
  std::vector<WmfRecordView> pens;
  for (const WmfRecordView& v : recs)
    if (v.fn == META_CREATEPENINDIRECT) pens.push_back(v);
  bool thick = false, dash = false;
  for (const WmfRecordView& p : pens) {
    // The CREATEPENINDIRECT parameters are style, width x, width y and colour.
    thick |= p.p(0) == PS_SOLID && std::abs(p.p(1) - 60) <= 2;
    dash |= p.p(0) == PS_DASH && p.p(1) == 0;
  }
  EXPECT_TRUE(thick);
  EXPECT_TRUE(dash);

  // Font: Shift-JIS face name, charset 128; text as Shift-JIS bytes with per-byte advances.
  int japaneseFonts = 0;
  for (const WmfRecordView& v : recs) {
    // LOGFONT16 parameters put the height in bytes 0-1, the charset in byte 13, and a
    // NUL-terminated face name from byte 18.
    if (v.fn == META_CREATEFONTINDIRECT && v.params[13] == SHIFTJIS_CHARSET) {
      const uint8_t* f = v.params;
      ++japaneseFonts;
      std::string face(reinterpret_cast<const char*>(f + 18));
      EXPECT_EQ(face, utf16ToSjis(u"ＭＳ ゴシック"));
      EXPECT_NEAR(rdI16(f), -500, 2);
    }
    if (v.fn == META_EXTTEXTOUT) {
      // EXTTEXTOUT parameters are y, x, byte count and options, then the string from word 4 (no
      // rectangle here), then one advance per byte. Six bytes take 3 words, so the advances start
      // at word 7: A at 7, B at 8, 日 at 9 and 10. That makes 13 words in all.
      EXPECT_EQ(v.p(2), 6) << "A, B and two double-byte characters";
      std::string s(reinterpret_cast<const char*>(v.params + 8), 6);
      EXPECT_EQ(s, utf16ToSjis(u"AB日本"));
      ASSERT_GE(v.words, 4u + 3u + 6u);
      EXPECT_GT(v.p(7 + 2), 0);   // advance on the lead byte of 日
      EXPECT_EQ(v.p(7 + 3), 0);   // nothing on its trail byte
    }
  }
  EXPECT_EQ(japaneseFonts, 1);
}

TEST(MetafileWmf, CoordinatesStayInSixteenBits) {
  // Logical coordinates far beyond 16 bits are scaled, not wrapped.
  Metafile mf;
  mf.SetMMWidth(20000);
  mf.SetMMHeight(10000);
  {
    MetafileCanvas canvas(mf);
    HDC dc = canvas.Handle();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2000000, 1000000, nullptr);
    SetViewportExtEx(dc, 756, 378, nullptr);
    MoveToEx(dc, 100000, 100000, nullptr);
    LineTo(dc, 1900000, 900000);
    Rectangle(dc, -5000000, 200000, 1000000, 300000);  // partly outside: clamped
  }
  mf.SetEnhanced(false);
  std::vector<uint8_t> b = mf.SaveToBytes();
  std::vector<WmfRecordView> recs = ParseWmf(b);
  int16_t boxR = rdI16(b.data() + 10), boxB = rdI16(b.data() + 12);
  for (const WmfRecordView& v : recs) {
    if (v.fn == META_MOVETO) {
      // 100000 is 5% of the window width and 10% of its height. WMF parameters list y before x.
      EXPECT_NEAR(v.p(1), boxR * 0.05, 3);  // x
      EXPECT_NEAR(v.p(0), boxB * 0.1, 3);   // y
    }
    if (v.fn == META_LINETO) {
      // The line ends at 1900000 / 2000000 = 0.95 and 900000 / 1000000 = 0.9 of the box.
      EXPECT_NEAR(v.p(1), boxR * 0.95, 3);
      EXPECT_NEAR(v.p(0), boxB * 0.9, 3);
    }
    if (v.fn == META_RECTANGLE) {
      // RECTANGLE parameters run bottom, right, top, left, so p(3) is the left edge.
      EXPECT_LE(v.p(3), 0);  // left clamped, not wrapped positive
    }
  }
}

}  // namespace
