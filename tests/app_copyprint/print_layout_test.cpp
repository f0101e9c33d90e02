// Placement of a printed picture and the banded drawing of a metafile.
#include "app/core/print_layout.h"

#include <gtest/gtest.h>

#include "metafile_test_util.h"
#include "platform/gdi/gdi.h"

namespace {

TEST(PrintPlacement, SizeAndAlignment) {
  const ox::TPixelSize screen{96, 96}, page{4800, 6600};
  const struct {
    ox::TPixelSize natural, printer;
    float fw, fh;
    int h, v;
    ox::TPrintPlacement at;
  } cases[] = {
      // 960 screen pixels at 600 printer pixels per inch: 6000 printer pixels.
      {{960, 480}, {600, 600}, 1.0f, 1.0f, 0, 0, {0, 0, 6000, 3000}},
      {{960, 480}, {600, 600}, 0.5f, 1.0f, 0, 0, {0, 0, 3000, 3000}},
      // Centre: the remainder halved toward zero, also when the picture is wider.
      {{960, 480}, {600, 600}, 1.0f, 1.0f, 1, 1, {-600, 1800, 6000, 3000}},
      {{3001, 10}, {96, 96}, 1.0f, 1.0f, 1, 0, {899, 0, 3001, 10}},
      {{3001, 10}, {96, 96}, 1.0f, 1.0f, 2, 2, {1799, 6590, 3001, 10}},
      // Different resolutions across and down, and factors that truncate.
      {{100, 100}, {300, 600}, 1.1f, 0.333f, 0, 2, {0, 6392, 343, 208}},
      // Nothing to print, and a magnification beyond any page.
      {{100, 100}, {600, 600}, 0.0f, 1.0f, 2, 0, {4800, 0, 0, 625}},
      {{100, 100}, {600, 600}, 1e30f, 1.0f, 2, 0,
       {4800 - ox::kMaxPrintExtent, 0, ox::kMaxPrintExtent, 625}},
  };
  for (const auto& c : cases) {
    const ox::TPrintPlacement at =
        ox::PlacePicture(c.natural, screen, c.printer, page, c.fw, c.fh, c.h, c.v);
    EXPECT_EQ(at.X, c.at.X) << c.natural.cx << " x" << c.fw;
    EXPECT_EQ(at.Y, c.at.Y) << c.natural.cy << " x" << c.fh;
    EXPECT_EQ(at.W, c.at.W) << c.natural.cx << " x" << c.fw;
    EXPECT_EQ(at.H, c.at.H) << c.natural.cy << " x" << c.fh;
  }
}

TEST(PrintPlacement, DialogTexts) {
  EXPECT_EQ(ox::CentimetreText(960, 96), " 25.40(cm)");
  EXPECT_EQ(ox::CentimetreText(37, 96), "  0.98(cm)");
  EXPECT_EQ(ox::CentimetreText(100000, 96), "2645.83(cm)");  // wider than six: not cut
  EXPECT_EQ(ox::FactorText(1.0f), " 1.00");
  EXPECT_EQ(ox::FactorText(0.5f), " 0.50");
  EXPECT_EQ(ox::FactorText(123.456f), "123.46");

  const struct { const char* text; bool ok; float f; } factors[] = {
      {"2", true, 2}, {" 1.00", true, 1}, {"0.5", true, 0.5f}, {".5", true, 0.5f},
      {"5.", true, 5}, {"0", true, 0}, {"", false, 0}, {".", false, 0}, {"1.2.3", false, 0},
      {"1e3", false, 0}, {"-1", false, 0}, {"1,5", false, 0}, {"abc", false, 0}};
  for (const auto& c : factors) {
    float f = -7;
    EXPECT_EQ(ox::ParseFactor(c.text, &f), c.ok) << '"' << c.text << '"';
    if (c.ok) {
      EXPECT_FLOAT_EQ(f, c.f) << c.text;
    }
  }
}

// Bands put together give the picture as one surface of the page would show it.
w32::Surface AssembleBands(const w32::Metafile& mf, const ox::TPrintPlacement& at,
                           ox::TPixelSize page, uint64_t budget, int* bands, int* handed) {
  w32::Surface out(page.cx, page.cy);
  *handed = 0;
  *bands = ox::PrintMetafileBands(
      mf, at, page,
      [&](const w32::Surface& band, int32_t x, int32_t y, const w32::RECT& ink) {
        ++*handed;
        EXPECT_LE(uint64_t(band.width) * uint64_t(band.height), budget);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + band.width, page.cx);
        EXPECT_LE(y + band.height, page.cy);
        for (int yy = 0; yy < band.height; ++yy)
          for (int xx = 0; xx < band.width; ++xx) {
            const bool inside = xx >= ink.left && xx < ink.right && yy >= ink.top && yy < ink.bottom;
            if (!inside) {
              EXPECT_EQ(band.at(xx, yy) & 0xFFFFFF, 0xFFFFFFu) << "ink outside the inked part";
              continue;
            }
            out.at(x + xx, y + yy) = band.at(xx, yy);
          }
      },
      budget);
  return out;
}

TEST(PrintBands, BandsGiveTheWholePictureWithinTheirBudget) {
  w32::Metafile mf;
  mftest::RecordSample(mf, false);
  const ox::TPixelSize page{900, 700};
  const ox::TPrintPlacement at{50, 40, 756, 566};  // twice the natural size

  // The reference: the page drawn in one piece.
  w32::Surface whole(page.cx, page.cy);
  {
    w32::HDC dc = w32::CreateSurfaceDC(&whole);
    w32::PlayEnhMetaFile(dc, mf, w32::RECT{at.X, at.Y, at.X + at.W, at.Y + at.H});
    w32::DeleteDC(dc);
  }
  ASSERT_GT(mftest::InkCount(whole), 1000);

  int bands = 0, handed = 0;
  const uint64_t budget = 756 * 37;  // 37 rows at a time
  w32::Surface banded = AssembleBands(mf, at, page, budget, &bands, &handed);
  EXPECT_EQ(bands, (566 + 36) / 37);
  EXPECT_GT(handed, 0);
  EXPECT_LE(handed, bands);
  EXPECT_EQ(mftest::InkCount(banded), mftest::InkCount(whole));
  EXPECT_EQ(banded.pixels, whole.pixels);
  EXPECT_GT(mftest::InkAgreement(whole, banded, 0), 0.999);
  EXPECT_GT(mftest::InkAgreement(banded, whole, 0), 0.999);

  // A budget narrower than a row splits rows too.
  w32::Surface tiles = AssembleBands(mf, at, page, 300, &bands, &handed);
  EXPECT_GT(bands, 566);
  EXPECT_GT(mftest::InkAgreement(whole, tiles, 0), 0.99);
}

TEST(PrintBands, OnlyThePartOnThePageIsDrawn) {
  w32::Metafile mf;
  mftest::RecordSample(mf, false);
  const ox::TPixelSize page{400, 300};
  int bands = 0, handed = 0;
  // Magnified a thousand times and centred: the page shows the middle only,
  // and the work is that of the page, not of the picture.
  const ox::TPrintPlacement huge =
      ox::PlacePicture({378, 283}, {96, 96}, {96, 96}, page, 1000, 1000, 1, 1);
  AssembleBands(mf, huge, page, uint64_t(400) * 100, &bands, &handed);
  EXPECT_EQ(bands, 3);

  // Off the page, empty, or without size: nothing.
  EXPECT_EQ(ox::PrintMetafileBands(mf, {500, 0, 100, 100}, page, [](auto&&...) { FAIL(); }), 0);
  EXPECT_EQ(ox::PrintMetafileBands(mf, {0, 0, 0, 100}, page, [](auto&&...) { FAIL(); }), 0);
  w32::Metafile empty;
  EXPECT_EQ(ox::PrintMetafileBands(empty, {0, 0, 100, 100}, page, [](auto&&...) { FAIL(); }), 0);
}

}  // namespace
