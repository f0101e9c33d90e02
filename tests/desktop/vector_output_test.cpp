// PDF and SVG pages of a picture: read back by poppler and librsvg, compared
// with our own playback of the same metafile, and held to the picture's scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "app/core/picture_output.h"
#include "export_test_util.h"
#include "desktop_test_util.h"
#include "metafile_test_util.h"
#include "platform/image/image.h"
#include "platform/metafile/pdf_svg_page.h"
#include "platform/system/codepage.h"

namespace {

using xtest::Records;

constexpr double kPtPerMm = 72.0 / 25.4;

struct Sample {
  Records all;
  w32::Metafile mf;
  ox::TBuildInfo info;
  Sample() {
    all = xtest::LoadAllVisible(std::string(OX_SOURCE_DIR) + "/examples/sample.jwc");
    ox::TConvertSettings s = ox::DefaultSettings("/tmp/");
    info = ox::BuildMetafileFromRecords(all.view(), all.styles, s, all.drawingScale, 100, mf);
  }
};
const Sample& TheSample() {
  static Sample s;
  return s;
}

w32::Metafile Build(const Records& r, int scale, const ox::TConvertSettings& s) {
  w32::Metafile mf;
  ox::BuildMetafileFromRecords(r.view(), r.styles, s, r.drawingScale, scale, mf);
  return mf;
}

std::string NoSpace(const std::string& s) {
  std::string o;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\f' && c != '\r') o += c;
  return o;
}

// The text of a stream record as it is drawn: trailing middle dots dropped.
std::string DrawnText(const TkdStreamText& t) {
  std::string sjis(t.Text, strnlen(t.Text, sizeof t.Text));
  if (!sjis.empty() && uint8_t(sjis.back()) == 0xA5 &&
      (sjis.size() < 2 || !w32::isSjisLead(uint8_t(sjis[sjis.size() - 2]))))
    sjis.pop_back();
  while (sjis.size() >= 2 && uint8_t(sjis[sjis.size() - 2]) == 0x81 && uint8_t(sjis.back()) == 0x45)
    sjis.resize(sjis.size() - 2);
  return w32::sjisToUtf8(sjis);
}

// "Page size: 1196.22 x 847.56 pts" -> the two numbers.
bool PageSize(const std::string& info, double* w, double* h) {
  std::smatch m;
  static const std::regex re("Page size:\\s+([0-9.]+) x ([0-9.]+) pts");
  if (!std::regex_search(info, m, re)) return false;
  *w = std::stod(m[1]);
  *h = std::stod(m[2]);
  return true;
}

TEST(VectorOutput, PdfOfTheSampleIsOnePageOfTheFrameWithEveryFontEmbedded) {
  DTEST_REQUIRE_TOOL(pdfinfo, "pdfinfo");
  DTEST_REQUIRE_TOOL(pdffonts, "pdffonts");
  const Sample& sm = TheSample();
  ASSERT_TRUE(sm.info.Built());
  std::string dir = dtest::TempDir(), pdf = dir + "sample.pdf";
  w32::Metafile mf = sm.mf;
  std::string err;
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::PDF, pdf, 0).report(&err)) << err;

  std::string info;
  ASSERT_EQ(dtest::Run({pdfinfo, pdf}, &info), 0);
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  double w = 0, h = 0;
  ASSERT_TRUE(PageSize(info, &w, &h)) << info;
  EXPECT_NEAR(w, sm.info.MMW / 100.0 * kPtPerMm, 0.05);
  EXPECT_NEAR(h, sm.info.MMH / 100.0 * kPtPerMm, 0.05);

  std::string fonts;
  ASSERT_EQ(dtest::Run({pdffonts, pdf}, &fonts), 0);
  // Rows after the two heading lines; "emb" is the first yes/no column.
  int rows = 0;
  size_t line = fonts.find('\n', fonts.find('\n') + 1);
  static const std::regex row("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+[0-9]+\\s+[0-9]+\\s*$");
  for (size_t at = line + 1; at < fonts.size();) {
    size_t end = fonts.find('\n', at);
    std::string r = fonts.substr(at, end - at);
    at = end == std::string::npos ? fonts.size() : end + 1;
    if (r.empty()) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r, m, row)) << r;
    EXPECT_EQ(m[1], "yes") << "not embedded: " << r;
    EXPECT_EQ(m[2], "yes") << "not a subset: " << r;
    ++rows;
  }
  EXPECT_GE(rows, 1) << fonts;
}

TEST(VectorOutput, PdfTextOfTheSampleCanBeSearchedAndCopied) {
  DTEST_REQUIRE_TOOL(pdftotext, "pdftotext");
  const Sample& sm = TheSample();
  std::string dir = dtest::TempDir(), pdf = dir + "sample.pdf";
  w32::Metafile mf = sm.mf;
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::PDF, pdf, 0).ok());
  ASSERT_EQ(dtest::Run({pdftotext, "-enc", "UTF-8", pdf, dir + "sample.txt"}), 0);
  std::string text = NoSpace(dtest::ReadText(dir + "sample.txt"));
  ASSERT_FALSE(sm.all.texts.empty());
  int japanese = 0;
  for (const TkdStreamText& t : sm.all.texts) {
    if (t.Rec.x2 == t.Rec.x1 || t.Rec.y2 != t.Rec.y1 || (t.Rec.flags & 0x20)) continue;
    // Word by word: a wide gap inside a text is laid out by pdftotext as two.
    std::string drawn = DrawnText(t);
    // Texts with control codes (raised, lowered, overstruck characters) are
    // drawn in pieces at their own heights, which a text extractor need not
    // join into one word.
    if (drawn.find('^') != std::string::npos) continue;
    for (size_t p; (p = drawn.find("\xE3\x80\x80")) != std::string::npos;) drawn.replace(p, 3, " ");
    std::istringstream words(drawn);
    for (std::string word; words >> word;) {
      for (char c : word) japanese += uint8_t(c) >= 0x80;
      EXPECT_NE(text.find(word), std::string::npos) << "missing: " << word << " of " << drawn;
    }
  }
  EXPECT_GT(japanese, 0) << "the sample's horizontal texts hold Japanese";
}

// Renders a page with an outside program to a PNG at 96 dpi and reads it.
w32::Surface ReadPng(const std::string& path) {
  std::string bytes = dtest::ReadText(path);
  w32::ImageResult r = w32::ReadPng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return r.ok() ? r.surface : w32::Surface();
}

// Pixels of the page against our playback of the metafile: ink within two
// pixels of ink both ways (anti-aliasing and sub-pixel placement of the
// outside renderers account for the rest).
void ExpectSamePicture(const w32::Metafile& mf, const w32::Surface& theirs, double agreement) {
  ASSERT_GT(theirs.width, 0);
  EXPECT_NEAR(theirs.width, mf.Width(), 1);
  EXPECT_NEAR(theirs.height, mf.Height(), 1);
  w32::Surface ours = mftest::Play(mf, theirs.width, theirs.height);
  ASSERT_GT(mftest::InkCount(ours), 1000);
  EXPECT_GT(mftest::InkAgreement(ours, theirs, 2), agreement);
  EXPECT_GT(mftest::InkAgreement(theirs, ours, 2), agreement);
}

TEST(VectorOutput, PdfPixelsAgreeWithOurPlaybackOfTheEmf) {
  DTEST_REQUIRE_TOOL(pdftoppm, "pdftoppm");
  const Sample& sm = TheSample();
  std::string dir = dtest::TempDir(), pdf = dir + "sample.pdf";
  w32::Metafile mf = sm.mf;
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::PDF, pdf, 0).ok());
  ASSERT_EQ(dtest::Run({pdftoppm, "-r", "96", "-png", "-singlefile", "-aa", "no", "-aaVector", "no",
                        pdf, dir + "page"}),
            0);
  ExpectSamePicture(sm.mf, ReadPng(dir + "page.png"), 0.97);
}

TEST(VectorOutput, SvgPixelsAgreeWithOurPlaybackOfTheEmf) {
  DTEST_REQUIRE_TOOL(rsvg, "rsvg-convert");
  const Sample& sm = TheSample();
  std::string dir = dtest::TempDir(), svg = dir + "sample.svg";
  w32::Metafile mf = sm.mf;
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::SVG, svg, 0).ok());
  ASSERT_EQ(dtest::Run({rsvg, "--dpi-x", "96", "--dpi-y", "96", "--background-color", "white",
                        svg, "--output", dir + "page.png"}),
            0);
  ExpectSamePicture(sm.mf, ReadPng(dir + "page.png"), 0.95);
}

// Turned, vertical, bold and italic texts, and an "@" face standing its
// full-width characters upright: the page puts each glyph where our own
// playback puts it.
TEST(VectorOutput, TurnedVerticalAndStyledTextsLandWhereThePlaybackPutsThem) {
  DTEST_REQUIRE_TOOL(pdftoppm, "pdftoppm");
  Records r;
  for (int k = 1; k <= 4; ++k) r.styles[size_t(k)] = TkdTextStyle{5, 5, 1, 1};
  const std::string kanji = w32::utf8ToSjis("図面の文字ABC");
  r.text(0, 0, 100, 0, 1, kanji);                        // along x
  r.text(0, 2000, 0, 2100, 2, kanji);                    // turned 90 degrees
  r.text(2000, 0, 2070, 70, 3, kanji);                   // 45 degrees
  r.text(3000, 3000, 3000, 2900, 4, kanji, 0x20);        // vertical, running down
  r.text(1000, 4000, 1100, 4000, 4, kanji);              // the "@" face
  r.line(-500, -500, 4500, 4500);                        // fixes the frame
  ox::TConvertSettings s = ox::DefaultSettings("/tmp/");
  s.FontBold[2] = true;
  s.FontItalic[3] = true;
  s.FontName[4] = "@" + s.FontName[4];
  w32::Metafile mf = Build(r, 100, s);
  std::string dir = dtest::TempDir(), pdf = dir + "texts.pdf";
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::PDF, pdf, 0).ok());
  ASSERT_EQ(dtest::Run({pdftoppm, "-r", "96", "-png", "-singlefile", "-aa", "no", "-aaVector", "no",
                        pdf, dir + "page"}),
            0);
  ExpectSamePicture(mf, ReadPng(dir + "page.png"), 0.93);
}

// One line of 100 m in the real world at 1:100 is 1 m on the page... and a
// page of the line plus a paper millimetre on each side.
TEST(VectorOutput, PageKeepsTheOutputScale) {
  Records r;
  r.line(0, 0, 100000, 0);
  ox::TConvertSettings s = ox::DefaultSettings("/tmp/");
  for (int scale : {100, 500}) {
    w32::Metafile mf = Build(r, scale, s);
    double w = 0, h = 0;
    ASSERT_TRUE(w32::VectorPageSize(mf, &w, &h));
    EXPECT_NEAR(w / kPtPerMm, 100000.0 / scale + 2, 0.02) << scale;
    EXPECT_NEAR(h / kPtPerMm, 2, 0.02) << scale;
  }
}

// The SVG text shows the drawing's pens as written: widths, colours, dashes,
// curves for circles and arcs.
TEST(VectorOutput, SvgKeepsPenWidthsColoursDashesAndCurves) {
  Records r;
  r.line(0, 0, 10000, 0, /*type*/ 1, /*pen*/ 2);
  r.line(0, 2000, 10000, 2000, /*type*/ 2, /*pen*/ 1);
  r.circle(5000, 5000, 2000);
  r.circle(5000, 5000, 3000, 0, 90);
  ox::TConvertSettings s = ox::DefaultSettings("/tmp/");
  s.LineColor[2] = 0x0000FF;  // red, 0x00BBGGRR
  s.LineWidth[2] = 500;       // 50 real-world millimetres: 0.5 mm on paper at 1:100
  s.LineStyle[1] = 0;
  s.LineStyle[2] = 1;  // dashed
  w32::Metafile mf = Build(r, 100, s);
  std::string why;
  std::vector<uint8_t> bytes = w32::EncodeVector(mf, w32::VectorFormat::Svg, &why);
  ASSERT_FALSE(bytes.empty()) << why;
  std::string svg(bytes.begin(), bytes.end());
  // The logical width truncates: allow one logical unit (H / 100 mm on paper).
  std::smatch m;
  static const std::regex red("stroke-width:([0-9.]+);[^\"]*stroke:rgb\\(100%,0%,0%\\)");
  ASSERT_TRUE(std::regex_search(svg, m, red)) << svg.substr(0, 2000);
  double widthMm = std::stod(m[1]) / kPtPerMm;
  EXPECT_NEAR(widthMm, 0.5, 0.02);
  // A dashed line comes as its dashes, pieces of solid line, so that every
  // reader draws the same pattern.
  size_t moves = 0;
  for (size_t p = 0; (p = svg.find("M ", p)) != std::string::npos; ++p) ++moves;
  EXPECT_GT(moves, 10u);
  // Curves, not flattened polygons.
  EXPECT_NE(svg.find(" C "), std::string::npos);
}

TEST(VectorOutput, EmptyPictureAndUnwritableTargetAreRefusedAndLeaveOldFiles) {
  std::string dir = dtest::TempDir();
  std::string old = dir + "old.pdf";
  {
    FILE* f = std::fopen(old.c_str(), "wb");
    std::fputs("old", f);
    std::fclose(f);
  }
  w32::Metafile empty;
  std::string err;
  for (ox::TExportKind k : {ox::TExportKind::PDF, ox::TExportKind::SVG}) {
    EXPECT_FALSE(ox::SavePicture(empty, k, old, 0).report(&err));
    EXPECT_EQ(dtest::ReadText(old), "old");
    w32::Metafile mf = TheSample().mf;
    EXPECT_FALSE(ox::SavePicture(mf, k, dir + "missing/x.pdf", 0).report(&err));
    EXPECT_FALSE(err.empty());
  }
  ox::TExportKind kind{};
  EXPECT_TRUE(ox::ExportKindOfPath("a/b.PDF", &kind));
  EXPECT_EQ(kind, ox::TExportKind::PDF);
  EXPECT_TRUE(ox::ExportKindOfPath("b.Svg", &kind));
  EXPECT_EQ(kind, ox::TExportKind::SVG);
  EXPECT_FALSE(ox::ExportKindOfPath("a.pdf/b", &kind));
}

// Damaged metafiles play onto a page without a crash: damaged copies of a
// picture of ours always, and the public corpus when it is present.
TEST(VectorOutput, DamagedMetafilesMakePagesWithoutCrashing) {
  int played = 0;
  auto page = [&](const std::vector<uint8_t>& bytes) {
    w32::Metafile mf;
    try {
      mf.LoadFromBytes(bytes);
    } catch (const w32::MetafileError&) {
      return;
    }
    double w = 0, h = 0;
    if (!w32::VectorPageSize(mf, &w, &h) || w * h > 1e8) return;
    w32::EncodeVector(mf, w32::VectorFormat::Pdf);
    w32::EncodeVector(mf, w32::VectorFormat::Svg);
    ++played;
  };
  w32::Metafile sample;
  mftest::RecordSample(sample);
  const std::vector<uint8_t> good = sample.SaveToEmfBytes();
  std::mt19937 rng(2024);
  for (int i = 0; i < 60; ++i) page(mftest::Damaged(good, rng, i));
  EXPECT_GT(played, 20) << "damaged copies that still load must make pages";

  for (const char* sub : {"emf", "emf-corrupted"}) {
    std::string d = mftest::CorpusDir(sub);
    if (d.empty()) continue;
    for (const std::string& f : mftest::FilesIn(d)) page(mftest::ReadAll(f));
  }
}

}  // namespace
