// View numbers, points, texts, visibility, the input break, and the one-call drawings.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "display_test_util.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/metafile_canvas.h"
#include "platform/system/memory.h"
#include "tools/jwcfixture/jwcfixture.h"
#include "tests/support/temp_dir.h"

using disptest::Screen;

namespace {

TEST(View, FitAndConversions) {
  struct Case {
    int w, h;
    double scale;
  } cases[] = {{800, 400, 400.0 / 370.0}, {700, 500, 500.0 / 370.0}, {600, 600, 600.0 / 518.0}};
  for (const auto& c : cases) {
    Screen s(c.w, c.h);
    EXPECT_NEAR(kdvcl_GetFloatVaule(s.k, 0), c.scale, 1e-4);
  }
  Screen s(800, 400);
  s.with([](kd::Instance& in) {
    EXPECT_NEAR(data2dispxdll(&in, 518), 560.0, 0.01);
    EXPECT_NEAR(data2dispydll(&in, 0), 400.0, 1e-4);
    EXPECT_NEAR(disp2dataxdll(&in, data2dispxdll(&in, 123.25f)), 123.25, 1e-3);
    EXPECT_FLOAT_EQ(disp2dataydll(&in, 400), 0.0f);
  });
  EXPECT_NEAR(RealData2dispxdll(s.k, kdvcl_jw_cnv1(s.k, 100)), 100 * 400.0 / 370.0, 1e-2);

  // A resize keeps the view; only the fit, the height and the client change.
  w32::SetClientSize(s.wnd, 1000, 300);
  kdvcl_WM_SIZE(s.k, s.wnd, 0, 0);
  s.with([](kd::Instance& in) {
    EXPECT_NEAR(in.view.scale, 400.0 / 370.0, 1e-4);
    EXPECT_FLOAT_EQ(in.view.height, 300.0f);
    EXPECT_NEAR(in.gesture.fit.scale, 300.0 / 370.0, 1e-4);
  });
  kdvcl_dispadj_d(s.k, s.wnd);  // the refit repaint takes the new fit
  EXPECT_NEAR(kdvcl_GetFloatVaule(s.k, 0), 300.0 / 370.0, 1e-4);

  // A window without area: no division by zero anywhere.
  Screen empty(0, 0);
  EXPECT_FLOAT_EQ(kdvcl_GetFloatVaule(empty.k, 0), 1.0f);
  kdvcl_SetFloatVaule(empty.k, 0, 0.0f);
  empty.with([](kd::Instance& in) { EXPECT_TRUE(std::isfinite(disp2dataxdll(&in, 10))); });
  kdvcl_disp_d(empty.k, empty.wnd);

  EXPECT_EQ(kdvcl_GetColor(s.k, 0), 0xFFFFFFu);
  kdvcl_SetColor(s.k, 9, 0x123456);
  EXPECT_EQ(kdvcl_GetColor(s.k, 9), 0u);
  kdvcl_SetDrawTrap(s.k, 0x1FF);
  EXPECT_EQ(kdvcl_GetDrawTrap(s.k), -1);
}

TEST(Points, RingsByScale) {
  for (float scale : {1.5f, 3.0f, 8.0f, 20.0f}) {
    Screen s(60, 60);
    s.clear();
    kd::View v{0, 0, scale, 60};
    kd::ClientRectF client{0, 0, 60, 60};
    kd::PointRec p{30 / scale, 30 / scale, 0, 2, 0, 0};
    w32::HDC dc = w32::GetDC(s.wnd);
    s.with([&](kd::Instance& in) {
      kd::PenSet pens;
      kd::makePenSet(in.colors, pens);
      kd_jitten_disp(dc, 0, &p, &v, &client, &in.colors, &pens);
      kd::releasePenSet(pens);
    });
    w32::ReleaseDC(s.wnd, dc);
    int rings = scale >= 16 ? 3 : scale >= 4 ? 2 : scale >= 2 ? 1 : 0;
    EXPECT_TRUE(s.ink(30, 30));
    EXPECT_EQ(s.ink(30 - std::max(rings, 1), 30), rings > 0) << scale;
    EXPECT_FALSE(s.ink(30 - rings - 1, 30)) << scale;
  }
  // 2 pixels outside the right edge is drawn, 3 is not.
  Screen s(60, 60);
  kd::View v{0, 0, 20, 60};
  kd::ClientRectF client{0, 0, 60, 60};
  for (float x : {62.0f, 63.0f}) {
    s.clear();
    kd::PointRec p{x / 20, 1.5f, 0, 2, 0, 0};
    w32::HDC dc = w32::GetDC(s.wnd);
    s.with([&](kd::Instance& in) {
      kd::PenSet pens;
      kd::makePenSet(in.colors, pens);
      kd_jitten_disp(dc, 0, &p, &v, &client, &in.colors, &pens);
      kd::releasePenSet(pens);
    });
    w32::ReleaseDC(s.wnd, dc);
    EXPECT_EQ(s.inkCount() > 0, x == 62.0f) << x;
  }
}

TEST(Texts, PitchRules) {
  // Style 5 on A3: k = 0.1 * 518 / 420 drawing units per tenth of a millimetre.
  const double k = 0.1 * 518 / 420;
  kd::TextPitch abc = kd::textPitch(k, 50, 5, false, "ABC");
  EXPECT_NEAR(abc.pitch, 55 * k / 2, 1e-9);
  EXPECT_EQ(abc.drawn, "ABC");
  kd::TextPitch squeezed = kd::textPitch(k, 50, 5, false, "ABC^1");
  EXPECT_NEAR(squeezed.pitch, 50 * k / 3, 1e-9);
  EXPECT_EQ(squeezed.drawn, "ABC");
  // あい and two full-width middle dots, style 1: the second character starts
  // three character widths (3 x 20 tenths) after the start, i.e. at cell 2.
  kd::TextPitch dots = kd::textPitch(k, 20, 0, false, "\x82\xa0\x82\xa2\x81\x45\x81\x45");
  EXPECT_EQ(dots.drawn, "\x82\xa0\x82\xa2");
  EXPECT_NEAR(2 * dots.pitch, 60 * k, 1e-9);
  // A spread text keeps every byte of its control sequences: the cut is
  // where the trailing dots begin, never inside a sequence.
  for (const char* text : {"100m^u2", "X^u2Y", "AB^u2\x81\x45"}) {
    SCOPED_TRACE(text);
    kd::TextPitch t = kd::textPitch(k, 20, 0, false, text);
    std::string whole(text);
    if (whole.size() > 2 && whole.substr(whole.size() - 2) == "\x81\x45") whole.resize(whole.size() - 2);
    EXPECT_EQ(t.drawn, whole);
  }
}

// The font's escapement takes the kernel's angle rule: ends that agree to a
// thousandth of a unit on one axis are exactly on it, not 359.9 degrees.
TEST(Texts, EscapementByTheAngleRule) {
  struct Case {
    float x1, y1, x2, y2;
    int escapement;
  } cases[] = {
      {2, 50.0004f, 40, 50.0001f, 0},      // float noise below the axis
      {20, 2, 20.0004f, 40, 900},          // noise beside the upward axis
      {40, 50.0001f, 2, 50.0004f, 1800},
      {20.0004f, 40, 20.0001f, 2, 2700},
      {2, 2, 40, 40, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escapement);
    Screen s(200, 100);
    w32::Metafile mf;
    {
      w32::MetafileCanvas canvas(mf);
      kd::View v{0, 0, 4.0f, 100};
      kd::ClientRectF client{0, 0, 200, 100};
      s.with([&](kd::Instance& in) {
        in.hdr.paperSize = 3;
        kd::TextRec t{c.x1, c.y1, c.x2, c.y2, 0, 1, 0, 0, 0};
        kd_Moji(s.wnd, canvas.Handle(), &in.hdr, in.headerImage, nullptr, nullptr, nullptr,
                &in.colors, &client, &v, &in.lineTypes, &t, 0, "AB");
      });
    }
    std::vector<int> escapements;
    for (w32::EmfRecord r : mf)
      if (r.type == w32::EMR_EXTCREATEFONTINDIRECTW) escapements.push_back(r.i32(20));
    ASSERT_FALSE(escapements.empty());  // the fonts in use are recorded
    for (int e : escapements) EXPECT_EQ(e, c.escapement);
  }
}

TEST(Texts, FrameBelowEightPixels) {
  // Style 1 on A3 is 2.47 drawing units high: a frame below scale 3.24, characters above.
  for (float scale : {3.0f, 4.0f}) {
    Screen s(200, 100);
    s.clear();
    kd::View v{0, 0, scale, 100};
    kd::ClientRectF client{0, 0, 200, 100};
    w32::HDC dc = w32::GetDC(s.wnd);
    s.with([&](kd::Instance& in) {
      in.hdr.paperSize = 3;
      kd::TextRec t{2, 2, 40, 2, 0, 1, 0, 0, 0};
      kd_Moji(s.wnd, dc, &in.hdr, in.headerImage, nullptr, nullptr, nullptr, &in.colors, &client,
              &v, &in.lineTypes, &t, 0, "ABCDEFGH");
    });
    w32::ReleaseDC(s.wnd, dc);
    int y = 100 - int(2 * scale);  // the baseline row
    int run = 0;
    for (int x = 0; x < 200; ++x) run += s.ink(x, y);
    if (scale < 3.24f) EXPECT_GE(run, int(38 * scale) - 2) << "frame bottom edge";
    else EXPECT_LT(run, int(38 * scale) - 2) << "glyphs, not a frame";
    EXPECT_GT(s.inkCount(), 0);
  }
}

jwcfix::Drawing twoGroups() {
  jwcfix::Drawing d;
  d.lineA.paperSize = 3;
  d.addLine(10, 100, 200, 100, 1, 2, 0x00);
  d.addLine(10, 200, 200, 200, 1, 2, 0x10);
  d.addLine(10, 300, 200, 300, 1, 2, 0x21);
  return d;
}

int inkOnRow(Screen& s, float drawingY) {
  int y = s.with([&](kd::Instance& in) { return int(data2dispydll(&in, drawingY)); });
  int n = 0;
  for (int x = 0; x < s.surface().width; ++x) n += s.ink(x, y);
  return n;
}

TEST(Pipeline, HiddenGroupsAndLayers) {
  const oxtest::TempDir tmp("oxdisp");
  std::string file = tmp.file("g.jwc");
  jwcfix::Drawing d = twoGroups();
  d.layers.setGroupState(1, 0);      // group 1 hidden
  d.layers.setLayerState(0x21, 1);   // shown, not editable: still drawn
  ASSERT_TRUE(jwcfix::writeFile(file, d));
  Screen s(1036, 740);
  kdvcl_open(s.k, s.wnd, file.c_str());
  kdvcl_disp_d(s.k, s.wnd);
  EXPECT_GT(inkOnRow(s, 100), 300);
  EXPECT_EQ(inkOnRow(s, 200), 0);
  EXPECT_GT(inkOnRow(s, 300), 300);
}

TEST(Pipeline, KeyboardInputCutsLinesAndArcsShort) {
  const oxtest::TempDir tmp("oxdisp");
  std::string file = tmp.file("k.jwc");
  jwcfix::Drawing d;
  for (int i = 0; i < 20000; ++i) d.addLine(10, 10 + i * 0.015, 300, 10 + i * 0.015);
  d.addPoint(400, 300, 0, 2);
  ASSERT_TRUE(jwcfix::writeFile(file, d));
  Screen s(1036, 740, 10);
  kdvcl_open(s.k, s.wnd, file.c_str());
  s.host.keyboardWaiting = true;
  kdvcl_disp_d(s.k, s.wnd);
  EXPECT_GT(inkOnRow(s, 10), 100);       // line 0 is drawn
  EXPECT_EQ(inkOnRow(s, 250), 0);        // the later lines are not
  int px = s.with([](kd::Instance& in) { return int(data2dispxdll(&in, 400)); });
  int py = s.with([](kd::Instance& in) { return int(data2dispydll(&in, 300)); });
  EXPECT_TRUE(s.ink(px, py));            // points are always drawn
  s.host.keyboardWaiting = false;
  kdvcl_disp_d(s.k, s.wnd);
  EXPECT_GT(inkOnRow(s, 250), 100);
}

TEST(Pipeline, OneCallDrawingsAndSymbolBlocks) {
  const oxtest::TempDir tmp("oxdisp");
  std::string file = tmp.file("w.jwc");
  ASSERT_TRUE(jwcfix::writeFile(file, twoGroups()));
  Screen s(800, 400);
  s.clear();
  w32::HDC dc = w32::GetDC(s.wnd);
  float view[5] = {0, 0, 0, 0, 0};
  EXPECT_EQ(kd_Window_drawV(s.wnd, dc, file.c_str(), view), 1);
  EXPECT_NEAR(view[2], 400.0 / 370.0, 1e-4);
  EXPECT_FLOAT_EQ(view[4], 400.0f);
  EXPECT_GT(s.inkCount(), 0);

  s.clear();
  w32::HeadlessHost quiet;
  EXPECT_EQ(kd_Window_draw(s.wnd, dc, tmp.file("none.jwc").c_str()), 1);
  EXPECT_EQ(s.inkCount(), 0);  // nothing drawn for a file that cannot be read

  // Symbol blocks: wrong identification refused; a line drawn with the block's transform.
  w32::HGLOBAL bad = w32::GlobalAlloc(w32::GHND, 500);
  EXPECT_EQ(kd_jwkdisp(s.wnd, dc, bad), 1);
  w32::GlobalFree(bad);
  w32::HGLOBAL block = w32::GlobalAlloc(w32::GHND, 400 + 22);
  auto* p = static_cast<char*>(w32::GlobalLock(block));
  std::memcpy(p, "jw_cad(c)sym", 12);
  std::strcpy(p + 200, "5,0,0,0,10,20,2");  // five lines claimed, one present: bounded
  kd::LineRec l{0, 0, 20, 0, 1, 2, 0, 0, 0, 0};
  std::memcpy(p + 400, &l, sizeof l);
  w32::GlobalUnlock(block);
  s.clear();
  EXPECT_EQ(kd_jwkdisp(s.wnd, dc, block), 0);
  // Scale 400 / 92 pixels per unit; the line runs from x 10 to 50 at y 20.
  int y = int(400 - 20 * (400.0f / 92.0f));
  EXPECT_TRUE(s.ink(int(10 * 400.0f / 92.0f) + 1, y));
  EXPECT_TRUE(s.ink(int(50 * 400.0f / 92.0f) - 2, y));
  w32::GlobalFree(block);
  w32::ReleaseDC(s.wnd, dc);
}

}  // namespace
