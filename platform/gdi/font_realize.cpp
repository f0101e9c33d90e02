// Realised fonts: a LOGFONT turned into a face, a size and metrics, cached by
// the whole LOGFONT; character advances; LOGFONT conversions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <numbers>

#include "platform/gdi/font_internal.h"
#include "platform/system/codepage.h"

#include FT_ADVANCES_H
#include FT_SIZES_H

namespace w32 {

// ---- LOGFONT conversions ------------------------------------------------------

std::u16string faceNameOf(const LOGFONTW& lf) {
  // Counts name characters up to the first NUL but never past LF_FACESIZE, so a name that fills
  // all 32 units with no NUL still yields 32 characters.
  size_t n = 0;
  while (n < size_t(LF_FACESIZE) && lf.lfFaceName[n]) ++n;
  return std::u16string(lf.lfFaceName, n);
}

namespace {

// Copies every LOGFONT field except the face name, so the same code serves the ANSI and wide forms
// in both directions.
template <class To, class From>
void copyNumbers(To& to, const From& from) {
  to.lfHeight = from.lfHeight;
  to.lfWidth = from.lfWidth;
  to.lfEscapement = from.lfEscapement;
  to.lfOrientation = from.lfOrientation;
  to.lfWeight = from.lfWeight;
  to.lfItalic = from.lfItalic;
  to.lfUnderline = from.lfUnderline;
  to.lfStrikeOut = from.lfStrikeOut;
  to.lfCharSet = from.lfCharSet;
  to.lfOutPrecision = from.lfOutPrecision;
  to.lfClipPrecision = from.lfClipPrecision;
  to.lfQuality = from.lfQuality;
  to.lfPitchAndFamily = from.lfPitchAndFamily;
}

}  // namespace

LOGFONTW toLogFontW(const LOGFONTA& lf) {
  LOGFONTW w;
  copyNumbers(w, lf);
  size_t n = 0;
  while (n < size_t(LF_FACESIZE) && lf.lfFaceName[n]) ++n;
  // The Shift-JIS name is widened, then cut to 31 units; if the cut would leave a lone high
  // surrogate, that unit is dropped too. For example, with 33 units and a high surrogate at index
  // 30, len goes from 31 to 30.
  std::u16string name = sjisToUtf16(std::string_view(lf.lfFaceName, n));
  size_t len = std::min(name.size(), size_t(LF_FACESIZE - 1));
  if (len > 0 && len < name.size() && name[len - 1] >= 0xD800 && name[len - 1] < 0xDC00) --len;
  std::copy_n(name.data(), len, w.lfFaceName);
  return w;
}

LOGFONTA toLogFontA(const LOGFONTW& lf) {
  LOGFONTA a;
  copyNumbers(a, lf);
  std::string name = utf16ToSjis(faceNameOf(lf));
  // Cut to 31 bytes without splitting a double-byte character.
  size_t len = 0;
  // Advances one whole character at a time, two bytes after a lead byte. It stops before a
  // character that would pass 31 bytes or run off the end of the string. With 30 single bytes then
  // a lead byte, len stays 30, because 30 + 2 > 31.
  while (len < name.size()) {
    size_t step = isSjisLead(static_cast<unsigned char>(name[len])) ? 2 : 1;
    if (len + step > size_t(LF_FACESIZE - 1) || len + step > name.size()) break;
    len += step;
  }
  std::memcpy(a.lfFaceName, name.data(), len);
  return a;
}

TEXTMETRICA toTextMetricA(const TEXTMETRICW& tm) {
  TEXTMETRICA a;
  a.tmHeight = tm.tmHeight;
  a.tmAscent = tm.tmAscent;
  a.tmDescent = tm.tmDescent;
  a.tmInternalLeading = tm.tmInternalLeading;
  a.tmExternalLeading = tm.tmExternalLeading;
  a.tmAveCharWidth = tm.tmAveCharWidth;
  a.tmMaxCharWidth = tm.tmMaxCharWidth;
  a.tmWeight = tm.tmWeight;
  a.tmOverhang = tm.tmOverhang;
  a.tmDigitizedAspectX = tm.tmDigitizedAspectX;
  a.tmDigitizedAspectY = tm.tmDigitizedAspectY;
  // The ANSI metrics hold bytes, so any character above 0xFF becomes 0xFF rather than being
  // truncated.
  auto clamp = [](char16_t c) { return BYTE(c > 0xFF ? 0xFF : c); };
  a.tmFirstChar = clamp(tm.tmFirstChar);
  a.tmLastChar = clamp(tm.tmLastChar);
  a.tmDefaultChar = clamp(tm.tmDefaultChar);
  a.tmBreakChar = clamp(tm.tmBreakChar);
  a.tmItalic = tm.tmItalic;
  a.tmUnderlined = tm.tmUnderlined;
  a.tmStruckOut = tm.tmStruckOut;
  a.tmPitchAndFamily = tm.tmPitchAndFamily;
  a.tmCharSet = tm.tmCharSet;
  return a;
}

// ---- Realised fonts -------------------------------------------------------------

namespace font {
void dropGlyphs();                       // font_raster.cpp
void setGlyphLimit(size_t bytes);        // font_raster.cpp
size_t glyphCount();                     // font_raster.cpp
size_t glyphBytes();                     // font_raster.cpp
}  // namespace font

namespace {

constexpr double kPi = std::numbers::pi;
constexpr LONG kMaxPixels = 0x7FFF;  // sizes beyond this are clamped

// Serials start at 1 and only grow, so each realisation key gets a distinct glyph-cache identity.
uint64_t nextSerial() {
  static uint64_t serial = 0;
  return ++serial;
}

// Reduces tenths of a degree into [0, 3600) and then converts to radians. For example, -900 % 3600
// is -900, which becomes 2700, giving 270 degrees or 3π/2.
double normalisedAngle(LONG tenths) {
  long t = long(tenths) % 3600;
  if (t < 0) t += 3600;
  return double(t) / 10.0 * kPi / 180.0;
}

std::unique_ptr<RealizedFont::Impl> makeImpl(const LOGFONTW& lf, bool advanced, uint64_t serial) {
  auto impl = std::make_unique<RealizedFont::Impl>();
  RealizedFont::Impl& f = *impl;
  f.lf = lf;
  f.serial = serial;
  f.advancedGraphics = advanced;

  // A leading '@' requests the vertical form; it is removed before the face lookup.
  std::u16string name = faceNameOf(lf);
  if (!name.empty() && name[0] == u'@') {
    f.vertical = true;
    name.erase(0, 1);
  }
  bool bold = lf.lfWeight >= 600;
  bool italic = lf.lfItalic != 0;
  f.choice = font::chooseFace(name, bold, italic, lf.lfCharSet, lf.lfPitchAndFamily);
  const font::Face* face = f.choice.face;

  // Design metrics, or plain stand-ins when no face could be loaded.
  int em = face ? face->unitsPerEm : 1000;
  // Used only when no face was found: an 880/120 split of a 1000-unit em.
  int asc = 880, desc = 120, avg = 500, maxAdv = 1000;
  if (face) {
    asc = f.choice.emCell ? face->emAscent : face->winAscent;
    desc = f.choice.emCell ? face->emDescent : face->winDescent;
    avg = face->avgCharWidth > 0 ? face->avgCharWidth : em / 2;
    maxAdv = face->maxAdvance > 0 ? face->maxAdvance : em;
  }
  // A face with a zero or negative cell falls back to an 88/12 split of its em.
  if (asc + desc <= 0) {
    asc = em * 88 / 100;
    desc = em - asc;
  }

  // A negative height is the em size in pixels; a positive height is the whole cell. Zero means
  // 16. With asc 880, desc 120, em 1000 and h = 20: scale is 0.02, ppemY 20, ascent 18, descent 2.
  // With h = -20 and a 1100/300 cell: ppemY 20, ascent 22, descent 6, internal leading 8.
  LONG h = lf.lfHeight;
  if (h == 0) h = 16;
  h = std::clamp<LONG>(h, -kMaxPixels, kMaxPixels);
  TEXTMETRICW& tm = f.tm;
  if (h < 0) {
    f.ppemY = double(-h);
    tm.tmAscent = LONG(std::lround(asc * f.ppemY / em));
    tm.tmDescent = LONG(std::lround(desc * f.ppemY / em));
  } else {
    double scale = double(h) / double(asc + desc);
    f.ppemY = std::max(1.0, double(std::lround(scale * em)));
    tm.tmAscent = LONG(std::lround(asc * scale));
    tm.tmDescent = h - tm.tmAscent;
  }
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - LONG(std::lround(f.ppemY)));
  tm.tmExternalLeading = 0;

  // LONG_MIN has no representable absolute value, so it maps straight to the clamp. The width is
  // an average character width, so ppemX = w·em/avg. For example, w 10 and avg 500 give ppemX 20
  // at em 1000.
  LONG w = lf.lfWidth == LONG(0x80000000) ? kMaxPixels : std::abs(lf.lfWidth);
  w = std::min(w, kMaxPixels);
  if (w > 0) {
    f.ppemX = std::clamp(double(w) * em / avg, 1.0, double(kMaxPixels));
    tm.tmAveCharWidth = w;
  } else {
    f.ppemX = f.ppemY;
    tm.tmAveCharWidth = LONG(std::lround(avg * f.ppemX / em));
  }
  // These are the unrounded cell halves used for upright centring. For a positive height they are
  // rescaled so that they sum to exactly h.
  f.cellAscent = double(asc) * f.ppemY / em;
  f.cellDescent = double(desc) * f.ppemY / em;
  if (h > 0) {  // the cell is exactly h pixels
    double s = double(h) / double(asc + desc);
    f.cellAscent = asc * s;
    f.cellDescent = desc * s;
  }
  int emAsc = face ? face->emAscent : asc, emDesc = face ? face->emDescent : desc;
  // Half the signed difference of the em box's ascent and descent, in pixels. loadOutline uses it
  // to centre upright glyphs.
  f.emMid = (emAsc - emDesc) / 2.0 * f.ppemY / em;

  // The emboldening grows with size but is at least one pixel. For example, ppemY 48 gives
  // strength 2, and 2 pixels are added to every advance and to the maximum width.
  if (f.choice.syntheticBold) {
    f.boldStrength = std::max(1.0, f.ppemY / 24.0);
    f.boldExtra = int(std::lround(f.boldStrength));
  }
  tm.tmMaxCharWidth = LONG(std::lround(maxAdv * f.ppemX / em)) + f.boldExtra;
  tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : (face ? face->weight : FW_NORMAL);
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  if (face) {
    tm.tmFirstChar = face->firstChar;
    tm.tmLastChar = face->lastChar;
    tm.tmDefaultChar = face->defaultChar;
    tm.tmBreakChar = face->breakChar;
  } else {
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmBreakChar = 0x20;
  }
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  bool fixed = face && face->fixedPitch;
  BYTE family = face ? (fixed ? FF_MODERN : face->serif ? FF_ROMAN : FF_SWISS) : FF_SWISS;
  // TMPF_FIXED_PITCH is set for faces that are not fixed pitch, which is how GDI's TEXTMETRIC uses
  // this bit.
  tm.tmPitchAndFamily = BYTE(family | TMPF_VECTOR | TMPF_TRUETYPE | (fixed ? 0 : TMPF_FIXED_PITCH));
  if (lf.lfCharSet != DEFAULT_CHARSET)
    tm.tmCharSet = lf.lfCharSet;
  else
    tm.tmCharSet = face && face->japanese ? SHIFTJIS_CHARSET : ANSI_CHARSET;

  f.escapement = normalisedAngle(lf.lfEscapement);
  // Outside advanced graphics mode, glyphs turn with the baseline and lfOrientation is ignored.
  f.glyphAngle = advanced ? normalisedAngle(lf.lfOrientation) : f.escapement;
  // Hinting helps small aliased glyphs; large ones keep their true outlines.
  f.hinted = f.ppemY <= 48 && f.ppemX <= 48;

  // Each realised font owns a FreeType size on the shared face. If that size cannot be made or
  // set, the face is dropped: info then gives ppemX/2 advances and rasterize draws nothing.
  if (face) {
    FT_Size size = nullptr;
    if (FT_New_Size(face->ft, &size) == 0) {
      f.size = size;
      FT_Activate_Size(size);
      f.choice.face->activeSize = size;
      FT_F26Dot6 cw = FT_F26Dot6(std::lround(f.ppemX * 64));
      FT_F26Dot6 ch = FT_F26Dot6(std::lround(f.ppemY * 64));
      // At 72 dpi one point is one pixel, so the 26.6 values are pixel sizes.
      if (FT_Set_Char_Size(face->ft, cw, ch, 72, 72)) {
        FT_Done_Size(size);
        f.choice.face->activeSize = nullptr;
        f.size = nullptr;
        f.choice.face = nullptr;
      }
    } else {
      f.choice.face = nullptr;
    }
  }
  return impl;
}

// The cache of realised fonts, keyed by the whole LOGFONT (the face name up to
// its first NUL), least recently used first out.
struct FontKey {
  // Keys are compared as raw bytes, which is why RealizeFont zeroes the name after its NUL and why
  // the size check below matters.
  LOGFONTW lf;
  bool advanced;
  bool operator==(const FontKey& o) const {
    return advanced == o.advanced && std::memcmp(&lf, &o.lf, sizeof lf) == 0;
  }
};
struct FontKeyHash {
  size_t operator()(const FontKey& k) const {
    const auto* p = reinterpret_cast<const unsigned char*>(&k.lf);
    // Computes a 64-bit FNV-1a hash over the LOGFONT bytes, seeded with the advanced flag.
    uint64_t h = 1469598103934665603ull ^ uint64_t(k.advanced);
    for (size_t i = 0; i < sizeof k.lf; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return size_t(h);
  }
};
static_assert(sizeof(LOGFONTW) == 92, "LOGFONTW has no padding: its bytes are its key");

// The list holds entries in recency order and the map points into it for lookup; both must change
// together.
struct FontCache {
  using Entry = std::pair<FontKey, std::shared_ptr<const RealizedFont>>;
  std::list<Entry> order;  // most recent first
  std::unordered_map<FontKey, std::list<Entry>::iterator, FontKeyHash> map;
  size_t limit = 4096;

  // Drops the oldest entries until the count fits. Callers still holding a shared_ptr keep their
  // font alive.
  void trim() {
    while (map.size() > limit && !order.empty()) {
      map.erase(order.back().first);
      order.pop_back();
    }
  }
};

FontCache& fontCache() {
  static auto* c = new FontCache();
  return *c;
}

// The glyph cache knows a font by its serial. A font that left the cache of
// realised fonts and comes back gets its old serial, so that its glyphs
// (rendered from the same LOGFONT) are found again rather than rendered anew.
uint64_t serialOf(const FontKey& key) {
  static auto* serials = new std::unordered_map<FontKey, uint64_t, FontKeyHash>();
  if (auto it = serials->find(key); it != serials->end()) return it->second;
  // Clearing the table means later fonts get fresh serials, so their old glyphs are not found
  // again and wait for LRU eviction.
  if (serials->size() >= (size_t(1) << 18)) serials->clear();  // bounded
  uint64_t s = nextSerial();
  serials->emplace(key, s);
  return s;
}

}  // namespace

RealizedFont::RealizedFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RealizedFont::~RealizedFont() = default;

RealizedFont::Impl::~Impl() {
  if (size) {
    // The face keeps no pointer to a size that is about to be freed, so a later activate() on the
    // face switches size again.
    if (choice.face && choice.face->activeSize == size)
      choice.face->activeSize = nullptr;
    FT_Done_Size(size);
  }
}

// Several realised fonts share one FT_Face, so the right size must be made active before any glyph
// or advance is read.
void RealizedFont::Impl::activate() const {
  font::Face* face = choice.face;
  if (face && face->activeSize != size) {
    FT_Activate_Size(size);
    face->activeSize = size;
  }
}

// Results are computed once per character: codes below 128 go in a fixed array, others in a map
// entry that is inserted before it is filled.
const font::CharInfo& RealizedFont::Impl::info(char16_t c) const {
  font::CharInfo* ci;
  if (c < 128) {
    ci = &ascii[c];
    if (ci->known) return *ci;
  } else {
    auto [it, inserted] = chars.try_emplace(c);
    ci = &it->second;
    if (!inserted) return *ci;
  }
  ci->known = true;
  ci->upright = vertical && font::isFullWidth(c);
  const font::Face* face = choice.face;
  if (!face) {
    ci->advance = LONG(std::lround(ppemX / 2));
    return *ci;
  }
  activate();
  uint32_t g = FT_Get_Char_Index(face->ft, c);
  // Glyph 0 means missing. Control characters and Japanese faces never take the fallback.
  if (g == 0 && c >= 0x20 && !face->japanese) {
    if (const RealizedFont* fb = fallbackFont()) {
      const font::CharInfo& fi = fb->impl().info(c);
      if (fi.glyph) {
        *ci = fi;
        ci->fallback = true;
        return *ci;
      }
    }
    // Realising the fallback can activate a new size on this same face, even when that result is
    // rejected, so this font's size is restored.
    activate();
  }
  if (ci->upright && g) {
    // A vertical alternate is used only when it lies inside the face's glyph range.
    if (auto it = face->vert.find(g); it != face->vert.end() && it->second < uint32_t(face->ft->num_glyphs))
      g = it->second;
  }
  ci->glyph = g;
  FT_Fixed a = 0;
  if (ci->upright) {
    // Upright in the vertical form: the glyph takes its vertical advance.
    // Its height lies along the baseline, where the font's width scales.
    if (FT_HAS_VERTICAL(face->ft) &&
        FT_Get_Advance(face->ft, g, FT_LOAD_NO_HINTING | FT_LOAD_VERTICAL_LAYOUT, &a) == 0 && a > 0)
      ci->advance = int32_t(std::lround(double(a) / 65536.0 * ppemX / ppemY));
    else
      ci->advance = int32_t(std::lround(ppemX));
  } else if (FT_Get_Advance(face->ft, g, FT_LOAD_NO_HINTING, &a) == 0) {
    // If FreeType fails here, the advance stays 0.
    ci->advance = int32_t(std::lround(double(a) / 65536.0));
  }
  // Zero-width characters stay zero; every other advance gets the synthetic bold width.
  if (ci->advance > 0) ci->advance += boldExtra;
  return *ci;
}

// This is tried once per font. The result is kept only if it is a Japanese face other than this
// font's own; since a Japanese face never looks for a fallback, there is no chain.
const RealizedFont* RealizedFont::Impl::fallbackFont() const {
  if (!fallbackTried) {
    fallbackTried = true;
    LOGFONTW lf2 = lf;
    std::u16string name = vertical ? u"@IPAGothic" : u"IPAGothic";
    std::fill(std::begin(lf2.lfFaceName), std::end(lf2.lfFaceName), u'\0');
    std::copy(name.begin(), name.end(), lf2.lfFaceName);
    lf2.lfCharSet = SHIFTJIS_CHARSET;
    auto fb = RealizeFont(lf2, advancedGraphics);
    if (fb->impl().choice.face && fb->impl().choice.face->japanese &&
        fb->impl().choice.face != choice.face)
      fallback = std::move(fb);
  }
  return fallback.get();
}

const LOGFONTW& RealizedFont::logFont() const { return impl_->lf; }
TEXTMETRICW RealizedFont::metrics() const { return impl_->tm; }
int RealizedFont::advance(char16_t c) const { return impl_->info(c).advance; }

SIZE RealizedFont::extent(std::u16string_view text) const {
  SIZE s;
  long total = 0;
  // Sums in a long and clamps to the largest LONG; the height is always the cell height.
  for (char16_t c : text) total += impl_->info(c).advance;
  s.cx = LONG(std::min<long>(total, 0x7FFFFFFF));
  s.cy = impl_->tm.tmHeight;
  return s;
}

std::u16string RealizedFont::faceName() const {
  return impl_->choice.face ? impl_->choice.face->family : std::u16string();
}
const std::string& RealizedFont::fileName() const {
  return impl_->choice.face ? impl_->choice.face->file : impl_->emptyFile;
}
bool RealizedFont::vertical() const { return impl_->vertical; }

std::shared_ptr<const RealizedFont> RealizeFont(const LOGFONTW& lf, bool advancedGraphics) {
  FontKey key{lf, advancedGraphics};
  // Characters after the name's terminating NUL do not make another font.
  size_t n = 0;
  while (n < size_t(LF_FACESIZE) && key.lf.lfFaceName[n]) ++n;
  // Bytes after the name's NUL are zeroed so that equal names give equal keys and hashes.
  for (; n < size_t(LF_FACESIZE); ++n) key.lf.lfFaceName[n] = 0;

  FontCache& cache = fontCache();
  if (auto it = cache.map.find(key); it != cache.map.end()) {
    // A cache hit becomes the most recent entry.
    if (it->second != cache.order.begin())
      cache.order.splice(cache.order.begin(), cache.order, it->second);
    return it->second->second;
  }
  auto font =
      std::make_shared<const RealizedFont>(makeImpl(key.lf, advancedGraphics, serialOf(key)));
  cache.order.emplace_front(key, font);
  cache.map.emplace(key, cache.order.begin());
  cache.trim();
  return font;
}

std::shared_ptr<const RealizedFont> RealizeFont(const LOGFONTW& lf) {
  return RealizeFont(lf, false);
}

bool FaceResolves(const std::u16string& family) { return font::faceResolves(family); }

FontCacheStats fontCacheStats() {
  FontCacheStats s;
  s.fonts = fontCache().map.size();
  s.glyphs = font::glyphCount();
  s.glyphBytes = font::glyphBytes();
  s.faces = font::openFaceCount();
  return s;
}

void setFontCacheLimits(size_t maxFonts, size_t maxGlyphBytes) {
  FontCache& cache = fontCache();
  // At least one font is always kept.
  cache.limit = std::max<size_t>(1, maxFonts);
  cache.trim();
  font::setGlyphLimit(maxGlyphBytes);
}

// Fonts held outside the cache survive. The serial table is kept, so fonts realised again keep
// their serials and render their glyphs anew.
void clearFontCaches() {
  FontCache& cache = fontCache();
  cache.map.clear();
  cache.order.clear();
  font::dropGlyphs();
}

}  // namespace w32
