// Font engine: face aliases, metrics, scaling, angles, the vertical form,
// clipping, single coverage and the caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/oracle.h"
#include "platform/gdi/font.h"
#include "platform/gdi/font_internal.h"
#include "platform/system/codepage.h"

using namespace w32;

namespace {

struct Collect : SpanSink {
  struct Span {
    int y, x0, x1;
  };
  std::vector<Span> spans;
  void span(int y, int x0, int x1) override { spans.push_back({y, x0, x1}); }

  std::set<std::pair<int, int>> pixels() const {
    std::set<std::pair<int, int>> s;
    for (const auto& r : spans)
      for (int x = r.x0; x < r.x1; ++x) s.insert({x, r.y});
    return s;
  }
  // Bounding box: left, top, right, bottom (right and bottom excluded).
  RECT box() const {
    RECT b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& r : spans) {
      b.left = std::min<LONG>(b.left, r.x0);
      b.right = std::max<LONG>(b.right, r.x1);
      b.top = std::min<LONG>(b.top, r.y);
      b.bottom = std::max<LONG>(b.bottom, r.y + 1);
    }
    return b;
  }
};

LOGFONTW makeFont(std::u16string_view face, LONG height, LONG width = 0, LONG esc = 0) {
  LOGFONTW lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = esc;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  std::copy_n(face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
  return lf;
}

const RECT kBigClip{-2000, -2000, 2000, 2000};

Collect draw(const LOGFONTW& lf, std::u16string_view text, const RECT& clip = kBigClip,
             const int* dx = nullptr, double x = 0, double y = 0) {
  Collect c;
  RealizeFont(lf)->rasterize(text, x, y, dx, clip, c);
  return c;
}

// Pixels moved so that the box starts at (0, 0).
std::set<std::pair<int, int>> normalised(const Collect& c) {
  RECT b = c.box();
  std::set<std::pair<int, int>> out;
  for (auto [x, y] : c.pixels()) out.insert({x - b.left, y - b.top});
  return out;
}

std::string realFile(const std::string& f) {
  char buf[4096];
  return realpath(f.c_str(), buf) ? std::string(buf) : f;
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto f = RealizeFont(makeFont(u"IPAGothic", -16));
    if (f->faceName() != u"IPAGothic")
      OX_ORACLE_MISSING("IPA fonts (fonts-ipafont-gothic, fonts-ipafont-mincho) are not installed");
  }
};

TEST_F(FontTest, JapaneseSystemFacesResolveToIpaFonts) {
  struct Case {
    std::u16string name;
    std::u16string family;
    const char* fileStem;
  } cases[] = {
      {u"ＭＳ ゴシック", u"IPAGothic", "/ipag.ttf"},   {u"@ＭＳ ゴシック", u"IPAGothic", "/ipag.ttf"},
      {u"MS Gothic", u"IPAGothic", "/ipag.ttf"},       {u"ＭＳ 明朝", u"IPAMincho", "/ipam.ttf"},
      {u"MS Mincho", u"IPAMincho", "/ipam.ttf"},       {u"ＭＳ Ｐゴシック", u"IPAPGothic", "/ipagp.ttf"},
      {u"MS PGothic", u"IPAPGothic", "/ipagp.ttf"},    {u"MS UI Gothic", u"IPAPGothic", "/ipagp.ttf"},
      {u"ＭＳ Ｐ明朝", u"IPAPMincho", "/ipamp.ttf"},     {u"MS PMincho", u"IPAPMincho", "/ipamp.ttf"},
  };
  for (const auto& c : cases) {
    auto f = RealizeFont(makeFont(c.name, -20));
    EXPECT_EQ(f->faceName(), c.family) << std::string(toLogFontA(makeFont(c.name, 1)).lfFaceName);
    std::string file = realFile(f->fileName());
    EXPECT_NE(file.find(c.fileStem), std::string::npos) << file;
  }
  // An unknown face falls back to a face that has Japanese.
  auto unknown = RealizeFont(makeFont(u"No Such Face 123", -20));
  EXPECT_NE(unknown->advance(u'あ'), 0);
  EXPECT_EQ(unknown->metrics().tmCharSet, SHIFTJIS_CHARSET);
  EXPECT_NE(unknown->faceName().find(u"IPA"), std::u16string::npos);

  // A face without Japanese asked for in the Shift-JIS character set gives
  // way to a Japanese face, as the character set outweighs the name.
  LOGFONTW latin = makeFont(u"DejaVu Sans", -20);
  latin.lfCharSet = ANSI_CHARSET;
  if (RealizeFont(latin)->faceName() == u"DejaVu Sans") {
    latin.lfCharSet = SHIFTJIS_CHARSET;
    EXPECT_EQ(RealizeFont(latin)->faceName(), u"IPAGothic");
    // In the default character set the face stays, and characters it lacks
    // come from a Japanese face of the same size.
    latin.lfCharSet = DEFAULT_CHARSET;
    EXPECT_EQ(RealizeFont(latin)->faceName(), u"DejaVu Sans");
    EXPECT_EQ(RealizeFont(latin)->advance(u'あ'), 20);
    EXPECT_EQ(normalised(draw(latin, u"あ")), normalised(draw(makeFont(u"IPAGothic", -20), u"あ")));
  }
}

TEST_F(FontTest, NegativeHeightIsTheEmPositiveTheCell) {
  // The stand-in for the system Gothic has its cell equal to its em.
  for (LONG h : {-16, 16}) {
    TEXTMETRICW tm = RealizeFont(makeFont(u"ＭＳ ゴシック", h))->metrics();
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 14);
    EXPECT_EQ(tm.tmDescent, 2);
    EXPECT_EQ(tm.tmInternalLeading, 0);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
  }
  // IPAGothic under its own name has a cell taller than its em.
  auto em = RealizeFont(makeFont(u"IPAGothic", -40));
  auto cell = RealizeFont(makeFont(u"IPAGothic", 40));
  EXPECT_GT(em->metrics().tmHeight, 40);
  EXPECT_GT(em->metrics().tmInternalLeading, 0);
  EXPECT_EQ(em->advance(u'あ'), 40);
  EXPECT_EQ(cell->metrics().tmHeight, 40);
  EXPECT_EQ(cell->metrics().tmAscent + cell->metrics().tmDescent, 40);
  EXPECT_LT(cell->advance(u'あ'), 40);
  // Zero height is a default size, not nothing.
  EXPECT_GT(RealizeFont(makeFont(u"IPAGothic", 0))->metrics().tmHeight, 8);
}

TEST_F(FontTest, WidthScalesExtentsProportionally) {
  const std::u16string text = u"ABCあいう123";
  auto natural = RealizeFont(makeFont(u"ＭＳ ゴシック", -32));
  auto narrow = RealizeFont(makeFont(u"ＭＳ ゴシック", -32, 8));
  auto wide = RealizeFont(makeFont(u"ＭＳ ゴシック", -32, 32));
  EXPECT_EQ(natural->extent(text).cx, 16 * 6 + 32 * 3);
  EXPECT_EQ(narrow->extent(text).cx * 2, natural->extent(text).cx);
  EXPECT_EQ(wide->extent(text).cx, natural->extent(text).cx * 2);
  EXPECT_EQ(narrow->extent(text).cy, natural->extent(text).cy);
  EXPECT_EQ(narrow->metrics().tmAveCharWidth, 8);
  // The glyphs follow: half the width, same height.
  RECT n = draw(makeFont(u"ＭＳ ゴシック", -32), u"あいう").box();
  RECT s = draw(makeFont(u"ＭＳ ゴシック", -32, 8), u"あいう").box();
  EXPECT_NEAR(double(s.right - s.left) / (n.right - n.left), 0.5, 0.06);
  EXPECT_NEAR(s.bottom - s.top, n.bottom - n.top, 1);
}

TEST_F(FontTest, EscapementTurnsTheBaseline) {
  const std::u16string text = u"ABCDEFGH";
  RECT flat = draw(makeFont(u"ＭＳ ゴシック", -20, 0, 0), text).box();
  EXPECT_GT(flat.right - flat.left, 3 * (flat.bottom - flat.top));
  EXPECT_GE(flat.left, 0);
  EXPECT_LE(flat.bottom, 4);  // above the baseline but for descenders

  RECT up = draw(makeFont(u"ＭＳ ゴシック", -20, 0, 900), text).box();
  EXPECT_GT(up.bottom - up.top, 3 * (up.right - up.left));
  EXPECT_LE(up.bottom, 1);       // runs up the page from the origin
  EXPECT_LE(up.top, -8 * 10 + 2);
  EXPECT_LE(up.right, 4);        // glyphs stand left of the upward baseline

  RECT down = draw(makeFont(u"ＭＳ ゴシック", -20, 0, 2700), text).box();
  EXPECT_GT(down.bottom - down.top, 3 * (down.right - down.left));
  EXPECT_GE(down.top, -1);

  // 45 degrees: up and to the right, about as tall as wide.
  RECT diag = draw(makeFont(u"ＭＳ ゴシック", -20, 0, 450), text).box();
  EXPECT_NEAR(double(diag.right - diag.left) / (diag.bottom - diag.top), 1.0, 0.25);
  EXPECT_LT(diag.top, -50);
}

TEST_F(FontTest, VerticalFormStandsFullWidthGlyphsUpright) {
  // "あ" in the vertical form turned 270 degrees is the same picture as the
  // horizontal "あ"; the text runs down the page.
  auto horizontal = draw(makeFont(u"ＭＳ ゴシック", -24), u"あ");
  auto vertical = draw(makeFont(u"@ＭＳ ゴシック", -24, 0, 2700), u"あ");
  EXPECT_FALSE(horizontal.spans.empty());
  EXPECT_EQ(normalised(horizontal), normalised(vertical));

  auto column = draw(makeFont(u"@ＭＳ ゴシック", -24, 0, 2700), u"あいうえお");
  RECT b = column.box();
  EXPECT_GT(b.bottom - b.top, 3 * (b.right - b.left));
  EXPECT_GE(b.top, -2);
  EXPECT_NEAR(b.bottom - b.top, 5 * 24, 6);

  // The width scales along the baseline: upright glyphs of a narrow vertical
  // font are squat on the page, one cell per width.
  LOGFONTW squat = makeFont(u"@ＭＳ ゴシック", -32, 8, 2700);
  RECT sq = draw(squat, u"漢").box();
  EXPECT_NEAR(double(sq.bottom - sq.top) / (sq.right - sq.left), 0.5, 0.1);
  EXPECT_EQ(RealizeFont(squat)->advance(u'漢'), 16);
  EXPECT_EQ(RealizeFont(squat)->advance(u'A'), 8);

  // Half-width characters turn with the baseline, as in the plain face.
  auto turnedA = draw(makeFont(u"ＭＳ ゴシック", -24, 0, 2700), u"A");
  auto verticalA = draw(makeFont(u"@ＭＳ ゴシック", -24, 0, 2700), u"A");
  EXPECT_EQ(turnedA.pixels(), verticalA.pixels());

  // The long vowel mark takes its vertical alternate: a vertical bar.
  RECT bar = draw(makeFont(u"@ＭＳ ゴシック", -32, 0, 2700), u"ー").box();
  EXPECT_GT(bar.bottom - bar.top, 2 * (bar.right - bar.left));
  RECT flatBar = draw(makeFont(u"ＭＳ ゴシック", -32), u"ー").box();
  EXPECT_GT(flatBar.right - flatBar.left, 2 * (flatBar.bottom - flatBar.top));
}

TEST_F(FontTest, ShiftJisNamesAndTextConvert) {
  LOGFONTA a;
  a.lfHeight = -16;
  std::strcpy(a.lfFaceName, "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e");  // ＭＳ ゴシック
  LOGFONTW w = toLogFontW(a);
  EXPECT_EQ(faceNameOf(w), u"ＭＳ ゴシック");
  EXPECT_EQ(w.lfHeight, -16);
  EXPECT_STREQ(toLogFontA(w).lfFaceName, a.lfFaceName);

  // A name too long for 31 bytes is cut between characters.
  LOGFONTW longName = makeFont(u"あいうえおかきくけこさしすせそた", -16);
  LOGFONTA cut = toLogFontA(longName);
  EXPECT_EQ(std::strlen(cut.lfFaceName), 30u);

  auto f = RealizeFont(w);
  std::u16string text = sjisToUtf16("\x82\xa0\x82\xa2" "AB");  // あいAB
  ASSERT_EQ(text, u"あいAB");
  SIZE s = f->extent(text);
  EXPECT_EQ(s.cx, 16 + 16 + 8 + 8);
  EXPECT_EQ(s.cy, 16);
}

TEST_F(FontTest, ClipIsRespected) {
  LOGFONTW lf = makeFont(u"ＭＳ ゴシック", -40, 0, 300);
  lf.lfUnderline = 1;
  auto full = draw(lf, u"漢字ABC", kBigClip, nullptr, 100.5, 200.25);
  RECT clip{120, 150, 170, 190};
  auto part = draw(lf, u"漢字ABC", clip, nullptr, 100.5, 200.25);
  ASSERT_FALSE(part.spans.empty());
  std::set<std::pair<int, int>> expected;
  for (auto [x, y] : full.pixels())
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) expected.insert({x, y});
  EXPECT_EQ(part.pixels(), expected);
  EXPECT_TRUE(draw(lf, u"漢字ABC", RECT{0, 0, 0, 0}).spans.empty());

  // A huge glyph is rendered only where the clip is.
  LOGFONTW huge = makeFont(u"ＭＳ ゴシック", -6000);
  RECT window{2850, -2430, 3150, -2130};
  auto big = draw(huge, u"■", window);
  ASSERT_FALSE(big.spans.empty());
  EXPECT_EQ(big.pixels().size(), size_t(300 * 300));  // inside the square
  EXPECT_TRUE(draw(huge, u"■", RECT{0, 100, 300, 400}).spans.empty());

  // Extreme sizes, advances and positions stay inside the clip.
  LOGFONTW extreme = makeFont(u"ＭＳ ゴシック", INT_MIN, INT_MIN, 450);
  extreme.lfUnderline = 1;
  extreme.lfStrikeOut = 1;
  EXPECT_EQ(RealizeFont(extreme)->metrics().tmHeight, 32767);
  const int farDx[] = {INT_MAX, INT_MAX, -5};
  RECT small{0, 0, 64, 64};
  for (double at : {0.0, 1e12, -1e12}) {
    auto out = draw(extreme, u"漢A字", small, farDx, at, -at);
    for (const auto& r : out.spans) {
      EXPECT_TRUE(r.y >= 0 && r.y < 64 && r.x0 >= 0 && r.x1 <= 64 && r.x0 < r.x1);
    }
  }
}

TEST_F(FontTest, EveryPixelIsEmittedOnce) {
  // Bold italic glyphs pushed onto each other, underlined and struck out.
  struct Case {
    LONG esc;
    bool vertical;
  } cases[] = {{0, false}, {450, false}, {1234, false}, {2700, true}};
  for (const auto& c : cases) {
    LOGFONTW lf = makeFont(c.vertical ? u"@ＭＳ 明朝" : u"ＭＳ 明朝", -30, 0, c.esc);
    lf.lfWeight = FW_BOLD;
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    const int dx[] = {5, 5, 5, 5, 5, 5};
    auto out = draw(lf, u"WMあ漢@W", RECT{-500, -500, 500, 500}, dx, 10.3, 20.7);
    ASSERT_FALSE(out.spans.empty());
    size_t total = 0;
    for (size_t i = 0; i < out.spans.size(); ++i) {
      const auto& r = out.spans[i];
      EXPECT_LT(r.x0, r.x1);
      total += size_t(r.x1 - r.x0);
      if (i > 0) {
        const auto& p = out.spans[i - 1];
        EXPECT_TRUE(p.y < r.y || (p.y == r.y && p.x1 < r.x0)) << "runs overlap or touch";
      }
    }
    EXPECT_EQ(total, out.pixels().size());
  }
}

TEST_F(FontTest, BoldAndItalicAreSynthesised) {
  LOGFONTW plain = makeFont(u"ＭＳ ゴシック", -40);
  LOGFONTW bold = plain;
  bold.lfWeight = FW_BOLD;
  LOGFONTW italic = plain;
  italic.lfItalic = 1;
  size_t plainPixels = draw(plain, u"漢").pixels().size();
  EXPECT_GT(draw(bold, u"漢").pixels().size(), plainPixels * 11 / 10);
  EXPECT_GT(RealizeFont(bold)->advance(u'漢'), RealizeFont(plain)->advance(u'漢'));
  EXPECT_EQ(RealizeFont(bold)->metrics().tmWeight, FW_BOLD);
  // Slanted: the top of "I" leans right of its foot.
  auto slant = draw(italic, u"I");
  auto upright = draw(plain, u"I");
  auto topX = [](const Collect& c) {
    RECT b = c.box();
    for (const auto& r : c.spans)
      if (r.y == b.top) return r.x0;
    return 0;
  };
  auto footX = [](const Collect& c) {
    RECT b = c.box();
    for (const auto& r : c.spans)
      if (r.y == b.bottom - 1) return r.x0;
    return 0;
  };
  EXPECT_EQ(topX(upright), footX(upright));
  EXPECT_GT(topX(slant) - footX(slant), 3);
}

TEST_F(FontTest, CachesReturnTheSameFontAndStayBounded) {
  LOGFONTW lf = makeFont(u"ＭＳ ゴシック", -18);
  auto a = RealizeFont(lf);
  LOGFONTW same = lf;
  same.lfFaceName[20] = u'x';  // after the terminating NUL: not part of the name
  EXPECT_EQ(a.get(), RealizeFont(same).get());
  LOGFONTW other = lf;
  other.lfHeight = -19;
  EXPECT_NE(a.get(), RealizeFont(other).get());
  other = lf;
  other.lfEscapement = 900;
  EXPECT_NE(a.get(), RealizeFont(other).get());

  setFontCacheLimits(8, 64 * 1024);
  for (int h = 10; h < 40; ++h) {
    auto f = RealizeFont(makeFont(u"ＭＳ ゴシック", -h));
    Collect c;
    f->rasterize(u"漢字かなカナABC", 0, 0, nullptr, kBigClip, c);
  }
  FontCacheStats s = fontCacheStats();
  EXPECT_LE(s.fonts, 8u);
  EXPECT_LE(s.glyphBytes, 64u * 1024 + 8192);
  EXPECT_GT(s.glyphs, 0u);
  // A font still held survives being dropped from the cache.
  EXPECT_EQ(a->metrics().tmHeight, 18);
  setFontCacheLimits(256, size_t(16) << 20);
}

TEST_F(FontTest, DamagedGsubTablesAreRefused) {
  // Real table: truncated at every length and with bytes flipped, it never
  // reads outside the buffer (run under the address sanitizer).
  std::FILE* fp = std::fopen(realFile(RealizeFont(makeFont(u"IPAGothic", -16))->fileName()).c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  std::vector<uint8_t> font;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) font.insert(font.end(), buf, buf + n);
  std::fclose(fp);
  ASSERT_GT(font.size(), 12u);
  size_t tables = size_t(font[4]) << 8 | font[5];
  std::vector<uint8_t> gsub;
  for (size_t i = 0; i < tables && 12 + 16 * i + 16 <= font.size(); ++i) {
    const uint8_t* rec = font.data() + 12 + 16 * i;
    if (std::memcmp(rec, "GSUB", 4) != 0) continue;
    size_t off = size_t(rec[8]) << 24 | size_t(rec[9]) << 16 | size_t(rec[10]) << 8 | rec[11];
    size_t len = size_t(rec[12]) << 24 | size_t(rec[13]) << 16 | size_t(rec[14]) << 8 | rec[15];
    ASSERT_LE(off + len, font.size());
    gsub.assign(font.begin() + long(off), font.begin() + long(off + len));
  }
  ASSERT_FALSE(gsub.empty());
  auto whole = font::readVerticalAlternates(gsub.data(), gsub.size());
  EXPECT_GT(whole.size(), 10u);
  for (size_t len = 0; len < gsub.size(); ++len) {
    std::vector<uint8_t> cut(gsub.begin(), gsub.begin() + long(len));
    font::readVerticalAlternates(cut.data(), cut.size());
  }
  uint32_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> bad = gsub;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245 + 12345;
      bad[(seed >> 8) % bad.size()] = uint8_t(seed >> 24);
    }
    font::readVerticalAlternates(bad.data(), bad.size());
  }
}

}  // namespace

// fontconfig loses a few bytes while it parses the system configuration;
// that is not ours to fix, so leak checks skip it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
