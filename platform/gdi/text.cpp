// Fonts as GDI objects and text output on device contexts. The font engine
// (font.h) measures and rasterises; this file places the text: mapping of
// heights to device pixels, alignment along the turned baseline, the update
// of the current position, the opaque background and the colour.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/gdi/gdi_internal.h"
#include "platform/system/codepage.h"

#if __has_include("platform/gdi/font.h")
#include "platform/gdi/font.h"
// Set by whether the font engine's header is present; without it fonts are never created and text
// calls reach only the recorder, drawing nothing.
#define W32_HAVE_FONTS 1
#else
#define W32_HAVE_FONTS 0
#endif

namespace w32::gdi {

#if W32_HAVE_FONTS

// Keeps the LOGFONTW in logical units as given, plus one cached realisation; realize() reuses it
// only while the device scale, the mirroring and the graphics mode all match.
struct FontData {
  LOGFONTW lf;
  // The realisation for the last device scale it was used with.
  std::shared_ptr<const RealizedFont> realized;
  // The cache key, compared with == on doubles, so any change in the transform, however small,
  // makes a new realisation.
  double forSx = 0, forSy = 0;
  bool forFlip = false;
  bool forAdvanced = false;
};

// The LOGFONTW is copied into the object, so the caller's structure need not outlive it.
ObjectPtr makeFontObject(const LOGFONTW* lf) {
  auto o = std::make_shared<GdiObject>();
  o->type = OBJ_FONT;
  o->font = std::make_shared<FontData>();
  o->font->lf = *lf;
  return o;
}

// At most LF_FACESIZE - 1 units are copied and a terminating 0 is always written, so a longer face
// name is cut short.
static void setFace(LOGFONTW& lf, std::u16string_view face) {
  size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
  for (size_t i = 0; i < n; ++i) lf.lfFaceName[i] = face[i];
  lf.lfFaceName[n] = 0;
}

ObjectPtr makeStockFont(int index) {
  LOGFONTW lf;
  // Every stock font uses the Shift-JIS character set at normal weight; a negative height asks for
  // the character height, a positive one for the cell height.
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfWeight = FW_NORMAL;
  switch (index) {
    case DEFAULT_GUI_FONT:
      lf.lfHeight = -12;
      setFace(lf, u"ＭＳ Ｐゴシック");
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      break;
    case ANSI_VAR_FONT:
      lf.lfHeight = 12;
      setFace(lf, u"ＭＳ Ｐゴシック");
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      lf.lfHeight = 16;
      setFace(lf, u"ＭＳ ゴシック");
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      break;
    // ANSI_FIXED_FONT gets height 12; any other index not named above gets 16.
    default:  // the fixed fonts
      lf.lfHeight = index == ANSI_FIXED_FONT ? 12 : 16;
      setFace(lf, u"ＭＳ ゴシック");
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      break;
  }
  return makeFontObject(&lf);
}

const LOGFONTW* fontLogFont(const GdiObject& o) { return o.font ? &o.font->lf : nullptr; }

// With out null, returns the size the structure needs; otherwise copies min(size, that size) bytes
// and returns that count, so size 0 copies nothing and returns 0. The narrow form converts first,
// so its sizes are those of LOGFONTA.
int fontGetObject(const GdiObject& o, bool wide, int size, void* out) {
  if (!o.font) return 0;
  if (wide) {
    if (!out) return int(sizeof(LOGFONTW));
    int n = std::min<int>(size, int(sizeof(LOGFONTW)));
    if (n > 0) std::memcpy(out, &o.font->lf, size_t(n));
    return n;
  }
  LOGFONTA a = toLogFontA(o.font->lf);
  if (!out) return int(sizeof(LOGFONTA));
  int n = std::min<int>(size, int(sizeof(LOGFONTA)));
  if (n > 0) std::memcpy(out, &a, size_t(n));
  return n;
}

namespace {

struct TextScale {
  double sx = 1, sy = 1;  // device pixels per logical unit
  bool flip = false;      // the mapping mirrors (angles turn the other way)
};

// The scales are the lengths of the matrix rows and the mirroring is a negative determinant: m11 =
// 2, m22 = -3, others 0 give sx 2, sy 3 and flip. An offset-only transform keeps 1, 1 and no flip.
TextScale textScale(const Dc& dc) {
  const Transform& t = dc.xf;
  TextScale s;
  if (t.offsetOnly) return s;
  s.sx = std::sqrt(t.m11 * t.m11 + t.m12 * t.m12);
  s.sy = std::sqrt(t.m21 * t.m21 + t.m22 * t.m22);
  s.flip = t.m11 * t.m22 - t.m12 * t.m21 < 0;
  return s;
}

const RealizedFont* realize(Dc& dc, const TextScale& ts) {
  GdiObject* o = dc.st.font.get();
  if (!o || !o->font) return nullptr;
  FontData& f = *o->font;
  bool adv = dc.st.graphicsMode == GM_ADVANCED;
  if (f.realized && f.forSx == ts.sx && f.forSy == ts.sy && f.forFlip == ts.flip && f.forAdvanced == adv)
    return f.realized.get();
  LOGFONTW lf = f.lf;
  if (lf.lfHeight) {
    double h = std::fabs(double(lf.lfHeight)) * ts.sy;
    long v = std::max(1L, std::lround(h));
    lf.lfHeight = lf.lfHeight < 0 ? -LONG(v) : LONG(v);
  }
  // Unlike the height, the width's sign is not kept: it always comes out positive.
  if (lf.lfWidth) lf.lfWidth = LONG(std::max(1L, std::lround(std::fabs(double(lf.lfWidth)) * ts.sx)));
  if (ts.flip) {
    lf.lfEscapement = -lf.lfEscapement;
    lf.lfOrientation = -lf.lfOrientation;
  }
  f.realized = RealizeFont(lf, adv);
  f.forSx = ts.sx;
  f.forSy = ts.sy;
  f.forFlip = ts.flip;
  f.forAdvanced = adv;
  return f.realized.get();
}

// Writes the half-open span [x0, x1) on row y; it checks nothing, so it relies on the rasteriser
// keeping spans inside the clip passed to it.
struct ColorSink final : SpanSink {
  Surface* s;
  Pixel c;
  void span(int y, int x0, int x1) override {
    Pixel* row = s->row(y);
    std::fill(row + x0, row + x1, c);
  }
};

// Fills the quadrilateral q (device, convex) with colour c inside clip.
void fillQuad(Surface& s, const RECT& clip, const PointD* q, Pixel c) {
  // Rows run from ceil(ymin) to ceil(ymax), exclusive, sampled at the integer y: a quad spanning y
  // 1.2 to 4.0 fills rows 2 and 3. Each row meets the edges half-open in y, so a shared vertex
  // counts once and level edges are skipped.
  double ymin = q[0].y, ymax = q[0].y;
  for (int i = 1; i < 4; ++i) {
    ymin = std::min(ymin, q[i].y);
    ymax = std::max(ymax, q[i].y);
  }
  int y0 = std::max<int>(clip.top, int(std::ceil(ymin))), y1 = std::min<int>(clip.bottom, int(std::ceil(ymax)));
  for (int y = y0; y < y1; ++y) {
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < 4; ++i) {
      const PointD& a = q[i];
      const PointD& b = q[(i + 1) & 3];
      if (a.y == b.y) continue;
      double ya = std::min(a.y, b.y), yb = std::max(a.y, b.y);
      if (y < ya || y >= yb) continue;
      double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    // No edge crossed this row.
    if (lo > hi) continue;
    int x0 = std::max<int>(clip.left, int(std::ceil(lo))), x1 = std::min<int>(clip.right, int(std::ceil(hi)));
    if (x0 < x1) std::fill(s.row(y) + x0, s.row(y) + x1, c);
  }
}

}  // namespace

// Text output shared by TextOut and ExtTextOut (count already checked).
static BOOL textOut(HDC hdc, int x, int y, UINT options, const RECT* rect, std::u16string_view text,
                    const INT* dx) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  // The recorder sees the call before any check on target, font or clip.
  if (dc->rec) dc->rec->onTextOutW(x, y, options, rect, text, dx);
  TextScale ts = textScale(*dc);
  const RealizedFont* rf = realize(*dc, ts);
  bool updateCp = (dc->st.textAlign & TA_UPDATECP) != 0;
  POINT ref = updateCp ? dc->st.cur : POINT{x, y};
  PointD p = toDeviceD(*dc, ref.x, ref.y);
  // Advances in device pixels.
  size_t n = text.size();
  // Left empty when neither dx nor extra spacing applies, which tells the rasteriser to use the
  // font's own advances.
  static thread_local std::vector<int> adv;  // kept from text to text
  adv.clear();
  bool pdy = (options & ETO_PDY) != 0;
  double width = 0;
  // Positions accumulate in device units and are rounded cumulatively so rounding errors do not
  // build up: dx 3, 3 at sx 1.5 gives positions 4.5 and 9, rounded 5 and 9, so advances 5 and 4.
  // With ETO_PDY, dx holds x, y pairs and only the x of each is read.
  if (dx || dc->st.charExtra) {
    adv.resize(n);
    double acc = 0;
    long prevDev = 0;
    for (size_t i = 0; i < n; ++i) {
      double l = dx ? double(dx[pdy ? 2 * i : i]) : (rf ? rf->advance(text[i]) / ts.sx : 0);
      l += dc->st.charExtra;
      acc += l * ts.sx;
      long cur = std::lround(acc);
      adv[i] = int(cur - prevDev);
      prevDev = cur;
    }
    // Here width is the total rounded device advance; in the branch below it is the font's own
    // extent, already in device pixels.
    width = double(prevDev);
  } else if (rf) {
    width = rf->extent(text).cx;
  }
  TEXTMETRICW tm;
  if (rf) tm = rf->metrics();
  double esc = 0;
  // Escapement is in tenths of a degree and turns with the mirroring, as in realize().
  if (GdiObject* fo = dc->st.font.get(); fo && fo->font) esc = fo->font->lf.lfEscapement / 10.0;
  if (ts.flip) esc = -esc;
  // Level text (most of it) needs no sine: cos 0 and sin 0 are exact.
  const double a = esc * 3.14159265358979323846 / 180;
  const double ca = a == 0 ? 1.0 : std::cos(a), sa = a == 0 ? 0.0 : std::sin(a);
  // Device y grows downwards, so the baseline direction is (cos, -sin); level text gives u = (1,
  // 0) and up = (0, -1).
  PointD u{ca, -sa};   // along the baseline
  PointD up{-sa, -ca};  // towards the ascent
  UINT al = dc->st.textAlign;
  double along = 0;
  // TA_CENTER includes the TA_RIGHT bit, so the full mask is tested first; likewise TA_BASELINE
  // includes TA_BOTTOM.
  if ((al & TA_CENTER) == TA_CENTER) along = -width / 2;
  else if (al & TA_RIGHT) along = -width;
  double vert = 0;  // baseline offset along `up` from the reference point
  if ((al & TA_BASELINE) == TA_BASELINE) vert = 0;
  else if (al & TA_BOTTOM) vert = tm.tmDescent;
  else vert = -tm.tmAscent;
  PointD org{p.x + u.x * along + up.x * vert, p.y + u.y * along + up.y * vert};
  // The new position is measured from the reference point, not from the aligned origin, and turned
  // back into logical units; centred text leaves it where it was.
  if (updateCp) {
    // The current position moves to the end of the text (right alignment: to its start).
    double move = (al & TA_CENTER) == TA_CENTER ? 0 : (al & TA_RIGHT) ? -width : width;
    PointD e{p.x + u.x * move, p.y + u.y * move};
    POINT q{roundToInt(e.x), roundToInt(e.y)};
    DPtoLP(hdc, &q, 1);
    dc->st.cur = q;
  }
  // Without a target surface only the current position changes.
  if (!dc->target) return TRUE;
  Surface& s = *dc->target;
  RECT clip = clipRect(*dc);
  Pixel bk = toPixel(dc->st.bkColor);
  RECT drect{};
  // The rectangle counts only with ETO_OPAQUE or ETO_CLIPPED; its corners are sorted so an
  // inverted rectangle still works.
  bool haveRect = rect && (options & (ETO_OPAQUE | ETO_CLIPPED));
  if (haveRect) {
    POINT c0 = toDevice(*dc, rect->left, rect->top), c1 = toDevice(*dc, rect->right, rect->bottom);
    drect = RECT{std::min(c0.x, c1.x), std::min(c0.y, c1.y), std::max(c0.x, c1.x), std::max(c0.y, c1.y)};
  }
  if (haveRect && (options & ETO_OPAQUE)) {
    RECT r{std::max(drect.left, clip.left), std::max(drect.top, clip.top), std::min(drect.right, clip.right),
           std::min(drect.bottom, clip.bottom)};
    // The opaque rectangle is filled even for empty text or with no font; a clipped-away rectangle
    // gives empty rows or no rows.
    for (int yy = r.top; yy < r.bottom; ++yy) std::fill(s.row(yy) + r.left, s.row(yy) + std::max(r.left, r.right), bk);
  }
  if (haveRect && (options & ETO_CLIPPED)) {
    clip = RECT{std::max(drect.left, clip.left), std::max(drect.top, clip.top), std::min(drect.right, clip.right),
                std::min(drect.bottom, clip.bottom)};
    // Nothing is left to draw, yet the call still succeeds.
    if (clip.right <= clip.left || clip.bottom <= clip.top) return TRUE;
  }
  if (!rf) return TRUE;
  // The background box runs from ascent to descent over the text width, turned with the baseline;
  // it is skipped when ETO_OPAQUE has already painted.
  if (dc->st.bkMode == OPAQUE && !(options & ETO_OPAQUE) && width > 0) {
    double asc = tm.tmAscent, desc = tm.tmDescent;
    PointD q[4] = {{org.x + up.x * asc, org.y + up.y * asc},
                   {org.x + u.x * width + up.x * asc, org.y + u.y * width + up.y * asc},
                   {org.x + u.x * width - up.x * desc, org.y + u.y * width - up.y * desc},
                   {org.x - up.x * desc, org.y - up.y * desc}};
    fillQuad(s, clip, q, bk);
  }
  ColorSink sink;
  sink.s = &s;
  sink.c = toPixel(dc->st.textColor);
  rf->rasterize(text, org.x, org.y, adv.empty() ? nullptr : adv.data(), clip, sink);
  return TRUE;
}

#else  // no font engine

struct FontData {};
ObjectPtr makeFontObject(const LOGFONTW*) { return nullptr; }
ObjectPtr makeStockFont(int) { return nullptr; }
const LOGFONTW* fontLogFont(const GdiObject&) { return nullptr; }
int fontGetObject(const GdiObject&, bool, int, void*) { return 0; }
// Without a font engine the call is recorded and reports success.
static BOOL textOut(HDC hdc, int x, int y, UINT options, const RECT* rect, std::u16string_view text,
                    const INT* dx) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (dc->rec) dc->rec->onTextOutW(x, y, options, rect, text, dx);
  return TRUE;
}

#endif

}  // namespace w32::gdi

namespace w32 {
using namespace gdi;

// dx entries of Shift-JIS text go per byte; the wide form has one per unit.
static std::vector<INT> dxForUnits(std::string_view sjis, std::u16string_view text, const INT* dx) {
  // Bytes and units advance together: a lead byte with its trail gives one unit whose width is the
  // sum of both entries, so entries 8, 8 and then a single byte's 6 give widths 16 and 6. Units
  // beyond the bytes get 0.
  std::vector<INT> out;
  if (!dx) return out;
  size_t bi = 0;
  for (size_t ui = 0; ui < text.size(); ++ui) {
    int w = 0;
    if (bi < sjis.size()) {
      bool lead = isSjisLead(static_cast<unsigned char>(sjis[bi]));
      w = dx[bi];
      if (lead && bi + 1 < sjis.size()) {
        w += dx[bi + 1];
        bi += 2;
      } else {
        bi += 1;
      }
    }
    out.push_back(w);
  }
  return out;
}

BOOL TextOutW(HDC hdc, int x, int y, const char16_t* text, int count) {
  // A zero count with null text is accepted and draws nothing.
  if (count < 0 || (count > 0 && !text)) return FALSE;
  return textOut(hdc, x, y, 0, nullptr, std::u16string_view(text, size_t(count)), nullptr);
}

BOOL TextOutA(HDC hdc, int x, int y, const char* sjis, int count) {
  if (count < 0 || (count > 0 && !sjis)) return FALSE;
  std::u16string w = sjisToUtf16(std::string_view(sjis, size_t(count)));
  return textOut(hdc, x, y, 0, nullptr, w, nullptr);
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count,
                 const INT* dx) {
  if (count > 0x7FFFFFF || (count > 0 && !text)) return FALSE;
  return textOut(hdc, x, y, options, rect, std::u16string_view(text ? text : u"", count), dx);
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* sjis, UINT count,
                 const INT* dx) {
  if (count > 0x7FFFFFF || (count > 0 && !sjis)) return FALSE;
  std::string_view s(sjis ? sjis : "", count);
  std::u16string w = sjisToUtf16(s);
  // With ETO_PDY the narrow dx is dropped and the flag cleared, so textOut never reads it as
  // pairs.
  std::vector<INT> d = dxForUnits(s, w, (options & ETO_PDY) ? nullptr : dx);
  return textOut(hdc, x, y, options & ~ETO_PDY, rect, w, d.empty() ? nullptr : d.data());
}

BOOL GetTextExtentPoint32W(HDC hdc, const char16_t* text, int count, SIZE* size) {
  Dc* dc = getDc(hdc);
  if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
#if W32_HAVE_FONTS
  TextScale ts = textScale(*dc);
  const RealizedFont* rf = realize(*dc, ts);
  if (!rf) return FALSE;
  SIZE e = rf->extent(std::u16string_view(text, size_t(count)));
  // The extent goes back to logical units, then the extra spacing is added once per unit: device
  // 30 at sx 1.5 with charExtra 2 over 4 units gives 28.
  size->cx = LONG(std::lround(e.cx / ts.sx)) + dc->st.charExtra * count;
  size->cy = LONG(std::lround(e.cy / ts.sy));
  return TRUE;
#else
  (void)text;
  return FALSE;
#endif
}

BOOL GetTextExtentPoint32A(HDC hdc, const char* sjis, int count, SIZE* size) {
  if (count < 0 || (count > 0 && !sjis)) return FALSE;
  std::u16string w = sjisToUtf16(std::string_view(sjis ? sjis : "", size_t(count)));
  // Extra spacing counts per UTF-16 unit after conversion, not per Shift-JIS byte.
  return GetTextExtentPoint32W(hdc, w.data(), int(w.size()), size);
}

BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm) {
  Dc* dc = getDc(hdc);
  if (!dc || !tm) return FALSE;
#if W32_HAVE_FONTS
  TextScale ts = textScale(*dc);
  const RealizedFont* rf = realize(*dc, ts);
  if (!rf) return FALSE;
  TEXTMETRICW m = rf->metrics();
  // Metrics go back to logical units only when the mapping scales: heights by sy, widths by sx.
  if (!dc->xf.offsetOnly) {
    auto ly = [&](LONG v) { return LONG(std::lround(v / ts.sy)); };
    auto lx = [&](LONG v) { return LONG(std::lround(v / ts.sx)); };
    m.tmHeight = ly(m.tmHeight);
    m.tmAscent = ly(m.tmAscent);
    m.tmDescent = ly(m.tmDescent);
    m.tmInternalLeading = ly(m.tmInternalLeading);
    m.tmExternalLeading = ly(m.tmExternalLeading);
    m.tmAveCharWidth = lx(m.tmAveCharWidth);
    m.tmMaxCharWidth = lx(m.tmMaxCharWidth);
    m.tmOverhang = lx(m.tmOverhang);
  }
  *tm = m;
  return TRUE;
#else
  return FALSE;
#endif
}

BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm) {
#if W32_HAVE_FONTS
  TEXTMETRICW w;
  if (!tm || !GetTextMetricsW(hdc, &w)) return FALSE;
  *tm = toTextMetricA(w);
  return TRUE;
#else
  (void)hdc;
  (void)tm;
  return FALSE;
#endif
}

// Converted to the wide form, so both forms create the same font object.
HFONT CreateFontIndirectA(const LOGFONTA* lf) {
#if W32_HAVE_FONTS
  if (!lf) return 0;
  LOGFONTW w = toLogFontW(*lf);
  return CreateFontIndirectW(&w);
#else
  (void)lf;
  return 0;
#endif
}

}  // namespace w32
