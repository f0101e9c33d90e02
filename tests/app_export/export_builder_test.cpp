// The metafile builder, checked on the EMF records it leaves in the metafile:
// size, mapping, pens, the coordinate transform, ellipses and arcs, fonts and
// the placing of every character.
#include <gtest/gtest.h>

#include <cmath>

#include "export_test_util.h"
#include "platform/metafile/emf_format.h"

namespace {

using w32::EmfRecord;
using xtest::Records;
using xtest::RecordsOf;

ox::TConvertSettings Settings() { return ox::DefaultSettings("/tmp/"); }

ox::TBuildInfo Build(const Records& r, const ox::TConvertSettings& s, int drawingScale,
                     int outputScale, w32::Metafile& mf) {
  return ox::BuildMetafileFromRecords(r.view(), r.styles, s, drawingScale, outputScale, mf);
}

w32::POINT At(const EmfRecord& r) { return r.point(8); }

TEST(Builder, SizeMappingUnitAndTransformOfAWholeSheet) {
  // A selection over 0..4200 x 0..2970 mm at 1:10.
  Records r;
  r.line(0, 0, 4200, 2970, 1, 1);
  r.line(100, 100, 200, 100, 1, 2);
  r.line(300, 100, 400, 100, 1, 1);  // pen 1 again: selected, not made anew
  ox::TConvertSettings s = Settings();
  s.LineWidth[1] = 5;
  s.LineWidth[2] = 100;
  s.LineColor[2] = 0x00112233;
  w32::Metafile mf;
  ox::TBuildInfo info = Build(r, s, 10, 10, mf);
  ASSERT_TRUE(info.Built());
  EXPECT_EQ(info.minx, -10);
  EXPECT_EQ(info.maxx, 4210);
  EXPECT_EQ(info.miny, -10);
  EXPECT_EQ(info.maxy, 2980);
  EXPECT_EQ(info.MMW, 42200);
  EXPECT_EQ(info.MMH, 29900);
  EXPECT_EQ(mf.MMWidth(), 42200);
  EXPECT_EQ(mf.MMHeight(), 29900);
  EXPECT_FLOAT_EQ(info.H, 0.5275f);
  EXPECT_EQ(info.PenWidthLU[1], 0);
  EXPECT_EQ(info.PenWidthLU[2], 18);  // 10 mm / 0.5275

  auto mode = RecordsOf(mf, w32::EMR_SETMAPMODE);
  ASSERT_EQ(mode.size(), 1u);
  EXPECT_EQ(mode[0].u32(8), 7u);  // isotropic
  auto win = RecordsOf(mf, w32::EMR_SETWINDOWEXTEX);
  auto vp = RecordsOf(mf, w32::EMR_SETVIEWPORTEXTEX);
  ASSERT_EQ(win.size(), 1u);
  ASSERT_EQ(vp.size(), 1u);
  EXPECT_EQ(win[0].i32(8), 8000);
  EXPECT_EQ(win[0].i32(12), 5668);
  EXPECT_EQ(vp[0].i32(8), 1594);
  EXPECT_EQ(vp[0].i32(12), 1130);

  auto moves = RecordsOf(mf, w32::EMR_MOVETOEX);
  auto lines = RecordsOf(mf, w32::EMR_LINETO);
  ASSERT_EQ(moves.size(), 3u);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(At(moves[0]).x, 19);  // (0, 0)
  EXPECT_EQ(At(moves[0]).y, 5649);
  EXPECT_EQ(At(lines[0]).x, 7981);  // (4200, 2970)
  EXPECT_EQ(At(lines[0]).y, 19);

  auto pens = RecordsOf(mf, w32::EMR_CREATEPEN);
  ASSERT_EQ(pens.size(), 2u);
  EXPECT_EQ(pens[0].u32(12), 0u);   // solid
  EXPECT_EQ(pens[0].i32(16), 0);    // width
  EXPECT_EQ(pens[0].u32(24), 0u);   // black
  EXPECT_EQ(pens[1].i32(16), 18);
  EXPECT_EQ(pens[1].u32(24), 0x00112233u);
}

TEST(Builder, OneLineGetsOnePaperMillimetreOnEverySide) {
  Records r;
  r.line(10, 20, 110, 70);  // 2 mm x 1 mm on paper at 1:50
  w32::Metafile mf;
  ox::TBuildInfo info = Build(r, Settings(), 100, 50, mf);
  EXPECT_EQ(info.MMW, 400);
  EXPECT_EQ(info.MMH, 300);
  EXPECT_EQ(mf.Width(), 15);  // 4 mm at 96 dpi
}

// Pens are solid with the pen number's colour and width; a dashed style is
// cut into dashes of its pattern (a step: a pixel of the picture at its own
// size, here 25.4 / 96 mm of paper at 1:100 = 66.1 units at H = 0.4).
TEST(Builder, PenByLineTypeAndPenNumber) {
  ox::TConvertSettings s = Settings();  // styles 0,2,1,1,3,3,4,4,5,0; 11..18 their own
  s.LineWidth[1] = 20;
  s.LineWidth[3] = 50;
  s.LineColor[1] = 0x0000AA00;
  s.LineColor[3] = 0x000000FF;
  const double step = 25.4 / 96 * 100 / 0.4;
  struct Case {
    int type, pen;
    bool drawn;
    double firstDash;  // steps; 0 for a solid line
    int width;  // logical units at H = 0.4
    uint32_t color;
  } cases[] = {
      {1, 3, true, 0, 12, 0xFF},      // solid: the width of the pen
      {2, 3, true, 3, 12, 0xFF},      // dotted
      {3, 3, true, 18, 12, 0xFF},     // dashed
      {5, 3, true, 9, 12, 0xFF},      // dash-dot
      {9, 3, false, 0, 0, 0},         // style 5 draws nothing
      {10, 3, true, 0, 12, 0xFF},     // style 0
      {11, 3, true, 14, 12, 0xFF},    // a chain line as the view draws it
      {15, 3, true, 14, 12, 0xFF},    // a chain line as the view draws it
      {17, 3, true, 33, 12, 0xFF},    // a double-pitch one: steps of three pixels
      {25, 3, true, 0, 12, 0xFF},     // no such line type: solid
      {1, 12, true, 0, 4, 0xAA00},    // no such pen: pen 1 (2 mm / 0.4f)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " pen " << c.pen);
    Records r;
    r.line(0, 0, 3000, 0, c.type, c.pen);
    w32::Metafile mf;
    ox::TBuildInfo info = Build(r, s, 100, 100, mf);
    ASSERT_TRUE(info.Built());
    EXPECT_EQ(info.MMW, 3200);  // a line that is not drawn still sizes the picture
    EXPECT_FLOAT_EQ(info.H, 0.4f);
    auto pens = RecordsOf(mf, w32::EMR_CREATEPEN);
    auto moves = RecordsOf(mf, w32::EMR_MOVETOEX), ends = RecordsOf(mf, w32::EMR_LINETO);
    if (!c.drawn) {
      EXPECT_TRUE(pens.empty());
      EXPECT_TRUE(ends.empty());
      continue;
    }
    ASSERT_EQ(pens.size(), 1u);
    EXPECT_EQ(pens[0].u32(12), 0u);  // PS_SOLID
    EXPECT_EQ(pens[0].i32(16), c.width);
    EXPECT_EQ(pens[0].u32(24), c.color);
    ASSERT_EQ(moves.size(), ends.size());
    ASSERT_FALSE(ends.empty());
    if (c.firstDash == 0) {
      EXPECT_EQ(ends.size(), 1u);
      continue;
    }
    EXPECT_GE(ends.size(), 2u);
    EXPECT_NEAR(ends[0].point(8).x - moves[0].point(8).x, c.firstDash * step, 1.0);
    // Every dash lies on the line, in order.
    for (size_t i = 1; i < ends.size(); ++i) EXPECT_GT(moves[i].point(8).x, ends[i - 1].point(8).x);
  }
}

// A pen is created and selected only when the pen a line needs differs from
// the one selected: pen numbers of the same colour and width share it, a
// line of a style that draws nothing changes nothing, runs of lines longer
// than the builder's batches stay in order, and a circle after them keeps
// the pen of the last line.
TEST(Builder, PensChangeOnlyWhereTheDrawnPenDoes) {
  ox::TConvertSettings s = Settings();  // style 5 (type 9) draws nothing
  s.LineWidth[2] = s.LineWidth[1];
  s.LineColor[2] = s.LineColor[1];
  s.LineColor[3] = 0x00123456;
  Records r;
  for (int i = 0; i < 1200; ++i)
    r.line(float(i % 97), float(i % 89), float(i % 83) + 0.5f, float(i % 79), i == 300 ? 9 : 1,
           i < 600 ? 1 + i % 2 : 3);
  r.circle(10, 10, 5, 0, 0, 10000, 0, 1, 3);
  w32::Metafile mf;
  ox::TBuildInfo info = Build(r, s, 100, 100, mf);
  ASSERT_TRUE(info.Built());
  std::vector<uint32_t> got, want;
  for (EmfRecord rec : mf)
    if (rec.type == w32::EMR_CREATEPEN || rec.type == w32::EMR_MOVETOEX ||
        rec.type == w32::EMR_LINETO || rec.type == w32::EMR_ELLIPSE)
      got.push_back(rec.type);
  want.push_back(w32::EMR_CREATEPEN);
  for (int i = 0; i < 1200; ++i) {
    if (i == 600) want.push_back(w32::EMR_CREATEPEN);
    if (i == 300) continue;
    want.push_back(w32::EMR_MOVETOEX);
    want.push_back(w32::EMR_LINETO);
  }
  want.push_back(w32::EMR_ELLIPSE);
  EXPECT_EQ(got, want);
  auto pens = RecordsOf(mf, w32::EMR_CREATEPEN);
  ASSERT_EQ(pens.size(), 2u);
  EXPECT_EQ(pens[1].u32(24), 0x00123456u);
  // Every end where the transform puts it.
  auto moves = RecordsOf(mf, w32::EMR_MOVETOEX), lines = RecordsOf(mf, w32::EMR_LINETO);
  ASSERT_EQ(moves.size(), 1199u);
  for (size_t k : {size_t(0), size_t(299), size_t(300), size_t(1198)}) {
    const kd::LineX& l = r.lines[k < 300 ? k : k + 1];
    auto X = [&](double x) { return int(std::nearbyint((x - info.minx) / info.H)); };
    auto Y = [&](double y) { return int(std::nearbyint((info.maxy - y) / info.H)); };
    EXPECT_EQ(At(moves[k]).x, X(l.x1)) << k;
    EXPECT_EQ(At(moves[k]).y, Y(l.y1)) << k;
    EXPECT_EQ(At(lines[k]).x, X(l.x2)) << k;
    EXPECT_EQ(At(lines[k]).y, Y(l.y2)) << k;
  }
}

TEST(Builder, CoordinatesRoundHalfToEven) {
  // 1:16 and 2000 mm with margins: H = 0.25 exactly, minx = -16.
  Records r;
  r.line(0, 0, 1968, 0);
  r.line(0.125f, 0, 0.375f, 0);  // 64.5 and 65.5 logical units
  w32::Metafile mf;
  ox::TBuildInfo info = Build(r, Settings(), 16, 16, mf);
  ASSERT_EQ(info.H, 0.25f);
  auto moves = RecordsOf(mf, w32::EMR_MOVETOEX);
  auto lines = RecordsOf(mf, w32::EMR_LINETO);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(At(moves[1]).x, 64);
  EXPECT_EQ(At(lines[1]).x, 66);
  EXPECT_EQ(At(moves[1]).y, 64);
}

TEST(Builder, EllipsesSnapTheirTiltAndArcsRunBetweenRadials) {
  struct Case {
    const char* name;
    float r;
    double start, end, tilt;
    int flat;
    int mmw, mmh;     // picture size at 1:1
    double aspect;    // ellipse box width / height
  } cases[] = {
      {"tilt 90 flattens x", 100, 0, 0, 90, 5000, 10200, 20200, 0.5},
      {"tilt 30 snaps to 0", 100, 0, 0, 30, 5000, 20200, 10200, 2.0},
      {"tilt 300 snaps to 270", 100, 0, 0, 300, 5000, 10200, 20200, 0.5},
      {"negative tilt keeps x", 100, 0, 0, -90, 5000, 20200, 10200, 2.0},
      // Arcs are boxed by the curve they draw: ends and the axis extremes passed.
      {"quarter arc: box of its ends", 100, 0, 90, 0, 10000, 10200, 10200, 1.0},
      {"0 to 360: the whole circle", 100, 0, 360, 0, 10000, 20200, 20200, 1.0},
      {"half circle: its bulge", 100, 0, 180, 0, 10000, 20200, 10200, 1.0},
      {"270 to 90 through 0", 100, 270, 90, 0, 10000, 10200, 20200, 1.0},
      {"elliptic half: the short axis", 100, 0, 180, 0, 5000, 20200, 5200, 2.0},
      {"tilt moves the sweep", 100, 0, 180, 90, 10000, 10200, 20200, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r;
    r.circle(0, 0, c.r, c.start, c.end, c.flat, c.tilt);
    w32::Metafile mf;
    ox::TBuildInfo info = Build(r, Settings(), 1, 1, mf);
    ASSERT_TRUE(info.Built());
    EXPECT_EQ(info.MMW, c.mmw);
    EXPECT_EQ(info.MMH, c.mmh);
    bool whole = c.start == c.end;
    auto shapes = RecordsOf(mf, whole ? w32::EMR_ELLIPSE : w32::EMR_ARC);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(RecordsOf(mf, whole ? w32::EMR_ARC : w32::EMR_ELLIPSE).size(), 0u);
    w32::RECT box = shapes[0].rect(8);
    double w = box.right - box.left, h = box.bottom - box.top;
    EXPECT_NEAR(w / h, c.aspect, 0.02);
    // The centre lands where the transform puts it.
    auto X = [&](double x) { return (x - info.minx) / info.H; };
    auto Y = [&](double y) { return (info.maxy - y) / info.H; };
    EXPECT_NEAR((box.left + box.right) / 2.0, X(0), 1);
    EXPECT_NEAR((box.top + box.bottom) / 2.0, Y(0), 1);
    if (c.start == 0 && c.end == 90) {
      EXPECT_EQ(shapes[0].point(24).x, std::lround(X(100)));  // start radial through (100, 0)
      EXPECT_EQ(shapes[0].point(24).y, std::lround(Y(0)));
      EXPECT_EQ(shapes[0].point(32).x, std::lround(X(0)));    // end radial through (0, 100)
      EXPECT_EQ(shapes[0].point(32).y, std::lround(Y(100)));
    }
  }
}

// Font fields of an EMR_EXTCREATEFONTINDIRECTW record.
struct Font {
  int height, escapement, orientation, weight, italic, charset;
  std::u16string face;
};
Font FontOf(const EmfRecord& r) {
  Font f{r.i32(12), r.i32(20), r.i32(24), r.i32(28), int(r.data[32]), int(r.data[35]), {}};
  for (size_t i = 0; i < 32 && r.has(40 + 2 * i, 2); ++i) {
    char16_t c = char16_t(w32::rdU16(r.data + 40 + 2 * i));
    if (!c) break;
    f.face += c;
  }
  return f;
}

// Text, reference point and advances of an EMR_EXTTEXTOUTW record.
struct TextOut {
  w32::POINT ref;
  std::u16string text;
  std::vector<int32_t> dx;
};
TextOut TextOf(const EmfRecord& r) {
  TextOut t;
  t.ref = r.point(36);
  uint32_t n = r.u32(44), offString = r.u32(48), offDx = r.u32(72);
  for (uint32_t i = 0; i < n && r.has(offString + 2 * i, 2); ++i)
    t.text += char16_t(w32::rdU16(r.data + offString + 2 * i));
  for (uint32_t i = 0; i < n && offDx && r.has(offDx + 4 * i, 4); ++i)
    t.dx.push_back(r.i32(offDx + 4 * i));
  return t;
}

// A line that fixes the picture at 1:10 to H = 1 (80000 hundredths wide).
Records TextSheet() {
  Records r;
  r.line(0, 0, 7980, 0);
  r.styles[3] = {3.0f, 3.0f, 0.5f, 0};  // paper millimetres
  r.styles[4] = {4.0f, 4.0f, 0.0f, 0};
  return r;
}

TEST(Builder, TextsPlacedCharacterByCharacterWithTheirFonts) {
  Records r = TextSheet();
  r.text(100, 200, 200, 200, 3, "AB\x81\x45\x81\x45");    // A B and two full-width middle dots
  r.text(500, 500, 500, 400, 3, "\x82\xa0\x82\xa2", 0x20);  // vertical, running down the page
  r.text(700, 300, 800, 300, 4, "x\xA5");                 // half-width dot; one byte stays
  ox::TConvertSettings s = Settings();
  s.WordScale = false;
  s.FontBold[3] = true;
  s.FontItalic[3] = true;
  s.FontColor[4] = 0x00ABCDEF;
  s.FontName[4] = "IPAGothic";
  w32::Metafile mf;
  ox::TBuildInfo info = Build(r, s, 100, 10, mf);
  ASSERT_TRUE(info.Built());
  ASSERT_EQ(info.H, 1.0f);
  EXPECT_EQ(info.TextScale, 10);
  EXPECT_EQ(info.ScaledStyles[3].Width, 30);
  EXPECT_EQ(info.ScaledStyles[3].Height, 30);
  EXPECT_EQ(info.ScaledStyles[3].Spacing, 5);
  EXPECT_EQ(info.maxy, 510);  // the vertical text reaches 500

  auto fonts = RecordsOf(mf, w32::EMR_EXTCREATEFONTINDIRECTW);
  ASSERT_EQ(fonts.size(), 3u);
  Font f0 = FontOf(fonts[0]);
  EXPECT_EQ(f0.height, -30);
  EXPECT_EQ(f0.escapement, 0);
  EXPECT_EQ(f0.weight, 700);
  EXPECT_EQ(f0.italic, 1);
  EXPECT_EQ(f0.charset, 128);
  EXPECT_EQ(f0.face, u"\uFF2D\uFF33 \u30B4\u30B7\u30C3\u30AF");
  Font f1 = FontOf(fonts[1]);
  EXPECT_EQ(f1.escapement, 3600);  // 270 degrees and the vertical 90
  EXPECT_EQ(f1.orientation, 3600);
  Font f2 = FontOf(fonts[2]);
  EXPECT_EQ(f2.height, -40);
  EXPECT_EQ(f2.weight, 400);
  EXPECT_EQ(f2.italic, 0);
  EXPECT_EQ(f2.face, u"IPAGothic");
  auto colors = RecordsOf(mf, w32::EMR_SETTEXTCOLOR);
  ASSERT_FALSE(colors.empty());
  EXPECT_EQ(colors.back().u32(8), 0x00ABCDEFu);

  auto outs = RecordsOf(mf, w32::EMR_EXTTEXTOUTW);
  ASSERT_EQ(outs.size(), 5u);
  // Horizontal: top-left of the first character one height above the start;
  // the advance per byte (30 + 5) / 2 stretched by (6 - 1) / (2 - 1).
  TextOut a = TextOf(outs[0]), b = TextOf(outs[1]);
  EXPECT_EQ(a.text, u"A");
  EXPECT_EQ(a.ref.x, 110);
  EXPECT_EQ(a.ref.y, 280);  // 510 - 200 - 30
  EXPECT_EQ(b.text, u"B");
  EXPECT_EQ(b.ref.x, 198);  // 197.5 to the even neighbour
  EXPECT_EQ(b.ref.y, 280);
  ASSERT_EQ(a.dx.size(), 1u);
  EXPECT_GT(a.dx[0], 0);
  // Vertical: the first character beside the start, the next 2 x 17.5 lower.
  TextOut v0 = TextOf(outs[2]), v1 = TextOf(outs[3]);
  EXPECT_EQ(v0.text, u"\u3042");
  EXPECT_EQ(v0.ref.x, 540);
  EXPECT_EQ(v0.ref.y, 10);
  EXPECT_EQ(v1.text, u"\u3044");
  EXPECT_EQ(v1.ref.x, 540);
  EXPECT_EQ(v1.ref.y, 45);
  // One byte left after the dot: drawn with the plain advance.
  EXPECT_EQ(TextOf(outs[4]).text, u"x");
}

TEST(Builder, EscapementFollowsTheTextDirection) {
  struct Dir {
    float dx, dy;
    int esc;
  } dirs[] = {{10, 0, 0},   {0, 10, 900},   {-10, 0, 1800}, {0, -10, 2700},
              {10, 10, 450}, {-10, 10, 1350}, {-10, -10, 2250}, {10, -10, 3150}};
  Records r = TextSheet();
  for (const Dir& d : dirs) r.text(1000, 1000, 1000 + d.dx, 1000 + d.dy, 4, "A");
  w32::Metafile mf;
  Build(r, Settings(), 10, 10, mf);
  auto fonts = RecordsOf(mf, w32::EMR_EXTCREATEFONTINDIRECTW);
  ASSERT_EQ(fonts.size(), std::size(dirs));
  for (size_t i = 0; i < std::size(dirs); ++i) EXPECT_EQ(FontOf(fonts[i]).escapement, dirs[i].esc);
}

TEST(Builder, WordScaleSizesTextsByTheDrawingsScale) {
  Records r;
  r.line(0, 0, 4000, 0);
  r.styles[2] = {2.5f, 2.5f, 0, 0};
  r.text(1000, 0, 1100, 0, 2, "A");
  ox::TConvertSettings s = Settings();
  int height[2];
  for (bool on : {false, true}) {
    s.WordScale = on;
    w32::Metafile mf;
    ox::TBuildInfo info = Build(r, s, 100, 50, mf);
    EXPECT_EQ(info.TextScale, on ? 100 : 50);
    auto fonts = RecordsOf(mf, w32::EMR_EXTCREATEFONTINDIRECTW);
    ASSERT_EQ(fonts.size(), 1u);
    height[on] = -FontOf(fonts[0]).height;
  }
  EXPECT_NEAR(height[1], 2 * height[0], 1);

  // A drawing scale of 0 falls back to the output scale.
  s.WordScale = true;
  w32::Metafile mf;
  EXPECT_EQ(Build(r, s, 0, 50, mf).TextScale, 50);
  auto fonts = RecordsOf(mf, w32::EMR_EXTCREATEFONTINDIRECTW);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(-FontOf(fonts[0]).height, height[0]);
}

TEST(Builder, DegenerateInputsGiveAClearResult) {
  ox::TConvertSettings s = Settings();
  {
    SCOPED_TRACE("nothing selected");
    w32::Metafile mf;
    EXPECT_EQ(Build(Records{}, s, 100, 100, mf).Result, ox::TBuildResult::Empty);
    EXPECT_TRUE(mf.Empty());
  }
  for (int scale : {0, -5}) {
    SCOPED_TRACE(scale);
    Records r;
    r.line(0, 0, 10, 10);
    w32::Metafile mf;
    ox::TBuildInfo info = Build(r, s, 100, scale, mf);
    EXPECT_EQ(info.Status.code(), w32::StatusCode::unsupported);
    EXPECT_FALSE(info.Status.reason().empty());
    EXPECT_TRUE(mf.Empty());
  }
  for (float far : {3e38f, NAN, INFINITY}) {
    SCOPED_TRACE(far);
    Records r;
    r.line(far, 0, -3e38f, 10);
    w32::Metafile mf;
    EXPECT_EQ(Build(r, s, 100, 1, mf).Status.code(), w32::StatusCode::too_big);
    EXPECT_TRUE(mf.Empty());
  }
  {
    SCOPED_TRACE("a box of no size");
    Records r;
    r.line(5, 5, 5, 5);
    r.circle(5, 5, 0);
    w32::Metafile mf;
    ox::TBuildInfo info = Build(r, s, 100, 100, mf);
    EXPECT_TRUE(info.Built());
    EXPECT_EQ(info.MMW, 200);
    EXPECT_EQ(info.MMH, 200);
  }
  {
    SCOPED_TRACE("a very long thin picture keeps a window of one unit");
    Records r;
    r.line(0, 0, 1e7f, 0);
    w32::Metafile mf;
    ox::TBuildInfo info = Build(r, s, 1, 1, mf);
    EXPECT_EQ(info.WindowExtX, 8000);
    EXPECT_EQ(info.WindowExtY, 1);
  }
  {
    SCOPED_TRACE("texts of no height, only dots, or odd styles");
    Records r = TextSheet();
    r.styles[5] = {0, 0, 0, 0};
    r.text(10, 10, 20, 10, 5, "no height");
    r.text(10, 10, 20, 10, 3, "\x81\x45\x81\x45");
    r.text(10, 10, 20, 10, 0, "A");    // no style 0: style 1
    r.text(10, 10, 20, 10, 99, "\x83"); // lone lead byte
    r.styles[1] = {2, 2, 0, 0};
    w32::Metafile mf;
    ox::TBuildInfo info = Build(r, s, 10, 10, mf);
    EXPECT_TRUE(info.Built());
    auto outs = RecordsOf(mf, w32::EMR_EXTTEXTOUTW);
    ASSERT_EQ(outs.size(), 2u);
    EXPECT_EQ(TextOf(outs[0]).text, u"A");
  }
}

}  // namespace
