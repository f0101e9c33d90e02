// Area selection, boxes, hit searches and the selection machine driven by the mouse.
#include <cmath>

#include "interaction_test_util.h"
#include "kernel/display/draw_common.h"

using itest::Desk;

namespace {

// Puts records straight into the pools (drawing units) of a desk's instance.
struct Fill {
  kd::Instance& in;
  void line(float x1, float y1, float x2, float y2, uint8_t flags = 0, uint8_t layer = 0) {
    kd::PoolLock<kd::LineRec> p(in.hdr.linePool);
    p[in.hdr.lineCount++] = {x1, y1, x2, y2, 1, 2, layer, 0, flags, 0};
  }
  void circle(float cx, float cy, float r, double s = 0, double e = 0, int16_t flat = 10000) {
    kd::PoolLock<kd::CircleRec> p(in.hdr.circlePool);
    p[in.hdr.circleCount++] = {cx, cy, r, flat, int32_t(s * 65536), int32_t(e * 65536), 0, 1, 2, 0, 0, 0, 0};
  }
  void point(float x, float y) {
    kd::PoolLock<kd::PointRec> p(in.hdr.pointPool);
    p[in.hdr.pointCount++] = {x, y, 0, 2, 0, 0};
  }
  void text(float x1, float y1, float x2, float y2) {
    kd::PoolLock<kd::TextRec> p(in.hdr.textPool);
    kd::PoolLock<char> b(in.hdr.textBuffer);
    std::memcpy(b.data() + in.hdr.textUsed, "T", 2);
    p[in.hdr.textCount++] = {x1, y1, x2, y2, in.hdr.textUsed, 3, 0, 0, 0};
    in.hdr.textUsed += 2;
    in.hdr.textNext = in.hdr.textUsed;
  }
  void area(float x0, float y0, float x1, float y1) {
    in.selection.anchorX = x0, in.selection.anchorY = y0;
    in.selection.secondX = x1, in.selection.secondY = y1;
  }
};

bool selected(kd::Instance& in, char kind, int i) {
  switch (kind) {
    case 'l': return kd::PoolLock<kd::LineRec>(in.hdr.linePool)[i].flags & 2;
    case 'c': return kd::PoolLock<kd::CircleRec>(in.hdr.circlePool)[i].flags & 2;
    case 'p': return kd::PoolLock<kd::PointRec>(in.hdr.pointPool)[i].flags & 2;
    default: return kd::PoolLock<kd::TextRec>(in.hdr.textPool)[i].flags & 2;
  }
}

TEST(AreaSelection, WhollyInsideInclusiveBounds) {
  Desk d;
  d.with([](kd::Instance& in) {
    Fill f{in};
    f.line(10, 10, 20, 20);
    f.line(9.9f, 15, 15, 15);
    f.line(15, 15, 30, 15);  // crosses the edge
    f.circle(15, 15, 2);
    f.circle(15, 15, 6);     // box beyond the area
    f.point(20, 10);
    f.text(11, 11, 19, 11);
    f.area(20, 20, 10, 10);  // corners in any order
    kdvcl_AriaSelectExe(&in, 0, 1);
    EXPECT_TRUE(selected(in, 'l', 0));
    EXPECT_FALSE(selected(in, 'l', 1));
    EXPECT_FALSE(selected(in, 'l', 2));
    EXPECT_TRUE(selected(in, 'c', 0));
    EXPECT_FALSE(selected(in, 'c', 1));
    EXPECT_TRUE(selected(in, 'p', 0));
    EXPECT_FALSE(selected(in, 't', 0));  // texts only when asked for
    kdvcl_AriaSelectExe(&in, 1, 0x101);   // only the low byte counts
    EXPECT_TRUE(selected(in, 't', 0));
    kdvcl_AriaSelectExe(&in, 1, 0);
    EXPECT_FALSE(selected(in, 'l', 0));
    EXPECT_FALSE(selected(in, 't', 0));
  });
}

TEST(AreaSelection, ChainsAndHiddenLayers) {
  Desk d;
  d.with([](kd::Instance& in) {
    Fill f{in};
    f.line(11, 11, 12, 12, 0x40);
    f.line(12, 12, 13, 13, 0x80);
    f.line(13, 13, 40, 40, 0xC0);  // the chain's end lies outside
    f.line(11, 11, 12, 11, 0, 0x21);
    in.layers.groupVisible[2] = 0;
    f.area(10, 10, 20, 20);
    kdvcl_AriaSelectExe(&in, 0, 1);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(selected(in, 'l', i)) << i;
    f.area(10, 10, 50, 50);
    kdvcl_AriaSelectExe(&in, 0, 1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(selected(in, 'l', i)) << i;
    EXPECT_FALSE(selected(in, 'l', 3));  // hidden group
    kdvcl_ResetSelectExe(&in);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(selected(in, 'l', i));
  });
}

TEST(AreaSelection, ArcBoxes) {
  auto rec = [](double s, double e, float r = 10, int16_t flat = 10000) {
    return kd::CircleRec{0, 0, r, flat, int32_t(s * 65536), int32_t(e * 65536), 0, 1, 2, 0, 0, 0, 0};
  };
  kd::Box b = kd::arcBox(rec(80, 100), 1);
  EXPECT_NEAR(b.minX, -1.736, 1e-3);
  EXPECT_NEAR(b.maxX, 1.736, 1e-3);
  EXPECT_NEAR(b.minY, 9.848, 1e-3);
  EXPECT_NEAR(b.maxY, 10.0, 1e-6);
  kd::Box wrap = kd::arcBox(rec(300, 100), 1);
  EXPECT_NEAR(wrap.maxX, 10.0, 1e-6);
  EXPECT_NEAR(wrap.maxY, 10.0, 1e-6);
  kd::Box zero = kd::arcBox(rec(10, 50, 0, 5000), 1);  // elliptic arc of radius 0: the centre
  EXPECT_FLOAT_EQ(zero.minX, 0.0f);
  EXPECT_FLOAT_EQ(zero.maxY, 0.0f);
}

TEST(Search, LinesPointsTextsAndCircles) {
  Desk d(600, 400);
  d.setView(0, 0, 1);  // one pixel per unit; pixel y = 400 - y
  d.with([](kd::Instance& in) {
    Fill f{in};
    f.line(100, 100, 200, 100);
    f.line(100, 110, 200, 110);
    f.point(300, 300);
    f.point(310, 300);
    f.text(100, 200, 200, 200);
    f.circle(400, 100, 50);
    f.circle(400, 300, 30, 0, 90);
  });
  EXPECT_EQ(kdvcl_serchLine(d.k, 150, 300 + 5), 1);  // 5 pixels beside the first line
  EXPECT_EQ(kdvcl_GetLineRecPos(d.k), 0);
  EXPECT_EQ(kdvcl_serchLine(d.k, 150, 300 + 7), 0);  // 7 pixels: no line
  EXPECT_EQ(kdvcl_GetLineRecPos(d.k), -1);
  EXPECT_EQ(kdvcl_serchLine(d.k, 203, 300), 0);      // on the extension beyond the end
  EXPECT_EQ(kdvcl_serchLine(d.k, 150, 295), 1);      // midway between both: the later wins
  EXPECT_EQ(kdvcl_GetLineRecPos(d.k), 1);

  EXPECT_EQ(kdvcl_serchRealpoint(d.k, 305, 100), 1);  // equal distance: the earlier wins
  EXPECT_EQ(kdvcl_GetRealpointRecPos(d.k), 0);
  EXPECT_EQ(kdvcl_serchText(d.k, 120, 203), 1);
  EXPECT_EQ(kdvcl_GetTextRecPos(d.k), 0);

  EXPECT_EQ(kdvcl_serchCircle(d.k, 453, 300), 1);     // on the ring, 3 pixels out
  EXPECT_EQ(kdvcl_GetCircleRecPos(d.k), 0);
  EXPECT_EQ(kdvcl_serchCircle(d.k, 400, 300), 0);     // the centre
  EXPECT_EQ(kdvcl_GetCircleRecPos(d.k), 0);           // unchanged without a hit
  EXPECT_EQ(kdvcl_serchCircle(d.k, 400 + 21, 100 - 21), 1);  // 45 degrees on the quarter arc
  EXPECT_EQ(kdvcl_GetCircleRecPos(d.k), 1);
  EXPECT_EQ(kdvcl_serchCircle(d.k, 400 - 21, 100 + 21), 0);  // 225 degrees: outside the arc
}

TEST(SelectionMachine, AreaWithRubberBandAndToggles) {
  Desk d(600, 400);
  d.setView(0, 0, 1);
  d.with([](kd::Instance& in) {
    Fill f{in};
    f.line(100, 100, 150, 150);  // pixels (100, 300) to (150, 250)
    f.line(300, 100, 350, 100, 0x40);
    f.line(350, 100, 350, 150, 0xC0);
    f.text(100, 200, 140, 200);
  });
  kdvcl_disp_d(d.k, d.wnd);
  const w32::Surface clean = *w32::GetWindowSurface(d.wnd);

  kdvcl_selectExec(d.k, d.wnd);
  EXPECT_EQ(kdvcl_selectStat(d.k), 1);
  d.click('L', 50, 350);  // the anchor
  EXPECT_EQ(kdvcl_selectStat(d.k), 2);
  d.move(200, 200);
  d.move(250, 150);
  EXPECT_NE(w32::GetWindowSurface(d.wnd)->pixels, clean.pixels);
  kdvcl_WM_ACTIVATEAPP(d.k, d.wnd, 0, 0);  // deactivation removes the band exactly
  EXPECT_EQ(w32::GetWindowSurface(d.wnd)->pixels, clean.pixels);
  kdvcl_WM_ACTIVATEAPP(d.k, d.wnd, 1, 0);
  d.move(250, 150);
  d.click('L', 250, 150);  // area finish: the line is selected, the text is not (left button)
  EXPECT_EQ(kdvcl_selectStat(d.k), 3);
  EXPECT_EQ(kdvcl_SelectLineCount(d.k), 1);
  EXPECT_EQ(kdvcl_SelectTextCount(d.k), 0);

  d.click('L', 125, 275);  // toggle the line off
  EXPECT_EQ(kdvcl_SelectLineCount(d.k), 0);
  d.click('L', 325, 300);  // a chained line: left as it is
  EXPECT_EQ(kdvcl_SelectLineCount(d.k), 0);
  d.click('R', 120, 199);  // the right button toggles texts
  EXPECT_EQ(kdvcl_SelectTextCount(d.k), 1);

  // A second area adding (drag right) takes the chain.
  d.drag('L', 280, 330, 400, 330);
  EXPECT_EQ(kdvcl_selectStat(d.k), 4);
  d.move(380, 240);
  d.click('L', 380, 240);
  EXPECT_EQ(kdvcl_selectStat(d.k), 3);
  EXPECT_EQ(kdvcl_SelectLineCount(d.k), 2);
  // A second area removing (drag down) takes it away again.
  d.drag('L', 280, 230, 280, 330);
  EXPECT_EQ(kdvcl_selectStat(d.k), 4);
  d.click('L', 380, 340);
  EXPECT_EQ(kdvcl_SelectLineCount(d.k), 0);

  d.drag('L', 300, 300, 300, 200);  // up: fixed
  EXPECT_EQ(kdvcl_selectStat(d.k), 5);
  d.click('L', 125, 275);           // clicks do nothing
  EXPECT_EQ(kdvcl_SelectLineCount(d.k), 0);
  kdvcl_selectCancel(d.k, d.wnd);
  EXPECT_EQ(kdvcl_selectStat(d.k), 0);
  EXPECT_EQ(kdvcl_SelectTextCount(d.k), 1);  // bits stay
  kdvcl_selectExec(d.k, d.wnd);
  d.drag('L', 300, 200, 300, 100);  // up from state 1: the previous selection again
  EXPECT_EQ(kdvcl_selectStat(d.k), 3);
}

TEST(SelectionMachine, DiagnosticBox) {
  Desk d;
  kdvcl_Test(d.k, 77);
  ASSERT_EQ(d.host.messageBoxes.size(), 1u);
  EXPECT_EQ(d.host.messageBoxes[0].caption, "Test");
  EXPECT_EQ(d.host.messageBoxes[0].text, "hW 77 VCL " + std::to_string(d.wnd));
}

}  // namespace
