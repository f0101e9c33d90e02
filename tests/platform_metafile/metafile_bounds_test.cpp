// Work bounded by what can show: wide and dashed pens on the raster, dashes
// and pen widths on PDF and SVG pages. Each case is a fault of a hostile run
// (December 17): the work is counted (pieces of wide strokes, dashes and
// coordinates handed to Cairo), never timed.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "metafile_test_util.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/stroke_work.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/pdf_svg_page.h"

using namespace w32;

namespace {

// Hand-made records on a picture of w x h reference pixels (MM_TEXT: one
// logical unit a pixel).
struct Emf : mftest::Emf {
  using mftest::Emf::Emf;
  // EMR_EXTCREATEPEN at index 1, selected.
  void extPen(uint32_t style, int32_t width, COLORREF color, std::initializer_list<int32_t> dashes) {
    std::vector<int32_t> v = {1, 0, 0, 0, 0, int32_t(style), width, BS_SOLID, int32_t(color), 0,
                              int32_t(dashes.size())};
    v.insert(v.end(), dashes.begin(), dashes.end());
    rec(EMR_EXTCREATEPEN, v);
    rec(EMR_SELECTOBJECT, {1});
  }
  void polyline(const std::vector<POINT>& pts) {
    std::vector<int32_t> v = {0, 0, 0, 0, int32_t(pts.size())};
    for (const POINT& p : pts) v.push_back(p.x), v.push_back(p.y);
    rec(EMR_POLYLINE, v);
  }
};

uint64_t PiecesOfPlaying(const Metafile& mf, int w, int h, Surface* out = nullptr) {
  uint64_t before = gdi::WideStrokePieces();
  Surface s = mftest::Play(mf, w, h);
  if (out) *out = std::move(s);
  return gdi::WideStrokePieces() - before;
}

constexpr uint32_t kRed = 0xFF0000;

// The hostile file: a geometric pen with a user style, wide, and one
// polyline with coordinates near +-2^31. Every dash of it was made before
// any clipping: 4 GB after 30 s in emfplay and the paint view's EMF open.
TEST(MetafileBounds, WideUserStyledPenAcrossTheCoordinateRange) {
  Emf e(100, 100);
  e.extPen(PS_GEOMETRIC | PS_USERSTYLE, 5000, RGB(255, 0, 0), {1, 1});
  e.polyline({{-2147483000, -2147483000}, {2147483000, 2147483000}, {-2147483000, 2147483000}});
  std::vector<uint8_t> bytes = e.mf.SaveToEmfBytes();
  EXPECT_LE(bytes.size(), 280u);
  Metafile mf;
  mf.LoadFromBytes(bytes);
  // Drawn within the picture's budget, or skipped by it: either way with
  // the work of a picture, not of 2^32 pixels of dashes.
  EXPECT_LT(PiecesOfPlaying(mf, 100, 100), 100000u) << "the dashes beyond the picture were made";
  EXPECT_LT(PiecesOfPlaying(mf, 1000, 1000), 100000u);
  // The same with the pen narrower than the picture, at another size.
  Surface s;
  Emf n(100, 100);
  n.extPen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 8, RGB(255, 0, 0), {3, 2, 1, 2});
  n.polyline({{-2147483000, -2147483000}, {2147483000, 2147483000}});
  EXPECT_LT(PiecesOfPlaying(n.mf, 300, 300, &s), 100000u);
  EXPECT_GT(mftest::InkCount(s), 0);
}

// A dashed wide line that starts a million pixels off the picture: what
// shows is cut out of the whole line, its dashes where they fall along it.
TEST(MetafileBounds, DashesCutToThePictureKeepTheirPlaces) {
  Emf e(96, 24);  // a whole number of hundredths of a millimetre: one unit a pixel exactly
  e.extPen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 4, RGB(255, 0, 0), {10, 10});
  e.rec(EMR_MOVETOEX, {-1000000, 12});
  e.rec(EMR_LINETO, {1000000, 12});
  Surface s;
  uint64_t pieces = PiecesOfPlaying(e.mf, 96, 24, &s);
  EXPECT_LT(pieces, 100u);
  for (int x = 0; x < 96; ++x) {
    int phase = (x + 1000000) % 20;  // the line's dashes: on for 10 pixels, off for 10
    if (phase == 0 || phase == 9 || phase == 10 || phase == 19) continue;  // the dashes' ends
    EXPECT_EQ(s.at(x, 12) == kRed, phase < 10) << "x " << x;
  }
}

// Many crossings of the picture with a wide pen of one-pixel dashes: each
// dash is made and walked row by row, so the playback's budget counts the
// dashes too and skips what would cost more than the picture allows.
TEST(MetafileBounds, WideDashesCountAgainstThePlaybackBudget) {
  Emf e(400, 400);
  e.extPen(PS_GEOMETRIC | PS_USERSTYLE, 2, RGB(255, 0, 0), {1, 1});
  std::vector<POINT> zigzag;
  for (int i = 0; i < 2000; ++i) zigzag.push_back(POINT{(i * 37) % 400, i % 2 ? 400 : 0});
  e.polyline(zigzag);
  EXPECT_LE(PiecesOfPlaying(e.mf, 400, 400), uint64_t(400 * 400));
}

// ---- PDF and SVG pages -----------------------------------------------------------------------

std::string Svg(const Metafile& mf) {
  std::string why;
  std::vector<uint8_t> b = EncodeVector(mf, VectorFormat::Svg, &why);
  EXPECT_FALSE(b.empty()) << why;
  return std::string(b.begin(), b.end());
}

struct SvgStroke {
  double width = 0;
  std::vector<double> dashes;
  std::vector<std::pair<double, double>> pts;  // M and L points
  double length = 0;
};

// The strokes of cairo's SVG: style and straight path data (read by hand:
// std::regex recurses on long path data).
std::vector<SvgStroke> Strokes(const std::string& svg) {
  std::vector<SvgStroke> out;
  static const std::string open = "<path style=\"", data = "\" d=\"";
  for (size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
    size_t styleEnd = svg.find('"', at + open.size());
    if (styleEnd == std::string::npos || svg.compare(styleEnd, data.size(), data) != 0) continue;
    std::string style = svg.substr(at + open.size(), styleEnd - at - open.size());
    size_t dEnd = svg.find('"', styleEnd + data.size());
    std::string d = svg.substr(styleEnd + data.size(), dEnd - styleEnd - data.size());
    if (style.find("stroke-width:") == std::string::npos) continue;
    SvgStroke st;
    st.width = std::stod(style.substr(style.find("stroke-width:") + 13));
    if (size_t p = style.find("stroke-dasharray:"); p != std::string::npos) {
      std::string list = style.substr(p + 17, style.find(';', p) - p - 17);
      for (size_t q = 0; q < list.size();) {
        size_t c = list.find(',', q);
        st.dashes.push_back(std::stod(list.substr(q, c - q)));
        q = c == std::string::npos ? list.size() : c + 1;
      }
    }
    std::istringstream in(d);
    std::string op;
    double x, y;
    while (in >> op) {
      if (op != "M" && op != "L") continue;
      in >> x >> y;
      if (op == "L" && !st.pts.empty())
        st.length += std::hypot(x - st.pts.back().first, y - st.pts.back().second);
      st.pts.push_back({x, y});
    }
    out.push_back(st);
  }
  return out;
}

double DashesOf(const std::vector<SvgStroke>& strokes) {
  double n = 0;
  for (const SvgStroke& s : strokes) {
    double period = 0;
    for (double d : s.dashes) period += d;
    if (period > 0) n += s.length / period * double(s.dashes.size() / 2);
  }
  return n;
}

// Dotted lines a hundred thousand times longer than the page: Cairo made
// every dot of them (52 s for a PDF of 4 000 such lines, 18 s for an SVG).
// The page gets the part of each line that can show, its dots in place.
TEST(MetafileBounds, LinesFarBeyondThePageAreCutToIt) {
  Emf e(100, 100);
  e.rec(EMR_CREATEPEN, {1, PS_DOT, 0, 0, 0});
  e.rec(EMR_SELECTOBJECT, {1});
  for (int i = 0; i < 40; ++i) {
    e.rec(EMR_MOVETOEX, {-10000000, 2 * i});
    e.rec(EMR_LINETO, {10000000, 2 * i + 1});
  }
  std::vector<SvgStroke> strokes = Strokes(Svg(e.mf));
  ASSERT_EQ(strokes.size(), 40u);
  double w = 0, h = 0;
  ASSERT_TRUE(VectorPageSize(e.mf, &w, &h));
  for (const SvgStroke& s : strokes) {
    EXPECT_FALSE(s.dashes.empty());
    for (auto [x, y] : s.pts) {
      EXPECT_GE(x, -w) << "drawn beyond the page";
      EXPECT_LE(x, 2 * w) << "drawn beyond the page";
    }
  }
  EXPECT_LT(DashesOf(strokes), 40 * 3 * w / 4.5);
}

// Millions of short lines (a picture's dashes drawn as lines): Cairo keeps
// every stroke of a page, about a kilobyte each, until the document is
// written (6 GB for the 5.3 million of a 92 KB drawing). Past 2^16 strokes a
// page draws runs of lines as one stroke of many figures: every line is
// still there, in a few strokes. Lines off the page make no stroke at all.
TEST(MetafileBounds, FloodsOfLinesBecomeFewStrokes) {
  Emf e(400, 400);
  const int lines = 80000;
  for (int i = 0; i < lines; ++i) {
    e.rec(EMR_MOVETOEX, {i % 400, (i / 400) * 2});
    e.rec(EMR_LINETO, {i % 400 + 1, (i / 400) * 2});
  }
  for (int i = 0; i < 1000; ++i) {
    e.rec(EMR_MOVETOEX, {-100000, i});
    e.rec(EMR_LINETO, {-90000, i});
  }
  std::vector<SvgStroke> strokes = Strokes(Svg(e.mf));
  size_t figures = 0;
  for (const SvgStroke& s : strokes) figures += s.pts.size() / 2;
  EXPECT_EQ(figures, size_t(lines)) << "every line on the page, none off it";
  EXPECT_LE(strokes.size(), size_t(1 << 16) + lines / 4096 + 1);
}

// A page can be as large as its picture says; the dashes it hands to Cairo
// are not: past kPageDashes (2^20) its dashed lines are drawn solid.
TEST(MetafileBounds, DashesOfAPageAreBounded) {
  Emf e(1400000, 100);  // 1.05 million points wide
  e.rec(EMR_CREATEPEN, {1, PS_DOT, 0, 0, 0});
  e.rec(EMR_SELECTOBJECT, {1});
  for (int i = 0; i < 6; ++i) {
    e.rec(EMR_MOVETOEX, {0, 10 * i});
    e.rec(EMR_LINETO, {1400000, 10 * i});
  }
  std::vector<SvgStroke> strokes = Strokes(Svg(e.mf));
  ASSERT_EQ(strokes.size(), 6u);
  EXPECT_LE(DashesOf(strokes), double(1 << 20)) << "6 lines of 230 000 dots each";
  EXPECT_FALSE(strokes.front().dashes.empty());
  EXPECT_TRUE(strokes.back().dashes.empty());
}

// A pen 2^31 - 1 units wide (a settings file asked for it): Cairo's pen is
// built for its width, minutes for a page. A pen wider than twice the
// page's diagonal covers the page as the narrower one does.
TEST(MetafileBounds, PenWidthsAreClampedToWhatThePageShows) {
  Emf e(200, 100);
  e.rec(EMR_CREATEPEN, {1, PS_SOLID, 2147483647, 0, 0});
  e.rec(EMR_SELECTOBJECT, {1});
  e.rec(EMR_MOVETOEX, {10, 10});
  e.rec(EMR_LINETO, {150, 60});
  std::vector<SvgStroke> strokes = Strokes(Svg(e.mf));
  ASSERT_EQ(strokes.size(), 1u);
  double w = 0, h = 0;
  ASSERT_TRUE(VectorPageSize(e.mf, &w, &h));
  EXPECT_LE(strokes[0].width, 2 * std::hypot(w, h) + 1e-6);
  EXPECT_GE(strokes[0].width, std::hypot(w, h));
}

// A user style scaled far below a pixel of the page: the page draws each
// run at least a pixel long, as the raster does.
TEST(MetafileBounds, DashesUnderAPixelAreDrawnAsTheRasterShowsThem) {
  Emf e(100, 100);
  e.rec(EMR_SETMAPMODE, {MM_ANISOTROPIC});
  e.rec(EMR_SETWINDOWEXTEX, {100000, 100000});
  e.rec(EMR_SETVIEWPORTEXTEX, {100, 100});
  e.extPen(PS_GEOMETRIC | PS_USERSTYLE, 3000, 0, {1, 1});
  e.rec(EMR_MOVETOEX, {0, 50000});
  e.rec(EMR_LINETO, {100000, 50000});
  std::vector<SvgStroke> strokes = Strokes(Svg(e.mf));
  ASSERT_EQ(strokes.size(), 1u);
  ASSERT_EQ(strokes[0].dashes.size(), 2u);
  EXPECT_GE(strokes[0].dashes[0], 0.75 - 1e-9);  // a pixel of the 96 dpi reference, in points
}

}  // namespace
