// Pixel tests of device contexts, objects and the raster back end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/recorder.h"

using namespace w32;

namespace {

// Pixels are packed as 0x00RRGGBB, red in bits 16 to 23 and blue in the low byte, the other way
// round from COLORREF. The tests below expect RGB(255, 0, 0) to land as 0x00FF0000. The top byte
// stays zero, so colours built with ~ are masked with kWhite before they are compared.
constexpr Pixel kWhite = 0x00FFFFFF;
constexpr Pixel kBlack = 0;

// A surface with its DC, deleted at the end of the test.
struct Canvas {
  // The surface is declared before the DC on purpose: members are built in declaration order, so s
  // already exists when CreateSurfaceDC receives its address. Swapping the two declarations would
  // hand it an unbuilt surface.
  Surface s;
  HDC dc;
  explicit Canvas(int w = 64, int h = 64, Pixel fill = kWhite) : s(w, h, fill), dc(CreateSurfaceDC(&s)) {}
  // The destructor body runs before members are destroyed, so the DC is deleted while its surface
  // is still alive.
  ~Canvas() { DeleteDC(dc); }
  // Scans every pixel, so exact totals such as "36 pixels touched" can be asserted.
  int count(Pixel p) const {
    int n = 0;
    for (Pixel v : s.pixels) n += v == p;
    return n;
  }
  // Returns coordinates in row-major order (y outer, x inner).
  std::vector<std::pair<int, int>> pixelsOf(Pixel p) const {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (s.at(x, y) == p) out.push_back({x, y});
    return out;
  }
};

// Fills the surface with a varied pattern so XOR effects show everywhere.
void noise(Surface& s) {
  // A fixed seed makes every run and both canvases of a comparison get the same pattern. The
  // linear congruential step gives varied colours; bits 8 to 31 are kept and masked to 24 bits, so
  // the top byte stays zero like real pixels.
  uint32_t v = 12345;
  for (Pixel& p : s.pixels) {
    v = v * 1103515245u + 12345u;
    p = (v >> 8) & 0x00FFFFFF;
  }
}

// Each case gives the expected black count, which equals the major-axis length. For example,
// (20,10) to (3,2) has |dx| = 17 > |dy| = 8, so 17 pixels. The zero-length case draws nothing, yet
// the current position must still move to the end point.
TEST(GdiLines, LineToLeavesOutTheLastPixel) {
  struct Case {
    int x0, y0, x1, y1;
    int pixels;
  } cases[] = {{2, 3, 12, 3, 10}, {5, 1, 5, 9, 8}, {1, 1, 9, 9, 8}, {20, 10, 3, 2, 17}, {4, 4, 4, 4, 0}};
  for (const Case& c : cases) {
    Canvas cv;
    MoveToEx(cv.dc, c.x0, c.y0, nullptr);
    LineTo(cv.dc, c.x1, c.y1);
    EXPECT_EQ(cv.count(kBlack), c.pixels) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    // When nothing is drawn, the start is the end point, and that pixel must stay white, so the
    // start is checked only for non-empty lines.
    if (c.pixels) {
      EXPECT_EQ(cv.s.at(c.x0, c.y0), kBlack);
    }
    EXPECT_EQ(cv.s.at(c.x1, c.y1), kWhite);
    POINT cp;
    GetCurrentPositionEx(cv.dc, &cp);
    EXPECT_EQ(cp.x, c.x1);
    EXPECT_EQ(cp.y, c.y1);
  }
}

// From (0,0) to (90,7) the line is x-major: exactly one pixel per column for x 0..89, stepping
// down by at most one. By the step rule, x = 89 gives floor((2*89*7 + 90) / 180) = 7, the final
// lastY.
TEST(GdiLines, ShallowLineIsContinuousAndMonotonic) {
  Canvas cv(100, 20);
  MoveToEx(cv.dc, 0, 0, nullptr);
  LineTo(cv.dc, 90, 7);
  int lastY = 0;
  for (int x = 0; x < 90; ++x) {
    int n = 0, y0 = -1;
    for (int y = 0; y < 20; ++y)
      if (cv.s.at(x, y) == kBlack) {
        ++n;
        y0 = y;
      }
    ASSERT_EQ(n, 1) << "column " << x;
    EXPECT_TRUE(y0 == lastY || y0 == lastY + 1);
    lastY = y0;
  }
  EXPECT_EQ(lastY, 7);
}

// Short solid lines of length k must paint exactly k pixels, with the end left out, before the
// dashed styles are checked.
TEST(GdiLines, DashPatternsAndStepOneRuns) {
  // A run of k pattern bits drawn as a segment of length k paints k pixels.
  for (int k = 1; k <= 5; ++k) {
    Canvas cv;
    MoveToEx(cv.dc, 10, 10, nullptr);
    LineTo(cv.dc, 10 + k, 10);
    EXPECT_EQ(cv.count(kBlack), k);
  }
  // The expected on/off run lengths per style, starting with an on run. They are checked for a
  // zero-width pen, where the style pattern applies pixel by pixel.
  struct Style {
    int style;
    std::vector<int> runs;  // on, off, ...
  } styles[] = {{PS_DASH, {18, 6}}, {PS_DOT, {3, 3}}, {PS_DASHDOT, {9, 6, 3, 6}}, {PS_DASHDOTDOT, {9, 3, 3, 3, 3, 3}}};
  for (const Style& st : styles) {
    Canvas cv(200, 8);
    HPEN pen = CreatePen(st.style, 0, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(cv.dc, pen);
    // Transparent mode leaves the gaps at the canvas white, so each off run reads back as kWhite.
    SetBkMode(cv.dc, TRANSPARENT);
    MoveToEx(cv.dc, 0, 2, nullptr);
    LineTo(cv.dc, 100, 2);
    int x = 0, i = 0;
    // Walks the runs in order: even-indexed runs must be red and odd-indexed runs white. The walk
    // stops at x = 100 because the end pixel is never drawn.
    while (x < 100) {
      int len = st.runs[size_t(i) % st.runs.size()];
      Pixel want = (i % 2 == 0) ? 0x00FF0000 : kWhite;
      for (int k = 0; k < len && x < 100; ++k, ++x) ASSERT_EQ(cv.s.at(x, 2), want) << "style " << st.style << " x " << x;
      ++i;
    }
    // The end point of the dashed line is left out, as with solid lines.
    EXPECT_EQ(cv.s.at(100, 2), kWhite);
    // Opaque: the gaps take the background colour.
    SetBkMode(cv.dc, OPAQUE);
    SetBkColor(cv.dc, RGB(0, 0, 255));
    MoveToEx(cv.dc, 0, 5, nullptr);
    LineTo(cv.dc, 30, 5);
    // st.runs[0] is the first pixel of the first gap, for example x = 18 for PS_DASH. In opaque
    // mode it must take the blue background colour rather than stay white.
    EXPECT_EQ(cv.s.at(st.runs[0], 5), 0x000000FF);
    SelectObject(cv.dc, old);
    DeleteObject(pen);
  }
}

// The dash pattern is not restarted at a polyline vertex. The first segment uses 10 of the 18 on
// pixels, so the second segment continues with 8 on, 6 off, then on again at y = 24.
TEST(GdiLines, PatternContinuesAcrossPolylineSegments) {
  Canvas cv(100, 100);
  HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
  SelectObject(cv.dc, pen);
  SetBkMode(cv.dc, TRANSPARENT);
  POINT pts[] = {{10, 10}, {20, 10}, {20, 40}};
  Polyline(cv.dc, pts, 3);
  // 10 pixels along the first segment, then 8 more on, 6 off on the second.
  for (int y = 10; y < 18; ++y) EXPECT_EQ(cv.s.at(20, y), kBlack) << y;
  for (int y = 18; y < 24; ++y) EXPECT_EQ(cv.s.at(20, y), kWhite) << y;
  EXPECT_EQ(cv.s.at(20, 24), kBlack);
  // LineTo chains continue as well; MoveToEx restarts.
  MoveToEx(cv.dc, 50, 50, nullptr);
  LineTo(cv.dc, 60, 50);
  LineTo(cv.dc, 80, 50);
  EXPECT_EQ(cv.s.at(67, 50), kBlack);
  EXPECT_EQ(cv.s.at(68, 50), kWhite);
  // SelectObject returns the dashed pen it replaces, so the pen is deleted only once it is no
  // longer selected.
  DeleteObject(SelectObject(cv.dc, GetStockObject(BLACK_PEN)));
}

// Pixel i of a line (i from 0 to the major length, the end left out) steps
// along the minor axis floor((2 i minor + major) / (2 major)) times: the rule
// written out pixel by pixel, against the raster back end's incremental walk.
void referenceLine(Surface& s, const RECT& clip, int x0, int y0, int x1, int y1, Pixel a, Pixel x) {
  // Coordinates are widened so that products such as 2 * i * amin cannot overflow int.
  long long dx = (long long)x1 - x0, dy = (long long)y1 - y0;
  long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  // Exact diagonals count as x-major; either choice gives the same pixels there, since amin equals
  // amaj.
  bool xmajor = adx >= ady;
  long long amaj = xmajor ? adx : ady, amin = xmajor ? ady : adx;
  int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  for (long long i = 0; i < amaj; ++i) {
    // Rounds the minor offset half up. For example, (0,0) to (4,1) has amaj 4 and amin 1, giving v
    // = 8/8... i.e. v = 0, 0, 1, 1 for i = 0..3, so the pixels are (0,0), (1,0), (2,1), (3,1).
    long long v = (2 * i * amin + amaj) / (2 * amaj);
    long long px = x0 + sx * (xmajor ? i : v), py = y0 + sy * (xmajor ? v : i);
    // Each pixel is clipped on its own, so the reference needs no segment clipping. The write (s &
    // a) ^ x gives the pen colour when a = 0 (copy) and d XOR colour when a is all ones (XOR).
    if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
      s.at(int(px), int(py)) = (s.at(int(px), int(py)) & a) ^ x;
  }
}

// Compares the back end with referenceLine on 600 pseudo-random lines per configuration, over the
// whole surface, in four configurations.
TEST(GdiLines, EveryLineFollowsTheStepRule) {
  // Lines at every angle and length, inside, across the edges and outside a
  // 64 x 48 surface, in copy and XOR mode, with and without a clip rectangle.
  uint32_t r = 99;
  // A linear congruential generator with a fixed seed; next(lo, hi) returns a value in the closed
  // range [lo, hi].
  auto next = [&](int lo, int hi) {
    r = r * 1664525u + 1013904223u;
    return lo + int((r >> 8) % uint32_t(hi - lo + 1));
  };
  // Each of the four mode and clip combinations starts on a fresh noisy canvas, so a result cannot
  // leak into the next one.
  for (int mode : {R2_COPYPEN, R2_XORPEN})
    for (bool clipped : {false, true}) {
      Canvas cv(64, 48);
      noise(cv.s);
      // The expected image starts as a copy of the same noise, so after the loop both surfaces
      // must match bit for bit.
      Surface want = cv.s;
      SetROP2(cv.dc, mode);
      HPEN pen = CreatePen(PS_SOLID, 0, RGB(0x12, 0x34, 0x56));
      SelectObject(cv.dc, pen);
      RECT clip{0, 0, 64, 48};
      if (clipped) {
        IntersectClipRect(cv.dc, 7, 5, 50, 41);
        clip = RECT{7, 5, 50, 41};
      }
      const Pixel c = toPixel(RGB(0x12, 0x34, 0x56));
      // a and x encode the ROP for referenceLine: copy gives a = 0, x = colour; XOR gives a =
      // 0x00FFFFFF, x = colour.
      const Pixel a = mode == R2_XORPEN ? 0x00FFFFFF : 0, x = c;
      for (int i = 0; i < 600; ++i) {
        // Every third line ranges up to ±300 and so mostly falls far outside the 64 x 48 surface,
        // which exercises clipping.
        int span = i % 3 == 0 ? 300 : 80;  // some far out, most near the surface
        int x0 = next(-span, span), y0 = next(-span, span);
        // Multiples of 5 become vertical and multiples of 7 horizontal; multiples of 35 are both,
        // giving zero-length lines that must draw nothing.
        int x1 = i % 5 == 0 ? x0 : next(-span, span);      // vertical
        int y1 = i % 7 == 0 ? y0 : next(-span, span);      // horizontal
        if (i % 11 == 0) x1 = x0 + (y1 - y0);              // diagonal
        MoveToEx(cv.dc, x0, y0, nullptr);
        LineTo(cv.dc, x1, y1);
        referenceLine(want, clip, x0, y0, x1, y1, a, x);
      }
      // The whole-buffer comparison also catches stray pixels outside the clip and pixels written
      // twice under XOR.
      EXPECT_TRUE(cv.s.pixels == want.pixels) << "mode " << mode << " clipped " << clipped;
      SelectObject(cv.dc, GetStockObject(BLACK_PEN));
      DeleteObject(pen);
    }
}

// Records what reaches a recording DC, in order, as text.
struct CallLog : GdiRecorder {
  // One text entry per hook, with handles as decimal numbers. Two logs are equal only if the same
  // calls reached the recorder in the same order with the same arguments.
  std::vector<std::string> log;
  void onSelectObject(const GdiObjectInfo& o) override { log.push_back("select " + std::to_string(o.handle)); }
  void onMoveTo(int x, int y) override { log.push_back("move " + std::to_string(x) + " " + std::to_string(y)); }
  void onLineTo(int x, int y) override { log.push_back("line " + std::to_string(x) + " " + std::to_string(y)); }
  void onSetPixel(int x, int y, COLORREF c) override {
    log.push_back("pixel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(c));
  }
};

// DrawLineSegments on a batch must leave the same pixels, current position, selected pen and
// recorded calls as the equivalent SelectObject, SetPixel, MoveToEx and LineTo calls made one at a
// time.
TEST(GdiLines, SegmentBatchMatchesTheCallsOneByOne) {
  HPEN red = CreatePen(PS_SOLID, 0, RGB(200, 0, 0));
  HPEN blue = CreatePen(PS_SOLID, 0, RGB(0, 0, 180));
  // A width-1 pen takes the DC's own pen path, unlike the width-0 cosmetic pens around it.
  HPEN thin = CreatePen(PS_SOLID, 1, RGB(0, 120, 0));  // width 1: the DC's own pen logic
  HPEN wide = CreatePen(PS_SOLID, 5, RGB(90, 90, 0));
  HPEN dash = CreatePen(PS_DASH, 0, RGB(0, 90, 90));
  // A brush in the select field is selected as a brush, so the current pen carries on to the
  // following segments.
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));  // not a pen: the pen stays
  const HPEN none = static_cast<HPEN>(GetStockObject(NULL_PEN));
  // No create call here returns this value; it is used as a handle that refers to nothing.
  const HPEN bad = 0x000FFFF0;
  // A pixel field of CLR_INVALID marks the entry as a line from (x1,y1) to (x2,y2). Any other
  // value sets the single pixel (x1,y1) to that colour, as the reference loop below shows.
  const COLORREF L = CLR_INVALID;
  // Coordinates of two billion push lines far outside the surface.
  const int big = 2000000000;
  // Each entry is x1, y1, x2, y2, a handle to select first (0 keeps the current one) and a pixel
  // colour.
  const LineSegment segs[] = {
      {3, 4, 40, 30, red, L},       {40, 30, 3, 30, 0, L},        {10, 2, 10, 45, blue, L},
      {-20, -5, 70, 50, 0, L},      {-90, -90, -10, -3, red, L},  {5, 5, 5, 5, 0, L},
      {20, 20, 0, 0, 0, 0x00112233}, {70, 10, 0, 0, 0, 0x00445566}, {30, 6, 31, 6, 0, L},
      {2, 40, 60, 1, thin, L},       {60, 44, 4, 3, 0, L},         {6, 10, 55, 12, wide, L},
      {8, 30, 58, 36, dash, L},     {58, 38, 8, 20, 0, L},        {1, 1, 60, 47, none, L},
      {7, 44, 50, 9, bad, L},       {9, 3, 61, 22, brush, L},     {12, 46, 40, 2, red, L},
      {-big, 20, big, 25, blue, L}, {25, -big, 27, big, 0, L},    {33, 33, 33, 34, red, L},
      {15, 16, 0, 0, blue, 0x00010203}, {44, 1, 2, 46, 0, L},
  };
  // The number of segments, also used as the last split point.
  const size_t n = std::size(segs);
  // Each setup is applied identically to both canvases before drawing.
  struct Setup {
    const char* name;
    std::function<void(HDC)> apply;
  } setups[] = {
      {"plain", [](HDC) {}},
      {"xor", [](HDC dc) { SetROP2(dc, R2_XORPEN); }},
      {"clip", [](HDC dc) { IntersectClipRect(dc, 6, 4, 52, 40); }},
      {"offset", [](HDC dc) { SetViewportOrgEx(dc, 5, -3, nullptr); }},
      {"scaled", [](HDC dc) {
         // Window 100 to viewport 70 by 90 gives non-integer scales, so rounding in the batch path
         // must match the single calls.
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, 70, 90, nullptr);
       }},
      {"opaque dashes", [](HDC dc) {
         // Opaque background with NOTXOR makes the dash gaps write pixels too.
         SetBkMode(dc, OPAQUE);
         SetBkColor(dc, RGB(250, 250, 0));
         SetROP2(dc, R2_NOTXORPEN);
       }},
  };
  // Split points 0 and n give an empty first or second batch, 1 gives a single segment, and 9 cuts
  // mid-list. The pattern and position state must carry across the two calls.
  for (const Setup& setup : setups)
    for (size_t cut : {size_t(0), size_t(1), size_t(9), n}) {  // batches split at `cut`
      Canvas one(64, 48), batch(64, 48);
      noise(one.s);
      noise(batch.s);
      for (Canvas* c : {&one, &batch}) {
        setup.apply(c->dc);
        // A 13-pixel dashed line leaves the pattern partway through a run. This is the state that
        // the batch's first MoveToEx must reset just as the single calls do.
        SelectObject(c->dc, dash);  // a pattern position that the batch must reset
        MoveToEx(c->dc, 0, 20, nullptr);
        LineTo(c->dc, 13, 20);
      }
      // The reference path: select first when a handle is given, then either the single pixel or
      // the move and line pair.
      for (const LineSegment& s : segs) {
        if (s.select) SelectObject(one.dc, s.select);
        if (s.pixel != CLR_INVALID) {
          SetPixel(one.dc, s.x1, s.y1, s.pixel);
        } else {
          MoveToEx(one.dc, s.x1, s.y1, nullptr);
          LineTo(one.dc, s.x2, s.y2);
        }
      }
      // The batch is sent in two calls split at cut; both calls must report success.
      EXPECT_TRUE(DrawLineSegments(batch.dc, segs, cut));
      EXPECT_TRUE(DrawLineSegments(batch.dc, segs + cut, n - cut));
      EXPECT_TRUE(one.s.pixels == batch.s.pixels) << setup.name << " cut " << cut;
      POINT a{}, b{};
      GetCurrentPositionEx(one.dc, &a);
      GetCurrentPositionEx(batch.dc, &b);
      EXPECT_EQ(a.x, b.x);
      EXPECT_EQ(a.y, b.y);
      // The pen left selected must be the same object on both paths, so later drawing uses the
      // same pen.
      EXPECT_EQ(GetCurrentObject(one.dc, OBJ_PEN), GetCurrentObject(batch.dc, OBJ_PEN)) << setup.name;
      // What comes next carries on alike: a dashed line from the current position.
      for (Canvas* c : {&one, &batch}) {
        // A dashed line from the current position shows that position and pattern state carried on
        // identically after the batch.
        SelectObject(c->dc, dash);
        LineTo(c->dc, 63, 0);
        SelectObject(c->dc, GetStockObject(BLACK_PEN));
      }
      EXPECT_TRUE(one.s.pixels == batch.s.pixels) << setup.name << " cut " << cut << ", after";
    }
  // A recording DC hears the same calls.
  auto oneLog = std::make_shared<CallLog>(), batchLog = std::make_shared<CallLog>();
  // Recording DCs draw no pixels; here the comparison is on the logged call sequence.
  HDC oneDc = CreateRecordingDC(oneLog), batchDc = CreateRecordingDC(batchLog);
  for (const LineSegment& s : segs) {
    if (s.select) SelectObject(oneDc, s.select);
    if (s.pixel != CLR_INVALID) {
      SetPixel(oneDc, s.x1, s.y1, s.pixel);
    } else {
      MoveToEx(oneDc, s.x1, s.y1, nullptr);
      LineTo(oneDc, s.x2, s.y2);
    }
  }
  EXPECT_TRUE(DrawLineSegments(batchDc, segs, n));
  EXPECT_EQ(oneLog->log, batchLog->log);
  // The log is longer than the segment count because each line logs a move and a line, besides the
  // selects.
  EXPECT_GT(batchLog->log.size(), n);
  // A batch on a non-DC handle returns false.
  EXPECT_FALSE(DrawLineSegments(0x000FFFF0, segs, n));
  // An empty batch with a null pointer succeeds without reading the array.
  EXPECT_TRUE(DrawLineSegments(batchDc, nullptr, 0));
  DeleteDC(oneDc);
  DeleteDC(batchDc);
  // The stock NULL_PEN and the never-created bad value are not deleted; only the objects created
  // here are.
  for (HGDIOBJ o : {HGDIOBJ(red), HGDIOBJ(blue), HGDIOBJ(thin), HGDIOBJ(wide), HGDIOBJ(dash), HGDIOBJ(brush)})
    DeleteObject(o);
}

// Rectangle(2, 3, 8, 9) outlines columns 2..7 and rows 3..8, leaving x = 8 and y = 9 grey. The
// outline and the white fill cover 6 x 6 = 36 pixels.
TEST(GdiShapes, BoxesExcludeRightAndBottom) {
  Canvas cv(20, 20, 0x00808080);
  Rectangle(cv.dc, 2, 3, 8, 9);  // black pen, white brush
  for (int x = 2; x < 8; ++x) {
    EXPECT_EQ(cv.s.at(x, 3), kBlack);
    EXPECT_EQ(cv.s.at(x, 8), kBlack);
  }
  for (int y = 3; y < 9; ++y) {
    EXPECT_EQ(cv.s.at(2, y), kBlack);
    EXPECT_EQ(cv.s.at(7, y), kBlack);
  }
  EXPECT_EQ(cv.s.at(4, 5), kWhite);
  EXPECT_EQ(cv.s.at(8, 5), 0x00808080u);
  EXPECT_EQ(cv.s.at(5, 9), 0x00808080u);
  EXPECT_EQ(cv.count(kBlack) + cv.count(kWhite), 36);

  // Ellipse: inside its box, touching all four sides.
  Canvas e(30, 30, 0x00808080);
  // The outline's extremes must be exactly 5..14 and 6..19: inside the box with right and bottom
  // left out, and reaching every side.
  Ellipse(e.dc, 5, 6, 15, 20);
  int minx = 99, maxx = -1, miny = 99, maxy = -1;
  for (auto [x, y] : e.pixelsOf(kBlack)) {
    minx = std::min(minx, x);
    maxx = std::max(maxx, x);
    miny = std::min(miny, y);
    maxy = std::max(maxy, y);
  }
  EXPECT_EQ(minx, 5);
  EXPECT_EQ(maxx, 14);
  EXPECT_EQ(miny, 6);
  EXPECT_EQ(maxy, 19);
  EXPECT_EQ(e.s.at(10, 13), kWhite);

  // FillRect covers exactly [left, right) x [top, bottom).
  Canvas f(20, 20);
  // Covers columns 3..8 and rows 4..6, 6 x 3 = 18 pixels.
  RECT r{3, 4, 9, 7};
  FillRect(f.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(f.count(kBlack), 18);
  EXPECT_EQ(f.s.at(8, 6), kBlack);
  EXPECT_EQ(f.s.at(9, 6), kWhite);
}

// Draws a figure twice in R2_XORPEN / R2_NOTXORPEN and expects the pixels back.
void expectXorRestores(const char* what, const std::function<void(HDC)>& draw, HPEN pen = 0) {
  // Each of these modes undoes itself when applied twice: XOR with p twice, NOTXOR twice, and NOT
  // twice. Every figure drawn twice must therefore leave exactly the original noise.
  for (int mode : {R2_XORPEN, R2_NOTXORPEN, R2_NOT}) {
    Canvas cv(120, 100);
    noise(cv.s);
    // Snapshot of the noise, compared after the second draw.
    PixelBuffer before = cv.s.pixels;
    if (pen) SelectObject(cv.dc, pen);
    HPEN color = 0;
    // Without a pen argument, a solid zero-width pen of a fixed colour is used, so XOR visibly
    // changes pixels.
    if (!pen) {
      color = CreatePen(PS_SOLID, 0, RGB(0x12, 0x34, 0x56));
      SelectObject(cv.dc, color);
    }
    SetROP2(cv.dc, mode);
    draw(cv.dc);
    // Guards against a figure that draws nothing, which would pass the restore check trivially.
    EXPECT_NE(cv.s.pixels, before) << what << " mode " << mode << " drew nothing";
    draw(cv.dc);
    EXPECT_EQ(cv.s.pixels, before) << what << " mode " << mode;
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    if (color) DeleteObject(color);
  }
}

TEST(GdiRop, DrawingTwiceRestoresThePixels) {
  expectXorRestores("line", [](HDC dc) {
    MoveToEx(dc, 3, 4, nullptr);
    LineTo(dc, 100, 60);
  });
  expectXorRestores("polyline crossing itself", [](HDC dc) {
    POINT p[] = {{10, 10}, {90, 80}, {90, 10}, {10, 80}, {10, 10}, {50, 5}};
    Polyline(dc, p, 6);
  });
  expectXorRestores("line chain", [](HDC dc) {
    MoveToEx(dc, 10, 10, nullptr);
    LineTo(dc, 60, 10);
    LineTo(dc, 60, 50);
    LineTo(dc, 10, 10);
  });
  expectXorRestores("rectangle with hollow brush", [](HDC dc) {
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 10, 10, 80, 60);
    // A one-pixel-wide rectangle, whose left and right sides fall on the same column.
    Rectangle(dc, 30, 30, 31, 50);  // one pixel wide
  });
  expectXorRestores("rectangle with white brush", [](HDC dc) { Rectangle(dc, 5, 7, 70, 50); });
  expectXorRestores("ellipse", [](HDC dc) { Ellipse(dc, 10, 10, 90, 70); });
  // A 3 x 2 ellipse, where the outline pixels crowd together.
  expectXorRestores("small ellipse", [](HDC dc) { Ellipse(dc, 10, 10, 13, 12); });
  expectXorRestores("polygon", [](HDC dc) {
    POINT p[] = {{10, 10}, {100, 20}, {20, 90}, {80, 80}};
    Polygon(dc, p, 4);
  });
  expectXorRestores("arc and pie", [](HDC dc) {
    // Arc, pie and chord, with the radial end points given on or outside the bounding box.
    Arc(dc, 10, 10, 90, 90, 90, 50, 50, 10);
    Pie(dc, 20, 20, 80, 70, 20, 20, 80, 70);
    Chord(dc, 0, 0, 60, 40, 60, 0, 0, 40);
  });
  expectXorRestores("round rect", [](HDC dc) { RoundRect(dc, 5, 5, 100, 80, 20, 16); });
  // A width-7 pen is passed in, so expectXorRestores selects it rather than its own thin pen.
  HPEN wide = CreatePen(PS_SOLID, 7, RGB(200, 10, 90));
  expectXorRestores("wide pen shapes", [](HDC dc) {
    POINT p[] = {{10, 10}, {90, 15}, {20, 80}, {100, 90}};
    Polyline(dc, p, 4);
    Ellipse(dc, 30, 20, 90, 70);
    Rectangle(dc, 15, 15, 60, 50);
  }, wide);
  DeleteObject(wide);
  HPEN dashed = CreatePen(PS_DASHDOT, 0, RGB(1, 2, 3));
  expectXorRestores("dashed shapes", [](HDC dc) {
    POINT p[] = {{10, 10}, {90, 15}, {20, 80}};
    Polyline(dc, p, 3);
    Ellipse(dc, 30, 20, 90, 70);
  }, dashed);
  DeleteObject(dashed);
}

// Starts on black with a white XOR pen, so a pixel drawn twice would return to black and be missed
// by the count.
TEST(GdiRop, ClosedFiguresPaintEachPixelOnce) {
  // Under XOR with white every outline pixel is inverted exactly once: the
  // corners of a rectangle must not cancel out.
  Canvas cv(40, 40, kBlack);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
  SelectObject(cv.dc, pen);
  SelectObject(cv.dc, GetStockObject(NULL_BRUSH));
  SetROP2(cv.dc, R2_XORPEN);
  Rectangle(cv.dc, 5, 5, 15, 12);
  // Rectangle(5, 5, 15, 12) outlines columns 5..14 and rows 5..11. That is 10 pixels on the top
  // and bottom rows and 5 more on each side for rows 6..10, 30 in all.
  EXPECT_EQ(cv.count(kWhite), 2 * 10 + 2 * 5);
  POINT tri[] = {{20, 20}, {35, 20}, {35, 35}};
  // Each vertex is shared by two edges. It must still be painted once, ending white, rather than
  // twice, ending black.
  Polygon(cv.dc, tri, 3);
  EXPECT_EQ(cv.s.at(20, 20), kWhite);
  EXPECT_EQ(cv.s.at(35, 20), kWhite);
  EXPECT_EQ(cv.s.at(35, 35), kWhite);
  SelectObject(cv.dc, GetStockObject(BLACK_PEN));
  DeleteObject(pen);
}

// Checks every binary raster mode on a single pixel with destination d and pen p.
TEST(GdiRop, AllSixteenModesOnOnePixel) {
  const Pixel d = 0x00F0CC0F, p = 0x0033AA55;
  // Indexed by mode, from R2_BLACK = 1 to R2_WHITE = 16; entry 0 is unused. Each complemented term
  // is masked with kWhite so the top byte is zero as in stored pixels.
  const Pixel want[17] = {0,
                          0,
                          ~(d | p) & kWhite,
                          d & ~p & kWhite,
                          ~p & kWhite,
                          p & ~d & kWhite,
                          ~d & kWhite,
                          d ^ p,
                          ~(d & p) & kWhite,
                          d & p,
                          ~(d ^ p) & kWhite,
                          d,
                          (d | ~p) & kWhite,
                          p,
                          (p | ~d) & kWhite,
                          d | p,
                          kWhite};
  for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
    Canvas cv(4, 4, d);
    // toColorRef converts the Pixel to COLORREF so that the pen's stored pixel is exactly p.
    HPEN pen = CreatePen(PS_SOLID, 0, toColorRef(p));
    SelectObject(cv.dc, pen);
    SetROP2(cv.dc, mode);
    // The one-pixel line from (0,1) to (1,1) paints only (0,1), since the end is left out.
    MoveToEx(cv.dc, 0, 1, nullptr);
    LineTo(cv.dc, 1, 1);
    EXPECT_EQ(cv.s.at(0, 1), want[mode]) << "mode " << mode;
    SelectObject(cv.dc, GetStockObject(BLACK_PEN));
    DeleteObject(pen);
  }
}

// In MM_ISOTROPIC the viewport extent is shrunk on one axis so that both axes share the smaller
// scale.
TEST(GdiMapping, IsotropicAdjustsTheViewport) {
  Canvas cv(2000, 1200);
  EXPECT_EQ(SetMapMode(cv.dc, MM_ISOTROPIC), MM_TEXT);
  // x scale 1594/8000 ≈ 0.19925 is smaller than y scale 1130/5668 ≈ 0.19936. So y shrinks to 5668
  // * 1594 / 8000 ≈ 1129.35, which becomes 1129.
  SetWindowExtEx(cv.dc, 8000, 5668, nullptr);
  SetViewportExtEx(cv.dc, 1594, 1130, nullptr);
  SIZE vp;
  GetViewportExtEx(cv.dc, &vp);
  EXPECT_EQ(vp.cx, 1594);
  EXPECT_EQ(vp.cy, 1129);
  POINT p[] = {{8000, 5668}, {4000, 0}, {0, 0}};
  // Maps with the adjusted extents, for example 4000 * 1594 / 8000 = 797.
  LPtoDP(cv.dc, p, 3);
  EXPECT_EQ(p[0].x, 1594);
  EXPECT_EQ(p[0].y, 1129);
  EXPECT_EQ(p[1].x, 797);
  EXPECT_EQ(p[2].y, 0);
  // Mapping back goes through integer device pixels, so only closeness is required.
  DPtoLP(cv.dc, p, 1);
  EXPECT_NEAR(p[0].x, 8000, 3);
  // The wider axis shrinks the other way too.
  SetViewportExtEx(cv.dc, 3000, 1000, nullptr);
  GetViewportExtEx(cv.dc, &vp);
  EXPECT_EQ(vp.cy, 1000);
  EXPECT_EQ(vp.cx, 1411);  // 1000 * 8000 / 5668, rounded
  // Anisotropic keeps both as given; origins shift.
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  SetWindowExtEx(cv.dc, 100, 100, nullptr);
  SetViewportExtEx(cv.dc, 200, -50, nullptr);
  SetWindowOrgEx(cv.dc, 10, 10, nullptr);
  SetViewportOrgEx(cv.dc, 5, 500, nullptr);
  POINT q{60, 30};
  LPtoDP(cv.dc, &q, 1);
  EXPECT_EQ(q.x, 5 + 100);
  EXPECT_EQ(q.y, 500 - 10);
  // Pen widths are logical: width 1 at two device pixels per unit is two
  // pixels thick, width 0 stays one pixel.
  {
    // A canvas of its own with two device pixels per logical unit.
    Canvas k(60, 60);
    SetMapMode(k.dc, MM_ANISOTROPIC);
    SetWindowExtEx(k.dc, 1, 1, nullptr);
    SetViewportExtEx(k.dc, 2, 2, nullptr);
    HPEN one = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    SelectObject(k.dc, one);
    // Logical (5,10) to (20,10) is device x 10..39 on y = 20. Column 20 must be exactly two rows
    // thick.
    MoveToEx(k.dc, 5, 10, nullptr);
    LineTo(k.dc, 20, 10);
    int rows = 0;
    for (int y = 10; y < 30; ++y) rows += k.s.at(20, y) == kBlack;
    EXPECT_EQ(rows, 2);
    SelectObject(k.dc, GetStockObject(BLACK_PEN));
    // The stock pen has width 0: logical y = 20 is device y = 40, and only one row may be black.
    MoveToEx(k.dc, 5, 20, nullptr);
    LineTo(k.dc, 20, 20);
    rows = 0;
    for (int y = 30; y < 50; ++y) rows += k.s.at(20, y) == kBlack;
    EXPECT_EQ(rows, 1);
    DeleteObject(one);
  }
  // Drawing goes through the mapping; a geometric pen width scales with it.
  MoveToEx(cv.dc, 10, 10, nullptr);
  LineTo(cv.dc, 20, 10);
  // In the anisotropic mapping above, logical (10,10) goes to device (5,500) and (20,10) to
  // (25,500). With the end left out, x 5..24 is black and 25 stays white.
  EXPECT_EQ(cv.s.at(5, 500), kBlack);
  EXPECT_EQ(cv.s.at(24, 500), kBlack);
  EXPECT_EQ(cv.s.at(25, 500), kWhite);
}

// Coordinates near the int limit must be clipped without overflow, and every write must stay
// inside 50 x 40.
TEST(GdiClip, HugeCoordinatesStayInsideTheSurface) {
  Canvas cv(50, 40);
  const int big = 2000000000;
  MoveToEx(cv.dc, -big, -big, nullptr);
  LineTo(cv.dc, big, big);
  EXPECT_EQ(cv.s.at(0, 0), kBlack);
  EXPECT_EQ(cv.s.at(39, 39), kBlack);
  // The diagonal from (-big,-big) to (big,big) crosses the 40-row surface on pixels
  // (0,0)..(39,39), so there are exactly 40.
  EXPECT_EQ(cv.count(kBlack), 40);
  MoveToEx(cv.dc, -big, 20, nullptr);
  LineTo(cv.dc, big, 20);
  EXPECT_EQ(cv.s.at(0, 20), kBlack);
  EXPECT_EQ(cv.s.at(49, 20), kBlack);
  // Ellipses, rectangles, polygons, arcs, fills and blits far outside or around.
  Rectangle(cv.dc, -big, -big, big, big);
  Ellipse(cv.dc, -big, -big, big, big);
  Ellipse(cv.dc, -big, 10, big, 30);
  HPEN wide = CreatePen(PS_DASH, 9, RGB(1, 2, 3));
  SelectObject(cv.dc, wide);
  POINT p[] = {{-big, 0}, {big, 30}, {0, big}, {-big, -big}};
  Polygon(cv.dc, p, 4);
  Polyline(cv.dc, p, 4);
  SelectObject(cv.dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
  HPEN dash = CreatePen(PS_DOT, 0, RGB(1, 2, 3));
  SelectObject(cv.dc, dash);
  Ellipse(cv.dc, -100000, -100000, 100000, 100000);
  Arc(cv.dc, -big, -big, big, big, 0, 0, 10, 10);
  SelectObject(cv.dc, GetStockObject(BLACK_PEN));
  DeleteObject(dash);
  RECT r{-big, -big, big, big};
  FillRect(cv.dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  // The gray fill must have covered all 50 x 40 pixels despite its huge rectangle.
  EXPECT_EQ(cv.count(0x00808080), 50 * 40);
  // A blit far outside and a pixel set far outside must write nothing; reading outside the surface
  // returns CLR_INVALID.
  PatBlt(cv.dc, big - 5, big - 5, 100, 100, BLACKNESS);
  SetPixel(cv.dc, big, -big, 0);
  EXPECT_EQ(GetPixel(cv.dc, -1, 0), CLR_INVALID);
  // A clip rectangle limits drawing further.
  IntersectClipRect(cv.dc, 10, 10, 20, 20);
  MoveToEx(cv.dc, 0, 15, nullptr);
  LineTo(cv.dc, 50, 15);
  // Clip columns 10..19 leave 10 black pixels on the line y = 15, and x = 9 keeps the gray.
  EXPECT_EQ(cv.count(kBlack), 10);
  EXPECT_EQ(cv.s.at(10, 15), kBlack);
  EXPECT_EQ(cv.s.at(9, 15), 0x00808080u);
}

TEST(GdiFill, FloodFillSurfaceAndBorderWithBrushes) {
  // A black frame on white; fill the inside.
  auto frame = [](Canvas& cv) {
    SelectObject(cv.dc, GetStockObject(NULL_BRUSH));
    // Outline columns 10..39 and rows 10..29, leaving an interior of 28 x 18 white pixels.
    Rectangle(cv.dc, 10, 10, 40, 30);
  };
  {
    Canvas cv;
    frame(cv);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(cv.dc, red);
    // FLOODFILLSURFACE spreads over connected pixels of the given colour, here the white interior
    // bounded by the black outline.
    EXPECT_TRUE(ExtFloodFill(cv.dc, 20, 20, RGB(255, 255, 255), FLOODFILLSURFACE));
    EXPECT_EQ(cv.count(0x00FF0000), 28 * 18);
    EXPECT_EQ(cv.s.at(5, 5), kWhite);
    // Nothing to fill when the start pixel is not of the colour.
    EXPECT_FALSE(ExtFloodFill(cv.dc, 20, 20, RGB(255, 255, 255), FLOODFILLSURFACE));
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(red);
  }
  {
    // Border fill: everything up to the black border, from outside.
    Canvas cv;
    frame(cv);
    HBRUSH b = CreateSolidBrush(RGB(0, 255, 0));
    SelectObject(cv.dc, b);
    // FloodFill spreads until it meets the border colour. From (0,0) it covers everything but the
    // 30 x 20 frame box, 64*64 - 600 pixels.
    EXPECT_TRUE(FloodFill(cv.dc, 0, 0, RGB(0, 0, 0)));
    EXPECT_EQ(cv.count(0x0000FF00), 64 * 64 - 30 * 20);
    EXPECT_EQ(cv.s.at(20, 20), kWhite);
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(b);
  }
  {
    // Hatch: lines in the brush colour, the rest in the background colour
    // (opaque) or untouched (transparent).
    Canvas cv;
    frame(cv);
    // The cross hatch is in blue; the rest of the filled area takes the yellow background, since
    // the mode is opaque by default.
    HBRUSH h = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
    SelectObject(cv.dc, h);
    SetBkColor(cv.dc, RGB(255, 255, 0));
    ExtFloodFill(cv.dc, 20, 20, RGB(255, 255, 255), FLOODFILLSURFACE);
    EXPECT_EQ(cv.s.at(20, 19), 0x000000FF);  // row 19 % 8 == 3
    EXPECT_EQ(cv.s.at(12, 13), 0x000000FF);  // column 12 % 8 == 4
    EXPECT_EQ(cv.s.at(13, 13), 0x00FFFF00);
    EXPECT_EQ(cv.s.at(5, 5), kWhite);
    // Only the hatch lines are blue, so their count is bounded well below the 504 interior pixels.
    int blue = cv.count(0x000000FF);
    EXPECT_GT(blue, 50);
    EXPECT_LT(blue, 200);
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(h);
  }
  {
    Canvas cv;
    frame(cv);
    HBRUSH h = CreateHatchBrush(HS_FDIAGONAL, RGB(0, 0, 255));
    SelectObject(cv.dc, h);
    // In transparent mode the spaces between hatch lines keep their white.
    SetBkMode(cv.dc, TRANSPARENT);
    ExtFloodFill(cv.dc, 20, 20, RGB(255, 255, 255), FLOODFILLSURFACE);
    EXPECT_EQ(cv.s.at(16, 16), 0x000000FF);
    EXPECT_EQ(cv.s.at(17, 16), kWhite);
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(h);
  }
  {
    // Tiled bitmap pattern, aligned to the device origin.
    Canvas cv;
    frame(cv);
    // A 2 x 2 tile whose top-right pixel differs. Aligned to the device origin, pixel (x,y) takes
    // tile (x%2, y%2): (13,12) gets the odd colour, while (12,12) and (13,13) do not.
    Surface tile(2, 2, 0x00112233);
    tile.at(1, 0) = 0x00445566;
    HBITMAP bmp = CreateBitmapFromSurface(tile);
    HBRUSH pb = CreatePatternBrush(bmp);
    ASSERT_NE(pb, 0u);
    // The brush keeps drawing after its bitmap is deleted.
    DeleteObject(bmp);  // the brush keeps its own copy
    SelectObject(cv.dc, pb);
    ExtFloodFill(cv.dc, 20, 20, RGB(255, 255, 255), FLOODFILLSURFACE);
    EXPECT_EQ(cv.s.at(12, 12), 0x00112233u);
    EXPECT_EQ(cv.s.at(13, 12), 0x00445566u);
    EXPECT_EQ(cv.s.at(13, 13), 0x00112233u);
    SelectObject(cv.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(pb);
  }
}

// A 2 x 2 source stretched into 4 x 4 at (1,1) turns each source pixel into a 2 x 2 block. Red
// covers (1,1)..(2,2), green (3,1), blue (1,4) and white (4,4), while (5,5) is outside.
TEST(GdiBlit, StretchBltScalesAndCombines) {
  Surface srcS(2, 2, 0);
  srcS.at(0, 0) = 0x00FF0000;
  srcS.at(1, 0) = 0x0000FF00;
  srcS.at(0, 1) = 0x000000FF;
  srcS.at(1, 1) = 0x00FFFFFF;
  HDC mem = CreateCompatibleDC(0);
  HBITMAP bmp = CreateBitmapFromSurface(srcS);
  HGDIOBJ oldBmp = SelectObject(mem, bmp);
  ASSERT_NE(oldBmp, 0u);
  Canvas cv(10, 10, 0x00808080);
  EXPECT_TRUE(StretchBlt(cv.dc, 1, 1, 4, 4, mem, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(cv.s.at(1, 1), 0x00FF0000u);
  EXPECT_EQ(cv.s.at(2, 2), 0x00FF0000u);
  EXPECT_EQ(cv.s.at(3, 1), 0x0000FF00u);
  EXPECT_EQ(cv.s.at(4, 4), 0x00FFFFFFu);
  EXPECT_EQ(cv.s.at(1, 4), 0x000000FFu);
  EXPECT_EQ(cv.s.at(5, 5), 0x00808080u);
  // Mirrored destination.
  StretchBlt(cv.dc, 7, 0, -2, 2, mem, 0, 0, 2, 2, SRCCOPY);
  // A width of -2 at x = 7 mirrors the copy horizontally: x = 6 takes source column 0 (red) and x
  // = 5 column 1 (green).
  EXPECT_EQ(cv.s.at(6, 0), 0x00FF0000u);
  EXPECT_EQ(cv.s.at(5, 0), 0x0000FF00u);
  // ROPs.
  BitBlt(cv.dc, 0, 8, 2, 2, mem, 0, 0, SRCAND);
  // SRCAND: gray 0x808080 AND red 0xFF0000 gives 0x800000.
  EXPECT_EQ(cv.s.at(0, 8), 0x00800000u);
  BitBlt(cv.dc, 0, 8, 2, 2, mem, 0, 0, SRCINVERT);
  // SRCINVERT: 0x800000 XOR 0xFF0000 gives 0x7F0000.
  EXPECT_EQ(cv.s.at(0, 8), 0x007F0000u);
  BitBlt(cv.dc, 0, 8, 2, 2, mem, 0, 0, NOTSRCCOPY);
  // NOTSRCCOPY at (1,9) takes source (1,1), which is white, and inverts it to 0.
  EXPECT_EQ(cv.s.at(1, 9), 0u);
  BitBlt(cv.dc, 0, 8, 2, 2, mem, 0, 0, SRCPAINT);
  // After NOTSRCCOPY, (1,8) holds NOT green = 0xFF00FF. OR with green gives 0xFFFFFF, which is
  // what the expression works out to.
  EXPECT_EQ(cv.s.at(1, 8), 0x00FFFFFFu - 0x0000FF00u + 0x0000FF00u);
  PatBlt(cv.dc, 8, 8, 2, 2, WHITENESS);
  EXPECT_EQ(cv.s.at(9, 9), kWhite);
  PatBlt(cv.dc, 8, 8, 2, 2, BLACKNESS);
  EXPECT_EQ(cv.s.at(9, 9), kBlack);
  // PATCOPY paints with the selected brush, still the default white one.
  PatBlt(cv.dc, 8, 8, 1, 1, PATCOPY);  // white brush
  EXPECT_EQ(cv.s.at(8, 8), kWhite);
  // The bitmap cannot go away while selected.
  EXPECT_FALSE(DeleteObject(bmp));
  SelectObject(mem, oldBmp);
  EXPECT_TRUE(DeleteObject(bmp));
  DeleteDC(mem);
}

TEST(GdiBlit, MemoryDcsAndBitmaps) {
  HDC mem = CreateCompatibleDC(0);
  ASSERT_NE(mem, 0u);
  // A fresh memory DC holds a default 1 x 1 bitmap, which is returned when another bitmap is
  // selected.
  EXPECT_EQ(GetObjectType(mem), OBJ_MEMDC);
  HGDIOBJ def = GetCurrentObject(mem, OBJ_BITMAP);
  BITMAP bm;
  ASSERT_EQ(GetObject(def, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  HBITMAP b = CreateCompatibleBitmap(mem, 5, 3);
  EXPECT_EQ(SelectObject(mem, b), def);
  // A bitmap is selected into one DC at a time.
  HDC other = CreateCompatibleDC(mem);
  // b is already selected into mem, so a second DC is refused and gets 0.
  EXPECT_EQ(SelectObject(other, b), 0u);
  MoveToEx(mem, 0, 2, nullptr);
  // The line covers x 0..4 on row 2; x = 5 is the left-out end and also outside the 5-pixel width.
  LineTo(mem, 5, 2);
  SetPixel(mem, 4, 0, RGB(1, 2, 3));
  EXPECT_EQ(GetBitmapSurface(b)->at(3, 2), kBlack);
  // GetDIBits: bottom-up 24-bit rows, padded to four bytes.
  BITMAPINFO bi{};
  bi.bmiHeader.biBitCount = 24;
  // With a null bits pointer, GetDIBits only fills the header and still reports 3 lines.
  EXPECT_EQ(GetDIBits(mem, b, 0, 3, nullptr, &bi, DIB_RGB_COLORS), 3);
  EXPECT_EQ(bi.bmiHeader.biWidth, 5);
  // Each 24-bit row needs 5 * 3 = 15 bytes, padded to 16, so 3 rows take 48.
  EXPECT_EQ(bi.bmiHeader.biSizeImage, 16u * 3);
  std::vector<uint8_t> bits(bi.bmiHeader.biSizeImage);
  EXPECT_EQ(GetDIBits(mem, b, 0, 3, bits.data(), &bi, DIB_RGB_COLORS), 3);
  EXPECT_EQ(bits[0], 0);        // first row in memory is the bottom one: black line
  // Stored bytes are blue, green, red. The top row is the third in memory (offset 32), and x = 4
  // starts at byte 12.
  EXPECT_EQ(bits[2 * 16 + 12], 3);  // top row, x = 4: blue byte of RGB(1, 2, 3)
  EXPECT_EQ(bits[2 * 16 + 14], 1);
  SelectObject(mem, def);
  // With mem back on its default bitmap, b is free to go into the other DC.
  EXPECT_NE(SelectObject(other, b), 0u);
  DeleteDC(other);
  DeleteDC(mem);
  EXPECT_TRUE(DeleteObject(b));  // deleting the DC released it
}

// Lays out one buffer: the header, then 4-byte palette entries, then the rows as given. The tests
// take the header to be 40 bytes when locating palette and bits.
std::vector<uint8_t> dib(int w, int h, int bpp, const std::vector<RGBQUAD>& pal, const std::vector<uint8_t>& rows) {
  BITMAPINFOHEADER hd;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biBitCount = WORD(bpp);
  hd.biClrUsed = DWORD(pal.size());
  std::vector<uint8_t> out(sizeof hd + pal.size() * 4);
  std::memcpy(out.data(), &hd, sizeof hd);
  if (!pal.empty()) std::memcpy(out.data() + sizeof hd, pal.data(), pal.size() * 4);
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// Two-by-two rows stored as blue, green, red, with each 6-byte row padded to 8.
TEST(GdiBlit, StretchDIBitsReadsAllDepthsBothWays) {
  // 24 bpp, 2x2, bottom-up: the first row in memory is the bottom row.
  std::vector<uint8_t> rows24 = {0, 0, 255, 0, 255, 0, 0, 0,    // bottom: red, green (padded)
                                 255, 0, 0, 255, 255, 255, 0, 0};  // top: blue, white
  auto d24 = dib(2, 2, 24, {}, rows24);
  auto* bi = reinterpret_cast<const BITMAPINFO*>(d24.data());
  const uint8_t* bits = d24.data() + 40;
  Canvas cv(20, 20, 0x00808080);
  // Returns the number of scan lines copied.
  EXPECT_EQ(StretchDIBits(cv.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, bi, DIB_RGB_COLORS, SRCCOPY), 2);
  EXPECT_EQ(cv.s.at(0, 0), 0x000000FFu);
  EXPECT_EQ(cv.s.at(1, 0), 0x00FFFFFFu);
  EXPECT_EQ(cv.s.at(0, 1), 0x00FF0000u);
  EXPECT_EQ(cv.s.at(1, 1), 0x0000FF00u);
  // Source rectangle from the lower-left corner: (0, 0, 1, 1) is the red pixel.
  StretchDIBits(cv.dc, 5, 5, 3, 3, 0, 0, 1, 1, bits, bi, DIB_RGB_COLORS, SRCCOPY);
  // Source y counts from the bottom for a bottom-up DIB, so (0,0,1,1) is the red bottom-left
  // pixel, stretched over 5..7 by 5..7.
  EXPECT_EQ(cv.s.at(5, 5), 0x00FF0000u);
  EXPECT_EQ(cv.s.at(7, 7), 0x00FF0000u);
  EXPECT_EQ(cv.s.at(8, 8), 0x00808080u);
  // Top-down (negative height): the first row is the top row.
  auto td = d24;
  // A negative height makes the same bytes top-down, so the red and green row lands on top.
  reinterpret_cast<BITMAPINFOHEADER*>(td.data())->biHeight = -2;
  StretchDIBits(cv.dc, 10, 0, 2, 2, 0, 0, 2, 2, td.data() + 40, reinterpret_cast<const BITMAPINFO*>(td.data()),
                DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(cv.s.at(10, 0), 0x00FF0000u);
  EXPECT_EQ(cv.s.at(11, 1), 0x00FFFFFFu);
  // 1, 4, 8 and 32 bpp with palettes.
  std::vector<RGBQUAD> pal = {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}};
  struct Case {
    int bpp;
    std::vector<uint8_t> row;  // one row, 4 pixels: 1, 0, 2, 1 (1 bpp: 1, 0, 1, 1)
    std::vector<Pixel> want;
  } cases[] = {
      {1, {0xB0, 0, 0, 0}, {kWhite, kBlack, kWhite, kWhite}},
      {4, {0x10, 0x21, 0, 0}, {kWhite, kBlack, 0x00FF0000, kWhite}},
      {8, {1, 0, 2, 1}, {kWhite, kBlack, 0x00FF0000, kWhite}},
      {32, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}, {0x030201, 0x060504, 0x090807, 0x0C0B0A}},
  };
  // Packed pixels are read from the most significant bits. 0xB0 gives bits 1,0,1,1 at 1 bpp; 0x10,
  // 0x21 give nibbles 1,0,2,1 at 4 bpp. At 32 bpp each pixel is blue, green, red, unused: bytes
  // 1,2,3 become 0x030201.
  for (const Case& c : cases) {
    // Only depths up to 8 carry a palette, which also moves where the bits start.
    auto d = dib(4, 1, c.bpp, c.bpp <= 8 ? pal : std::vector<RGBQUAD>{}, c.row);
    Canvas k(8, 8, 0x00808080);
    size_t off = 40 + (c.bpp <= 8 ? pal.size() * 4 : 0);
    EXPECT_EQ(StretchDIBits(k.dc, 0, 0, 4, 1, 0, 0, 4, 1, d.data() + off, reinterpret_cast<const BITMAPINFO*>(d.data()),
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(k.s.at(x, 0), c.want[size_t(x)]) << c.bpp << " bpp x " << x;
  }
  // RLE8: bottom row two of colour 1, top row colour 2 then 0; truncated data stops early.
  {
    // RLE8 pairs of count and index: two of index 1, end of line (0,0), one of index 2, one of
    // index 0, end of bitmap (0,1).
    std::vector<uint8_t> rle = {2, 1, 0, 0, 1, 2, 1, 0, 0, 1};
    auto d = dib(2, 2, 8, pal, rle);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(d.data());
    h->biCompression = BI_RLE8;
    // For compressed data biSizeImage holds the compressed byte count.
    h->biSizeImage = DWORD(rle.size());
    Canvas k(4, 4, 0x00808080);
    const uint8_t* b = d.data() + 40 + pal.size() * 4;
    auto* info = reinterpret_cast<const BITMAPINFO*>(d.data());
    // The checked form also takes the byte counts of the bits and the header, so it can stop at
    // the end of the given data.
    EXPECT_EQ(StretchDIBitsChecked(k.dc, 0, 0, 2, 2, 0, 0, 2, 2, b, rle.size(), info, 40 + pal.size() * 4,
                                   DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(k.s.at(0, 1), kWhite);
    EXPECT_EQ(k.s.at(1, 1), kWhite);
    EXPECT_EQ(k.s.at(0, 0), 0x00FF0000u);
    EXPECT_EQ(k.s.at(1, 0), kBlack);
    // Every truncated length is decoded; only staying inside the buffer matters, not the result.
    for (size_t cut = 0; cut < rle.size(); ++cut)
      StretchDIBitsChecked(k.dc, 0, 0, 2, 2, 0, 0, 2, 2, b, cut, info, 40 + pal.size() * 4, DIB_RGB_COLORS, SRCCOPY);
    // A huge image claimed by a few compressed bytes is refused.
    h->biWidth = 10000;
    h->biHeight = 10000;
    // Ten compressed bytes declaring a 10000 x 10000 image are refused, and 0 lines are copied.
    EXPECT_EQ(StretchDIBitsChecked(k.dc, 0, 0, 2, 2, 0, 0, 2, 2, b, rle.size(), info, 40 + pal.size() * 4,
                                   DIB_RGB_COLORS, SRCCOPY),
              0);
  }
  // Damaged headers are refused; short bits refused by the checked form.
  auto bad = d24;
  // 7 bits per pixel is not a valid depth, so nothing is copied.
  reinterpret_cast<BITMAPINFOHEADER*>(bad.data())->biBitCount = 7;
  EXPECT_EQ(StretchDIBits(cv.dc, 0, 0, 2, 2, 0, 0, 2, 2, bad.data() + 40, reinterpret_cast<const BITMAPINFO*>(bad.data()),
                          DIB_RGB_COLORS, SRCCOPY),
            0);
  // Two 24-bit rows of width 2 need 16 bytes; declaring only 10 makes the checked form refuse.
  EXPECT_EQ(StretchDIBitsChecked(cv.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, 10, bi, 40, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(GdiObjects, BadHandlesAreRefusedAndStockObjectsStay) {
  EXPECT_FALSE(DeleteObject(0));
  EXPECT_FALSE(DeleteObject(0x12345));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen));  // already gone
  EXPECT_EQ(GetObjectType(pen), 0u);
  HGDIOBJ black = GetStockObject(BLACK_PEN);
  // Deleting a stock object reports success, yet the object stays valid afterwards.
  EXPECT_TRUE(DeleteObject(black));
  EXPECT_EQ(GetObjectType(black), OBJ_PEN);
  // 99 is not a stock index; NULL_BRUSH and HOLLOW_BRUSH name the same object.
  EXPECT_EQ(GetStockObject(99), 0u);
  EXPECT_EQ(GetStockObject(NULL_BRUSH), GetStockObject(HOLLOW_BRUSH));
  EXPECT_EQ(CreateHatchBrush(9, 0), 0u);
  EXPECT_EQ(CreatePen(42, 0, 0), 0u);
  Canvas cv;
  // 0x777 is not a handle here, so every call given it as object or DC is refused.
  EXPECT_EQ(SelectObject(cv.dc, 0x777), 0u);
  EXPECT_EQ(SelectObject(0x777, black), 0u);
  EXPECT_FALSE(LineTo(0x777, 1, 1));
  // DC handles and object handles are kept apart: neither delete call accepts the other kind.
  EXPECT_FALSE(DeleteObject(cv.dc));  // a DC is not an object
  EXPECT_FALSE(DeleteDC(black));
  // SelectObject hands back the previous object of the same kind.
  HBRUSH br = CreateSolidBrush(RGB(9, 9, 9));
  // A new DC starts with the white stock brush and the black stock pen.
  EXPECT_EQ(SelectObject(cv.dc, br), GetStockObject(WHITE_BRUSH));
  HPEN p2 = CreatePen(PS_DOT, 0, 0);
  EXPECT_EQ(SelectObject(cv.dc, p2), GetStockObject(BLACK_PEN));
  EXPECT_EQ(SelectObject(cv.dc, GetStockObject(BLACK_PEN)), p2);
  EXPECT_EQ(SelectObject(cv.dc, GetStockObject(WHITE_BRUSH)), br);
  LOGPEN lp;
  // GetObject returns the number of bytes it filled in.
  EXPECT_EQ(GetObject(p2, sizeof lp, &lp), int(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, PS_DOT);
  LOGBRUSH lb;
  EXPECT_EQ(GetObject(br, sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(9, 9, 9));
  DeleteObject(br);
  DeleteObject(p2);
  // A deleted pen still selected keeps drawing until replaced.
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  SelectObject(cv.dc, red);
  // Deleting a selected pen succeeds, unlike a selected bitmap, and the DC keeps drawing in red
  // until another pen is selected.
  EXPECT_TRUE(DeleteObject(red));
  MoveToEx(cv.dc, 0, 0, nullptr);
  LineTo(cv.dc, 3, 0);
  EXPECT_EQ(cv.s.at(1, 0), 0x00FF0000u);
  // A surface DC reports fixed device capabilities.
  EXPECT_EQ(GetDeviceCaps(cv.dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(cv.dc, HORZRES), 1920);
  EXPECT_EQ(GetDeviceCaps(cv.dc, VERTSIZE), 286);
}

TEST(GdiState, SaveAndRestore) {
  Canvas cv;
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  // SaveDC returns the new stack depth, 1 and then 2.
  EXPECT_EQ(SaveDC(cv.dc), 1);
  SelectObject(cv.dc, red);
  SetROP2(cv.dc, R2_XORPEN);
  SetMapMode(cv.dc, MM_ANISOTROPIC);
  SetViewportOrgEx(cv.dc, 10, 10, nullptr);
  SetTextColor(cv.dc, RGB(1, 2, 3));
  EXPECT_EQ(SaveDC(cv.dc), 2);
  SetROP2(cv.dc, R2_COPYPEN);
  SetBkMode(cv.dc, TRANSPARENT);
  // -1 restores the most recent save, bringing back the XOR mode and opaque background saved at
  // level 2.
  EXPECT_TRUE(RestoreDC(cv.dc, -1));
  EXPECT_EQ(GetROP2(cv.dc), R2_XORPEN);
  EXPECT_EQ(GetBkMode(cv.dc), OPAQUE);
  EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_PEN), red);
  // Level 5 was never saved, so the restore fails.
  EXPECT_FALSE(RestoreDC(cv.dc, 5));
  // Restoring to level 1 returns to the state before the first save and discards the saves above
  // it.
  EXPECT_TRUE(RestoreDC(cv.dc, 1));
  EXPECT_EQ(GetROP2(cv.dc), R2_COPYPEN);
  EXPECT_EQ(GetMapMode(cv.dc), MM_TEXT);
  EXPECT_EQ(GetTextColor(cv.dc), 0u);
  EXPECT_EQ(GetCurrentObject(cv.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  POINT o;
  GetViewportOrgEx(cv.dc, &o);
  EXPECT_EQ(o.x, 0);
  // The stack is empty after restoring to level 1, so -1 has nothing to pop.
  EXPECT_FALSE(RestoreDC(cv.dc, -1));  // nothing saved any more
  MoveToEx(cv.dc, 0, 0, nullptr);
  LineTo(cv.dc, 2, 0);
  EXPECT_EQ(cv.s.at(0, 0), kBlack);  // drawing uses the restored pen and mapping
  DeleteObject(red);
}

// A solid width-4 pen is four rows thick, and its round ends reach two pixels past both end
// points.
TEST(GdiShapes, WidePensAndInsideFrame) {
  Canvas cv(60, 60);
  HPEN w = CreatePen(PS_SOLID, 4, RGB(0, 0, 0));
  SelectObject(cv.dc, w);
  MoveToEx(cv.dc, 10, 20, nullptr);
  LineTo(cv.dc, 40, 20);
  // Four rows thick, round ends reaching two pixels beyond the ends.
  int rows = 0;
  for (int y = 10; y < 30; ++y) rows += cv.s.at(25, y) == kBlack;
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(cv.s.at(8, 20), kBlack);
  EXPECT_EQ(cv.s.at(7, 20), kWhite);
  EXPECT_EQ(cv.s.at(41, 20), kBlack);
  EXPECT_EQ(cv.s.at(42, 20), kWhite);
  DeleteObject(SelectObject(cv.dc, GetStockObject(BLACK_PEN)));
  // Extended pens: flat and square caps, miter joins and user dashes.
  LOGBRUSH lb{BS_SOLID, RGB(0, 0, 0), 0};
  struct CapCase {
    UINT style;
    int first, last;
  } caps[] = {{PS_ENDCAP_FLAT, 10, 39}, {PS_ENDCAP_SQUARE, 8, 41}, {PS_ENDCAP_ROUND, 8, 41}};
  for (const CapCase& c : caps) {
    Canvas k(60, 40);
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | c.style, 4, &lb, 0, nullptr);
    ASSERT_NE(pen, 0u);
    SelectObject(k.dc, pen);
    MoveToEx(k.dc, 10, 20, nullptr);
    LineTo(k.dc, 40, 20);
    int first = -1, last = -1;
    for (int x = 0; x < 60; ++x)
      if (k.s.at(x, 20) == kBlack) {
        if (first < 0) first = x;
        last = x;
      }
    EXPECT_EQ(first, c.first) << c.style;
    EXPECT_EQ(last, c.last) << c.style;
    DeleteObject(SelectObject(k.dc, GetStockObject(BLACK_PEN)));
  }
  // User dash of 10 on and 5 off, repeating every 15 pixels along x.
  DWORD dash[] = {10, 5};
  HPEN dashed = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, &lb, 2, dash);
  {
    Canvas k(80, 20);
    SelectObject(k.dc, dashed);
    MoveToEx(k.dc, 0, 10, nullptr);
    LineTo(k.dc, 60, 10);
    for (int x = 0; x < 60; ++x) EXPECT_EQ(k.s.at(x, 10), (x % 15) < 10 ? kBlack : kWhite) << x;
    SelectObject(k.dc, GetStockObject(BLACK_PEN));
  }
  expectXorRestores("dashed miter pen", [](HDC dc) {
    POINT p[] = {{10, 10}, {90, 15}, {20, 80}, {100, 90}};
    Polyline(dc, p, 4);
    Polygon(dc, p, 4);
  }, dashed);
  DeleteObject(dashed);
  // A width-9 pen with mitered joins and flat ends; its sharp corners must still restore under
  // XOR.
  HPEN miter = ExtCreatePen(PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_FLAT, 9, &lb, 0, nullptr);
  expectXorRestores("miter pen", [](HDC dc) {
    POINT p[] = {{10, 10}, {90, 15}, {20, 80}, {100, 90}};
    Polyline(dc, p, 4);
    Polygon(dc, p, 4);
  }, miter);
  DeleteObject(miter);
  // PS_INSIDEFRAME keeps a wide outline inside the box.
  Canvas f(60, 60);
  // An inside-frame width-6 outline stays within the box. For the rectangle that is rows 45..50
  // and 52..57, leaving row 51 white with the hollow brush.
  HPEN in = CreatePen(PS_INSIDEFRAME, 6, RGB(0, 0, 0));
  SelectObject(f.dc, in);
  SelectObject(f.dc, GetStockObject(NULL_BRUSH));
  Ellipse(f.dc, 10, 10, 50, 40);
  Rectangle(f.dc, 5, 45, 55, 58);
  for (auto [x, y] : f.pixelsOf(kBlack)) {
    bool inEllipse = x >= 10 && x < 50 && y >= 10 && y < 40;
    bool inRect = x >= 5 && x < 55 && y >= 45 && y < 58;
    EXPECT_TRUE(inEllipse || inRect) << x << "," << y;
  }
  EXPECT_EQ(f.s.at(5, 50), kBlack);
  EXPECT_EQ(f.s.at(54, 50), kBlack);
  EXPECT_EQ(f.s.at(30, 51), kWhite);
  DeleteObject(SelectObject(f.dc, GetStockObject(BLACK_PEN)));
}

struct LogRecorder : GdiRecorder {
  std::vector<std::string> log;
  // Full descriptions of every selected object, kept so that fields can be checked after the
  // calls.
  std::vector<GdiObjectInfo> selected;
  // Copies of font descriptions, taken during the call when the selected object carries a font.
  std::vector<LOGFONTW> fonts;
  void onSelectObject(const GdiObjectInfo& o) override {
    selected.push_back(o);
    if (o.font) fonts.push_back(*o.font);
    log.push_back("select");
  }
  void onDeleteObject(HGDIOBJ) override { log.push_back("delete"); }
  void onMoveTo(int x, int y) override { log.push_back("move " + std::to_string(x) + " " + std::to_string(y)); }
  void onLineTo(int x, int y) override { log.push_back("line " + std::to_string(x) + " " + std::to_string(y)); }
  void onSetMapMode(int m) override { log.push_back("map " + std::to_string(m)); }
  void onSetWindowExt(int x, int y) override { log.push_back("wext " + std::to_string(x) + " " + std::to_string(y)); }
  // Logs position and text length in UTF-16 units; the flags, rectangle and advances are not
  // logged.
  void onTextOutW(int x, int y, UINT, const RECT*, std::u16string_view t, const INT*) override {
    log.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(t.size()));
  }
  void onSaveDC() override { log.push_back("save"); }
  void onRestoreDC(int l) override { log.push_back("restore " + std::to_string(l)); }
  void onEllipse(int l, int t, int r, int b) override {
    log.push_back("ellipse " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " + std::to_string(b));
  }
};

// A recording DC has no surface, but still answers device capabilities and forwards logical calls.
TEST(GdiRecorder, RecordsLogicalCallsAndObjectDescriptions) {
  auto rec = std::make_shared<LogRecorder>();
  HDC dc = CreateRecordingDC(rec);
  ASSERT_NE(dc, 0u);
  EXPECT_EQ(GetDCSurface(dc), nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1920);
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 508);
  // Logged as "map 7", MM_ISOTROPIC's value. Coordinates are logged as given, not mapped.
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 8000, 6000, nullptr);
  HPEN pen = CreatePen(PS_DASH, 0, RGB(10, 20, 30));
  SelectObject(dc, pen);
  SaveDC(dc);
  MoveToEx(dc, 100, 200, nullptr);
  LineTo(dc, 7000, 5000);
  Ellipse(dc, 1, 2, 3, 4);
  RestoreDC(dc, -1);
  LOGFONTA lf{};
  lf.lfHeight = -300;
  lf.lfEscapement = 900;
  std::strcpy(lf.lfFaceName, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e");  // ＭＳ ゴシック
  // The Shift-JIS face name must reach the recorder as the UTF-16 face.
  HFONT font = CreateFontIndirectA(&lf);
  ASSERT_NE(font, 0u);
  SelectObject(dc, font);
  // Three Shift-JIS bytes are one two-byte character and "b", so the log shows two UTF-16 units.
  TextOutA(dc, 50, 60, "\x82\xa0" "b", 3);
  DeleteObject(pen);
  // Object creation and capability queries do not appear; selects, deletes and drawing do, in call
  // order.
  std::vector<std::string> want = {"map 7", "wext 8000 6000", "select", "save", "move 100 200", "line 7000 5000",
                                   "ellipse 1 2 3 4", "restore -1", "select", "text 50 60 2", "delete"};
  EXPECT_EQ(rec->log, want);
  ASSERT_EQ(rec->selected.size(), 2u);
  EXPECT_EQ(rec->selected[0].type, OBJ_PEN);
  EXPECT_EQ(rec->selected[0].handle, pen);
  EXPECT_EQ(rec->selected[0].pen.lopnStyle, PS_DASH);
  EXPECT_EQ(rec->selected[0].pen.lopnColor, RGB(10, 20, 30));
  ASSERT_EQ(rec->fonts.size(), 1u);
  EXPECT_EQ(rec->fonts[0].lfHeight, -300);
  EXPECT_EQ(rec->fonts[0].lfEscapement, 900);
  EXPECT_EQ(faceNameOf(rec->fonts[0]), u"ＭＳ ゴシック");
  // The font is swapped for a stock font and then deleted; DeleteObject returns to the recorder as
  // the deleted handle.
  DeleteObject(SelectObject(dc, GetStockObject(SYSTEM_FONT)));
  DeleteDC(dc);
}

TEST(GdiText, AlignmentBackgroundAndCurrentPosition) {
  LOGFONTW lf{};
  lf.lfHeight = -20;
  const char16_t face[] = u"ＭＳ ゴシック";
  std::memcpy(lf.lfFaceName, face, sizeof face);
  HFONT font = CreateFontIndirectW(&lf);
  ASSERT_NE(font, 0u);
  // Bounding box of all pixels of one colour, right and bottom left out.
  auto bounds = [](Canvas& cv, Pixel p) {
    RECT r{1 << 20, 1 << 20, -1, -1};
    for (auto [x, y] : cv.pixelsOf(p)) {
      r.left = std::min<LONG>(r.left, x);
      r.top = std::min<LONG>(r.top, y);
      r.right = std::max<LONG>(r.right, x + 1);
      r.bottom = std::max<LONG>(r.bottom, y + 1);
    }
    return r;
  };
  const char16_t* text = u"Hg";
  RECT top, bottom, right;
  {
    Canvas cv(200, 100);
    SelectObject(cv.dc, font);
    SetBkMode(cv.dc, TRANSPARENT);
    // The default alignment is top-left, so the ink lies at or below the reference y.
    TextOutW(cv.dc, 50, 40, text, 2);
    top = bounds(cv, kBlack);
    SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
  }
  {
    Canvas cv(200, 100);
    SelectObject(cv.dc, font);
    SetBkMode(cv.dc, TRANSPARENT);
    SetTextAlign(cv.dc, TA_LEFT | TA_BOTTOM);
    TextOutW(cv.dc, 50, 40, text, 2);
    bottom = bounds(cv, kBlack);
    SetTextAlign(cv.dc, TA_RIGHT | TA_BOTTOM);
    SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
  }
  {
    Canvas cv(200, 100);
    SelectObject(cv.dc, font);
    SetBkMode(cv.dc, TRANSPARENT);
    // With right alignment the ink must end just left of x = 150.
    SetTextAlign(cv.dc, TA_RIGHT | TA_TOP);
    TextOutW(cv.dc, 150, 40, text, 2);
    right = bounds(cv, kBlack);
    SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
  }
  ASSERT_GT(top.right, top.left);
  EXPECT_GE(top.top, 40);         // top-aligned: below the reference point
  EXPECT_LE(bottom.bottom, 40);   // bottom-aligned: above it
  // Top and bottom alignment differ by about one cell height at a 20-pixel em.
  EXPECT_GT(top.top - bottom.top, 15);  // about one cell height apart
  EXPECT_LE(right.right, 151);
  EXPECT_GE(right.right, 145);
  // Opaque background: a box of the cell in the background colour.
  Canvas cv(200, 100, 0x00808080);
  SelectObject(cv.dc, font);
  // The background mode is still the default opaque, so the text cell is painted yellow.
  SetBkColor(cv.dc, RGB(255, 255, 0));
  SIZE ext;
  ASSERT_TRUE(GetTextExtentPoint32W(cv.dc, text, 2, &ext));
  EXPECT_GT(ext.cx, 10);
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(cv.dc, &tm));
  EXPECT_EQ(ext.cy, tm.tmHeight);
  // With TA_UPDATECP, TextOutW ignores its x and y and draws at the current position (10,10). It
  // then moves the position along by the text extent.
  SetTextAlign(cv.dc, TA_UPDATECP);
  MoveToEx(cv.dc, 10, 10, nullptr);
  TextOutW(cv.dc, 0, 0, text, 2);
  RECT box = bounds(cv, 0x00FFFF00);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.bottom, 10 + tm.tmHeight);
  POINT cp;
  GetCurrentPositionEx(cv.dc, &cp);
  EXPECT_EQ(cp.x, 10 + ext.cx);
  EXPECT_EQ(cp.y, 10);
  // Shift-JIS bytes go through the code page.
  SIZE a, w;
  // Four Shift-JIS bytes are two characters, with the same extent as their UTF-16 form.
  GetTextExtentPoint32A(cv.dc, "\x82\xa0\x82\xa2", 4, &a);
  GetTextExtentPoint32W(cv.dc, u"あい", 2, &w);
  EXPECT_EQ(a.cx, w.cx);
  // ExtTextOut: an opaque rectangle of its own, clipping to it, and advances.
  Canvas ex(200, 100, 0x00808080);
  SelectObject(ex.dc, font);
  SetBkMode(ex.dc, TRANSPARENT);
  SetBkColor(ex.dc, RGB(0, 255, 255));
  // Opaque rectangle covering columns 20..59. Advances of 30 put the second H at x = 50, so
  // ETO_CLIPPED cuts it at 60.
  RECT orc{20, 20, 60, 50};
  INT dx[] = {30, 30};
  // ETO_OPAQUE fills the rectangle with the background colour even though the mode is transparent.
  ExtTextOutW(ex.dc, 20, 22, ETO_OPAQUE | ETO_CLIPPED, &orc, u"HH", 2, dx);
  RECT ink = bounds(ex, kBlack);
  EXPECT_EQ(bounds(ex, 0x0000FFFF).left, 20);
  EXPECT_GE(ink.left, 20);
  EXPECT_LE(ink.right, 60);  // the second H at x = 50 is cut at the rectangle
  EXPECT_GT(ink.right, 52);
  // Pixels just outside the rectangle, at x = 19 and x = 60, keep their gray.
  EXPECT_EQ(ex.s.at(19, 30), 0x00808080u);
  EXPECT_EQ(ex.s.at(60, 30), 0x00808080u);
  SelectObject(ex.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(cv.dc, GetStockObject(SYSTEM_FONT));
  // The font is deleted only after both canvases have selected the stock font in its place.
  DeleteObject(font);
}

}  // namespace
