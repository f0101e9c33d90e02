// Raster back end on a 1920x1080 surface: short solid lines, dashed lines,
// circles and short texts as the kernel draws them, next to Cairo drawing the
// same lines and circles aliased with one-pixel strokes. ratio.sh prints our
// time as a ratio to Cairo's from one run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"

#ifdef OX_BENCH_CAIRO
#include <cairo.h>
#endif

using namespace w32;

namespace {

// Surface size for every benchmark; all random start points and centres fall inside it.
constexpr int kW = 1920, kH = 1080;

struct Seg {
  int x0, y0, x1, y1;
};

// Short segments (up to 16 pixels each way) all over the surface.
const std::vector<Seg>& shortLines(size_t n) {
  // Cached in a static and regenerated only when n changes. Seed 42 gives the same segments to the
  // GDI and Cairo runs. Endpoints may land up to 16 pixels outside the surface (x 1915 + 16 =
  // 1931), so clipping is exercised.
  static std::vector<Seg> v;
  if (v.size() != n) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> px(0, kW - 1), py(0, kH - 1), d(-16, 16);
    v.clear();
    for (size_t i = 0; i < n; ++i) {
      int x = px(rng), y = py(rng);
      v.push_back({x, y, x + d(rng), y + d(rng)});
    }
  }
  return v;
}

// Longer dashed segments (up to 200 pixels).
std::vector<Seg> longLines(size_t n) {
  // Returned by value with its own seed. Offsets up to ±200 push many endpoints off the surface.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> px(0, kW - 1), py(0, kH - 1), d(-200, 200);
  std::vector<Seg> v;
  for (size_t i = 0; i < n; ++i) {
    int x = px(rng), y = py(rng);
    v.push_back({x, y, x + d(rng), y + d(rng)});
  }
  return v;
}

struct Circle {
  int cx, cy, r;
};
std::vector<Circle> circles(size_t n) {
  // Radii run from 3 to 120, so circles near an edge are partly clipped.
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> px(0, kW - 1), py(0, kH - 1), pr(3, 120);
  std::vector<Circle> v;
  for (size_t i = 0; i < n; ++i) v.push_back({px(rng), py(rng), pr(rng)});
  return v;
}

void BM_SolidShortLines(benchmark::State& st) {
  Surface s(kW, kH);
  HDC dc = CreateSurfaceDC(&s);
  // A width of 0 gives a one-pixel pen, the counterpart of Cairo's 1.0 line width.
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(0, 0, 128));
  SelectObject(dc, pen);
  const auto& v = shortLines(1000000);
  for (auto _ : st) {
    for (const Seg& l : v) {
      MoveToEx(dc, l.x0, l.y0, nullptr);
      LineTo(dc, l.x1, l.y1);
    }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
  // The stock pen is selected back before the created pen is deleted, so the pen is never deleted
  // while selected.
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  DeleteDC(dc);
}
BENCHMARK(BM_SolidShortLines)->Unit(benchmark::kMillisecond);

void BM_XorShortLines(benchmark::State& st) {
  Surface s(kW, kH);
  HDC dc = CreateSurfaceDC(&s);
  // With XOR, every round toggles the same pixels back and forth; the work per round stays the
  // same although the picture alternates.
  SetROP2(dc, R2_XORPEN);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
  SelectObject(dc, pen);
  const auto& v = shortLines(1000000);
  for (auto _ : st) {
    for (const Seg& l : v) {
      MoveToEx(dc, l.x0, l.y0, nullptr);
      LineTo(dc, l.x1, l.y1);
    }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  DeleteDC(dc);
}
BENCHMARK(BM_XorShortLines)->Unit(benchmark::kMillisecond);

// Pens of a few pixels, as wider colour pens of a drawing give.
void BM_WideShortLines(benchmark::State& st) {
  Surface s(kW, kH);
  HDC dc = CreateSurfaceDC(&s);
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(128, 0, 0));
  SelectObject(dc, pen);
  const auto& all = shortLines(1000000);
  // Only the first 100 000 segments are copied, a tenth of the solid-line count; items per second
  // stay comparable.
  std::vector<Seg> v(all.begin(), all.begin() + 100000);
  for (auto _ : st) {
    for (const Seg& l : v) {
      MoveToEx(dc, l.x0, l.y0, nullptr);
      LineTo(dc, l.x1, l.y1);
    }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  DeleteDC(dc);
}
BENCHMARK(BM_WideShortLines)->Unit(benchmark::kMillisecond);

void BM_DashedLines(benchmark::State& st) {
  Surface s(kW, kH);
  HDC dc = CreateSurfaceDC(&s);
  HPEN pen = CreatePen(PS_DASH, 0, RGB(0, 128, 0));
  SelectObject(dc, pen);
  // Transparent background leaves the gaps between dashes untouched instead of filling them.
  SetBkMode(dc, TRANSPARENT);
  auto v = longLines(100000);
  for (auto _ : st) {
    for (const Seg& l : v) {
      MoveToEx(dc, l.x0, l.y0, nullptr);
      LineTo(dc, l.x1, l.y1);
    }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
  DeleteDC(dc);
}
BENCHMARK(BM_DashedLines)->Unit(benchmark::kMillisecond);

void BM_Circles(benchmark::State& st) {
  Surface s(kW, kH);
  HDC dc = CreateSurfaceDC(&s);
  // A null brush draws outlines only, matching Cairo's stroke of the same circles.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  auto v = circles(10000);
  for (auto _ : st) {
    for (const Circle& c : v) Ellipse(dc, c.cx - c.r, c.cy - c.r, c.cx + c.r, c.cy + c.r);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
  DeleteDC(dc);
}
BENCHMARK(BM_Circles)->Unit(benchmark::kMillisecond);

// As the kernel draws a text: a font made for it, selected, drawn, deleted.
void BM_ShortTexts(benchmark::State& st) {
  Surface s(kW, kH);
  HDC dc = CreateSurfaceDC(&s);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
  std::mt19937 rng(3);
  // Positions keep x at least 200 pixels from the right edge and y at least 20, since TA_BOTTOM
  // puts y at the bottom of the text.
  std::uniform_int_distribution<int> px(0, kW - 200), py(20, kH - 1);
  std::vector<POINT> at;
  for (int i = 0; i < 10000; ++i) at.push_back(POINT{px(rng), py(rng)});
  const char text[] = "\x90\x7d\x96\xca" "ABC-123\x81\x45";  // 図面ABC-123・ : 10 characters
  LOGFONTA lf{};
  lf.lfHeight = -16;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  std::strcpy(lf.lfFaceName, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e");  // ＭＳ ゴシック
  for (auto _ : st) {
    for (const POINT& p : at) {
      HFONT f = CreateFontIndirectA(&lf);
      HGDIOBJ old = SelectObject(dc, f);
      // The length is sizeof text minus one, so the terminating zero is not drawn.
      TextOutA(dc, p.x, p.y, text, int(sizeof text - 1));
      SelectObject(dc, old);
      DeleteObject(f);
    }
    benchmark::DoNotOptimize(s.pixels.data());
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(at.size()));
  DeleteDC(dc);
}
BENCHMARK(BM_ShortTexts)->Unit(benchmark::kMillisecond);

#ifdef OX_BENCH_CAIRO

struct CairoCanvas {
  cairo_surface_t* surface;
  cairo_t* cr;
  CairoCanvas() {
    surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kW, kH);
    cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0.5);
  }
  ~CairoCanvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

void BM_Cairo_SolidShortLines(benchmark::State& st) {
  CairoCanvas c;
  const auto& v = shortLines(1000000);
  for (auto _ : st) {
    for (const Seg& l : v) {
      // The +0.5 puts the one-pixel stroke on pixel centres, so each aliased line covers whole
      // pixels.
      cairo_move_to(c.cr, l.x0 + 0.5, l.y0 + 0.5);
      cairo_line_to(c.cr, l.x1 + 0.5, l.y1 + 0.5);
      // One stroke per segment matches the one-call-per-line cost on the GDI side.
      cairo_stroke(c.cr);
    }
    // Flushing finishes Cairo's pending drawing for the surface within each timed round.
    cairo_surface_flush(c.surface);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_Cairo_SolidShortLines)->Unit(benchmark::kMillisecond);

void BM_Cairo_WideShortLines(benchmark::State& st) {
  CairoCanvas c;
  cairo_set_line_width(c.cr, 3.0);
  // A three-pixel width with round caps, against the three-pixel GDI pen.
  cairo_set_line_cap(c.cr, CAIRO_LINE_CAP_ROUND);
  const auto& all = shortLines(1000000);
  std::vector<Seg> v(all.begin(), all.begin() + 100000);
  for (auto _ : st) {
    for (const Seg& l : v) {
      cairo_move_to(c.cr, l.x0 + 0.5, l.y0 + 0.5);
      cairo_line_to(c.cr, l.x1 + 0.5, l.y1 + 0.5);
      cairo_stroke(c.cr);
    }
    cairo_surface_flush(c.surface);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_Cairo_WideShortLines)->Unit(benchmark::kMillisecond);

void BM_Cairo_DashedLines(benchmark::State& st) {
  CairoCanvas c;
  // 18 units on and 6 off, starting at offset 0.
  double dash[] = {18, 6};
  cairo_set_dash(c.cr, dash, 2, 0);
  auto v = longLines(100000);
  for (auto _ : st) {
    for (const Seg& l : v) {
      cairo_move_to(c.cr, l.x0 + 0.5, l.y0 + 0.5);
      cairo_line_to(c.cr, l.x1 + 0.5, l.y1 + 0.5);
      cairo_stroke(c.cr);
    }
    cairo_surface_flush(c.surface);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_Cairo_DashedLines)->Unit(benchmark::kMillisecond);

void BM_Cairo_Circles(benchmark::State& st) {
  CairoCanvas c;
  auto v = circles(10000);
  for (auto _ : st) {
    for (const Circle& k : v) {
      // A new sub-path keeps the arc from being joined to a previous point by a straight line.
      cairo_new_sub_path(c.cr);
      // The radius r - 0.5 pulls the one-pixel stroke half a pixel inside the circle's bounding
      // box; the sweep of 2π closes the circle.
      cairo_arc(c.cr, k.cx, k.cy, k.r - 0.5, 0, 6.283185307179586);
      cairo_stroke(c.cr);
    }
    cairo_surface_flush(c.surface);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_Cairo_Circles)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
