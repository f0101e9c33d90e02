// Line types, chains, short lines, arcs and their visibility test, on pixels.
#include <cmath>
#include <filesystem>

#include "display_test_util.h"
#include "tools/jwcfixture/jwcfixture.h"
#include "tests/support/temp_dir.h"

using disptest::row;
using disptest::Screen;

namespace {

// Draws lines given in pixels (scale 1, origin 0, y growing down as pixels).
struct LineBench {
  Screen s{40, 20};
  kd::View view{0, 0, 1, 20};
  kd::ClientRectF client{0, 0, 40, 20};
  kd::PenSet pens;
  LineBench() {
    s.clear();
    s.with([&](kd::Instance& in) { kd::makePenSet(in.colors, pens); });
  }
  ~LineBench() { kd::releasePenSet(pens); }
  void line(float x1, float x2, int type, uint8_t flags = 0, bool highlightErase = false,
            int variant = 0) {
    w32::HDC dc = w32::GetDC(s.wnd);
    kd::LineRec r{x1, 10, x2, 10, uint8_t(type), 2, 0, 0, flags, 0};
    s.with([&](kd::Instance& in) {
      using Fn = int32_t (*)(KDHDC, void*, void*, void*, void*, void*, void*);
      Fn plain[] = {kd_line, kd_lineA, kd_lineB}, cont[] = {kd_line3, kd_line3A, kd_line3B};
      Fn f = (flags & 0xC0) ? cont[variant] : plain[variant];
      if (flags & 0x40) in.lineTypes.phase = 0, in.lineTypes.penDown = 0;
      f(dc, &r, &client, &view, &pens, &in.lineTypes, &in.colors);
    });
    (void)highlightErase;
    w32::ReleaseDC(s.wnd, dc);
  }
};

TEST(Lines, PatternRuns) {
  struct Case {
    int type;
    float length;
    const char* pixels;  // row 10 from x = 0 to 14
  } cases[] = {
      {1, 10, "##########...."},
      {2, 10, "##..##..##...."},
      {4, 12, "########......"},
      {9, 12, "#.......#....."},
      {18, 10, "##########...."},
      {10, 10.7f, "##########...."},  // walked: ends at the length cut to whole pixels
      {1, 10.7f, "##########...."},
      {19, 10, ".............."},  // no pattern: nothing
      {40, 10, "##########...."},  // beyond the table: solid
  };
  for (const auto& c : cases) {
    LineBench b;
    b.line(0, c.length, c.type);
    EXPECT_EQ(row(b.s, 10, 0, 14), c.pixels) << "type " << c.type;
  }
}

TEST(Lines, ChainContinuesThePattern) {
  LineBench b;
  b.line(0, 5, 4, 0x40);
  b.line(5, 10, 4, 0x80);
  EXPECT_EQ(row(b.s, 10, 0, 12), "########....");

  LineBench plain;  // the same lines without chain flags start afresh
  plain.line(0, 5, 4);
  plain.line(5, 10, 4);
  EXPECT_EQ(row(plain.s, 10, 0, 12), "##########..");
}

TEST(Lines, LongDashedLinesAreWalkedWhereTheyShow) {
  LineBench b;  // ten million pixels each way: only the part on the surface is walked
  b.line(-1.0e7f, 1.0e7f, 2);
  EXPECT_EQ(row(b.s, 10, 0, 16), "##..##..##..##..");

  // Lines far longer than any walk: nothing past the walked length, and no overflow.
  for (float far : {1.0e30f, 3.0e38f}) {
    LineBench huge;
    huge.line(-far, far, 2);
    huge.line(-far, 30, 2);
    EXPECT_LE(huge.s.inkCount(), 40);
  }

  // A long chain line hands its phase and open dash on as a whole walk would.
  LineBench chain;
  chain.line(-1.0e6f, 5, 2, 0x40);
  chain.line(5, 16, 2, 0x80);
  EXPECT_EQ(row(chain.s, 10, 0, 16), "##..##..##..##..");
}

TEST(Lines, ShortLineIsOnePixelAndEraseRestores) {
  LineBench b;
  b.line(3, 4.1f, 2);
  EXPECT_EQ(row(b.s, 10, 0, 8), "...#....");
  EXPECT_EQ(b.s.at(3, 10), 0u);  // pen colour 2 is black

  LineBench e;
  e.line(0, 20, 3);
  EXPECT_GT(e.s.inkCount(), 0);
  e.line(0, 20, 3, 0, false, 2);  // erase variant: background
  EXPECT_EQ(e.s.inkCount(), 0);

  LineBench h;
  h.line(0, 10, 1, 0, false, 1);
  EXPECT_EQ(h.s.at(0, 10), w32::toPixel(0x7F7FFF));
}

struct ArcBench {
  Screen s{200, 200};
  kd::ClientRectF client{0, 0, 200, 200};
  kd::PenSet pens;
  ArcBench() {
    s.clear();
    s.with([&](kd::Instance& in) { kd::makePenSet(in.colors, pens); });
  }
  ~ArcBench() { kd::releasePenSet(pens); }
  void arc(const kd::CircleRec& c, const kd::View& v) {
    w32::HDC dc = w32::GetDC(s.wnd);
    s.with([&](kd::Instance& in) { kd_enko2(dc, (void*)&c, &client, (void*)&v, &pens, &in.lineTypes); });
    w32::ReleaseDC(s.wnd, dc);
  }
};

kd::CircleRec circle(float cx, float cy, float r, double s, double e, int type = 1,
                     int16_t flat = 10000) {
  return {cx, cy, r, flat, int32_t(s * 65536), int32_t(e * 65536), 0, uint8_t(type), 2, 0, 0, 0, 0};
}

TEST(Arcs, TinyCircleDrawsNothingAndWholeTurns) {
  ArcBench b;
  b.arc(circle(50, 50, 0.4f, 0, 0), kd::View{0, 0, 2, 200});
  EXPECT_EQ(b.s.inkCount(), 0);

  ArcBench full;
  full.arc(circle(100, 100, 50, 90, 90), kd::View{0, 0, 1, 200});
  // A whole turn: ink on all four sides.
  EXPECT_TRUE(full.s.ink(150, 100) || full.s.ink(149, 100));
  EXPECT_TRUE(full.s.ink(50, 100) || full.s.ink(51, 100));
  EXPECT_TRUE(full.s.ink(100, 50) || full.s.ink(100, 51));
  EXPECT_TRUE(full.s.ink(100, 150) || full.s.ink(100, 149));

  ArcBench part;  // 300 to 60 degrees: the arc through 0 only
  part.arc(circle(100, 100, 50, 300, 60), kd::View{0, 0, 1, 200});
  EXPECT_TRUE(part.s.ink(150, 100) || part.s.ink(149, 100));
  EXPECT_FALSE(part.s.ink(50, 100) || part.s.ink(51, 100));
}

TEST(Arcs, DashedChordsFollowThePattern) {
  // Type 2 (bits 1100...): chord 1 drawn, 2 and 3 skipped, 4 and 5 drawn, ...
  ArcBench solid, dashed;
  solid.arc(circle(100, 100, 60, 0, 0, 1), kd::View{0, 0, 1, 200});
  dashed.arc(circle(100, 100, 60, 0, 0, 2), kd::View{0, 0, 1, 200});
  int a = solid.s.inkCount(), b = dashed.s.inkCount();
  EXPECT_GT(b, a * 35 / 100);
  EXPECT_LT(b, a * 65 / 100);
  ArcBench none;  // pattern zero: only the last chord
  none.arc(circle(100, 100, 60, 0, 0, 20), kd::View{0, 0, 1, 200});
  EXPECT_GT(none.s.inkCount(), 0);
  EXPECT_LE(none.s.inkCount(), 5);
}

TEST(Arcs, OnlyTheVisiblePartIsWalkedWithThePatternKept) {
  // The same dashed arcs drawn with the whole surface as the window and with
  // a small window: inside the small window the pixels agree, so skipping
  // what cannot show keeps every visible chord and the pattern's phase.
  for (int type : {1, 2, 5}) {
    SCOPED_TRACE(type);
    ArcBench whole, part;
    part.client = kd::ClientRectF{0, 0, 60, 60};
    kd::CircleRec c = circle(100, 100, 80, 10, 350, type);
    whole.arc(c, kd::View{0, 0, 1, 200});
    part.arc(c, kd::View{0, 0, 1, 200});
    int differ = 0, ink = 0;
    for (int y = 0; y < 56; ++y)
      for (int x = 0; x < 56; ++x) {
        differ += whole.s.ink(x, y) != part.s.ink(x, y);
        ink += part.s.ink(x, y);
      }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(ink, 10);
  }
  // A circle far larger than the window still shows where it crosses it.
  ArcBench huge;
  huge.arc(circle(100, 1.0e7f + 100, 1.0e7f, 0, 0), kd::View{0, 0, 1, 200});
  EXPECT_GT(huge.s.inkCount(), 150);
  EXPECT_LT(huge.s.inkCount(), 420);
}

TEST(Arcs, BoundingBoxTest) {
  kd::ClientRectF client{0, 0, 100, 100};
  kd::View v{0, 0, 1, 100};  // window: x 0..100, y 0..100 in drawing units
  struct Case {
    kd::CircleRec c;
    bool seen;
  } cases[] = {
      {circle(-60, 50, 50, 0, 0), false},        // wholly left
      {circle(-40, 50, 50, 0, 0), true},
      {circle(-60, 50, 65, 300, 60), true},      // reaches centre + radius through 0 degrees
      {circle(-60, 50, 65, 90, 270), false},     // the left half only
      {circle(50, 50, 0, 0, 0), false},          // radius 0
      {circle(-40, 50, 50, 0, 0, 1, 5000), true},
  };
  for (const auto& c : cases) EXPECT_EQ(kd::arcInSight(c.c, client, v), c.seen) << c.c.cx << " " << c.c.r;
  kd::CircleRec tilted = circle(-40, 50, 50, 0, 0);
  tilted.tilt = 30 * 65536;  // a tilted whole circle still has the full circle's box
  tilted.start = tilted.end = 0;
  EXPECT_TRUE(kd::arcInSight(tilted, client, v));
}

}  // namespace

namespace {

// Lines of every kind in one drawing: solid and patterned, chains, lines so
// short they are one pixel, pen numbers outside 1 to 8, types beyond the
// table, lines across the window's edges and far outside it.
jwcfix::Drawing mixedLines() {
  jwcfix::Drawing d = jwcfix::makeLines(0, false);
  static const int kTypes[] = {1, 1, 1, 1, 2, 5, 9, 16, 40, 1};
  uint32_t r = 7;
  auto next = [&] { return r = r * 1664525u + 1013904223u, r >> 8; };
  auto range = [&](double a, double b) { return a + (b - a) * double(next() % 100000) / 100000.0; };
  for (int i = 0; i < 3000; ++i) {
    double x = range(0, 518), y = range(0, 366);
    double len = i % 9 == 0 ? range(0, 0.2) : i % 13 == 0 ? range(200, 2000) : range(1, 30);
    double th = range(0, 6.2832);
    int type = kTypes[next() % std::size(kTypes)], colour = int(next() % 10);
    int layer = int(next() % 48);
    if (i % 17 == 0) {
      d.addChain({{x, y}, {x + 9, y + 3}, {x + 4, y + 12}}, i % 2 == 0, type, colour, layer);
    } else if (i % 50 == 0) {
      d.addLine(x + 20000, y, x + 20010, y + 5, type, colour, layer);  // far outside
    } else {
      d.addLine(x, y, x + len * std::cos(th), y + len * std::sin(th), type, colour, layer);
    }
  }
  return d;
}

}  // namespace

TEST(Lines, RedrawInBatchesMatchesLinesDrawnOneByOne) {
  const oxtest::TempDir tmp("oxlines");
  std::string file = tmp.file("m.jwc");
  ASSERT_TRUE(jwcfix::writeFile(file, mixedLines()));
  for (float zoom : {1.0f, 0.2f, 4.0f}) {
    Screen batched(700, 500, 5000), single(700, 500, 5000);
    for (Screen* s : {&batched, &single}) {
      ASSERT_EQ(kdvcl_open(s->k, s->wnd, file.c_str()), 0);
      kdvcl_dispadj_d(s->k, s->wnd);
      s->with([&](kd::Instance& in) { in.view.scale *= zoom; });
    }
    kdvcl_disp_d(batched.k, batched.wnd);
    // The same lines, one call after another, on a white surface.
    single.clear();
    w32::HDC dc = w32::GetDC(single.wnd);
    single.with([&](kd::Instance& in) {
      kd::PenSet pens;
      kd::makePenSet(in.colors, pens);
      uint8_t mask[256];
      kd::visibleMask(in.layers, mask);
      kd::PenInUse inUse;
      const kd::DrawWindow w = kd::visibleWindow(in.client, in.view);
      kd::PoolLock<kd::LineRec> lines(in.hdr.linePool);
      for (int32_t i = 0; i < in.hdr.lineCount; ++i) {
        const kd::LineRec& l = lines[size_t(i)];
        if (!mask[l.layer]) continue;
        if ((l.x1 < w.left && l.x2 < w.left) || (l.y1 < w.bottom && l.y2 < w.bottom) ||
            (l.x1 > w.right && l.x2 > w.right) || (l.y1 > w.top && l.y2 > w.top))
          continue;  // outside the window: the redraw passes it by
        if (l.flags & 0x40) in.lineTypes.phase = 0, in.lineTypes.penDown = 0;
        kd::drawLine(dc, l, in.view, pens, in.lineTypes, in.colors, kd::Tone::Own,
                     (l.flags & 0xC0) != 0, &inUse);
      }
      w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
      kd::releasePenSet(pens);
    });
    w32::ReleaseDC(single.wnd, dc);
    EXPECT_GT(batched.inkCount(), 10000) << "zoom " << zoom;
    EXPECT_TRUE(batched.surface().pixels == single.surface().pixels) << "zoom " << zoom;
  }
}
