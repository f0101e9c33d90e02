// The picture of the sample drawing at 1:100 written as EMF, placeable WMF,
// BMP, JPEG and PNG, read back by our own readers and by independent ones.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/core/picture_output.h"
#include "export_test_util.h"
#include "metafile_test_util.h"
#include "platform/image/image.h"
#include "tests/oracle.h"

namespace {

using xtest::Records;

std::string SamplePath() { return std::string(OX_SOURCE_DIR) + "/examples/sample.jwc"; }

std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The sample's records, its picture at 1:100 and the same without texts
// (the readers' fonts differ from ours, so pixels are compared without them).
struct Sample {
  Records all, noText;
  w32::Metafile mf, plain;
  ox::TBuildInfo info;
  Sample() {
    all = xtest::LoadAllVisible(SamplePath());
    noText = all;
    noText.texts.clear();
    ox::TConvertSettings s = ox::DefaultSettings("/tmp/");
    info = ox::BuildMetafileFromRecords(all.view(), all.styles, s, all.drawingScale, 100, mf);
    ox::BuildMetafileFromRecords(noText.view(), noText.styles, s, noText.drawingScale, 100, plain);
  }
};

const Sample& TheSample() {
  static Sample s;
  return s;
}

// SVG -> pixels through rsvg-convert, texts dropped; empty when not possible.
w32::Surface Rasterise(const std::string& svgPath) {
  std::string svg = ReadText(svgPath);
  for (size_t p; (p = svg.find("<text")) != std::string::npos;) {
    size_t e = svg.find("</text>", p);
    if (e == std::string::npos) break;
    svg.erase(p, e + 7 - p);
  }
  // Hairline dashes come out of libemf2svg as all-zero dash arrays, which
  // the rasteriser refuses; they are drawn solid instead.
  const std::string dash = "stroke-dasharray=\"";
  for (size_t p = 0; (p = svg.find(dash, p)) != std::string::npos;) {
    size_t e = svg.find('"', p + dash.size());
    if (e == std::string::npos) break;
    if (svg.find_first_not_of("0.,", p + dash.size()) == e) svg.erase(p, e + 1 - p);
    else p = e;
  }
  // A pen of width 0 draws one pixel wide in GDI; the readers write it as
  // a tiny nominal width, which a renderer would draw as a faint trace.
  const std::string width = "stroke-width:";
  for (size_t p = 0; (p = svg.find(width, p)) != std::string::npos;) {
    p += width.size();
    size_t e = svg.find_first_of(";\"", p);
    if (e == std::string::npos) break;
    double w = std::atof(svg.substr(p, e - p).c_str());
    if (w < 1.0) svg.replace(p, e - p, "1");
  }
  std::string clean = svgPath + ".clean.svg", png = svgPath + ".png";
#ifdef OX_RSVG_CONVERT
  std::ofstream(clean, std::ios::binary) << svg;
  if (mftest::RunProgram({OX_RSVG_CONVERT, "-b", "white", "-o", png, clean}) != 0) return {};
  w32::ImageResult r = w32::ReadImageFile(png);
  return r.ok() ? r.surface : w32::Surface();
#else
  return {};
#endif
}

// libwmf's SVG writer places every arc about the origin (its path holds the
// points relative to the arc's centre), whatever the WMF says: the door swings
// of the sample would land in the top-left corner and stretch the reader's
// ink box. Those paths are left out of the comparison.
void DropLibwmfArcs(const std::string& svgPath) {
  std::string svg = ReadText(svgPath);
  for (size_t p = 0; (p = svg.find("<path d=\"M", p)) != std::string::npos;) {
    size_t e = svg.find("/>", p);
    if (e == std::string::npos) break;
    std::string d = svg.substr(p, svg.find('"', p + 9) - p);
    if (d.find(" A") != std::string::npos) svg.erase(p, e + 2 - p);
    else p = e;
  }
  std::ofstream(svgPath, std::ios::binary | std::ios::trunc) << svg;
}

TEST(Output, SampleInEveryKindReadsBack) {
  const Sample& sm = TheSample();
  ASSERT_TRUE(sm.info.Built());
  EXPECT_GT(sm.info.NL, 10);
  EXPECT_GT(sm.info.NC, 0);
  EXPECT_GT(sm.info.NT, 0);
  w32::Metafile mf = sm.mf;
  std::string dir = xtest::TempDir();
  for (ox::TExportKind kind : {ox::TExportKind::EMF, ox::TExportKind::WMF, ox::TExportKind::BMP,
                               ox::TExportKind::JPEG, ox::TExportKind::PNG}) {
    std::string path = dir + "sample" + ox::ExportExtension(kind);
    std::string err;
    SCOPED_TRACE(path);
    ASSERT_TRUE(ox::SavePicture(mf, kind, path, 80).report(&err)) << err;
    if (kind == ox::TExportKind::EMF || kind == ox::TExportKind::WMF) {
      w32::Metafile back;
      back.LoadFromFile(path);
      // The placeable header counts in units per inch: near, not exact.
      double tol = kind == ox::TExportKind::EMF ? 0 : sm.info.MMW / 200.0;
      EXPECT_NEAR(back.MMWidth(), sm.info.MMW, tol);
      EXPECT_NEAR(back.MMHeight(), sm.info.MMH, tol);
      continue;
    }
    w32::ImageResult img = w32::ReadImageFile(path);
    ASSERT_TRUE(img.ok()) << img.error;
    EXPECT_EQ(img.surface.width, mf.Width());
    EXPECT_EQ(img.surface.height, mf.Height());
    w32::Surface ours;
    ASSERT_TRUE(ox::DrawMetafileToBitmap(mf, ours).ok());
    EXPECT_EQ(ours.at(0, 0), 0x00FFFFFFu);  // white where nothing is drawn
    EXPECT_GT(mftest::InkCount(ours), 1000);
    if (kind != ox::TExportKind::JPEG) EXPECT_EQ(img.surface.pixels, ours.pixels);
    else EXPECT_GT(mftest::InkAgreement(ours, img.surface, 1), 0.95);
#ifdef OX_IDENTIFY
    std::string err2;
    EXPECT_EQ(mftest::RunProgram({OX_IDENTIFY, path}, &err2), 0) << err2;
#else
    if (oracle::UnderCI()) ADD_FAILURE() << "under CI every oracle must run: ImageMagick identify";
#endif
  }
  // A higher quality makes a larger JPEG.
  std::string lo = dir + "lo.jpg", hi = dir + "hi.jpg";
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::JPEG, lo, 10).ok());
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::JPEG, hi, 100).ok());
  EXPECT_LT(ReadText(lo).size(), ReadText(hi).size());

  // The picture of the documentation, left in the build folder.
  ox::SavePicture(mf, ox::TExportKind::PNG, std::string(OX_BINARY_DIR) + "/sample-1-100.png", 0).ok();
}

TEST(Output, Libemf2svgReadsTheSampleEmf) {
#ifndef OX_EMF2SVG_HELPER
  OX_ORACLE_MISSING("libemf2svg not found");
#else
  const Sample& sm = TheSample();
  std::string dir = xtest::TempDir();
  w32::Metafile mf = sm.mf, plain = sm.plain;
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::EMF, dir + "s.emf", 0).ok());
  ASSERT_TRUE(ox::SavePicture(plain, ox::TExportKind::EMF, dir + "p.emf", 0).ok());
  int w = mf.Width(), h = mf.Height();
  for (const char* name : {"s", "p"}) {
    std::string err;
    ASSERT_EQ(mftest::RunProgram({OX_EMF2SVG_HELPER, dir + name + ".emf", dir + name + ".svg",
                                  std::to_string(w), std::to_string(h)},
                                 &err),
              0)
        << err;
  }
  std::string svg = ReadText(dir + "s.svg");
  EXPECT_GE(Count(svg, "<text"), sm.info.NT) << "one text element per character at least";
  w32::Surface theirs = Rasterise(dir + "p.svg");
  if (theirs.width == 0) OX_ORACLE_MISSING("rsvg-convert could not draw the SVG");
  w32::Surface ours = mftest::Play(plain, w, h);
  EXPECT_GT(mftest::InkAgreementInBox(ours, theirs, 3), 0.85);
  EXPECT_GT(mftest::InkAgreementInBox(theirs, ours, 3), 0.85);
#endif
}

TEST(Output, LibwmfReadsTheSampleWmf) {
#ifndef OX_WMF2SVG
  OX_ORACLE_MISSING("wmf2svg not found");
#else
  const Sample& sm = TheSample();
  std::string dir = xtest::TempDir();
  w32::Metafile mf = sm.mf, plain = sm.plain;
  ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind::WMF, dir + "s.wmf", 0).ok());
  ASSERT_TRUE(ox::SavePicture(plain, ox::TExportKind::WMF, dir + "p.wmf", 0).ok());
  for (const char* name : {"s", "p"}) {
    std::string err;
    ASSERT_EQ(mftest::RunProgram({OX_WMF2SVG, "-o", dir + name + ".svg", dir + name + ".wmf"},
                                 &err),
              0)
        << err;
  }
  std::string svg = ReadText(dir + "s.svg");
  EXPECT_GE(Count(svg, "<text"), sm.info.NT);
  DropLibwmfArcs(dir + "p.svg");
  w32::Surface theirs = Rasterise(dir + "p.svg");
  if (theirs.width == 0) OX_ORACLE_MISSING("rsvg-convert could not draw the SVG");
  w32::Surface ours = mftest::Play(plain, 2 * mf.Width(), 2 * mf.Height());
  EXPECT_GT(mftest::InkAgreementInBox(ours, theirs, 4), 0.85);
  EXPECT_GT(mftest::InkAgreementInBox(theirs, ours, 4), 0.85);
#endif
}

// A save over a name with other hard links succeeds and says that the other
// names keep the old content; failures read as the command line prints them.
TEST(Output, SaveStatusCarriesNoteAndFailureLine) {
  std::string dir = xtest::TempDir();
  Records r;
  r.line(0, 0, 100, 100);
  w32::Metafile mf;
  ox::BuildMetafileFromRecords(r.view(), r.styles, ox::DefaultSettings("/tmp/"), 100, 100, mf);
  for (ox::TExportKind kind : {ox::TExportKind::EMF, ox::TExportKind::PNG, ox::TExportKind::SVG}) {
    SCOPED_TRACE(ox::ExportExtension(kind));
    const std::string target = dir + "linked" + ox::ExportExtension(kind), other = target + ".other";
    std::ofstream(target) << "old";
    ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
    const w32::Status st = ox::SavePicture(mf, kind, target, 80);
    ASSERT_TRUE(st.ok()) << st.text();
    EXPECT_EQ(ReadText(other), "old");
    // The metafile writer does not hand its status up yet: no note for EMF.
    if (kind != ox::TExportKind::EMF) {
      EXPECT_EQ(st.note(), w32::StatusNote::other_links_kept);
      EXPECT_NE(w32::StatusMessage(st, w32::Language::English).find(target), std::string::npos);
    }
  }
  const std::string missing = dir + "missing/x.png";
  const w32::Status st = ox::SavePicture(mf, ox::TExportKind::PNG, missing, 80);
  EXPECT_EQ(st.code(), w32::StatusCode::not_found);
  EXPECT_EQ(st.path(), missing);
  EXPECT_EQ(ox::SaveFailureLine(st).rfind("Cannot write " + missing + ": ", 0), 0u) << ox::SaveFailureLine(st);
  w32::Metafile empty;
  w32::Surface s;
  EXPECT_EQ(ox::SaveFailureLine(ox::DrawMetafileToBitmap(empty, s)), "The picture is empty.");
}

TEST(Output, FailedSavesReportAndKeepTheOldFile) {
  std::string dir = xtest::TempDir();
  Records r;
  r.line(0, 0, 100, 100);
  w32::Metafile mf;
  ox::BuildMetafileFromRecords(r.view(), r.styles, ox::DefaultSettings("/tmp/"), 100, 100, mf);
  std::string old = dir + "old.bmp";
  std::ofstream(old, std::ios::binary) << "old";

  w32::Metafile empty;
  for (ox::TExportKind kind : {ox::TExportKind::EMF, ox::TExportKind::WMF, ox::TExportKind::BMP,
                               ox::TExportKind::JPEG}) {
    std::string err;
    EXPECT_FALSE(ox::SavePicture(empty, kind, old, 80).report(&err));  // nothing selected
    EXPECT_FALSE(err.empty());
    err.clear();
    std::string missing = dir + "missing/x" + ox::ExportExtension(kind);
    EXPECT_FALSE(ox::SavePicture(mf, kind, missing, 80).report(&err));
    EXPECT_NE(err.find(missing), std::string::npos) << err;
    // A target that cannot be replaced: a folder that is not empty.
    std::string blocked = dir + "blocked" + ox::ExportExtension(kind);
    mkdir(blocked.c_str(), 0755);
    std::ofstream(blocked + "/keep") << "x";
    err.clear();
    EXPECT_FALSE(ox::SavePicture(mf, kind, blocked, 80).report(&err));
    EXPECT_NE(err.find(blocked), std::string::npos) << err;
    EXPECT_EQ(ReadText(blocked + "/keep"), "x");
  }
  EXPECT_EQ(ReadText(old), "old");

  // A picture too large for a bitmap is refused before any memory is taken.
  w32::Metafile huge = mf;
  huge.SetMMWidth(2000000);
  huge.SetMMHeight(2000000);
  std::string err;
  EXPECT_FALSE(ox::SavePicture(huge, ox::TExportKind::BMP, old, 80).report(&err));
  EXPECT_NE(err.find("too large"), std::string::npos) << err;
  EXPECT_EQ(ReadText(old), "old");

  // The default limit is tens of megapixels, not a gigabyte of surface; a
  // user may raise it, up to the raster's own bound.
  w32::Metafile big = mf;  // 10000 x 10000 pixels
  big.SetMMWidth(264583);
  big.SetMMHeight(264583);
  ASSERT_GT(uint64_t(big.Width()) * uint64_t(big.Height()), ox::kDefaultPictureBitmapPixels);
  ASSERT_LT(uint64_t(big.Width()) * uint64_t(big.Height()), ox::kMaxPictureBitmapPixels);
  EXPECT_EQ(ox::PictureBitmapPixelLimit(), ox::kDefaultPictureBitmapPixels);
  w32::Surface surface;
  EXPECT_FALSE(ox::DrawMetafileToBitmap(big, surface).report(&err));
  EXPECT_NE(err.find("too large"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), std::string::npos);
  EXPECT_TRUE(surface.pixels.empty());
  ox::SetPictureBitmapPixelLimit(uint64_t(1) << 40);
  EXPECT_EQ(ox::PictureBitmapPixelLimit(), ox::kMaxPictureBitmapPixels);
  ox::SetPictureBitmapPixelLimit(0);
  EXPECT_EQ(ox::PictureBitmapPixelLimit(), 1u);
  ox::SetPictureBitmapPixelLimit(ox::kDefaultPictureBitmapPixels);
}

}  // namespace
