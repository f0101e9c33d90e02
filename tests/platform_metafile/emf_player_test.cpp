// The EMF player, the one reader of records: what each back end slot hears
// of every record type, and that nothing is read from a record too short for
// it (the back ends never see a record: check_one_reader.cmake).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/metafile/emf_player.h"
#include "platform/metafile/metafile.h"

using namespace w32;

namespace {

// A back end that writes down which slot was called, and the few fields the
// tests look at.
class Log final : public EmfBackEnd {
 public:
  // The slot names in call order. restoreDC adds its level count, so one string checks both the
  // slot and how many levels the player undoes.
  std::vector<std::string> calls;
  std::vector<Affine> transforms;
  std::vector<EmfPen> pens;
  std::vector<uint32_t> selected;
  std::vector<EmfText> texts;  // views valid only during the call: counts and flags
  // text() copies the advances and characters here while its spans still point into the record, so
  // tests can read them after PlayEmfRecords returns.
  std::vector<std::vector<int32_t>> advances;
  std::vector<std::u16string> strings;
  std::vector<std::vector<RECT>> regions;
  std::vector<LOGFONTW> fonts;

  // Each slot notes its name first. The comma operator then keeps the argument for the slots whose
  // fields the tests read.
  void setTransform(const Affine& m) override { note("setTransform"), transforms.push_back(m); }
  void setTextColor(COLORREF) override { note("setTextColor"); }
  void setBkColor(COLORREF) override { note("setBkColor"); }
  void setBkMode(int) override { note("setBkMode"); }
  void setTextAlign(UINT) override { note("setTextAlign"); }
  void setROP2(int) override { note("setROP2"); }
  void setPolyFillMode(int) override { note("setPolyFillMode"); }
  void setArcDirection(int) override { note("setArcDirection"); }
  void setStretchBltMode(int) override { note("setStretchBltMode"); }
  void setBrushOrg(EmfPoint) override { note("setBrushOrg"); }
  void saveDC() override { note("saveDC"); }
  void restoreDC(size_t levels) override { note("restoreDC " + std::to_string(levels)); }
  void createPen(const EmfPen& p) override { note("createPen"), pens.push_back(p); }
  void createBrush(const EmfBrush&) override { note("createBrush"); }
  void createPatternBrush(const EmfPatternBrush&) override { note("createPatternBrush"); }
  void createFont(uint32_t, const LOGFONTW& lf) override { note("createFont"), fonts.push_back(lf); }
  void createPalette(uint32_t) override { note("createPalette"); }
  void selectObject(uint32_t ih) override { note("selectObject"), selected.push_back(ih); }
  void deleteObject(uint32_t) override { note("deleteObject"); }
  void intersectClipRect(const RECT&) override { note("intersectClipRect"); }
  void excludeClipRect(const RECT&) override { note("excludeClipRect"); }
  // The span is copied into an owned vector, since it need not stay valid after the call.
  void selectClipRegion(int, std::span<const RECT> r) override {
    note("selectClipRegion"), regions.emplace_back(r.begin(), r.end());
  }
  void resetClip() override { note("resetClip"); }
  void offsetClipRegion(int, int) override { note("offsetClipRegion"); }
  void selectClipPath(int) override { note("selectClipPath"); }
  void beginPath() override { note("beginPath"); }
  void endPath() override { note("endPath"); }
  void closeFigure() override { note("closeFigure"); }
  void abortPath() override { note("abortPath"); }
  void drawPath(bool, bool) override { note("drawPath"); }
  void moveTo(EmfPoint) override { note("moveTo"); }
  void lineTo(EmfPoint) override { note("lineTo"); }
  void poly(EmfPoly, std::span<const EmfPoint>) override { note("poly"); }
  void polyPoly(bool, std::span<const EmfPoint>, std::span<const uint32_t>) override { note("polyPoly"); }
  void polyDraw(std::span<const EmfPoint>, std::span<const uint8_t>) override { note("polyDraw"); }
  void shape(const EmfShapeFields&) override { note("shape"); }
  void angleArc(EmfPoint, double, double, double) override { note("angleArc"); }
  void setPixel(EmfPoint, COLORREF) override { note("setPixel"); }
  void floodFill(EmfPoint, COLORREF, UINT) override { note("floodFill"); }
  void fillRegion(std::span<const RECT>, uint32_t) override { note("fillRegion"); }
  void paintRegion(std::span<const RECT>) override { note("paintRegion"); }
  void text(const EmfText& t) override {
    note("text");
    texts.push_back(t);
    advances.emplace_back(t.dx.begin(), t.dx.end());
    strings.emplace_back(t.chars);
  }
  void bitmap(const EmfBitmap&) override { note("bitmap"); }
  void patBlt(int, int, int, int, DWORD) override { note("patBlt"); }

 private:
  void note(const std::string& s) { calls.push_back(s); }
};

// A record: its payload (after type and size) as 32-bit words, cut to a size.
struct Rec {
  uint32_t type;
  std::vector<uint8_t> payload;
  // Each word is appended through ByteWriter in list order, so word k starts at payload byte 4k
  // and at record byte 8 + 4k.
  Rec(uint32_t t, std::initializer_list<uint32_t> words = {}) : type(t) {
    ByteWriter w(payload);
    for (uint32_t v : words) w.u32(v);
  }
  // Raw bytes go after the words, as with the point types of a PolyDraw. size() rounds them up to
  // a whole word.
  Rec& bytes(std::initializer_list<uint8_t> b) {
    payload.insert(payload.end(), b);
    return *this;
  }
  // The 8-byte head plus the payload rounded up to 4: a payload of 29 bytes gives 8 + 32 = 40.
  uint32_t size() const { return uint32_t(8 + ((payload.size() + 3) & ~size_t(3))); }
};

// The calls a list of records makes, without the first setTransform.
Log Play(const std::vector<Rec>& recs, uint32_t cutLastTo = 0) {
  // A 100 by 100 metafile, whose own setTransform is the first call the player makes and is
  // dropped below.
  Metafile mf;
  mf.SetWidth(100);
  mf.SetHeight(100);
  for (size_t i = 0; i < recs.size(); ++i) {
    const Rec& r = recs[i];
    size_t n = r.payload.size();
    // Only the last record is cut, to cutLastTo minus its 8-byte head. A cut of 12 keeps 4 payload
    // bytes, and a cut beyond the payload keeps it whole. cutLastTo must be 0 or at least 8, as
    // the size_t subtraction wraps below that.
    if (cutLastTo && i + 1 == recs.size()) n = std::min<size_t>(n, cutLastTo - 8);
    mf.AppendRecord(r.type, r.payload.data(), n);
  }
  Log log;
  PlayEmfRecords(mf, log);
  EXPECT_FALSE(log.calls.empty());
  EXPECT_EQ(log.calls.front(), "setTransform");
  // With the first setTransform gone, calls[0] is the first call any record drives. transforms
  // still holds that first matrix.
  log.calls.erase(log.calls.begin());
  return log;
}

// dib() appends these words after a record's own. Each bitmap case's header offset is therefore 8
// plus 4 times its word count, and its bits offset is 12 more.
constexpr uint32_t kDib12[] = {12, 1, 0x00180001};  // BITMAPCOREHEADER: 1x1, 24 bits

// Every record type the player reads, the least record it accepts (fields 0
// unless set) and the slot it drives.
struct Case {
  // The record under test.
  Rec rec;
  // The first call expected from rec.
  std::string slot;
  // Records played before rec, such as a SAVEDC so that a RESTOREDC has a level to undo.
  std::vector<Rec> before = {};
};
std::vector<Case> Cases() {
  // Stock objects are named by this bit OR'ed with the stock index.
  const uint32_t S = ENHMETA_STOCK_OBJECT;
  // Takes the Rec by value and returns the copy with the header words appended.
  auto dib = [](Rec r) {
    for (uint32_t v : kDib12) ByteWriter(r.payload).u32(v);
    return r;
  };
  // Offsets in the cases count from the record start. Six words of CREATEDIBPATTERNBRUSHPT end at
  // 8 + 24 = 32, where dib() puts the 12-byte header, so the bits start at 44. Seventeen words of
  // EXTTEXTOUTW end at 76, where the one character 0x41 sits. Twenty-three words of BITBLT end at
  // 100. EXTSELECTCLIPRGN with no region and RGN_COPY resets the clip rather than selecting one.
  return {
      {Rec(EMR_SETMAPMODE, {MM_TEXT}), "setTransform"},
      {Rec(EMR_SETWINDOWEXTEX, {1, 1}), "setTransform"},
      {Rec(EMR_SETWINDOWORGEX, {1, 1}), "setTransform"},
      {Rec(EMR_SETVIEWPORTEXTEX, {1, 1}), "setTransform"},
      {Rec(EMR_SETVIEWPORTORGEX, {1, 1}), "setTransform"},
      {Rec(EMR_SCALEVIEWPORTEXTEX, {1, 1, 1, 1}), "setTransform"},
      {Rec(EMR_SCALEWINDOWEXTEX, {1, 1, 1, 1}), "setTransform"},
      {Rec(EMR_SETWORLDTRANSFORM, {0x3F800000, 0, 0, 0x3F800000, 0, 0}), "setTransform"},
      {Rec(EMR_MODIFYWORLDTRANSFORM, {0x3F800000, 0, 0, 0x3F800000, 0, 0, MWT_IDENTITY}), "setTransform"},
      {Rec(EMR_SETTEXTCOLOR, {0}), "setTextColor"},
      {Rec(EMR_SETBKCOLOR, {0}), "setBkColor"},
      {Rec(EMR_SETBKMODE, {TRANSPARENT}), "setBkMode"},
      {Rec(EMR_SETTEXTALIGN, {0}), "setTextAlign"},
      {Rec(EMR_SETROP2, {R2_XORPEN}), "setROP2"},
      {Rec(EMR_SETPOLYFILLMODE, {WINDING}), "setPolyFillMode"},
      {Rec(EMR_SETARCDIRECTION, {AD_CLOCKWISE}), "setArcDirection"},
      {Rec(EMR_SETSTRETCHBLTMODE, {HALFTONE}), "setStretchBltMode"},
      {Rec(EMR_SETBRUSHORGEX, {1, 1}), "setBrushOrg"},
      {Rec(EMR_SAVEDC), "saveDC"},
      {Rec(EMR_RESTOREDC, {uint32_t(-1)}), "restoreDC 1", {Rec(EMR_SAVEDC)}},
      {Rec(EMR_CREATEPEN, {1, 0, 0, 0, 0}), "createPen"},
      {Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "createPen"},
      {Rec(EMR_CREATEBRUSHINDIRECT, {1, 0, 0, 0}), "createBrush"},
      {dib(Rec(EMR_CREATEDIBPATTERNBRUSHPT, {1, 0, 32, 12, 44, 0})), "createPatternBrush"},
      {dib(Rec(EMR_CREATEMONOBRUSH, {1, 0, 32, 12, 44, 0})), "createPatternBrush"},
      {Rec(EMR_EXTCREATEFONTINDIRECTW, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       "createFont"},
      {Rec(EMR_CREATEPALETTE, {1}), "createPalette"},
      {Rec(EMR_SELECTOBJECT, {1}), "selectObject"},
      {Rec(EMR_DELETEOBJECT, {1}), "deleteObject"},
      {Rec(EMR_INTERSECTCLIPRECT, {0, 0, 1, 1}), "intersectClipRect"},
      {Rec(EMR_EXCLUDECLIPRECT, {0, 0, 1, 1}), "excludeClipRect"},
      {Rec(EMR_EXTSELECTCLIPRGN, {0, RGN_COPY}), "resetClip"},
      {Rec(EMR_EXTSELECTCLIPRGN, {48, RGN_AND, 32, 1, 1, 16, 0, 0, 1, 1, 1, 2, 3, 4}), "selectClipRegion"},
      {Rec(EMR_OFFSETCLIPRGN, {1, 1}), "offsetClipRegion"},
      {Rec(EMR_SELECTCLIPPATH, {RGN_COPY}), "selectClipPath"},
      {Rec(EMR_BEGINPATH), "beginPath"},
      {Rec(EMR_ENDPATH), "endPath"},
      {Rec(EMR_CLOSEFIGURE), "closeFigure"},
      {Rec(EMR_ABORTPATH), "abortPath"},
      {Rec(EMR_FILLPATH), "drawPath"},
      {Rec(EMR_STROKEPATH), "drawPath"},
      {Rec(EMR_STROKEANDFILLPATH), "drawPath"},
      {Rec(EMR_MOVETOEX, {1, 1}), "moveTo"},
      {Rec(EMR_LINETO, {1, 1}), "lineTo"},
      {Rec(EMR_POLYLINE, {0, 0, 0, 0, 1, 5, 5}), "poly"},
      {Rec(EMR_POLYGON, {0, 0, 0, 0, 1, 5, 5}), "poly"},
      {Rec(EMR_POLYLINETO, {0, 0, 0, 0, 1, 5, 5}), "poly"},
      {Rec(EMR_POLYBEZIER, {0, 0, 0, 0, 1, 5, 5}), "poly"},
      {Rec(EMR_POLYBEZIERTO, {0, 0, 0, 0, 1, 5, 5}), "poly"},
      {Rec(EMR_POLYLINE16, {0, 0, 0, 0, 1, 0x00050005}), "poly"},
      {Rec(EMR_POLYGON16, {0, 0, 0, 0, 1, 0x00050005}), "poly"},
      {Rec(EMR_POLYLINETO16, {0, 0, 0, 0, 1, 0x00050005}), "poly"},
      {Rec(EMR_POLYBEZIER16, {0, 0, 0, 0, 1, 0x00050005}), "poly"},
      {Rec(EMR_POLYBEZIERTO16, {0, 0, 0, 0, 1, 0x00050005}), "poly"},
      {Rec(EMR_POLYPOLYLINE, {0, 0, 0, 0, 1, 1, 1, 5, 5}), "polyPoly"},
      {Rec(EMR_POLYPOLYGON, {0, 0, 0, 0, 1, 1, 1, 5, 5}), "polyPoly"},
      {Rec(EMR_POLYPOLYLINE16, {0, 0, 0, 0, 1, 1, 1, 0x00050005}), "polyPoly"},
      {Rec(EMR_POLYPOLYGON16, {0, 0, 0, 0, 1, 1, 1, 0x00050005}), "polyPoly"},
      {Rec(EMR_POLYDRAW, {0, 0, 0, 0, 1, 5, 5}).bytes({2, 0, 0, 0}), "polyDraw"},  // PT_LINETO
      {Rec(EMR_POLYDRAW16, {0, 0, 0, 0, 2, 0x00050005, 0x00060006}).bytes({2, 2, 0, 0}),
       "polyDraw"},
      {Rec(EMR_RECTANGLE, {0, 0, 1, 1}), "shape"},
      {Rec(EMR_ELLIPSE, {0, 0, 1, 1}), "shape"},
      {Rec(EMR_ROUNDRECT, {0, 0, 1, 1, 1, 1}), "shape"},
      {Rec(EMR_ARC, {0, 0, 1, 1, 0, 0, 1, 1}), "shape"},
      {Rec(EMR_ARCTO, {0, 0, 1, 1, 0, 0, 1, 1}), "shape"},
      {Rec(EMR_CHORD, {0, 0, 1, 1, 0, 0, 1, 1}), "shape"},
      {Rec(EMR_PIE, {0, 0, 1, 1, 0, 0, 1, 1}), "shape"},
      {Rec(EMR_ANGLEARC, {0, 0, 1, 0, 0}), "angleArc"},
      {Rec(EMR_SETPIXELV, {0, 0, 0}), "setPixel"},
      {Rec(EMR_EXTFLOODFILL, {0, 0, 0, FLOODFILLSURFACE}), "floodFill"},
      {Rec(EMR_FILLRGN, {0, 0, 0, 0, 32, S | BLACK_BRUSH, 32, 1, 0, 0, 0, 0, 0, 0}), "fillRegion"},
      {Rec(EMR_PAINTRGN, {0, 0, 0, 0, 32, 32, 1, 0, 0, 0, 0, 0, 0}), "paintRegion"},
      {Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 76, 0, 0, 0, 0, 0, 0, 0x41}), "text"},
      {Rec(EMR_EXTTEXTOUTA, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 76, 0, 0, 0, 0, 0, 0, 0x41}), "text"},
      {dib(Rec(EMR_STRETCHDIBITS,
               {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 80, 12, 92, 0, 0, SRCCOPY, 1, 1})),
       "bitmap"},
      {dib(Rec(EMR_SETDIBITSTODEVICE, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 76, 12, 88, 0, 0, 0, 1})),
       "bitmap"},
      {Rec(EMR_BITBLT, {0, 0, 0, 0, 0, 0, 1, 1, PATCOPY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       "patBlt"},
      {dib(Rec(EMR_BITBLT, {0, 0, 0, 0, 0, 0, 1, 1, SRCCOPY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 12, 112, 0})),
       "bitmap"},
      {Rec(EMR_STRETCHBLT,
           {0, 0, 0, 0, 0, 0, 1, 1, PATCOPY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}),
       "patBlt"},
      {dib(Rec(EMR_STRETCHBLT,
               {0, 0, 0, 0, 0, 0, 1, 1, SRCCOPY, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 108, 12, 120, 0, 1, 1})),
       "bitmap"},
  };
}

// Every case is played whole and then cut to each shorter word boundary. A cut record must drive
// no slot, though the records before it still drive theirs.
TEST(EmfPlayer, EachRecordDrivesItsSlotOnlyWhenWhole) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE("record type " + std::to_string(c.rec.type) + " of " + std::to_string(c.rec.size()));
    std::vector<Rec> recs = c.before;
    recs.push_back(c.rec);
    // Playing the prefix alone counts the calls that come before the tested record: for the
    // RESTOREDC case, 1 from its SAVEDC.
    const size_t before = c.before.empty() ? 0 : Play(c.before).calls.size();
    Log whole = Play(recs);
    ASSERT_GT(whole.calls.size(), before);
    EXPECT_EQ(whole.calls[before], c.slot);
    // Cuts run from a bare 8-byte head up to one word short. SETMAPMODE, at 12 bytes, is tried
    // only at 8; EXTTEXTOUTW, at 80, is tried at 8 through 76.
    for (uint32_t size = 8; size < c.rec.size(); size += 4) {
      Log cut = Play(recs, size);
      EXPECT_EQ(cut.calls.size(), before) << "cut to " << size << ": " << cut.calls.back();
    }
  }
}

// The types the player knows are the ones above; every other one drives no slot.
TEST(EmfPlayer, OtherRecordTypesDriveNothing) {
  // A set, since the clip region, BitBlt and StretchBlt types each appear twice in Cases().
  std::set<uint32_t> known;
  for (const Case& c : Cases()) known.insert(c.rec.type);
  EXPECT_EQ(known.size(), 77u);  // the cases of emf_player.cpp
  // Type 1 is left out along with EMR_EOF. Every other type from 2 to 122 not in Cases() must
  // drive nothing.
  for (uint32_t type = 2; type <= 122; ++type) {
    if (known.count(type) || type == EMR_EOF) continue;
    // Thirty-two words of 1 make the record long enough that shortness is not what stops it.
    Log log = Play({Rec(type, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                               1, 1, 1, 1, 1})});
    EXPECT_TRUE(log.calls.empty()) << type << ": " << log.calls.front();
  }
}

TEST(EmfPlayer, ValuesOutOfRangeAndUnknownIndexesDriveNothing) {
  const uint32_t S = ENHMETA_STOCK_OBJECT;
  // Each record here breaks one rule: a mode outside its range, object index 0 or 65536, a stock
  // index the player refuses, a restore with no saved level, a non-finite arc value, a count
  // beyond its data, or a bitmap whose header or bits do not fit. The second STRETCHDIBITS puts 4
  // bytes of bits at offset 92 in a record 92 bytes long. The clip region claims 2 rectangles
  // where 48 bytes hold only the 32-byte header and 1.
  Log log = Play({
      Rec(EMR_SETBKMODE, {3}),
      Rec(EMR_SETROP2, {0}),
      Rec(EMR_SETROP2, {17}),
      Rec(EMR_SETPOLYFILLMODE, {3}),
      Rec(EMR_SETARCDIRECTION, {0}),
      Rec(EMR_SETSTRETCHBLTMODE, {5}),
      Rec(EMR_EXTSELECTCLIPRGN, {0, RGN_AND}),  // no region, not RGN_COPY
      Rec(EMR_EXTSELECTCLIPRGN, {0, 6}),
      Rec(EMR_EXTSELECTCLIPRGN, {48, RGN_AND, 32, 1, 2, 16, 0, 0, 1, 1, 1, 2, 3, 4}),  // 2 rects in room for 1
      Rec(EMR_CREATEPEN, {0, 0, 0, 0, 0}),        // index 0 is the metafile
      Rec(EMR_CREATEPEN, {65536, 0, 0, 0, 0}),
      Rec(EMR_CREATEBRUSHINDIRECT, {0, 0, 0, 0}),
      Rec(EMR_CREATEPALETTE, {0}),
      Rec(EMR_SELECTOBJECT, {S | 9}),
      Rec(EMR_SELECTOBJECT, {S | DEFAULT_PALETTE}),
      Rec(EMR_SELECTOBJECT, {S | 20}),
      Rec(EMR_RESTOREDC, {uint32_t(-1)}),  // nothing saved
      Rec(EMR_RESTOREDC, {1}),
      Rec(EMR_RESTOREDC, {0}),
      Rec(EMR_ANGLEARC, {0, 0, 1, 0x7FC00000, 0}),  // NaN
      Rec(EMR_ANGLEARC, {0, 0, 1, 0, 0x7F800000}),  // infinite
      Rec(EMR_POLYPOLYLINE, {0, 0, 0, 0, 2, 1, 1, 1, 5, 5}),  // counts beyond the points
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 76, 0, 0, 0, 0, 0, 0, 0x41}),  // no characters
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0x100001, 76, 0, 0, 0, 0, 0, 0, 0x41}),
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 76, ETO_GLYPH_INDEX, 0, 0, 0, 0, 0, 0x41}),
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 3, 76, 0, 0, 0, 0, 0, 0, 0x410041}),  // past the end
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0xFFFFFFF0, 0, 0, 0, 0, 0, 0, 0x41}),
      Rec(EMR_STRETCHDIBITS, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 80, 8, 88, 0, 0, SRCCOPY, 1, 1, 8, 1}),  // header < 12
      Rec(EMR_STRETCHDIBITS, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 80, 12, 92, 4, 0, SRCCOPY, 1, 1, 12, 1, 0x00180001}),
      Rec(EMR_CREATEDIBPATTERNBRUSHPT, {1, 0, 32, 12, 44, 0, 12, 1}),  // header past the end
  });
  // If anything is called, the message shows the first slot reached.
  EXPECT_TRUE(log.calls.empty()) << log.calls.front();
}

TEST(EmfPlayer, StockObjectsComeAsBrushesPensAndFonts) {
  const uint32_t S = ENHMETA_STOCK_OBJECT;
  // DC_BRUSH and DC_PEN reach selectObject as WHITE_BRUSH and BLACK_PEN. The null objects,
  // SYSTEM_FONT and the plain index 7 pass through as given, 7 even though no object was created
  // there.
  Log log = Play({Rec(EMR_SELECTOBJECT, {S | DC_BRUSH}), Rec(EMR_SELECTOBJECT, {S | DC_PEN}),
                  Rec(EMR_SELECTOBJECT, {S | NULL_BRUSH}), Rec(EMR_SELECTOBJECT, {S | NULL_PEN}),
                  Rec(EMR_SELECTOBJECT, {S | SYSTEM_FONT}), Rec(EMR_SELECTOBJECT, {7})});
  EXPECT_EQ(log.selected, (std::vector<uint32_t>{S | WHITE_BRUSH, S | BLACK_PEN, S | NULL_BRUSH,
                                                 S | NULL_PEN, S | SYSTEM_FONT, 7}));
}

TEST(EmfPlayer, SavedLevelsBringBackTheirTransform) {
  // Depth is 1 after the first SAVEDC and 2 after the second. RESTOREDC 1 names absolute level 1,
  // so 2 levels are undone (depth 2 minus 1 plus 1).
  std::vector<Rec> recs = {Rec(EMR_SAVEDC), Rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}),
                           Rec(EMR_SETWINDOWEXTEX, {10, 10}), Rec(EMR_SETVIEWPORTEXTEX, {100, 100}),
                           Rec(EMR_SAVEDC), Rec(EMR_SETWINDOWORGEX, {5, 5}), Rec(EMR_RESTOREDC, {1})};
  Log log = Play(recs);
  // The dropped first matrix, one per mapping record (four) and one from the restore make six.
  ASSERT_EQ(log.transforms.size(), 6u);
  // restoreDC comes just before the setTransform that brings back the saved matrix.
  EXPECT_EQ(log.calls[log.calls.size() - 2], "restoreDC 2");
  const Affine& back = log.transforms.back();
  // An a of 1 and an e of 0 are the values from before the anisotropic mapping was set.
  EXPECT_EQ(back.a, 1);
  EXPECT_EQ(back.e, 0);
  // Viewport extent 100 over window extent 10 gives a scale of 10.
  EXPECT_EQ(log.transforms[3].a, 10);  // after the viewport extent
  // At most kEmfMaxSaveDepth levels: the next SaveDC is skipped.
  std::vector<Rec> deep(kEmfMaxSaveDepth + 5, Rec(EMR_SAVEDC));
  // Minus the full depth undoes every level.
  deep.push_back(Rec(EMR_RESTOREDC, {uint32_t(-int32_t(kEmfMaxSaveDepth))}));
  Log d = Play(deep);
  // There are kEmfMaxSaveDepth saveDC calls, none from the five extra SAVEDCs, then restoreDC and
  // its setTransform: kEmfMaxSaveDepth + 2 in all.
  EXPECT_EQ(d.calls.size(), kEmfMaxSaveDepth + 2);
  EXPECT_EQ(d.calls[kEmfMaxSaveDepth], "restoreDC " + std::to_string(kEmfMaxSaveDepth));
}

TEST(EmfPlayer, DashesThatRunPastTheRecordAreDroppedAndThePenKept) {
  // A user-styled geometric pen with 2 dashes in the record; claiming 3 or
  // 17 drops them all and keeps the pen. A cosmetic pen has no width.
  for (uint32_t claimed : {2u, 3u, 17u}) {
    // Words: pen index, four bitmap fields, style, width 5, brush style, colour, hatch, then the
    // dash count and two dashes.
    Log log = Play({Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, PS_GEOMETRIC | PS_USERSTYLE, 5, 0, 0, 0, claimed, 7, 9})});
    ASSERT_EQ(log.pens.size(), 1u);
    EXPECT_EQ(log.pens[0].width, 5);
    // Pens from EXTCREATEPEN are marked extended.
    EXPECT_TRUE(log.pens[0].extended);
    // Three dashes need 12 bytes where the record ends after 8, so the list is emptied rather than
    // the pen refused.
    const std::vector<DWORD> want = claimed == 2 ? std::vector<DWORD>{7, 9} : std::vector<DWORD>{};
    EXPECT_EQ(log.pens[0].dashes, want) << claimed;
  }
  Log cosmetic = Play({Rec(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, PS_COSMETIC | PS_DOT, 5, 0, 0, 0, 0})});
  ASSERT_EQ(cosmetic.pens.size(), 1u);
  // The cosmetic pen's width of 5 in the record is reported as 0.
  EXPECT_EQ(cosmetic.pens[0].width, 0);
}

TEST(EmfPlayer, TextBringsItsCharactersAndTheAdvancesThatFit) {
  // Two characters; advances for both, for one only (past the end: none),
  // and x and y advances with ETO_PDY.
  Log log = Play({
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 76, 0, 0, 0, 0, 0, 80, 0x00420041, 7, 9}),
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 76, 0, 0, 0, 0, 0, 80, 0x00420041, 7}),
      Rec(EMR_EXTTEXTOUTW, {0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 76, ETO_PDY, 0, 0, 0, 0, 80, 0x00420041, 7, 1, 9, 2}),
  });
  // Seventeen words put the string at 76, with both characters in one word, and the advances at
  // 80. The second record holds only 7, too few for two characters. The third, with ETO_PDY, holds
  // an x and a y per character.
  ASSERT_EQ(log.texts.size(), 3u);
  EXPECT_EQ(log.strings[0], u"AB");
  EXPECT_EQ(log.advances[0], (std::vector<int32_t>{7, 9}));
  EXPECT_TRUE(log.advances[1].empty());
  EXPECT_EQ(log.advances[2], (std::vector<int32_t>{7, 1, 9, 2}));
}

TEST(EmfPlayer, FontFaceNameAlwaysEnds) {
  // The index word, then 92 bytes of 'A', fill the whole LOGFONTW, face name included, so no
  // terminator comes from the record.
  Rec r(EMR_EXTCREATEFONTINDIRECTW, {1});
  r.payload.resize(96, 'A');
  Log log = Play({r});
  ASSERT_EQ(log.fonts.size(), 1u);
  // Both bytes of each UTF-16 unit are 'A', giving 0x4141. The last unit is forced to 0.
  EXPECT_EQ(log.fonts[0].lfFaceName[30], u'A' | (u'A' << 8));
  EXPECT_EQ(log.fonts[0].lfFaceName[31], 0);
}

TEST(EmfPlayer, RegionsComeAsTheirRectangles) {
  // 64 bytes of region: a header of size 32, type 1, count 2, rectangle bytes 32 and the bounds,
  // then the rectangles (1,2,3,4) and (5,6,7,8).
  Log log = Play({Rec(EMR_EXTSELECTCLIPRGN, {64, RGN_OR, 32, 1, 2, 32, 0, 0, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8})});
  ASSERT_EQ(log.regions.size(), 1u);
  ASSERT_EQ(log.regions[0].size(), 2u);
  EXPECT_EQ(log.regions[0][1].left, 5);
  EXPECT_EQ(log.regions[0][1].bottom, 8);
}

// A negative rel undoes that many levels when it is no more than depth. A positive rel names an
// absolute level, undoing depth minus rel plus one: at depth 3, 1 undoes 3 and 3 undoes 1. Zero, a
// level out of range, and INT32_MIN, whose negation does not fit int32_t, all give 0.
TEST(EmfPlayer, RestoreLevels) {
  struct Case {
    int32_t rel;
    size_t depth, levels;
  } cases[] = {
      {-1, 3, 1}, {-3, 3, 3}, {-4, 3, 0}, {0, 3, 0},         {1, 3, 3},
      {3, 3, 1},  {4, 3, 0},  {-1, 0, 0}, {INT32_MIN, 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EmfRestoreLevels(c.rel, c.depth), c.levels) << c.rel << " at depth " << c.depth;
}

}  // namespace
