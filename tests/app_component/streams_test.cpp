// The entity streams: sizes, counts, and filling from an area selection made
// with the mouse.
#include <cstring>

#include "frame_test_util.h"

using ftest::Bench;

namespace {

constexpr TMouseButton L = TMouseButton::mbLeft;
constexpr TMouseButton R = TMouseButton::mbRight;

TEST(Streams, SizesAndWholeRecordCounts) {
  TkdLineStream lines;
  TkdCircleStream circles;
  TkdTextStream texts;
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(texts.SetCount(5), 960);
  EXPECT_EQ(texts.Count(), 5);
  EXPECT_EQ(circles.SetCount(3), 156);
  EXPECT_EQ(lines.SetCount(-2), 0);
  lines.SetSize(119);  // two whole records and a part
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_THROW(lines.At(2), std::out_of_range);
  texts.Release();
  EXPECT_EQ(texts.Count(), 0);
  EXPECT_EQ(texts.SetCount(1), 192);  // still usable
}

// Three lines and a text near the window's centre, one line far from it.
struct Scene {
  Bench b;
  float cx, cy, mmPerPixel;
  Scene() {
    TkdFrame& f = b.f();
    cx = f.DispToRealX(300);
    cy = f.DispToRealY(200);
    mmPerPixel = f.DispToRealX(301) - cx;
    auto px = [&](float p) { return p * mmPerPixel; };
    f.AddLine(0, 0, cx - px(30), cy, cx + px(30), cy);
    f.AddLine(0, 0, cx, cy - px(30), cx, cy + px(30));
    f.AddLine(0x00, 7, cx - px(20), cy - px(20), cx + px(20), cy + px(20));
    f.AddLine(0, 0, cx + px(150), cy, cx + px(200), cy);
    f.AddCircle(0, 0, cx, cy, px(10));
    f.AddText(0, "ab", cx - px(5), cy + px(5), 0);
  }
  // An area from (240, 140) to (360, 260) chosen with two clicks.
  void selectCentre(TMouseButton button) {
    b.f().SelectExec();
    b.click(button, 240, 140);
    b.f().MouseMove(360, 260);
    b.click(button, 360, 260);
    ASSERT_EQ(b.f().SelectStat(), 3);
  }
};

TEST(Streams, FillOnlyWithASelectionMode) {
  Scene s;
  TkdLineStream lines;
  lines.SetCount(2);
  EXPECT_EQ(lines.Fill(s.b.f()), 0);  // state 0: left as it was
  EXPECT_EQ(lines.Count(), 2);

  s.b.f().SelectExec();  // armed, nothing selected: emptied
  lines.Fill(s.b.f());
  EXPECT_EQ(lines.Count(), 0);
}

TEST(Streams, FillCopiesTheSelectedEntities) {
  Scene s;
  s.selectCentre(R);  // the right button takes texts too
  TkdLineStream lines;
  TkdCircleStream circles;
  TkdTextStream texts;
  lines.Fill(s.b.f());
  circles.Fill(s.b.f());
  texts.Fill(s.b.f());
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Size(), 120u);
  EXPECT_NEAR(lines.At(0).x1, s.cx - 30 * s.mmPerPixel, 0.01 * s.mmPerPixel);
  EXPECT_EQ(lines.At(2).attr, 7);
  EXPECT_EQ(lines.At(2).flags & 0x02, 0x02);  // selected
  ASSERT_EQ(circles.Count(), 1);
  EXPECT_EQ(circles.Size(), 52u);
  EXPECT_NEAR(circles.At(0).r, 10 * s.mmPerPixel, 0.01 * s.mmPerPixel);
  ASSERT_EQ(texts.Count(), 1);
  EXPECT_EQ(texts.Size(), 192u);
  TkdStreamText t = texts.At(0);
  EXPECT_STREQ(t.Text, "ab");
  EXPECT_NEAR(t.Rec.x1, s.cx - 5 * s.mmPerPixel, 0.01 * s.mmPerPixel);

  // A refill replaces the whole contents; the stream follows a new instance.
  s.b.f().ResetDrawing();
  s.b.f().AddLine(0, 0, s.cx, s.cy, s.cx + s.mmPerPixel, s.cy);
  s.selectCentre(L);
  lines.Fill(s.b.f());
  EXPECT_EQ(lines.Count(), 1);
}

}  // namespace
