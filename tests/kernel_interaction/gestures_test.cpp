// Clicks, drags, two-button gestures, feedback and notifications.
#include <cmath>

#include "interaction_test_util.h"
#include "kernel/interaction/interaction.h"

using itest::Desk;
using itest::notes;

namespace {

TEST(Gestures, AngleAndDirectionClasses) {
  struct Case {
    float qx, qy;
    int cls;
  } cases[] = {
      {10, 0, 0},    // right
      {10, 10, 1},   // exactly 45 degrees below the horizontal: down
      {0, 10, 1},    {-10, 10, 2},  // 135: left
      {-10, 0, 2},   {-10, -10, 3},  // 225: up
      {0, -10, 3},   {10, -10, 0},   // 315: right
      {10, -1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kd::directionClass(kd::moveAngle(0, 0, c.qx, c.qy)), c.cls) << c.qx << "," << c.qy;
  EXPECT_FLOAT_EQ(kd::moveAngle(5, 5, 5, 5), 0.0f);
  EXPECT_FLOAT_EQ(kd::moveAngle(0, 0, 0, 3), 90.0f);
  EXPECT_FLOAT_EQ(kd::moveAngle(0, 0, -3, 0), 180.0f);
  // Ends a damaged file gives as no number, or out of any integer's range.
  const float nan = std::nanf(""), inf = INFINITY;
  EXPECT_FLOAT_EQ(kd::moveAngle(nan, 0, 3, 0), 0.0f);
  EXPECT_FLOAT_EQ(kd::moveAngle(0, 0, 3, -nan), 0.0f);
  EXPECT_FLOAT_EQ(kd::moveAngle(0, 0, 3e30f, 0), 0.0f);
  EXPECT_FLOAT_EQ(kd::moveAngle(0, -inf, 0, inf), 90.0f);
}

TEST(Gestures, ClickVersusDragAtTheThreshold) {
  Desk d;
  d.click('L', 100, 100);
  d.down('L', 100, 100);
  d.up('L', 120, 100);  // 20 pixels: a click
  d.down('L', 100, 100);
  d.up('L', 112, 116);  // 20 pixels exactly by the hypotenuse: a click
  d.down('L', 100, 100);
  d.up('L', 121, 100);  // 21 pixels: a drag to the right
  d.down('R', 100, 100);
  d.up('R', 100, 60);   // right drag up
  d.down('L', 100, 100);
  d.up('L', 100, 140);  // left drag down
  std::vector<uint32_t> want = {0x05F4, 0x05F4, 0x05F4, 0x05FA, 0x05FB, 0x05F8};
  EXPECT_EQ(d.messages(), want);
  EXPECT_EQ(notes()[3].lp, Desk::lp(121, 100));  // the button-up message's lParam
  d.up('L', 5, 5);  // no button down: ignored
  EXPECT_EQ(notes().size(), want.size());
}

TEST(Gestures, OneButtonMovesReportTheirClass) {
  Desk d;
  d.down('L', 100, 100);
  d.move(103, 90, 1);  // up
  d.up('L', 103, 90);
  d.down('R', 100, 100);
  d.move(80, 101, 2);  // left
  d.up('R', 80, 101);
  ASSERT_EQ(notes().size(), 4u);
  EXPECT_EQ(notes()[0].msg, 0x0604u);
  EXPECT_EQ(notes()[0].wp, 3u);
  EXPECT_EQ(notes()[2].msg, 0x0605u);
  EXPECT_EQ(notes()[2].wp, 2u);

  // In selection mode the moves become 0x0614 / 0x0615 with the state.
  kdvcl_selectExec(d.k, d.wnd);
  notes().clear();
  d.down('L', 100, 100);
  d.move(150, 100, 1);
  EXPECT_EQ(notes().back().msg, 0x0614u);
  EXPECT_EQ(notes().back().lp, 1);
}

TEST(Gestures, DrawTrapAndInactive) {
  Desk d;
  d.move(10, 10);
  EXPECT_TRUE(notes().empty());
  kdvcl_SetDrawTrap(d.k, 1);
  d.move(10, 12, 7);
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0].msg, 0x0606u);
  EXPECT_EQ(notes()[0].wp, 7u);
  kdvcl_WM_ACTIVATEAPP(d.k, d.wnd, 0, 0);
  d.move(10, 14);
  EXPECT_EQ(notes().size(), 1u);  // inactive: moves ignored
  d.click('L', 10, 10);           // buttons still handled
  EXPECT_EQ(notes().back().msg, 0x05F4u);
  kdvcl_WM_ACTIVATE(d.k, d.wnd, 0, 0);  // deactivation through this message does nothing
  kdvcl_WM_ACTIVATE(d.k, d.wnd, 1, 0);
  d.move(10, 16);
  EXPECT_EQ(notes().back().msg, 0x0606u);
}

TEST(Gestures, ZoomToWindowWithFeedback) {
  Desk d(600, 400);
  d.setView(0, 0, 2);
  w32::Surface before = *w32::GetWindowSurface(d.wnd);
  d.down('L', 100, 100);
  d.down('R', 100, 100);
  EXPECT_EQ(notes().back().msg, 0x0601u);
  ASSERT_FALSE(d.host.cursorClips.empty());
  ASSERT_TRUE(d.host.cursorClips.back().has_value());
  EXPECT_EQ(d.host.cursorClips.back()->right, 600);
  d.move(200, 150, 3);
  EXPECT_EQ(notes().back().msg, 0x0603u);
  EXPECT_EQ(notes().back().wp, 0u);  // down and to the right: zoom to window
  d.move(300, 200, 3);
  // The rectangle is on screen; releasing L changes nothing.
  EXPECT_NE(w32::GetWindowSurface(d.wnd)->pixels, before.pixels);
  d.up('L', 300, 200);
  EXPECT_EQ(notes().back().msg, 0x0603u);
  d.up('R', 300, 200);
  EXPECT_EQ(notes().back().msg, 0x05FFu);
  d.with([](kd::Instance& in) {
    EXPECT_FLOAT_EQ(in.view.scale, 6.0f);  // sx = 600/200*2 = 6, sy = 400/100*2 = 8
    EXPECT_FLOAT_EQ(in.view.originX, 50.0f);
    EXPECT_FLOAT_EQ(in.view.originY, 100.0f);
    EXPECT_FLOAT_EQ(in.gesture.previous.scale, 2.0f);
    EXPECT_EQ(in.gesture.zoomCorner.x, -1);
  });
  ASSERT_FALSE(d.host.cursorClips.back().has_value());  // freed

  // A tiny window never zooms above 1000.
  d.setView(0, 0, 500);
  d.down('L', 10, 10);
  d.down('R', 10, 10);
  d.up('R', 13, 14);
  d.up('L', 13, 14);
  EXPECT_FLOAT_EQ(kdvcl_GetFloatVaule(d.k, 0), 1000.0f);
}

TEST(Gestures, ZoomRectangleIsErasedExactly) {
  Desk d(300, 200);
  kdvcl_disp_d(d.k, d.wnd);
  w32::Surface before = *w32::GetWindowSurface(d.wnd);
  d.down('R', 50, 50);
  d.down('L', 50, 50);
  d.move(120, 90, 3);
  d.move(140, 120, 3);
  // Erasing the last rectangle by hand through the same gesture path: release
  // straight down (no view change) so no redraw paints over the feedback.
  d.up('R', 50, 120);
  d.up('L', 50, 120);
  EXPECT_EQ(w32::GetWindowSurface(d.wnd)->pixels, before.pixels);
  EXPECT_EQ(notes().back().msg, 0x05FFu);
}

TEST(Gestures, PanPreviousViewZoomOutAndTrap) {
  Desk d(600, 400);
  d.setView(0, 0, 2);
  // Two-button click: pan the pressed point to the centre, invalidate.
  d.down('L', 400, 100);
  d.down('R', 400, 100);
  d.up('L', 401, 101);
  d.up('R', 401, 101);
  d.with([](kd::Instance& in) {
    EXPECT_FLOAT_EQ(in.view.originX, 50.0f);   // (400 - 300) / 2
    EXPECT_FLOAT_EQ(in.view.originY, 50.0f);   // ((400 - 100) - 200) / 2
  });
  EXPECT_FALSE(d.host.invalidations.empty());
  EXPECT_EQ(notes().back().msg, 0x05FFu);

  // Previous view toggles between the last two views.
  auto gesture = [&](int x0, int y0, int x1, int y1) {
    d.down('L', x0, y0);
    d.down('R', x0, y0);
    d.up('L', x1, y1);
    d.up('R', x1, y1);
  };
  gesture(300, 300, 280, 290);  // short, leftward: previous view
  EXPECT_FLOAT_EQ(d.with([](kd::Instance& in) { return in.view.originX; }), 0.0f);
  gesture(300, 300, 280, 290);
  EXPECT_FLOAT_EQ(d.with([](kd::Instance& in) { return in.view.originX; }), 50.0f);

  gesture(400, 300, 200, 100);  // long, up and left: zoom out
  d.with([](kd::Instance& in) {
    EXPECT_NEAR(in.view.scale, in.gesture.fit.scale * 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(in.view.originX, -200.0f);
    EXPECT_FLOAT_EQ(in.view.originY, -133.0f);
  });

  notes().clear();
  gesture(400, 100, 390, 300);  // more downward than leftward: the drag trap
  std::vector<uint32_t> trap = {0x0601, 0x0608, 0x05FF};
  ASSERT_EQ(d.messages(), trap);
  EXPECT_EQ(notes()[1].lp, Desk::lp(390, 300));
  EXPECT_EQ(int32_t(notes()[1].wp), Desk::lp(390, 300));

  float s = kdvcl_GetFloatVaule(d.k, 0);
  gesture(300, 100, 300, 300);  // straight down: nothing changes
  EXPECT_FLOAT_EQ(kdvcl_GetFloatVaule(d.k, 0), s);
  EXPECT_EQ(notes().back().msg, 0x05FFu);

  gesture(100, 300, 300, 100);  // up and to the right: whole paper
  EXPECT_NEAR(kdvcl_GetFloatVaule(d.k, 0), 400.0 / 370.0, 1e-4);
}

TEST(Gestures, PreviousViewBeforeAnyViewActionGoesToThePaper) {
  Desk d(600, 400);
  d.setView(10, 10, 3);
  d.down('L', 300, 300);
  d.down('R', 300, 300);
  d.up('L', 280, 290);
  d.up('R', 280, 290);
  d.with([](kd::Instance& in) {
    EXPECT_GT(in.view.scale, 0.0f);
    EXPECT_NEAR(in.view.scale, 400.0 / 370.0, 1e-4);
  });
}

TEST(Gestures, HandlersMayCallBackIntoTheKernel) {
  Desk d;
  int32_t seen = -1;
  itest::onNote() = [&](const itest::Note& n) {
    if (n.msg == 0x05F4) {
      kdvcl_selectExec(d.k, d.wnd);  // the instance is still locked by the handler
      seen = kdvcl_selectStat(d.k);
    }
  };
  d.click('L', 10, 10);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(kdvcl_selectStat(d.k), 1);
}

}  // namespace
