// Texts of PDF and SVG pages drawn one character a record, as drawings
// place them: a PDF reader finds each text as one word, an SVG holds each
// as one text element.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "desktop_test_util.h"
#include "metafile_test_util.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/image/image.h"
#include "platform/metafile/metafile_canvas.h"
#include "platform/metafile/pdf_svg_page.h"
#include "platform/system/codepage.h"

namespace {

using namespace w32;

// Texts as the kernel draws them, a record a character at its cell: one
// spread far apart, two side by side on one baseline, one turned upward.
Metafile Texts() {
  Metafile mf;
  mf.SetMMWidth(10000);
  mf.SetMMHeight(7500);
  MetafileCanvas canvas(mf);
  HDC dc = canvas.Handle();
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 8000, 6000, nullptr);
  SetViewportExtEx(dc, 378, 283, nullptr);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 128));
  SetTextAlign(dc, TA_LEFT | TA_BOTTOM);
  auto font = [&](int escapement) {
    LOGFONTW lf{};
    lf.lfHeight = -400;
    lf.lfWeight = 400;
    lf.lfEscapement = lf.lfOrientation = escapement;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    const std::u16string face = u"ＭＳ ゴシック";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    return CreateFontIndirectW(&lf);
  };
  // Character by character, `step` logical units a byte along (dx, dy).
  auto put = [&](const char* utf8, int x, int y, int step, int dx, int dy) {
    const std::string sjis = utf8ToSjis(utf8);
    for (size_t i = 0; i < sjis.size();) {
      const int n = isSjisLead(uint8_t(sjis[i])) && i + 1 < sjis.size() ? 2 : 1;
      TextOutA(dc, x, y, sjis.data() + i, n);
      x += n * step * dx, y += n * step * dy;
      i += size_t(n);
    }
  };
  HFONT along = font(0), up = font(900);
  HGDIOBJ old = SelectObject(dc, along);
  put("敷地面積", 500, 1500, 800, 1, 0);        // spread: gaps of three cells
  put("5,460", 500, 3000, 200, 1, 0);          // natural pitch ...
  put("2,730", 500 + 5 * 200 + 900, 3000, 200, 1, 0);  // ... and the next text beside it
  SelectObject(dc, up);
  put("山田邸", 7000, 5500, 200, 0, -1);
  SelectObject(dc, old);
  DeleteObject(along);
  DeleteObject(up);
  return mf;
}

std::string Encoded(const Metafile& mf, VectorFormat f) {
  std::string why;
  std::vector<uint8_t> bytes = EncodeVector(mf, f, &why);
  EXPECT_FALSE(bytes.empty()) << why;
  return std::string(bytes.begin(), bytes.end());
}

TEST(VectorText, PdfReaderFindsEachTextAsOneWord) {
  DTEST_REQUIRE_TOOL(pdftotext, "pdftotext");
  const std::string dir = dtest::TempDir();
  {
    std::ofstream(dir + "texts.pdf", std::ios::binary) << Encoded(Texts(), VectorFormat::Pdf);
  }
  ASSERT_EQ(dtest::Run({pdftotext, "-enc", "UTF-8", dir + "texts.pdf", dir + "texts.txt"}), 0);
  std::istringstream in(dtest::ReadText(dir + "texts.txt"));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  for (const char* want : {"敷地面積", "5,460", "2,730", "山田邸"})
    EXPECT_NE(std::find(words.begin(), words.end(), want), words.end()) << want << " in " << in.str();
}

struct Element {
  std::string attrs, text;
};
std::vector<Element> TextElements(const std::string& svg) {
  std::vector<Element> out;
  static const std::regex re("<text ([^>]*)>([^<]*)</text>");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[1], (*it)[2]});
  return out;
}
std::string Attr(const Element& e, const std::string& name) {
  std::smatch m;
  const std::regex re("(^| )" + name + "=\"([^\"]*)\"");
  return std::regex_search(e.attrs, m, re) ? std::string(m[2]) : "<none>";
}
size_t Count(const std::string& list) {
  std::istringstream in(list);
  size_t n = 0;
  for (std::string v; in >> v;) ++n;
  return n;
}

TEST(VectorText, SvgHoldsEachTextAsATextElement) {
  const std::string svg = Encoded(Texts(), VectorFormat::Svg);
  std::vector<Element> es = TextElements(svg);
  ASSERT_EQ(es.size(), 4u) << svg;
  EXPECT_EQ(svg.find("<use"), std::string::npos) << "glyph outlines left";
  EXPECT_EQ(svg.find("<symbol"), std::string::npos) << "unused outlines left";
  const char* texts[] = {"敷地面積", "5,460", "2,730", "山田邸"};
  for (size_t i = 0; i < es.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const Element& e = es[i];
    EXPECT_EQ(e.text, texts[i]);
    // Every character at its own place; the face drawn with, then a generic one.
    const size_t chars = sjisToUtf16(utf8ToSjis(texts[i])).size();
    EXPECT_EQ(Count(Attr(e, "x")), chars);
    EXPECT_EQ(Count(Attr(e, "y")), chars);
    EXPECT_NE(Attr(e, "font-family").find("sans-serif"), std::string::npos);
    EXPECT_NE(Attr(e, "font-family").find("&apos;"), std::string::npos) << "no face named";
    EXPECT_EQ(Attr(e, "fill"), "#000080");
    EXPECT_EQ(Attr(e, "xml:space"), "preserve");
    // 400 of 8000 logical units across a 100 mm page, in points.
    EXPECT_NEAR(std::stod(Attr(e, "font-size")), 100.0 * 400 / 8000 * 72 / 25.4, 0.3);
  }
  EXPECT_EQ(Attr(es[0], "transform"), "<none>");
  EXPECT_EQ(Attr(es[3], "transform"), "matrix(0 -1 1 0 0 0)");
}

}  // namespace
