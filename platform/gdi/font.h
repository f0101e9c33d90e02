// Fonts: logical fonts, faces found through fontconfig, glyphs drawn through
// FreeType, aliased, and cached.
//
// RealizeFont turns a LOGFONTW whose lfHeight and lfWidth are already in device
// pixels into a RealizedFont that measures and rasterises text. Realised fonts
// are cached by the whole LOGFONT, so asking for the same font again costs a
// hash lookup; faces (one FT_Face per file and index), face look-ups and
// rendered glyphs are cached as well, every cache bounded.
//
// Height: negative lfHeight is the character (em) height, positive the cell
// height (ascent + descent), 0 a 16-pixel cell. lfWidth 0 keeps the face's own
// proportions, otherwise glyphs are scaled horizontally so that the face's
// average character width becomes |lfWidth|. lfWeight >= 600 is bold and
// lfItalic italic, synthesised when the face has no such style.
//
// Angles: lfEscapement turns the baseline counter-clockwise in tenths of a
// degree (y grows downward on the device, so 900 runs the text up the page).
// By default the glyphs turn with the baseline and lfOrientation is ignored,
// which is what a device context in the compatible graphics mode does; with
// advancedGraphics the glyphs turn by lfOrientation instead.
//
// A face name with a leading "@" is the vertical form: full-width characters
// (kana, CJK, full-width forms, symbols) stand upright along a baseline turned
// by -90 degrees relative to them, taking their vertical alternates from the
// face's 'vert' substitutions where it has them; half-width characters turn
// with the baseline. With lfEscapement 2700 such text runs down the page with
// upright characters. As for every glyph, lfWidth scales along the baseline
// and lfHeight across it: an upright character is lfHeight wide on the page
// and its advance follows lfWidth.
//
// The Japanese system faces ("ＭＳ ゴシック", "ＭＳ 明朝", ...) are served by the
// IPA fonts through fontconfig rules shipped in platform/gdi/fonts/ (read from
// the source tree, from share/fontconfig/conf.avail next to the installed
// library, or from the file named by OX_FONTCONFIG_FILE); unknown faces, and
// faces without Japanese asked for in SHIFTJIS_CHARSET, fall back to a
// Japanese-capable face.
//
// All of this runs on the one UI thread: nothing here locks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/system/w32types.h"

namespace w32 {

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char lfFaceName[LF_FACESIZE] = {};  // Shift-JIS, NUL-terminated when shorter than 32 bytes
};

struct LOGFONTW {
  LONG lfHeight = 0;
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = 0;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  BYTE lfOutPrecision = 0;
  BYTE lfClipPrecision = 0;
  BYTE lfQuality = 0;
  BYTE lfPitchAndFamily = 0;
  char16_t lfFaceName[LF_FACESIZE] = {};  // UTF-16, NUL-terminated when shorter than 32 units
};

struct TEXTMETRICW {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 0;
  LONG tmDigitizedAspectY = 0;
  char16_t tmFirstChar = 0;
  char16_t tmLastChar = 0;
  char16_t tmDefaultChar = 0;
  char16_t tmBreakChar = 0;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};

// The same with single-byte character fields (first, last, default and break
// characters clamped to 0..255 as the byte form reports them).
struct TEXTMETRICA {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
  LONG tmOverhang = 0;
  LONG tmDigitizedAspectX = 0;
  LONG tmDigitizedAspectY = 0;
  BYTE tmFirstChar = 0;
  BYTE tmLastChar = 0;
  BYTE tmDefaultChar = 0;
  BYTE tmBreakChar = 0;
  BYTE tmItalic = 0;
  BYTE tmUnderlined = 0;
  BYTE tmStruckOut = 0;
  BYTE tmPitchAndFamily = 0;
  BYTE tmCharSet = 0;
};

// ---- Weights ----------------------------------------------------------------
constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_EXTRALIGHT = 200;
constexpr LONG FW_ULTRALIGHT = 200;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_REGULAR = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_DEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_EXTRABOLD = 800;
constexpr LONG FW_ULTRABOLD = 800;
constexpr LONG FW_HEAVY = 900;
constexpr LONG FW_BLACK = 900;

// ---- Character sets ---------------------------------------------------------
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;
constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE OEM_CHARSET = 255;

// ---- Precision and quality --------------------------------------------------
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE OUT_DEVICE_PRECIS = 5;
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE OUT_OUTLINE_PRECIS = 8;

constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_CHARACTER_PRECIS = 1;
constexpr BYTE CLIP_STROKE_PRECIS = 2;

constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;

// ---- Pitch and family -------------------------------------------------------
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means a variable-pitch font).
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;

// Face names convert between Shift-JIS and UTF-16 (platform/system/codepage.h);
// a name too long for the other form is cut without splitting a character.
LOGFONTW toLogFontW(const LOGFONTA& lf);
LOGFONTA toLogFontA(const LOGFONTW& lf);
TEXTMETRICA toTextMetricA(const TEXTMETRICW& tm);

// The face name of a LOGFONTW as a string (up to the first NUL, at most 32 units).
std::u16string faceNameOf(const LOGFONTW& lf);

// Receives coverage as runs of pixels [x0, x1) on row y.
struct SpanSink {
  virtual void span(int y, int x0, int x1) = 0;
  virtual ~SpanSink() = default;
};

class RealizedFont {
 public:
  struct Impl;
  explicit RealizedFont(std::unique_ptr<Impl> impl);
  ~RealizedFont();
  RealizedFont(const RealizedFont&) = delete;
  RealizedFont& operator=(const RealizedFont&) = delete;

  // The logical font this was made from (face name as asked for).
  const LOGFONTW& logFont() const;
  TEXTMETRICW metrics() const;

  // Advance of one character in whole device pixels along the baseline.
  int advance(char16_t c) const;
  // Sum of the advances and the cell height (tmHeight), as GetTextExtentPoint32.
  SIZE extent(std::u16string_view text) const;

  // Aliased coverage of text with its baseline origin at device (x, y): each
  // glyph advances by its advance, or by dx[i] when dx is given (one entry per
  // UTF-16 unit of text). Underline and strike-out are included. Emits each
  // pixel inside clip (right and bottom excluded) at most once, rows in
  // increasing order and runs within a row from left to right.
  void rasterize(std::u16string_view text, double x, double y, const int* dx, const RECT& clip,
                 SpanSink& sink) const;

  // The face actually used: its family name and its file.
  std::u16string faceName() const;
  const std::string& fileName() const;
  bool vertical() const;  // face name began with "@"

  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A realised font for lf (lfHeight, lfWidth in device pixels). Never null:
// a face that cannot be found falls back to a Japanese-capable sans face, and
// when no face at all can be loaded the font measures but draws nothing.
std::shared_ptr<const RealizedFont> RealizeFont(const LOGFONTW& lf);
std::shared_ptr<const RealizedFont> RealizeFont(const LOGFONTW& lf, bool advancedGraphics);

// Whether a face name is served by an installed face of that name or by a
// stand-in the configuration names for it (the Japanese system faces by the
// IPA fonts), rather than by the fallback that any unknown name gets.
bool FaceResolves(const std::u16string& family);

// Cache figures and bounds (realised fonts kept, bytes of rendered glyphs).
struct FontCacheStats {
  size_t fonts = 0;        // realised fonts held by the cache
  size_t glyphs = 0;       // rendered glyphs held
  size_t glyphBytes = 0;   // approximate memory of the rendered glyphs
  size_t faces = 0;        // open font files
};
FontCacheStats fontCacheStats();
void setFontCacheLimits(size_t maxFonts, size_t maxGlyphBytes);
void clearFontCaches();  // drops cached fonts and glyphs (faces stay open)

}  // namespace w32
