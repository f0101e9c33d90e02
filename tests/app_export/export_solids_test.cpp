// What a JWW drawing adds to the picture: solids under everything, filled and
// outlined in their colour, in every output kind and as the independent
// readers see them; texts of the drawing's own styles at their own size, in
// their pen's colour and face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/core/picture_output.h"
#include "export_test_util.h"
#include "metafile_test_util.h"
#include "platform/gdi/surface.h"
#include "platform/image/image.h"
#include "platform/metafile/emf_format.h"
#include "platform/system/codepage.h"
#include "tests/oracle.h"
#include "tools/jwwfixture/jwwfixture.h"

namespace {

using xtest::Records;

constexpr uint32_t kOwn = 0x00C08040;    // 0x00BBGGRR: red 40, green 80, blue C0
constexpr int32_t kPen3 = 0x0000A000;    // the settings' colour of pen 3 here
constexpr int32_t kPen5 = 0x000000C0;

ox::TConvertSettings Settings() {
  ox::TConvertSettings s = ox::DefaultSettings("/tmp/");
  s.LineColor[3] = kPen3;
  s.LineColor[5] = kPen5;
  return s;
}

// A point of the drawing (millimetres) on a picture of w x h pixels played
// from the build: the mapping is isotropic, the longer side 8000 units.
struct Mapper {
  const ox::TBuildInfo& info;
  int w, h;
  double scale() const {
    return std::min(double(w) / info.WindowExtX, double(h) / info.WindowExtY);
  }
  int x(double mm) const { return int((mm - info.minx) / info.H * scale()); }
  int y(double mm) const { return int((info.maxy - mm) / info.H * scale()); }
  w32::Pixel at(const w32::Surface& s, double xm, double ym) const { return s.at(x(xm), y(ym)); }
};

// The picture of the solids test: an own-coloured rectangle crossed by a line
// of pen 2 (black), a triangle of pen 3, a sliver far thinner than a pixel and
// a circle between them (drawn after the solids, so not filled).
Records SolidScene() {
  Records r;
  r.solid({0, 0, 4000, 0, 4000, 3000, 0, 3000}, kOwn);
  r.solid({5000, 0, 8000, 0, 6500, 3000, 6500, 3000}, 0xFFFFFFFF, 3);
  r.solid({0, -1000, 8000, -1000, 8000, -999.5f, 0, -999.5f}, kOwn);
  r.line(-500, 1500, 8500, 1500, 1, 2);
  r.circle(4500, 2500, 300, 0, 0, 10000, 0, 1, 2);
  return r;
}

bool IsDrawing(uint32_t type) {
  return type == w32::EMR_POLYGON || type == w32::EMR_POLYGON16 || type == w32::EMR_MOVETOEX ||
         type == w32::EMR_LINETO || type == w32::EMR_POLYPOLYLINE ||
         type == w32::EMR_POLYPOLYLINE16 || type == w32::EMR_POLYLINE ||
         type == w32::EMR_POLYLINE16 || type == w32::EMR_EXTTEXTOUTW;
}

TEST(Solids, DrawnFirstFilledAndOutlinedInTheirColour) {
  Records r = SolidScene();
  w32::Metafile mf;
  ox::TBuildInfo info = ox::BuildMetafileFromRecords(r.view(), r.styles, Settings(), 100, 100, mf);
  ASSERT_TRUE(info.Built());
  EXPECT_EQ(info.NS, 3);
  // The box is the solids' (the line reaches further only sideways) and the margin.
  EXPECT_FLOAT_EQ(info.maxy, 3100);
  EXPECT_FLOAT_EQ(info.miny, -1100);

  // The three polygons come before anything else is drawn.
  std::vector<uint32_t> drawn;
  for (w32::EmfRecord rec : mf)
    if (IsDrawing(rec.type)) drawn.push_back(rec.type);
  ASSERT_GE(drawn.size(), 4u);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(drawn[i] == w32::EMR_POLYGON || drawn[i] == w32::EMR_POLYGON16) << i;
  EXPECT_EQ(std::count(drawn.begin() + 3, drawn.end(), w32::EMR_POLYGON16) +
                std::count(drawn.begin() + 3, drawn.end(), w32::EMR_POLYGON),
            0);

  const int w = mf.Width(), h = mf.Height();
  w32::Surface s = mftest::Play(mf, w, h);
  Mapper m{info, w, h};
  EXPECT_EQ(m.at(s, 1000, 700), w32::toPixel(kOwn));
  EXPECT_EQ(m.at(s, 3000, 2500), w32::toPixel(kOwn));
  EXPECT_EQ(m.at(s, 6500, 800), w32::toPixel(kPen3));
  EXPECT_EQ(m.at(s, 4500, 1000), 0x00FFFFFFu) << "nothing between the solids";
  EXPECT_EQ(m.at(s, 2000, 1500), 0u) << "the line lies on top of the solid";
  EXPECT_EQ(m.at(s, 4500, 2500), 0x00FFFFFFu) << "the circle is not filled";
  // The sliver, thinner than a pixel, still shows along its length.
  int sliver = 0;
  for (int y = m.y(-999.5) - 1; y <= m.y(-1000) + 1; ++y)
    for (int x = m.x(500); x < m.x(7500); ++x) sliver += s.at(x, y) == w32::toPixel(kOwn);
  EXPECT_GE(sliver, m.x(7500) - m.x(500));
}

TEST(Solids, AloneMakeAPictureAndJwcPicturesKeepTheirRecords) {
  Records r;
  r.solid({0, 0, 100, 0, 100, 100, 0, 100}, kOwn);
  w32::Metafile mf;
  ox::TBuildInfo info = ox::BuildMetafileFromRecords(r.view(), r.styles, Settings(), 100, 100, mf);
  EXPECT_TRUE(info.Built());
  EXPECT_EQ(info.NS, 1);
  EXPECT_EQ(xtest::RecordsOf(mf, w32::EMR_CREATEBRUSHINDIRECT).size(), 1u);

  // Without solids or own styles no brush is made and the null brush stays.
  Records lines;
  lines.line(0, 0, 100, 100);
  lines.circle(50, 50, 20);
  w32::Metafile plain;
  ox::BuildMetafileFromRecords(lines.view(), lines.styles, Settings(), 100, 100, plain);
  EXPECT_TRUE(xtest::RecordsOf(plain, w32::EMR_CREATEBRUSHINDIRECT).empty());
}

// The program's path on PATH, empty when there is none.
std::string Which(const char* program) {
  std::string cmd = std::string("command -v ") + program + " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The colours at the rectangle, the triangle and between them, on a picture
// of any size: the places are fractions of the picture's width and height.
// A tolerance of 255 asks only for ink at the solids and none between.
void ExpectSolidColours(const w32::Surface& s, const ox::TBuildInfo& info, const char* what,
                        int tolerance = 0) {
  ASSERT_GT(s.width, 0) << what;
  Mapper m{info, s.width, s.height};
  const double fx = double(s.width) / m.scale() / info.WindowExtX;
  const double fy = double(s.height) / m.scale() / info.WindowExtY;
  auto near = [&](double xm, double ym, w32::Pixel want) {
    // Scaled from the picture's own size onto this one.
    const int x = int((xm - info.minx) / info.H / info.WindowExtX * s.width * std::min(1.0, fx));
    const int y = int((info.maxy - ym) / info.H / info.WindowExtY * s.height * std::min(1.0, fy));
    const w32::Pixel got = s.at(x, y);
    if (tolerance >= 255) return (got == 0x00FFFFFF) == (want == 0x00FFFFFF);
    for (int shift : {0, 8, 16})
      if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance) return false;
    return true;
  };
  EXPECT_TRUE(near(1000, 700, w32::toPixel(kOwn))) << what;
  EXPECT_TRUE(near(6500, 800, w32::toPixel(kPen3))) << what;
  EXPECT_TRUE(near(4500, 1000, 0x00FFFFFF)) << what;
}

TEST(Solids, EveryOutputKindFillsThem) {
  Records r = SolidScene();
  w32::Metafile mf;
  ox::TBuildInfo info = ox::BuildMetafileFromRecords(r.view(), r.styles, Settings(), 100, 100, mf);
  ASSERT_TRUE(info.Built());
  const std::string dir = xtest::TempDir();
  for (ox::TExportKind kind : {ox::TExportKind::EMF, ox::TExportKind::WMF, ox::TExportKind::BMP,
                               ox::TExportKind::PNG, ox::TExportKind::JPEG, ox::TExportKind::PDF,
                               ox::TExportKind::SVG}) {
    const std::string path = dir + "solids" + ox::ExportExtension(kind);
    std::string err;
    ASSERT_TRUE(ox::SavePicture(mf, kind, path, 95).report(&err)) << err;
    w32::Surface s;
    switch (kind) {
      case ox::TExportKind::EMF:
      case ox::TExportKind::WMF: {
        w32::Metafile back;
        back.LoadFromFile(path);
        s = mftest::Play(back, mf.Width(), mf.Height());
        break;
      }
      case ox::TExportKind::PDF: {
        const std::string pdftoppm = Which("pdftoppm");
        if (pdftoppm.empty()) OX_ORACLE_MISSING("pdftoppm not found");
        ASSERT_EQ(mftest::RunProgram({pdftoppm, "-r", "96", "-png", "-singlefile", path,
                                      dir + "pdf"}),
                  0);
        s = w32::ReadImageFile(dir + "pdf.png").surface;
        break;
      }
      case ox::TExportKind::SVG: {
#ifdef OX_RSVG_CONVERT
        ASSERT_EQ(mftest::RunProgram({OX_RSVG_CONVERT, "-b", "white", "-o", dir + "svg.png", path}),
                  0);
        s = w32::ReadImageFile(dir + "svg.png").surface;
#else
        OX_ORACLE_MISSING("rsvg-convert not found");
#endif
        break;
      }
      default: s = w32::ReadImageFile(path).surface;
    }
    // JPEG and the vector pages (smoothed) agree closely, the rest exactly.
    const bool exact = kind != ox::TExportKind::JPEG && kind != ox::TExportKind::PDF &&
                       kind != ox::TExportKind::SVG;
    ExpectSolidColours(s, info, ox::ExportExtension(kind), exact ? 0 : 12);
  }
}

TEST(Solids, IndependentReadersFillThem) {
  Records r = SolidScene();
  r.lines.clear();
  w32::Metafile mf;
  ox::TBuildInfo info = ox::BuildMetafileFromRecords(r.view(), r.styles, Settings(), 100, 100, mf);
  const std::string dir = xtest::TempDir();
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::EMF, dir + "s.emf", 0).ok());
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::WMF, dir + "s.wmf", 0).ok());
#if !defined(OX_EMF2SVG_HELPER) || !defined(OX_WMF2SVG) || !defined(OX_RSVG_CONVERT)
  OX_ORACLE_MISSING("libemf2svg, wmf2svg or rsvg-convert not found");
#else
  ASSERT_EQ(mftest::RunProgram({OX_EMF2SVG_HELPER, dir + "s.emf", dir + "emf.svg",
                                std::to_string(mf.Width()), std::to_string(mf.Height())}),
            0);
  ASSERT_EQ(mftest::RunProgram({OX_WMF2SVG, "-o", dir + "wmf.svg", dir + "s.wmf"}), 0);
  // libemf2svg gives the colours as they are.
  std::string emf = ReadText(dir + "emf.svg");
  for (char& c : emf) c = char(std::tolower(uint8_t(c)));
  EXPECT_NE(emf.find("#4080c0"), std::string::npos) << "the own colour as a fill";
  // libwmf names the nearest colour of its table and fills at half opacity.
  std::string wmf = ReadText(dir + "wmf.svg");
  std::vector<std::string> fills;
  for (size_t p = 0; (p = wmf.find("<polygon", p)) != std::string::npos; ++p) {
    size_t f = wmf.find(" fill:", p);
    if (f != std::string::npos) fills.push_back(wmf.substr(f + 6, wmf.find(';', f) - f - 6));
  }
  EXPECT_EQ(fills, (std::vector<std::string>{"steelblue", "green", "steelblue"}));
  for (size_t p; (p = wmf.find("fill-opacity:0.5")) != std::string::npos;)
    wmf.replace(p, 16, "fill-opacity:1");
  std::ofstream(dir + "wmf.svg", std::ios::binary | std::ios::trunc) << wmf;
  for (const char* name : {"emf", "wmf"}) {
    ASSERT_EQ(mftest::RunProgram({OX_RSVG_CONVERT, "-b", "white", "-o",
                                  dir + name + ".png", dir + name + ".svg"}),
              0);
    w32::Surface s = w32::ReadImageFile(dir + name + ".png").surface;
    ExpectSolidColours(s, info, name, name[0] == 'e' ? 12 : 255);
  }
#endif
}

// The rows of ink of a text: its height in pixels.
int InkRows(const w32::Surface& s, int x0, int x1, int y0, int y1) {
  int top = -1, bottom = -1;
  for (int y = std::max(y0, 0); y < std::min(y1, s.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, s.width); ++x)
      if (s.at(x, y) != 0x00FFFFFFu) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

TEST(OwnStyles, TextsTakeTheirSizePenColourAndFace) {
  Records r;
  r.styles[1] = {3, 3, 0, 1};
  // 11: twice style 1's size on pen 5; 12 names a face the font layer has;
  // 13 one it does not have.
  r.own.push_back({{6, 6, 0, 5}, ""});
  r.own.push_back({{3, 3, 0, 1}, w32::utf8ToSjis("ＭＳ 明朝")});
  r.own.push_back({{4, 4, 0, 1}, "NoSuchFaceAnywhere"});
  r.text(0, 0, 300, 0, 1, "H");
  r.text(0, 2000, 600, 2000, 11, "H");
  r.text(0, 4000, 300, 4000, 12, "H");
  r.text(0, 5000, 300, 5000, 13, "H");
  r.text(0, 6000, 300, 6000, 14, "H");  // a style the drawing lacks: style 1
  ox::TConvertSettings set = Settings();
  w32::Metafile mf;
  ox::TBuildInfo info = ox::BuildMetafileFromRecords(r.view(), r.styles, set, 100, 100, mf);
  ASSERT_TRUE(info.Built());
  ASSERT_EQ(info.OwnScaledStyles.size(), 3u);
  EXPECT_EQ(info.OwnScaledStyles[0].Height, std::trunc(600 / info.H));

  struct Font {
    int32_t height;
    std::string face;
  };
  std::vector<Font> fonts;
  for (const w32::EmfRecord& rec : xtest::RecordsOf(mf, w32::EMR_EXTCREATEFONTINDIRECTW)) {
    int32_t height;
    std::memcpy(&height, rec.data + 12, 4);
    std::u16string face;
    for (size_t i = 0; i < 32; ++i) {
      char16_t c;
      std::memcpy(&c, rec.data + 12 + 28 + 2 * i, 2);
      if (!c) break;
      face += c;
    }
    fonts.push_back({height, w32::utf16ToSjis(face)});
  }
  ASSERT_EQ(fonts.size(), 4u) << "style 1 and styles 11 to 13; style 14 is style 1's font";
  EXPECT_EQ(fonts[0].face, set.FontName[1]);
  EXPECT_EQ(fonts[1].height, -int32_t(std::trunc(600 / info.H)));
  EXPECT_EQ(fonts[1].face, set.FontName[1]);
  EXPECT_EQ(fonts[2].face, w32::utf8ToSjis("ＭＳ 明朝"));
  EXPECT_EQ(fonts[3].face, set.FontName[1]) << "an unknown face takes style 1's";
  std::vector<uint32_t> colours;
  for (const w32::EmfRecord& rec : xtest::RecordsOf(mf, w32::EMR_SETTEXTCOLOR)) {
    uint32_t c;
    std::memcpy(&c, rec.data + 8, 4);
    colours.push_back(c);
  }
  ASSERT_GE(colours.size(), 2u);
  EXPECT_EQ(colours[1], uint32_t(kPen5)) << "style 11 in its pen's colour";

  // On the picture the style 11 "H" stands twice as tall as style 1's, and
  // style 1's as tall as 3 mm on paper makes a capital (0.6 to 0.85 of the em).
  const int w = 4 * mf.Width(), h = 4 * mf.Height();
  w32::Surface s = mftest::Play(mf, w, h);
  Mapper m{info, w, h};
  const double pxPerPaperMM = m.scale() / info.H * 100;
  const int small = InkRows(s, m.x(0), m.x(300), m.y(600), m.y(-100));
  const int big = InkRows(s, m.x(0), m.x(600), m.y(2900), m.y(1900));
  EXPECT_GT(small, 0.6 * 3 * pxPerPaperMM);
  EXPECT_LT(small, 0.85 * 3 * pxPerPaperMM + 1);
  EXPECT_NEAR(double(big) / small, 2.0, 0.1);
}

// A JWW drawing read by the kernel: its solids and its text of its own size
// reach the picture through the kernel's exchange records.
TEST(Jww, SolidsAndOwnSizesOfADrawingReadByTheKernel) {
  jwwfix::Drawing d;
  jwwfix::Solid own;
  own.a = jwwfix::on(0, 0, jwwfix::kOwnColour);
  own.rgb = kOwn;
  const double xs[4] = {-100, 0, 0, -100}, ys[4] = {-50, -50, 50, 50};
  std::copy(xs, xs + 4, own.x), std::copy(ys, ys + 4, own.y);
  d.entities.add(own);
  jwwfix::Solid pen;
  pen.a = jwwfix::on(0, 0, 3);
  const double px[4] = {20, 120, 70, 70}, py[4] = {-50, -50, 50, 50};
  std::copy(px, px + 4, pen.x), std::copy(py, py + 4, pen.y);
  d.entities.add(pen);
  d.entities.add(jwwfix::makeText(jwwfix::on(0, 0, 5), -100, 80, "H", 7, 7));
  const std::string path = xtest::TempDir() + "solids.jww";
  ASSERT_TRUE(jwwfix::writeFile(path, d));

  Records r = xtest::LoadAllVisible(path);
  ASSERT_EQ(r.solids.size(), 2u);
  ASSERT_EQ(r.texts.size(), 1u);
  ASSERT_GE(r.texts[0].Rec.style, 11);
  ASSERT_GE(r.own.size(), size_t(r.texts[0].Rec.style - 10));
  const TkdTextStyle& st = r.own[size_t(r.texts[0].Rec.style - 11)].Style;
  EXPECT_NEAR(st.Height, 7, 1e-4);

  w32::Metafile mf;
  ox::TBuildInfo info =
      ox::BuildMetafileFromRecords(r.view(), r.styles, Settings(), r.drawingScale, 100, mf);
  ASSERT_TRUE(info.Built());
  w32::Surface s = mftest::Play(mf, mf.Width(), mf.Height());
  Mapper m{info, mf.Width(), mf.Height()};
  // Places in the drawing's units from the records: paper millimetres at
  // 1:100 are 100 of them.
  const kd::SolidX& a = r.solids[0];
  const double ox = a.x[0] + 5000, oy = a.y[0] + 5000;  // the own solid's centre
  EXPECT_NEAR(a.x[1] - a.x[0], 10000, 1);
  EXPECT_EQ(m.at(s, ox, oy), w32::toPixel(kOwn));
  EXPECT_EQ(m.at(s, ox + 12000, oy - 2000), w32::toPixel(kPen3));
  EXPECT_EQ(m.at(s, ox + 6000, oy), 0x00FFFFFFu);
  // The text's capital at its own 7 mm.
  const double pxPerPaperMM = m.scale() / info.H * 100;
  const double tx = r.texts[0].Rec.x1, ty = r.texts[0].Rec.y1;
  const int rows = InkRows(s, m.x(tx), m.x(tx + 1000), m.y(ty + 1000), m.y(ty - 100));
  EXPECT_GT(rows, 0.6 * 7 * pxPerPaperMM);
  EXPECT_LT(rows, 0.85 * 7 * pxPerPaperMM + 1);
}

}  // namespace
