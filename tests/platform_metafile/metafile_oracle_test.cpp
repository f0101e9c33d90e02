// Independent readers agree with our files: libemf2svg for EMF, libwmf for
// placeable WMF, and the emfplay tool. Skipped when an oracle is missing
// (a failure under CI).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "metafile_test_util.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile/metafile_canvas.h"
#include "platform/image/image.h"
#include "tests/oracle.h"

using namespace w32;

namespace {

// Drops what the comparison leaves out: text elements (raw Shift-JIS from
// libwmf; fonts differ) and empty dash arrays (libemf2svg's hairline dashes).
std::string Simplify(std::string svg) {
  // Each <text ...</text> element is cut out whole (7 is the length of "</text>"). An unclosed one
  // ends the loop and is left as it is.
  for (size_t p; (p = svg.find("<text")) != std::string::npos;) {
    size_t e = svg.find("</text>", p);
    if (e == std::string::npos) break;
    svg.erase(p, e + 7 - p);
  }
  // Zero-length dash arrays are erased wherever they occur in the SVG.
  for (const char* bad : {"stroke-dasharray=\"0.0000,0.0000\""})
    for (size_t p; (p = svg.find(bad)) != std::string::npos;) svg.erase(p, std::strlen(bad));
  return svg;
}

// SVG -> PNG at its own size through rsvg-convert; empty surface when not possible.
Surface Rasterise(const std::string& svgPath) {
#ifdef OX_RSVG_CONVERT
  std::vector<uint8_t> bytes = mftest::ReadAll(svgPath);
  std::string simple = Simplify(std::string(bytes.begin(), bytes.end()));
  std::string clean = svgPath + ".clean.svg", png = svgPath + ".png";
  // The simplified copy is written beside the original. If it cannot be written, rsvg-convert
  // fails and an empty surface is returned.
  if (FILE* f = fopen(clean.c_str(), "wb")) {
    fwrite(simple.data(), 1, simple.size(), f);
    fclose(f);
  }
  // A white background lets pixels the SVG leaves uncovered compare as white.
  int rc = mftest::RunProgram({OX_RSVG_CONVERT, "-b", "white", "-o", png, clean});
  if (rc != 0) return Surface();
  ImageResult r = ReadImageFile(png);
  return r.ok() ? r.surface : Surface();
#else
  (void)svgPath;
  return Surface();
#endif
}

int Count(const std::string& s, const std::string& what) {
  int n = 0;
  // The search restarts one byte past each hit, so overlapping occurrences are counted too.
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

TEST(MetafileOracle, Libemf2svgReadsOurEmf) {
#ifndef OX_EMF2SVG_HELPER
  OX_ORACLE_MISSING("libemf2svg not found");
#else
  Metafile mf;
  mftest::RecordSample(mf);
  std::string dir = mftest::TempDir();
  mf.SaveToFile(dir + "/sample.emf");
  // The helper is given our own pixel size, but it fits the picture's bounds to it, so the pixel
  // comparison below allows a tolerance.
  int w = mf.Width(), h = mf.Height();
  ASSERT_EQ(mftest::RunProgram({OX_EMF2SVG_HELPER, dir + "/sample.emf", dir + "/sample.svg",
                                std::to_string(w), std::to_string(h)}),
            0);
  std::vector<uint8_t> svgBytes = mftest::ReadAll(dir + "/sample.svg");
  std::string svg(svgBytes.begin(), svgBytes.end());
  ASSERT_FALSE(svg.empty());
  EXPECT_GE(Count(svg, "<path") + Count(svg, "<line") + Count(svg, "<polyline"), 3) << svg;
  EXPECT_GE(Count(svg, "<ellipse") + Count(svg, "<path"), 4) << svg;
  EXPECT_NE(svg.find("<text"), std::string::npos) << svg;
  // The UTF-8 characters in the output show that the recorded UTF-16 text was read as text.
  EXPECT_NE(svg.find("日本"), std::string::npos) << "text reaches the reader as UTF-16";

  // Pixels: the reader fits the picture's bounds to its own size; compare
  // the drawings without text (fonts differ) box to box.
  Metafile plain;
  // A second copy of the sample without text gives a pixel comparison free of font differences.
  mftest::RecordSample(plain, false);
  plain.SaveToFile(dir + "/plain.emf");
  ASSERT_EQ(mftest::RunProgram({OX_EMF2SVG_HELPER, dir + "/plain.emf", dir + "/plain.svg",
                                std::to_string(w), std::to_string(h)}),
            0);
  Surface theirs = Rasterise(dir + "/plain.svg");
  if (theirs.width == 0) OX_ORACLE_MISSING("rsvg-convert could not draw the SVG");
  Surface ours = mftest::Play(plain, w, h);
  // Agreement is checked both ways, so extra ink on either side lowers one of the two ratios.
  EXPECT_GT(mftest::InkAgreementInBox(ours, theirs, 3), 0.9);
  EXPECT_GT(mftest::InkAgreementInBox(theirs, ours, 3), 0.9);
#endif
}

TEST(MetafileOracle, LibwmfReadsOurWmf) {
#ifndef OX_WMF2SVG
  OX_ORACLE_MISSING("wmf2svg not found");
#else
  Metafile mf;
  mftest::RecordSample(mf);
  // With the enhanced flag cleared, SaveToFile writes a WMF file.
  mf.SetEnhanced(false);
  std::string dir = mftest::TempDir();
  mf.SaveToFile(dir + "/sample.wmf");
  std::string err;
  ASSERT_EQ(mftest::RunProgram({OX_WMF2SVG, "-o", dir + "/sample.svg", dir + "/sample.wmf"}, &err),
            0)
      << err;
  std::vector<uint8_t> svgBytes = mftest::ReadAll(dir + "/sample.svg");
  std::string svg(svgBytes.begin(), svgBytes.end());
  ASSERT_FALSE(svg.empty());
  EXPECT_GE(Count(svg, "<ellipse") + Count(svg, "<path"), 2) << svg;
  EXPECT_GE(Count(svg, "<line") + Count(svg, "<polyline") + Count(svg, "<path"), 3) << svg;

  EXPECT_NE(svg.find("stroke:blue"), std::string::npos);
  EXPECT_NE(svg.find("fill:green"), std::string::npos);
  // libwmf writes a separate text element for each character, so four or more are expected.
  EXPECT_GE(Count(svg, "<text"), 4) << "one text element per character";

  Surface theirs = Rasterise(dir + "/sample.svg");
  if (theirs.width == 0) OX_ORACLE_MISSING("rsvg-convert could not draw the SVG");
  Metafile plain;
  mftest::RecordSample(plain, false);
  Surface ours = mftest::Play(plain, 2 * mf.Width(), 2 * mf.Height());
  EXPECT_GT(mftest::InkAgreementInBox(ours, theirs, 4), 0.9);
  EXPECT_GT(mftest::InkAgreementInBox(theirs, ours, 4), 0.9);
#endif
}

TEST(MetafileOracle, EmfplayTool) {
  std::string tool = std::string(OX_BINARY_DIR) + "/bin/ox-emfplay";
  if (access(tool.c_str(), X_OK) != 0) OX_ORACLE_MISSING("ox-emfplay not built");
  Metafile mf;
  mftest::RecordSample(mf);
  std::string dir = mftest::TempDir();
  mf.SaveToFile(dir + "/a.emf");
  mf.SetEnhanced(false);
  mf.SaveToFile(dir + "/a.wmf");

  ASSERT_EQ(mftest::RunProgram({tool, dir + "/a.emf", dir + "/a.png"}), 0);
  ImageResult png = ReadImageFile(dir + "/a.png");
  ASSERT_TRUE(png.ok()) << png.error;
  // With no size given, the tool draws at the picture's own pixel size, 378 x 283. It must agree
  // with our playback at zero tolerance on 99 % of the ink.
  EXPECT_EQ(png.surface.width, 378);
  EXPECT_EQ(png.surface.height, 283);
  EXPECT_GT(mftest::InkAgreement(mftest::Play(mf, 378, 283), png.surface, 0), 0.99);

  ASSERT_EQ(mftest::RunProgram({tool, dir + "/a.wmf", dir + "/b.bmp", "--width", "100"}), 0);
  ImageResult bmp = ReadImageFile(dir + "/b.bmp");
  ASSERT_TRUE(bmp.ok()) << bmp.error;
  EXPECT_EQ(bmp.surface.width, 100);
  // --width 100 keeps the aspect: 100 x 283 / 378 is 74.9, which rounds to 75.
  EXPECT_EQ(bmp.surface.height, 75);
  EXPECT_GT(mftest::InkCount(bmp.surface), 100);

  // 200 bytes of 0x41 are no EMF header. The tool must exit with 2, print one line of error and
  // write no output.
  std::vector<uint8_t> junk(200, 0x41);
  FILE* f = fopen((dir + "/bad.emf").c_str(), "wb");
  fwrite(junk.data(), 1, junk.size(), f);
  fclose(f);
  std::string err;
  EXPECT_EQ(mftest::RunProgram({tool, dir + "/bad.emf", dir + "/c.png"}, &err), 2);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(access((dir + "/c.png").c_str(), F_OK), 0);
  // Without an output path the tool exits with 1.
  EXPECT_EQ(mftest::RunProgram({tool, dir + "/a.emf"}), 1);
}

// A frame of metres plays at a size a user can open: the longer side at most
// 4096 pixels unless --width asks otherwise; a picture beyond the memory
// bound is refused with one line.
TEST(MetafileOracle, EmfplayDefaultSizeAndMemoryBound) {
  std::string tool = std::string(OX_BINARY_DIR) + "/bin/ox-emfplay";
  if (access(tool.c_str(), X_OK) != 0) OX_ORACLE_MISSING("ox-emfplay not built");
  Metafile mf;
  // At 0.01 mm a unit, 300000 is 3 m. That gives 300000 / 2540 x 96 = 11338.6, or 11339 pixels at
  // 96 dpi, and 200000 gives 7559.
  mf.SetMMWidth(300000);  // 3 m by 2 m: 11339 x 7559 pixels at 96 dpi
  mf.SetMMHeight(200000);
  {
    MetafileCanvas canvas(mf);
    HDC dc = canvas.Handle();
    SetMapMode(dc, MM_ISOTROPIC);
    // The window and viewport extents keep the same 1.5 ratio, so the isotropic mapping draws the
    // diagonal across the whole frame.
    SetWindowExtEx(dc, 8000, 5333, nullptr);
    SetViewportExtEx(dc, 11339, 7559, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 8000, 5333);
  }
  ASSERT_GT(mf.Width(), 4096);
  std::string dir = mftest::TempDir();
  mf.SaveToFile(dir + "/big.emf");

  ASSERT_EQ(mftest::RunProgram({tool, dir + "/big.emf", dir + "/big.png"}), 0);
  ImageResult png = ReadImageFile(dir + "/big.png");
  ASSERT_TRUE(png.ok()) << png.error;
  // The default size caps the longer side at 4096. The height follows at 4096 x 7559 / 11339,
  // about 2731.
  EXPECT_EQ(png.surface.width, 4096);
  EXPECT_NEAR(png.surface.height, 4096.0 * mf.Height() / mf.Width(), 1.0);
  EXPECT_GT(mftest::InkCount(png.surface), 3000);

  // An explicit width may exceed the default cap, up to the memory bound.
  ASSERT_EQ(mftest::RunProgram({tool, dir + "/big.emf", dir + "/w.png", "--width", "5000"}), 0);
  EXPECT_EQ(ReadImageFile(dir + "/w.png").surface.width, 5000);

  std::string err;
  // At 20000 pixels wide (about 13333 high) the picture is over the memory bound. It is refused
  // with exit 2 and one line naming the size in MB, and no file is written.
  EXPECT_EQ(mftest::RunProgram({tool, dir + "/big.emf", dir + "/huge.png", "--width", "20000"}, &err),
            2);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_NE(err.find("MB"), std::string::npos) << err;
  EXPECT_NE(access((dir + "/huge.png").c_str(), F_OK), 0);
}

}  // namespace
