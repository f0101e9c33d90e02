// The builder fed by the stream objects from a drawing view with an area
// selection made with the mouse.
#include <gtest/gtest.h>

#include "app/core/metafile_builder.h"
#include "frame_test_util.h"
#include "tools/jwwfixture/jwwfixture.h"

namespace {

constexpr TMouseButton L = TMouseButton::mbLeft;

TEST(BuildFromView, StreamsFillFromTheSelectionAndKeepItAfterwards) {
  ftest::Bench b;
  TkdFrame& f = b.f();
  float cx = f.DispToRealX(300), cy = f.DispToRealY(200);
  float mm = f.DispToRealX(301) - cx;
  f.AddLine(0, 0, cx - 30 * mm, cy, cx + 30 * mm, cy);
  f.AddLine(0, 0, cx, cy - 30 * mm, cx, cy + 30 * mm);
  f.AddCircle(0, 0, cx, cy, 10 * mm);
  f.AddLine(0, 0, cx + 150 * mm, cy, cx + 200 * mm, cy);  // outside the area
  ox::TTextStyles styles{};
  for (int k = 1; k <= 10; ++k) f.GetTextStyle(k, styles[k]);
  ox::TConvertSettings s = ox::DefaultSettings("/tmp/");

  ox::TExportStreams streams;
  w32::Metafile none;
  EXPECT_EQ(ox::BuildMetafile(f, styles, s, int(f.NowScale()), 100, none, streams).Result,
            ox::TBuildResult::Empty)
      << "no selection mode: nothing taken";

  f.SelectExec();
  b.click(L, 240, 140);
  f.MouseMove(360, 260);
  b.click(L, 360, 260);
  ASSERT_EQ(f.SelectStat(), 3);
  w32::Metafile mf;
  ox::TBuildInfo info = ox::BuildMetafile(f, styles, s, int(f.NowScale()), 100, mf, streams);
  ASSERT_TRUE(info.Built());
  EXPECT_EQ(info.NL, 2);
  EXPECT_EQ(info.NC, 1);
  EXPECT_EQ(info.NT, 0);
  EXPECT_EQ(streams.Last.MMW, info.MMW);
  EXPECT_GT(mf.RecordCount(), 0u);
  // The two lines of 60 pixels' worth of millimetres span the picture, plus margins.
  EXPECT_NEAR(info.maxx - info.minx, 60 * mm + 200, 0.01 * info.maxx);

  // Selection ended: the streams keep the records of the last build.
  f.SelectCancel();
  w32::Metafile again;
  ox::TBuildInfo second = ox::BuildMetafile(f, styles, s, int(f.NowScale()), 100, again, streams);
  EXPECT_EQ(second.NL, 2);
  EXPECT_EQ(second.MMW, info.MMW);
  EXPECT_EQ(second.MMH, info.MMH);
}

// Read straight from the selection in chunks, the picture is the one the
// streams give, byte for byte, and the streams stay as they were.
TEST(BuildFromView, ChunkedReadGivesTheStreamsPicture) {
  ftest::Bench b;
  TkdFrame& f = b.f();
  float cx = f.DispToRealX(300), cy = f.DispToRealY(200);
  float mm = f.DispToRealX(301) - cx;
  for (int i = 0; i < 900; ++i)  // two chunks
    f.AddLine(0, 0, cx - 40 * mm + i * 0.05f * mm, cy - 30 * mm, cx + 40 * mm, cy + (i % 50) * mm);
  f.AddCircle(0, 0, cx, cy, 10 * mm);
  f.AddText(0, "AB\x81\x45", cx, cy, 30);
  ox::TTextStyles styles{};
  for (int k = 1; k <= 10; ++k) f.GetTextStyle(k, styles[k]);
  ox::TConvertSettings s = ox::DefaultSettings("/tmp/");

  w32::Metafile none;
  EXPECT_EQ(ox::BuildMetafileFromSelection(f, styles, s, int(f.NowScale()), 100, none).Result,
            ox::TBuildResult::Empty)
      << "no selection mode: nothing taken";

  f.SelectExec();
  b.click(L, 10, 10);
  f.MouseMove(590, 390);
  b.click(L, 590, 390);
  ASSERT_EQ(f.SelectStat(), 3);
  ox::TExportStreams streams;
  w32::Metafile viaStreams, chunked;
  ox::TBuildInfo a = ox::BuildMetafile(f, styles, s, int(f.NowScale()), 100, viaStreams, streams);
  ox::TBuildInfo c = ox::BuildMetafileFromSelection(f, styles, s, int(f.NowScale()), 100, chunked);
  ASSERT_TRUE(a.Built());
  EXPECT_EQ(a.NL, 900);
  EXPECT_EQ(a.NC, 1);
  EXPECT_EQ(c.Status, a.Status);
  EXPECT_EQ(c.NL, a.NL);
  EXPECT_EQ(c.NC, a.NC);
  EXPECT_EQ(c.NT, a.NT);
  EXPECT_EQ(chunked.SaveToEmfBytes(), viaStreams.SaveToEmfBytes());
  EXPECT_EQ(ox::ExportStreams().Lines.Count(), 0);  // the unit's streams not filled
}

// A JWW drawing: its solids and own text styles reach the picture through the
// stream objects and through the chunked read alike.
TEST(BuildFromView, SolidsAndOwnStylesOfAJwwDrawingByBothRoutes) {
  const std::string path = std::string(::testing::TempDir()) + "export-frame-sample.jww";
  ASSERT_TRUE(jwwfix::writeFile(path, jwwfix::sampleDrawing(700)));
  ftest::Bench b;
  TkdFrame& f = b.f();
  f.SetJWCFileName(path);
  f.OpenJWC();
  ox::TTextStyles styles{};
  for (int k = 1; k <= 10; ++k) f.GetTextStyle(k, styles[k]);
  ox::TConvertSettings s = ox::DefaultSettings("/tmp/");
  f.SelectExec();
  b.click(L, 0, 0);
  f.MouseMove(599, 399);
  b.click(L, 599, 399);
  ox::TExportStreams streams;
  w32::Metafile viaStreams, chunked;
  ox::TBuildInfo a = ox::BuildMetafile(f, styles, s, int(f.NowScale()), 100, viaStreams, streams);
  ox::TBuildInfo c = ox::BuildMetafileFromSelection(f, styles, s, int(f.NowScale()), 100, chunked);
  ASSERT_TRUE(a.Built());
  EXPECT_EQ(a.NS, f.Api().kdvcl_GetSolidCount(f.KernelHandle()));
  EXPECT_GT(a.NS, 0);
  EXPECT_EQ(streams.Solids.Count(), a.NS);
  EXPECT_FALSE(streams.OwnStyles.empty());
  EXPECT_EQ(a.OwnScaledStyles.size(), streams.OwnStyles.size());
  EXPECT_EQ(c.NS, a.NS);
  EXPECT_EQ(chunked.SaveToEmfBytes(), viaStreams.SaveToEmfBytes());
}

}  // namespace
