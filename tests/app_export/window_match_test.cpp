// Pictures against the window: the kernel's redraw of a drawing into a
// window's surface and the picture the builder makes of the same drawing,
// played (or read back by another program) at the same pixel scale, compared
// part by part. The two rasterise on their own, so a pixel is matched by ink
// within a small neighbourhood, and each part must also carry about as much
// ink as the window gives it (a dashed line drawn solid, or a control
// sequence drawn as its raw letters, has far more).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/core/metafile_builder.h"
#include "app/core/picture_output.h"
#include "export_test_util.h"
#include "kernel/kdvcl1.h"
#include "tests/oracle.h"
#include "platform/gdi/gdi.h"
#include "platform/image/image.h"
#include "platform/user/host.h"
#include "platform/user/user.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace {

// One part of the drawing: its name and its box in drawing units.
struct Part {
  std::string name;
  double x0, y0, x1, y1;
};

// The drawing at a scale of 1 (drawing units are paper millimetres): every
// line type 1 to 18, texts with control sequences, a vertical text, arcs.
struct Fixture {
  jwcfix::Drawing d;
  std::vector<Part> parts;
  Fixture() {
    d.lineA.scale = 1.0f;
    for (int g = 0; g < 16; ++g) d.setGroupScale(g, 1.0);
    for (int t = 1; t <= 18; ++t) {
      const double y = 200 - 7.0 * t;
      d.addLine(10, y, 70, y, t, 1);
      parts.push_back({"line type " + std::to_string(t), 9, y - 2, 71, y + 2});
    }
    // Style 10: 10 mm characters, about 38 pixels high.
    auto text = [&](const std::string& name, double x, double y, double angle, const char* s) {
      const jwcfix::Text& t = d.addTextAt(x, y, angle, 10, 0, 0, s);
      const double x0 = std::min(t.x1, t.x2), x1 = std::max(t.x1, t.x2);
      const double y0 = std::min(t.y1, t.y2), y1 = std::max(t.y1, t.y2);
      if (angle == 0)
        parts.push_back({name, x0 - 2, y0 - 2, x1 + 2, y1 + 12});
      else
        parts.push_back({name, x0 - 12, y0 - 2, x1 + 2, y1 + 2});
    };
    text("text m^u2", 90, 180, 0, "m^u2");
    text("text CO^d2", 90, 160, 0, "CO^d2");
    text("text ABC", 90, 140, 0, "ABC");
    text("vertical text", 160, 195, 270, "TATE");
    auto arc = [&](const std::string& name, jwcfix::Circle c) {
      d.circles.push_back(c);
      parts.push_back({name, c.cx - c.radius - 2, c.cy - c.radius - 2, c.cx + c.radius + 2,
                       c.cy + c.radius + 2});
    };
    jwcfix::Drawing scratch;
    arc("circle", scratch.addCircle(100, 100, 12, 1, 1));
    arc("arc", scratch.addArc(135, 100, 12, 30, 250, 1, 1));
    arc("dashed arc type 2", scratch.addArc(100, 65, 12, 0, 270, 2, 1));
    arc("chain circle type 11", scratch.addCircle(135, 65, 12, 11, 1));
    arc("ellipse arc", scratch.addEllipse(170, 80, 14, 5000, 20, 300, 0, 1, 1));
  }
};

// Ink masks of equal size, row by row.
struct Mask {
  int w = 0, h = 0;
  std::vector<uint8_t> on;
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[size_t(y) * w + x]; }
};

// Ink: a pixel darker than `limit` in any channel (anti-aliased edges of
// another reader are pale).
Mask inkOf(const w32::Surface& s, int limit = 255) {
  Mask m{s.width, s.height, std::vector<uint8_t>(size_t(s.width) * s.height)};
  for (size_t i = 0; i < m.on.size(); ++i) {
    const w32::Pixel p = s.pixels[i];
    m.on[i] = int(p & 0xFF) < limit || int((p >> 8) & 0xFF) < limit || int((p >> 16) & 0xFF) < limit;
  }
  return m;
}

struct Tolerance {
  int reach;        // pixels a matching ink may lie away
  double unmatched; // share of either side's ink that may find no match
  double inkRatio;  // most the two amounts of ink may differ by, as a factor
};
constexpr Tolerance kPlayer{1, 0.10, 1.25};
constexpr Tolerance kReader{2, 0.25, 2.2};
// Dashed arcs: the window walks an arc's pattern chord by chord, the picture
// along the curve, so the dashes may drift by a step.
constexpr Tolerance kPlayerDashedArc{2, 0.35, 1.25};

// What differs in one box of pixels, or empty when it matches.
std::string compareBox(const Mask& win, const Mask& pic, int x0, int y0, int x1, int y1,
                       const Tolerance& tol) {
  auto near = [&](const Mask& m, int x, int y) {
    for (int dy = -tol.reach; dy <= tol.reach; ++dy)
      for (int dx = -tol.reach; dx <= tol.reach; ++dx)
        if (m.at(x + dx, y + dy)) return true;
    return false;
  };
  int inkW = 0, inkP = 0, lostW = 0, lostP = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (win.at(x, y)) {
        ++inkW;
        lostW += !near(pic, x, y);
      }
      if (pic.at(x, y)) {
        ++inkP;
        lostP += !near(win, x, y);
      }
    }
  char why[200] = {};
  if (inkW == 0 || inkP == 0) {
    std::snprintf(why, sizeof why, "ink: window %d, picture %d", inkW, inkP);
  } else if (lostW > std::max(4.0, tol.unmatched * inkW) ||
             lostP > std::max(4.0, tol.unmatched * inkP)) {
    std::snprintf(why, sizeof why, "%d of the window's %d ink pixels and %d of the picture's %d unmatched",
                  lostW, inkW, lostP, inkP);
  } else if (double(std::max(inkW, inkP)) > tol.inkRatio * std::min(inkW, inkP) + 3) {
    std::snprintf(why, sizeof why, "ink: window %d, picture %d", inkW, inkP);
  }
  return why;
}

w32::LRESULT quietProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  return w32::DefWindowProcA(h, m, wp, lp);
}

// The fixture, its picture (played by our player) and the window's drawing of
// it at the same pixel scale: a pixel of the picture at its own size.
class WindowMatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(xtest::TempDir());
    path_ = new std::string(*dir_ + "window-match.jwc");
    ASSERT_TRUE(jwcfix::writeFile(*path_, fix().d));
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete path_;
  }
  static Fixture& fix() {
    static Fixture f;
    return f;
  }

  // Builds the picture of the records at a scale of 1, the settings giving
  // the window's colours; `change` alters the records first.
  void build(const std::function<void(xtest::Records&)>& change = {}) {
    xtest::Records rec = xtest::LoadAllVisible(*path_);
    if (change) change(rec);
    ox::TConvertSettings s = ox::DefaultSettings("/tmp/");
    for (int p = 1; p <= 8; ++p) s.LineColor[p] = int32_t(colours_[p]);
    // Every type in the view's own pattern, as the window draws it.
    for (int t = 1; t <= 10; ++t) s.LineStyle[size_t(t)] = 6;
    for (int k = 1; k <= 10; ++k) {
      const int pen = int(rec.styles[k].PenColor);
      s.FontColor[k] = int32_t(colours_[pen >= 1 && pen <= 8 ? pen : 1]);
    }
    info_ = ox::BuildMetafileFromRecords(rec.view(), rec.styles, s, 1, 1, mf_);
    ASSERT_TRUE(info_.Built());
    w_ = int(mf_.Width()), h_ = int(mf_.Height());
    ASSERT_GT(w_, 400);
    ASSERT_GT(h_, 300);
  }

  // The kernel's redraw of the drawing, its corner at the picture's.
  w32::Surface window() {
    w32::HeadlessHost host;
    w32::ScopedHost scoped(&host);
    w32::HWND wnd = w32::CreateWindowHost(quietProc, w_, h_);
    KDHANDLE k = kdvcl_Create(wnd, 100, 100, 100, 100);
    kdvcl_InitLine(k);
    kdvcl_initlayer(k);
    kdvcl_open(k, wnd, path_->c_str());
    kdvcl_SetColor(k, 0, 0x00FFFFFF);
    for (int p = 1; p <= 8; ++p) kdvcl_SetColor(k, uint32_t(p), colours_[p]);
    // The records are in millimetres, the view in the kernel's own units.
    const double x0 = kdvcl_jw_cnv2(k, info_.minx), top = kdvcl_jw_cnv2(k, info_.maxy);
    const double scale = pixelsPerUnit() * (info_.maxy - info_.minx) /
                         (top - double(kdvcl_jw_cnv2(k, info_.minx)));
    EXPECT_EQ(kdvcl_SetView(k, float(scale), float(x0), float(top - h_ / scale)), 1);
    unitsPerMm_ = (top - x0) / (info_.maxy - info_.minx);
    kdvcl_disp_d(k, wnd);
    w32::Surface out = *w32::GetWindowSurface(wnd);
    kdvcl_free(k, 0);
    w32::DestroyWindow(wnd);
    return out;
  }

  // Our player's rendering of the picture at its own pixel size.
  w32::Surface played() const {
    w32::Surface s(w_, h_);
    w32::HDC dc = w32::CreateSurfaceDC(&s);
    w32::PlayEnhMetaFile(dc, mf_, w32::RECT{0, 0, w_, h_});
    w32::DeleteDC(dc);
    return s;
  }

  // A picture pixel of 1/96 inch on paper at a scale of 1.
  static double pixelsPerUnit() { return 96 / 25.4; }

  // The parts whose boxes differ, one line each.
  std::string mismatches(const Mask& win, const Mask& pic, const Tolerance& tol,
                         std::vector<std::string>* failed = nullptr) const {
    std::string out;
    const double s = pixelsPerUnit();
    for (const Part& p : fix().parts) {
      const double k = unitsPerMm_;
      const int x0 = int(std::floor((p.x0 / k - info_.minx) * s));
      const int x1 = int(std::ceil((p.x1 / k - info_.minx) * s));
      const int y0 = int(std::floor((info_.maxy - p.y1 / k) * s));
      const int y1 = int(std::ceil((info_.maxy - p.y0 / k) * s));
      const bool dashedArc = &tol == &kPlayer && (p.name.find("dashed arc") == 0 ||
                                                  p.name.find("chain circle") == 0);
      const std::string why = compareBox(win, pic, x0, y0, x1, y1, dashedArc ? kPlayerDashedArc : tol);
      if (why.empty()) continue;
      out += p.name + ": " + why + "\n";
      if (failed) failed->push_back(p.name);
    }
    return out;
  }

  inline static std::string* dir_ = nullptr;
  inline static std::string* path_ = nullptr;
  // Background white; eight pens dark enough to count as ink everywhere.
  static constexpr uint32_t colours_[9] = {0x00FFFFFF, 0x00000000, 0x00000080, 0x00008000,
                                           0x00800000, 0x00808000, 0x00800080, 0x00008080,
                                           0x00404040};
  w32::Metafile mf_;
  ox::TBuildInfo info_;
  int w_ = 0, h_ = 0;
  double unitsPerMm_ = 1;  // the kernel's units (those of the fixture) a millimetre
};

TEST_F(WindowMatch, PlayedPictureMatchesTheWindowPartByPart) {
  build();
  const w32::Surface shown = window(), drawn = played();
  if (const char* dump = std::getenv("OX_WINDOW_MATCH_DUMP")) {
    // Both renderings, to look at a failure: DUMP-window.png, DUMP-picture.png.
    (void)w32::WritePng(std::string(dump) + "-window.png", shown);
    (void)w32::WritePng(std::string(dump) + "-picture.png", drawn);
  }
  const Mask win = inkOf(shown), pic = inkOf(drawn);
  EXPECT_EQ(mismatches(win, pic, kPlayer), "");
}

// The comparison tells a faulty picture: a builder that drew a control
// sequence's letters as they stand or a dashed type solid fails on that part.
TEST_F(WindowMatch, FaultyPicturesFailTheirParts) {
  struct Case {
    const char* fault;
    std::function<void(xtest::Records&)> change;
    const char* part;
  };
  auto replaceText = [](const std::string& from, const std::string& to) {
    return [from, to](xtest::Records& r) {
      for (TkdStreamText& t : r.texts)
        if (std::string(t.Text) == from) {
          std::memset(t.Text, 0, sizeof t.Text);
          std::memcpy(t.Text, to.data(), to.size());
        }
    };
  };
  auto lineType = [](int from, int to) {
    return [from, to](xtest::Records& r) {
      for (kd::LineX& l : r.lines)
        if (l.type == from) l.type = to;
    };
  };
  const Case cases[] = {
      // ^U is no control sequence: the four characters are drawn as they stand.
      {"raw m^u2", replaceText("m^u2", "m^U2"), "text m^u2"},
      {"raw CO^d2", replaceText("CO^d2", "CO^D2"), "text CO^d2"},
      {"type 2 solid", lineType(2, 1), "line type 2"},
      {"type 9 solid", lineType(9, 1), "line type 9"},
      {"type 14 as type 11", lineType(14, 11), "line type 14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    build(c.change);
    const Mask win = inkOf(window()), pic = inkOf(played());
    std::vector<std::string> failed;
    mismatches(win, pic, kPlayer, &failed);
    EXPECT_NE(std::find(failed.begin(), failed.end(), c.part), failed.end())
        << c.part << " passed although the picture is wrong";
  }
}

// Runs a command; true when it exits with 0.
bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

bool have(const char* program) {
  return run(std::string("command -v ") + program);
}

// A PNG of another reader, brought to w x h on white.
w32::Surface readBack(const std::string& png, int w, int h) {
  const std::string fitted = png + ".fit.png";
  if (!run("convert '" + png + "' -background white -flatten -resize " + std::to_string(w) + "x" +
           std::to_string(h) + "! '" + fitted + "'"))
    return {};
  w32::ImageResult r = w32::ReadImageFile(fitted);
  return r.ok() ? r.surface : w32::Surface{};
}

// The same picture read back by other programs: PDF by poppler, SVG by
// librsvg, each at the window's pixel size.
TEST_F(WindowMatch, OtherReadersMatchTheWindowPartByPart) {
  build();
  const Mask win = inkOf(window());
  struct Reader {
    const char* program;
    ox::TExportKind kind;
    const char* ext;
    std::function<std::string(const std::string& in, const std::string& png)> command;
  };
  const std::string w = std::to_string(w_), h = std::to_string(h_);
  const Reader readers[] = {
      {"pdftoppm", ox::TExportKind::PDF, ".pdf",
       [&](const std::string& in, const std::string& png) {
         return "pdftoppm -png -singlefile -scale-to-x " + w + " -scale-to-y " + h + " '" + in +
                "' '" + png.substr(0, png.size() - 4) + "'";
       }},
      {"rsvg-convert", ox::TExportKind::SVG, ".svg",
       [&](const std::string& in, const std::string& png) {
         return "rsvg-convert -b white -w " + w + " -h " + h + " -o '" + png + "' '" + in + "'";
       }},
  };
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.program);
    if (!have(r.program) || !have("convert")) {
      OX_ORACLE_MISSING(std::string(r.program) + " or ImageMagick's convert is not installed");
    }
    const std::string in = *dir_ + "reader" + r.ext, png = *dir_ + "reader-" + r.program + ".png";
    std::remove(png.c_str());
    ASSERT_TRUE(ox::SavePicture(mf_, r.kind, in, 0).ok());
    ASSERT_TRUE(run(r.command(in, png))) << r.command(in, png);
    const w32::Surface s = readBack(png, w_, h_);
    ASSERT_EQ(s.width, w_) << png;
    EXPECT_EQ(mismatches(win, inkOf(s, 160), kReader), "");
  }
}

}  // namespace
