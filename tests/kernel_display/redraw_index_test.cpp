// The spatial index of the redraw: the grid finds every box that meets a
// window, and a redraw through it gives the pixels and the pattern state of
// a walk of every record, at many views and after edits through the exports.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel/data/spatial_index.h"
#include "kernel/display/redraw_index.h"
#include "platform/system/memory.h"
#include "tests/kernel_display/display_test_util.h"

using namespace disptest;

namespace {

TEST(GridIndex, FindsEveryBoxThatMeetsAWindowInOrder) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> at(-50, 550), len(0, 8), big(0, 400);
  struct Case {
    const char* name;
    std::vector<kd::IndexBox> boxes;
  };
  std::vector<Case> cases;
  {
    Case c{"mixed sizes, some not numbers", {}};
    for (int i = 0; i < 4000; ++i) {
      const double x = at(rng), y = at(rng), w = i % 50 == 0 ? big(rng) : len(rng);
      c.boxes.push_back({x, y, x + w, y + len(rng)});
    }
    c.boxes[17] = {NAN, 1, 2, 3};
    c.boxes[400] = {-INFINITY, 0, 10, 10};
    c.boxes[999] = {0, 0, 1e30, 1e30};
    cases.push_back(std::move(c));
  }
  cases.push_back({"one point", std::vector<kd::IndexBox>(300, {5, 5, 5, 5})});
  {
    Case c{"a thin row", {}};
    for (int i = 0; i < 2000; ++i) c.boxes.push_back({i * 0.5, 1, i * 0.5 + 0.3, 1});
    cases.push_back(std::move(c));
  }
  cases.push_back({"nothing", {}});

  for (const Case& c : cases) {
    kd::GridIndex g;
    g.build(uint32_t(c.boxes.size()), [&](uint32_t i) { return c.boxes[i]; });
    EXPECT_LE(g.bytes(), 16 * std::max<size_t>(c.boxes.size(), 64)) << c.name;
    for (int q = 0; q < 200; ++q) {
      double x0 = at(rng), y0 = at(rng);
      double w = q % 3 == 0 ? len(rng) : big(rng);
      const double x1 = x0 + w, y1 = y0 + w * 0.7;
      std::vector<uint32_t> got;
      if (!g.query(x0, y0, x1, y1, got, 1.0)) {
        ADD_FAILURE() << c.name << ": share 1 always gives picks";
        continue;
      }
      EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.name;
      EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << c.name;
      for (uint32_t i = 0; i < c.boxes.size(); ++i) {
        const kd::IndexBox& b = c.boxes[i];
        const bool finite = std::isfinite(b.minX) && std::isfinite(b.minY) &&
                            std::isfinite(b.maxX) && std::isfinite(b.maxY);
        const bool meets = b.maxX >= x0 && b.minX <= x1 && b.maxY >= y0 && b.minY <= y1;
        if (!finite || meets) {
          ASSERT_TRUE(std::binary_search(got.begin(), got.end(), i))
              << c.name << ": box " << i << " missed by window " << q;
        }
      }
    }
  }
}

// A drawing made to catch any change of order or of what is looked at:
// overlapping lines of all colours (the last one drawn wins), dashed chains
// that cross the window's edges (their pattern runs on only through lines in
// sight), long lines across everything, circles, arcs and turned ellipses of
// all sizes, points, solids, hidden layers, selected entities, and records
// whose coordinates are no numbers.
void fillDrawing(kd::Instance& in, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(0, 518), y(0, 366), u(0, 1);
  kd::DrawingHeader& d = in.hdr;
  {
    kd::PoolLock<kd::LineRec> p(d.linePool);
    int32_t n = 0;
    auto add = [&](kd::LineRec l) {
      if (n < d.lineCap) p[size_t(n++)] = l;
    };
    while (n < 3000) {
      const float x0 = x(rng), y0 = y(rng);
      const uint8_t colour = uint8_t(1 + rng() % 8), layer = uint8_t(rng() % 20);
      const uint8_t type = rng() % 3 == 0 ? uint8_t(2 + rng() % 17) : 1;
      const uint8_t selected = rng() % 10 == 0 ? 0x02 : 0;
      if (rng() % 8 == 0) {  // a dashed chain
        float ax = x0, ay = y0;
        const int links = 3 + int(rng() % 5);
        for (int k = 0; k < links; ++k) {
          const float bx = ax + (u(rng) - 0.5f) * 60, by = ay + (u(rng) - 0.5f) * 60;
          const uint8_t chain = k == 0 ? 0x40 : k + 1 == links ? 0xC0 : 0x80;
          add({ax, ay, bx, by, uint8_t(2 + rng() % 17), colour, layer, 0, uint8_t(chain | selected), 0});
          ax = bx, ay = by;
        }
      } else if (rng() % 40 == 0) {  // long
        add({x0 - 400, y0 - 200, x0 + 400, y0 + 250, type, colour, layer, 0, selected, 0});
      } else {
        const float l = rng() % 4 == 0 ? 0.05f : 6 * u(rng);
        add({x0, y0, x0 + l * (u(rng) - 0.5f), y0 + l * (u(rng) - 0.5f), type, colour, layer, 0,
             selected, 0});
      }
    }
    p[5].x1 = NAN;
    p[6].y2 = INFINITY;
    d.lineCount = n;
  }
  {
    kd::PoolLock<kd::CircleRec> p(d.circlePool);
    int32_t n = 0;
    for (; n < 400 && n < d.circleCap; ++n) {
      const int kind = int(rng() % 4);
      const float r = rng() % 30 == 0 ? 300 + 500 * u(rng) : 0.2f + 25 * u(rng);
      kd::CircleRec c{x(rng), y(rng), r, int16_t(kind >= 2 ? 2000 + rng() % 7999 : 10000),
                      kind == 0 ? 0 : int32_t(rng() % 360) << 16,
                      kind == 0 ? 0 : int32_t(rng() % 360) << 16,
                      kind >= 2 ? int32_t(rng() % 180) << 16 : 0,
                      uint8_t(rng() % 4 == 0 ? 2 + rng() % 17 : 1), uint8_t(1 + rng() % 8),
                      uint8_t(rng() % 20), 0, uint8_t(rng() % 10 == 0 ? 0x02 : 0), 0};
      p[size_t(n)] = c;
    }
    p[3].cx = NAN;
    d.circleCount = n;
  }
  {
    kd::PoolLock<kd::PointRec> p(d.pointPool);
    int32_t n = 0;
    for (; n < 300 && n < d.pointCap; ++n)
      p[size_t(n)] = {x(rng), y(rng), uint8_t(rng() % 20), uint8_t(rng() % 9), 0, 0};
    d.pointCount = n;
  }
  // Solids as a JWW drawing brings them.
  const int32_t solids = 120;
  d.solidPool = w32::GlobalAlloc(w32::GHND, sizeof(kd::SolidRec) * solids);
  d.solidCap = solids;
  {
    kd::PoolLock<kd::SolidRec> p(d.solidPool);
    for (int32_t i = 0; i < solids; ++i) {
      const float x0 = x(rng), y0 = y(rng), w = 2 + 40 * u(rng), h = 2 + 30 * u(rng);
      p[size_t(i)] = {{x0, x0 + w, x0 + w * 0.8f, x0}, {y0, y0, y0 + h, y0 + h},
                      0x00FFFFFFu & uint32_t(rng()), uint8_t(1 + rng() % 8), uint8_t(rng() % 20),
                      0, uint8_t(rng() % 2)};
    }
    d.solidCount = solids;
  }
  // Layers 3 and 7 of group 0 hidden.
  in.layers.layerVisible[3] = in.layers.layerVisible[7] = 0;
}

// Redraws s at its view through the index (and its lines on two cores from
// `parallelFrom` lines) and compares it with the same drawing walked whole
// in one thread (kdDraw_DataEx never uses the index) on ref, pixels and the
// pattern state the walk leaves.
void expectSameAsWholeWalk(Screen& s, Screen& ref, const std::string& what,
                           size_t parallelFrom = SIZE_MAX) {
  kd::setParallelLinesFrom(SIZE_MAX);
  kd::LineTypeState refState = s.with([](kd::Instance& in) { return in.lineTypes; });
  ref.clear();
  w32::HDC dc = w32::GetDC(ref.wnd);
  s.with([&](kd::Instance& in) {
    kdDraw_DataEx(ref.wnd, dc, &in.hdr, in.headerImage, in.intScales, in.floatScales, &in.layers,
                  &in.colors, &in.client, &in.view, &refState);
  });
  w32::ReleaseDC(ref.wnd, dc);
  s.clear();
  kd::setParallelLinesFrom(parallelFrom);
  kdvcl_disp_d(s.k, s.wnd);
  kd::setParallelLinesFrom(200000);
  EXPECT_GT(ref.inkCount(), 0) << what;
  EXPECT_TRUE(s.surface().pixels == ref.surface().pixels) << what;
  const kd::LineTypeState after = s.with([](kd::Instance& in) { return in.lineTypes; });
  EXPECT_EQ(std::memcmp(after.bits, refState.bits, sizeof after.bits), 0) << what;
  EXPECT_EQ(after.step, refState.step) << what;
  EXPECT_EQ(after.phase, refState.phase) << what;
  EXPECT_EQ(after.penDown, refState.penDown) << what;
}

// Views: fitted, zoomed in on several places, panned half off the drawing,
// zoomed out.
std::vector<kd::View> views(const kd::View& fit, float w, float h) {
  std::vector<kd::View> out{fit};
  for (float zoom : {3.0f, 12.0f, 60.0f})
    for (float fx : {0.1f, 0.5f, 0.85f}) {
      kd::View v = fit;
      v.scale = fit.scale * zoom;
      v.originX = fit.originX + fx * w / fit.scale;
      v.originY = fit.originY + (1 - fx) * 0.7f * h / fit.scale;
      out.push_back(v);
    }
  kd::View off = fit;
  off.originX -= 0.5f * w / fit.scale;
  off.originY += 0.4f * h / fit.scale;
  out.push_back(off);
  kd::View far = fit;
  far.scale = fit.scale * 0.3f;
  out.push_back(far);
  return out;
}

class RedrawIndex : public ::testing::Test {
 protected:
  void SetUp() override { kd::setRedrawIndexMode(kd::IndexMode::Always); }
  void TearDown() override { kd::setRedrawIndexMode(kd::IndexMode::Lazy); }
};

TEST_F(RedrawIndex, SamePixelsAsTheWholeWalkAtEveryView) {
  Screen s(700, 500, 3500), ref(700, 500, 10);
  s.with([](kd::Instance& in) { fillDrawing(in, 11); });
  kdvcl_dispadj_d(s.k, s.wnd);
  const kd::View fit = s.with([](kd::Instance& in) { return in.view; });
  int picked = 0;
  for (const kd::View& v : views(fit, 700, 500)) {
    s.with([&](kd::Instance& in) {
      in.view = v;
      const kd::RedrawIndex* index = kd::redrawIndexFor(in.hdr, in.view);
      kd::IndexWindows w;
      std::vector<uint32_t> ids;
      if (index && kd::indexWindows(in.client, in.view, w) &&
          index->lines.query(w.lines[0], w.lines[1], w.lines[2], w.lines[3], ids))
        ++picked;
    });
    expectSameAsWholeWalk(s, ref, ("view scale " + std::to_string(v.scale)).c_str());
  }
  EXPECT_GE(picked, 6);  // the zoomed views go through the index
}

TEST_F(RedrawIndex, EditsThroughTheExportsKeepItRight) {
  Screen s(700, 500, 3500), ref(700, 500, 10);
  s.with([](kd::Instance& in) { fillDrawing(in, 23); });
  kdvcl_dispadj_d(s.k, s.wnd);
  const kd::View fit = s.with([](kd::Instance& in) { return in.view; });
  kd::View zoomed = fit;
  zoomed.scale *= 8;
  zoomed.originX += 0.4f * 700 / fit.scale;
  zoomed.originY += 0.4f * 500 / fit.scale;
  s.with([&](kd::Instance& in) { in.view = zoomed; });
  expectSameAsWholeWalk(s, ref, "before the edits");

  // A line far outside the view moved into its middle.
  const float midX = disp2RealDataxdll(s.k, 350), midY = disp2RealDataydll(s.k, 250);
  int32_t outside = -1;
  s.with([&](kd::Instance& in) {
    kd::PoolLock<const kd::LineRec> p(in.hdr.linePool);
    const kd::DrawWindow w = kd::visibleWindow(in.client, in.view);
    for (int32_t i = 10; i < in.hdr.lineCount && outside < 0; ++i)
      if (p[size_t(i)].x1 > w.right + 50 && (p[size_t(i)].flags & 0xC0) == 0) outside = i;
  });
  ASSERT_GE(outside, 0);
  kdvcl_SetLineRecPos(s.k, outside);
  kd::LineX x{};
  kdvcl_GetLineToVCL(s.k, &x);
  x.x1 = midX, x.y1 = midY, x.x2 = midX + 3, x.y2 = midY + 2, x.type = 1, x.layer = 0;
  kdvcl_SetLineToVCL(s.k, &x);
  expectSameAsWholeWalk(s, ref, "a line moved into sight");

  kdvcl_addLine(s.k, 0, midX - 5, midY, midX + 5, midY + 1, 0, 0);
  expectSameAsWholeWalk(s, ref, "a line added");

  kdvcl_SetLineRecPos(s.k, outside);
  kdvcl_LineDelete(s.k, 0);
  kdvcl_addLine(s.k, 0, midX, midY - 4, midX + 1, midY + 4, 0, 0);  // the count as before
  expectSameAsWholeWalk(s, ref, "one line deleted, one added");

  kdvcl_SetLayer(s.k, 0, 0);
  expectSameAsWholeWalk(s, ref, "layer 0 hidden");
  kdvcl_SetLayer(s.k, 0, 2);

  // The raw record exports, on the locked instance.
  s.with([&](kd::Instance& in) {
    in.circleCursor = 9;
    kd::CircleRec c{};
    kdvcl_GetCircle(&in, &c);
    c.cx = zoomed.originX + 20 / zoomed.scale * 10, c.cy = zoomed.originY + 20 / zoomed.scale * 10;
    c.r = 30 / zoomed.scale, c.layer = 0;
    kdvcl_SetCircle(&in, &c);
  });
  expectSameAsWholeWalk(s, ref, "a circle moved through the raw export");

  // Everything scaled: a new scale for the drawing's group moves every record.
  kdvcl_SetNowScale(s.k, 50.0f);
  expectSameAsWholeWalk(s, ref, "the drawing scaled");
}

// Built lazily: never for the whole view; for a zoomed one at the redraw
// after the view moved, and again after an edit at the same view once a walk
// found the lines out of sight.
TEST(RedrawIndexLazy, BuiltForZoomedViewsOnly) {
  Screen s(700, 500, 3500);
  s.with([](kd::Instance& in) { fillDrawing(in, 3); });
  auto indexed = [&] {
    return s.with([](kd::Instance& in) { return kd::redrawIndexFor(in.hdr, in.view) != nullptr; });
  };
  kdvcl_dispadj_d(s.k, s.wnd);
  kdvcl_dispadj_d(s.k, s.wnd);
  EXPECT_FALSE(indexed());
  s.with([](kd::Instance& in) { in.view.scale *= 20; });
  kdvcl_disp_d(s.k, s.wnd);
  EXPECT_TRUE(indexed());
  kdvcl_addLine(s.k, 0, 1, 1, 2, 2, 0, 0);
  kdvcl_disp_d(s.k, s.wnd);  // walks every line, most out of sight
  EXPECT_TRUE(indexed());
  // Reading the records (a copy of the selection) changes nothing: the index
  // stays for the next redraw.
  std::vector<uint8_t> copy(size_t(kdvcl_SelectLineCount(s.k) + 1) * 64);
  kdvcl_CopySelectLine(s.k, copy.data());
  EXPECT_TRUE(indexed());
}

// Lines on two cores (the DC in two bands, the lower one drawn by a second
// thread on a copy) against one walk, with a key waiting too: the same
// records drawn, the same pixels, the same pattern state.
TEST(ParallelLines, SamePixelsAsOneWalk) {
  kd::setRedrawIndexMode(kd::IndexMode::Never);
  Screen s(700, 500, 3500), ref(700, 500, 10);
  s.with([](kd::Instance& in) { fillDrawing(in, 5); });
  kdvcl_dispadj_d(s.k, s.wnd);
  const kd::View fit = s.with([](kd::Instance& in) { return in.view; });
  const std::vector<kd::View> all = views(fit, 700, 500);
  for (size_t k : {size_t(0), size_t(4), all.size() - 2, all.size() - 1}) {
    s.with([&](kd::Instance& in) { in.view = all[k]; });
    expectSameAsWholeWalk(s, ref, "view " + std::to_string(k), 1);
  }
  // A key waiting stops both walks after the first line.
  s.with([&](kd::Instance& in) { in.view = fit; });
  s.host.keyboardWaiting = ref.host.keyboardWaiting = true;
  expectSameAsWholeWalk(s, ref, "a key waiting", 1);
  s.host.keyboardWaiting = ref.host.keyboardWaiting = false;
  kd::setRedrawIndexMode(kd::IndexMode::Lazy);
}

}  // namespace
