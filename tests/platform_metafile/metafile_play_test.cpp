// Playback of recorded and hand-made EMF records onto surfaces.
#include <gtest/gtest.h>

#include <cmath>

#include "metafile_test_util.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile/metafile_canvas.h"
#include "platform/system/codepage.h"

using namespace w32;

namespace {

constexpr Pixel kWhite = 0xFFFFFF;

using mftest::Emf;

bool IsInk(Pixel p) { return p != kWhite; }

int InkIn(const Surface& s, int l, int t, int r, int b) {
  int n = 0;
  for (int y = std::max(t, 0); y < std::min(b, s.height); ++y)
    for (int x = std::max(l, 0); x < std::min(r, s.width); ++x) n += IsInk(s.at(x, y));
  return n;
}

TEST(MetafilePlay, LinesLandOnTheScaledPixels) {
  Metafile mf;
  mf.SetWidth(100);
  mf.SetHeight(100);
  {
    MetafileCanvas canvas(mf);
    HDC dc = canvas.Handle();
    MoveToEx(dc, 10, 10, nullptr);
    LineTo(dc, 90, 10);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 20, 40, 60, 80);
    SelectObject(dc, old);
    DeleteObject(red);
  }
  Surface s = mftest::Play(mf, 100, 100);
  EXPECT_EQ(s.at(50, 10), 0x000000u);
  EXPECT_EQ(s.at(50, 11), kWhite);
  EXPECT_EQ(s.at(9, 10), kWhite);
  EXPECT_EQ(s.at(40, 60), 0xFF0000u);
  EXPECT_EQ(s.at(10, 60), kWhite);

  Surface big = mftest::Play(mf, 200, 200);
  EXPECT_EQ(big.at(100, 20), 0x000000u);
  EXPECT_EQ(big.at(100, 22), kWhite) << "a hairline stays one pixel wide";
  EXPECT_EQ(big.at(80, 120), 0xFF0000u);
  EXPECT_EQ(big.at(30, 120), kWhite);

  // Giving the finished picture another size (as printing does) only changes
  // the size it reports: the recorded frame still fills the target.
  RECT frame = mf.Frame();
  mf.SetWidth(200);
  mf.SetHeight(200);
  EXPECT_EQ(mf.Width(), 200);
  EXPECT_EQ(mf.Frame().right, frame.right);
  Surface resized = mftest::Play(mf, mf.Width(), mf.Height());
  EXPECT_EQ(resized.pixels, big.pixels);

  // Offset target rectangle.
  Surface off(300, 300);
  HDC dc = CreateSurfaceDC(&off);
  PlayEnhMetaFile(dc, mf, RECT{100, 50, 200, 150});
  DeleteDC(dc);
  EXPECT_EQ(off.at(150, 60), 0x000000u);
  EXPECT_EQ(off.at(50, 10), kWhite);
}

TEST(MetafilePlay, SampleDrawsItsParts) {
  Metafile mf;
  mftest::RecordSample(mf);
  Surface s = mftest::Play(mf, mf.Width(), mf.Height());
  double k = 378.0 / 8000;
  // Thick blue line along the top (60 units = about 3 pixels).
  Pixel top = s.at(int(4000 * k), int(400 * k));
  EXPECT_EQ(top, 0x0000FFu);
  EXPECT_EQ(s.at(int(4000 * k), int(400 * k) + 1), 0x0000FFu);
  // Filled green rectangle.
  EXPECT_EQ(s.at(int(6000 * k), int(4250 * k)), 0x00A000u);
  // Ellipse outline (hollow): its centre stays white, its left edge is black.
  EXPECT_EQ(s.at(int(2000 * k), int(2000 * k)), kWhite);
  EXPECT_GT(InkIn(s, int(1000 * k) - 1, int(2000 * k) - 2, int(1000 * k) + 2, int(2000 * k) + 3), 0);
  // Arc: the upper half only (counter-clockwise from the right to the left end).
  EXPECT_GT(InkIn(s, int(5000 * k) - 2, int(1000 * k) - 1, int(5000 * k) + 3, int(1000 * k) + 2), 0);
  EXPECT_EQ(InkIn(s, int(5000 * k) - 2, int(3000 * k) - 3, int(5000 * k) + 3, int(3000 * k) + 1), 0);
  // Text: ink in its box, none far right of it.
  int textInk = InkIn(s, int(1000 * k), int(3800 * k), int(3000 * k), int(4400 * k));
  EXPECT_GT(textInk, 40);
  EXPECT_EQ(InkIn(s, int(3300 * k), int(3800 * k), int(4800 * k), int(4400 * k)), 0);
  // Red dashes: some red pixels, but gaps along the line.
  int red = 0;
  for (Pixel p : s.pixels) red += p == 0xFF0000u;
  EXPECT_GT(red, 60);
  EXPECT_LT(red, 300);
}

TEST(MetafilePlay, SaveRestoreAndWorldTransform) {
  Emf e(100, 100);
  e.rec(EMR_SAVEDC, {});
  e.rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
  e.rec(EMR_SETWINDOWEXTEX, {10, 10});
  e.rec(EMR_SETVIEWPORTEXTEX, {100, 100});
  e.rec(EMR_MOVETOEX, {1, 2});
  e.rec(EMR_LINETO, {9, 2});  // y = 20
  e.rec(EMR_RESTOREDC, {-1});
  e.rec(EMR_MOVETOEX, {10, 50});
  e.rec(EMR_LINETO, {90, 50});  // back in MM_TEXT: y = 50
  // Rotation by 90 degrees about (50, 50) through the world transform.
  std::vector<uint8_t> xf;
  ByteWriter w(xf);
  w.f32(0), w.f32(1), w.f32(-1), w.f32(0), w.f32(50), w.f32(50);
  e.raw(EMR_SETWORLDTRANSFORM, xf);
  e.rec(EMR_MOVETOEX, {10, 0});
  e.rec(EMR_LINETO, {40, 0});  // becomes x = 50, y 60..90
  Surface s = mftest::Play(e.mf, 100, 100);
  EXPECT_EQ(s.at(50, 20), 0u);
  EXPECT_EQ(s.at(50, 50), 0u);
  EXPECT_EQ(s.at(50, 75), 0u);
  EXPECT_EQ(s.at(75, 50 + 25), kWhite);
  EXPECT_EQ(s.at(60, 50 + 0), 0u);
}

TEST(MetafilePlay, PathsBeziersClipAndBitmaps) {
  Emf e(100, 100);
  // Filled triangle through a path.
  e.rec(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, int32_t(RGB(0, 0, 255)), 0});
  e.rec(EMR_SELECTOBJECT, {1});
  e.rec(EMR_BEGINPATH, {});
  e.rec(EMR_MOVETOEX, {10, 10});
  e.rec(EMR_LINETO, {40, 10});
  e.rec(EMR_LINETO, {10, 40});
  e.rec(EMR_CLOSEFIGURE, {});
  e.rec(EMR_ENDPATH, {});
  e.rec(EMR_FILLPATH, {0, 0, 0, 0});
  // A cubic Bézier (16-bit points) from (60,10) bulging right.
  std::vector<uint8_t> bz;
  ByteWriter b(bz);
  b.rect(RECT{0, 0, 0, 0});
  b.u32(4);
  for (int v : {60, 10, 95, 10, 95, 40, 60, 40}) b.i16(int16_t(v));
  e.raw(EMR_POLYBEZIER16, bz);
  // Clip, then a rectangle larger than the clip.
  e.rec(EMR_SAVEDC, {});
  e.rec(EMR_INTERSECTCLIPRECT, {10, 60, 30, 80});
  e.rec(EMR_SELECTOBJECT, {int32_t(ENHMETA_STOCK_OBJECT | BLACK_BRUSH)});
  e.rec(EMR_RECTANGLE, {0, 50, 50, 100});
  e.rec(EMR_RESTOREDC, {-1});
  // A 2x1 24-bit DIB (red, green) stretched to 20x10 at (60, 60).
  std::vector<uint8_t> d;
  ByteWriter w(d);
  w.rect(RECT{0, 0, 0, 0});
  w.i32(60), w.i32(60), w.i32(0), w.i32(0), w.i32(2), w.i32(1);
  w.u32(80), w.u32(40), w.u32(120), w.u32(8);
  w.u32(DIB_RGB_COLORS), w.u32(SRCCOPY), w.i32(20), w.i32(10);
  w.u32(40), w.i32(2), w.i32(1), w.u16(1), w.u16(24), w.u32(0), w.u32(8), w.u32(0), w.u32(0),
      w.u32(0), w.u32(0);
  for (uint8_t v : {0, 0, 255, 0, 255, 0, 0, 0}) w.u8(v);
  e.raw(EMR_STRETCHDIBITS, d);

  Surface s = mftest::Play(e.mf, 100, 100);
  EXPECT_EQ(s.at(15, 15), 0x0000FFu);
  EXPECT_EQ(s.at(35, 35), kWhite);
  EXPECT_GT(InkIn(s, 85, 20, 90, 30), 0) << "the curve reaches x = 86";
  EXPECT_EQ(InkIn(s, 65, 20, 80, 30), 0) << "the curve does not cut across";
  EXPECT_EQ(s.at(20, 70), 0u);
  EXPECT_EQ(s.at(5, 70), kWhite);
  EXPECT_EQ(s.at(40, 70), kWhite);
  EXPECT_EQ(s.at(20, 90), kWhite);
  EXPECT_EQ(s.at(65, 65), 0xFF0000u);
  EXPECT_EQ(s.at(75, 65), 0x00FF00u);
}

TEST(MetafilePlay, WmfRoundTripLooksLikeTheEmf) {
  Metafile mf;
  mftest::RecordSample(mf);
  Surface emf = mftest::Play(mf, mf.Width(), mf.Height());
  mf.SetEnhanced(false);
  Metafile wmf;
  wmf.LoadFromBytes(mf.SaveToBytes());
  EXPECT_TRUE(wmf.warning().empty()) << wmf.warning();
  EXPECT_NEAR(wmf.MMWidth(), 10000, 30);
  EXPECT_NEAR(wmf.MMHeight(), 7500, 30);
  Surface back = mftest::Play(wmf, mf.Width(), mf.Height());
  EXPECT_GT(mftest::InkAgreement(emf, back, 1), 0.95);
  EXPECT_GT(mftest::InkAgreement(back, emf, 1), 0.95);
}

TEST(MetafilePlay, EmptyPictureIsRefused) {
  Metafile mf;
  Surface s(10, 10);
  HDC dc = CreateSurfaceDC(&s);
  EXPECT_FALSE(PlayEnhMetaFile(dc, mf, RECT{0, 0, 10, 10}));
  DeleteDC(dc);
}

// Playback work is bounded by the picture, not by what a file asks for: a
// fill over the whole picture is drawn, thousands of them are not; many small
// fills that together cover the picture once are all drawn.
TEST(MetafilePlay, WorkIsBoundedByThePicture) {
  auto fills = [](int count, int cols, int rows) {
    Metafile mf;
    mf.SetWidth(100);
    mf.SetHeight(100);
    MetafileCanvas canvas(mf);
    HDC dc = canvas.Handle();
    SelectObject(dc, GetStockObject(NULL_PEN));
    for (int i = 0; i < count; ++i) {
      HBRUSH b = CreateSolidBrush(RGB(i & 0xFF, (i >> 8) & 0xFF, 7));
      HGDIOBJ old = SelectObject(dc, b);
      int c = i % cols, r = (i / cols) % rows;
      Rectangle(dc, c * 100 / cols, r * 100 / rows, (c + 1) * 100 / cols + 1, (r + 1) * 100 / rows + 1);
      SelectObject(dc, old);
      DeleteObject(b);
    }
    return mf;
  };
  auto index = [](Pixel p) { return int(p >> 16 & 0xFF) | int(p >> 8 & 0xFF) << 8; };  // 0x00RRGGBB

  Metafile whole = fills(3000, 1, 1);
  Surface s = mftest::Play(whole, 100, 100);
  int last = index(s.at(50, 50));
  EXPECT_GE(last, 15);    // the first whole-picture fills are drawn
  EXPECT_LT(last, 300);   // but not thousands of them
  EXPECT_EQ(s.at(50, 50) & 0xFF, 7u);

  Metafile tiles = fills(2500, 50, 50);  // each 2x2 pixels: the picture once
  s = mftest::Play(tiles, 100, 100);
  for (int i : {0, 1, 1249, 2499}) {
    SCOPED_TRACE(i);
    int x = (i % 50) * 2 + 1, y = (i / 50) * 2 + 1;
    EXPECT_EQ(index(s.at(x, y)), i);
  }
}

}  // namespace
