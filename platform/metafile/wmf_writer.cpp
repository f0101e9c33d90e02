// Saving a metafile as a placeable WMF: the WMF back end of the EMF player.
//
// WMF records carry 16-bit coordinates and know no world transform, so every
// EMF coordinate is taken through the stream's own mapping to reference-device
// pixels and then scaled into one logical space: the frame becomes
// (0, 0)-(W, H) with the longer side about 8000 units (never so many that
// units per inch leave 16 bits). The file sets MM_ANISOTROPIC with that window;
// the placeable header gives the same box and the units per inch. Pens and
// fonts are scaled with the coordinates; text goes out as Shift-JIS bytes
// (single bytes for fonts of other character sets when they fit).
#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/metafile/emf_mapping.h"
#include "platform/metafile/emf_player.h"
#include "platform/metafile/metafile.h"
#include "platform/system/codepage.h"

namespace w32 {

namespace {

constexpr uint16_t META_PATBLT = 0x061D;
constexpr double kWmfUnits = 8000;

int16_t clamp16(double v) {
  if (!(v == v)) return 0;
  return int16_t(std::clamp(std::floor(v + 0.5), -32768.0, 32767.0));
}

class WmfWriter final : public EmfBackEnd {
 public:
  explicit WmfWriter(const Metafile& mf) : mf_(mf) {
    double pxmmX = 0, pxmmY = 0;
    EmfReferencePixelsPerMm(mf.Header(), &pxmmX, &pxmmY);
    RECT f = mf.Frame();
    double fl = f.left * pxmmX / 100, ft = f.top * pxmmY / 100;
    double fw = std::max(1.0, (double(f.right) - f.left) * pxmmX / 100);
    double fh = std::max(1.0, (double(f.bottom) - f.top) * pxmmY / 100);
    double dpi = pxmmX * 25.4;
    scale_ = kWmfUnits / std::max(fw, fh);
    scale_ = std::min(scale_, 65535.0 / std::max(dpi, 1.0));  // units per inch fit 16 bits
    toWmf_ = Affine{scale_, 0, 0, scale_, -fl * scale_, -ft * scale_};
    boxW_ = std::clamp(int(std::lround(fw * scale_)), 1, 32767);
    boxH_ = std::clamp(int(std::lround(fh * scale_)), 1, 32767);
    inch_ = std::clamp(int(std::lround(dpi * scale_)), 1, 65535);
  }

  std::vector<uint8_t> write() {
    // Records first; the headers need their totals.
    rec(META_SETMAPMODE, {MM_ANISOTROPIC});
    rec(META_SETWINDOWORG, {0, 0});
    rec(META_SETWINDOWEXT, {int16_t(boxH_), int16_t(boxW_)});
    PlayEmfRecords(mf_, *this);
    rec(META_EOF, {});

    std::vector<uint8_t> out;
    ByteWriter w(out);
    // Placeable header.
    uint16_t words[10] = {uint16_t(WMF_PLACEABLE_KEY & 0xFFFF), uint16_t(WMF_PLACEABLE_KEY >> 16),
                          0, 0, 0, uint16_t(boxW_), uint16_t(boxH_), uint16_t(inch_), 0, 0};
    uint16_t sum = 0;
    for (uint16_t v : words) {
      w.u16(v);
      sum ^= v;
    }
    w.u16(sum);
    // META_HEADER.
    uint32_t totalWords = uint32_t((WMF_HEADER_SIZE + body_.size()) / 2);
    w.u16(1);  // memory metafile
    w.u16(9);  // header size in words
    w.u16(0x0300);
    w.u32(totalWords);
    w.u16(uint16_t(std::min<size_t>(slots_.size(), 0xFFFF)));
    w.u32(maxRecord_);
    w.u16(0);
    w.bytes(body_.data(), body_.size());
    return out;
  }

 private:
  // ---- state ------------------------------------------------------------------------------
  void setTransform(const Affine& logicalToReference) override {
    toReference_ = logicalToReference;
    dirty_ = true;
  }
  void setTextColor(COLORREF c) override {
    begin(META_SETTEXTCOLOR);
    u32(c);
    end();
  }
  void setBkColor(COLORREF c) override {
    begin(META_SETBKCOLOR);
    u32(c);
    end();
  }
  void setBkMode(int mode) override { rec(META_SETBKMODE, {int16_t(mode)}); }
  void setTextAlign(UINT align) override { rec(META_SETTEXTALIGN, {int16_t(align)}); }
  void setROP2(int rop2) override { rec(META_SETROP2, {int16_t(rop2)}); }
  void setPolyFillMode(int mode) override { rec(META_SETPOLYFILLMODE, {int16_t(mode)}); }
  void setStretchBltMode(int mode) override { rec(META_SETSTRETCHBLTMODE, {int16_t(mode)}); }
  void setArcDirection(int) override {
    // Skipped: WMF has no arc direction; its arcs run counter-clockwise, as
    // those of ours do.
  }
  void setBrushOrg(EmfPoint) override {
    // Skipped: WMF has no record for the brush origin.
  }
  void saveDC() override {
    stack_.push_back(Saved{selected_[0], selected_[1], selected_[2], fontCharset_});
    rec(META_SAVEDC, {});
  }
  // The player restores the mapping and then sets the transform.
  void restoreDC(size_t levels) override {
    size_t keep = stack_.size() - levels;
    const Saved& s = stack_[keep];
    selected_[0] = s.pen, selected_[1] = s.brush, selected_[2] = s.font;
    fontCharset_ = s.charset;
    stack_.resize(keep);
    rec(META_RESTOREDC, {int16_t(-int(levels))});
  }

 private:
  // ---- record output ------------------------------------------------------------
  void begin(uint16_t fn) {
    start_ = body_.size();
    ByteWriter w(body_);
    w.u32(0);
    w.u16(fn);
  }
  void end() {
    if ((body_.size() - start_) & 1) body_.push_back(0);
    uint32_t words = uint32_t((body_.size() - start_) / 2);
    ByteWriter(body_).patchU32(start_, words);
    maxRecord_ = std::max(maxRecord_, words);
  }
  void rec(uint16_t fn, std::initializer_list<int16_t> params) {
    begin(fn);
    for (int16_t p : params) ByteWriter(body_).i16(p);
    end();
  }
  void i16(int16_t v) { ByteWriter(body_).i16(v); }
  void u16(uint16_t v) { ByteWriter(body_).u16(v); }
  void u32(uint32_t v) { ByteWriter(body_).u32(v); }

  // ---- coordinates ----------------------------------------------------------------------
  const Affine& xf() {
    if (dirty_) {
      xf_ = toWmf_.after(toReference_);
      if (!xf_.finite()) xf_ = toWmf_;
      dirty_ = false;
    }
    return xf_;
  }
  struct P16 {
    int16_t x, y;
  };
  P16 pt(double x, double y) {
    const Affine& m = xf();
    return P16{clamp16(m.mapX(x, y)), clamp16(m.mapY(x, y))};
  }
  // A logical box -> WMF left, top, right, bottom.
  void boxParams(const RECT& r, int16_t out[4]) {
    P16 a = pt(r.left, r.top), b = pt(r.right, r.bottom);
    out[0] = std::min(a.x, b.x), out[1] = std::min(a.y, b.y);
    out[2] = std::max(a.x, b.x), out[3] = std::max(a.y, b.y);
  }

  // ---- object table ------------------------------------------------------------------------
  // WMF objects take the lowest free slot when created.
  uint16_t allocSlot() {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (!slots_[i]) {
        slots_[i] = true;
        return uint16_t(i);
      }
    slots_.push_back(true);
    return uint16_t(slots_.size() - 1);
  }

  enum Kind { KPen, KBrush, KFont, KNone };

  // An EMF object, realised as a WMF object (with the transform of that
  // time) when first selected.
  struct Obj {
    Kind kind = KNone;
    EmfPen pen;
    EmfBrush brush;
    std::vector<uint8_t> pattern;  // a pattern brush's BITMAPINFO and bits
    uint32_t patternInfoSize = 0, patternUsage = 0;
    LOGFONTW font;
    int slot = -1;
  };

  Obj* objAt(uint32_t ih) { return ih < objs_.size() ? &objs_[ih] : nullptr; }

  // The object at ih, after the one it held is deleted.
  Obj& newObject(uint32_t ih, Kind kind) {
    if (ih >= objs_.size()) objs_.resize(ih + 1);
    deleteObject(ih);
    objs_[ih].kind = kind;
    return objs_[ih];
  }

  void createPen(const EmfPen& f) override { newObject(f.index, KPen).pen = f; }
  void createBrush(const EmfBrush& f) override { newObject(f.index, KBrush).brush = f; }
  void createPatternBrush(const EmfPatternBrush& f) override {
    Obj& o = newObject(f.index, KBrush);
    o.pattern.assign(f.dib.info, f.dib.info + f.dib.infoSize);
    o.pattern.insert(o.pattern.end(), f.dib.bits, f.dib.bits + f.dib.bitsSize);
    o.patternInfoSize = f.dib.infoSize;
    o.patternUsage = f.dib.usage;
  }
  void createFont(uint32_t index, const LOGFONTW& lf) override { newObject(index, KFont).font = lf; }
  void createPalette(uint32_t index) override {
    // The slot's old object goes; the palette itself is not written, as
    // colours are written whole.
    if (index < objs_.size()) deleteObject(index);
  }

  // Writes the WMF creation record for an object; returns its slot.
  int realize(Obj& o) {
    if (o.slot >= 0) return o.slot;
    const Affine& m = xf();
    double ls = m.lengthScale();
    switch (o.kind) {
      case KPen: {
        const EmfPen& f = o.pen;
        uint16_t s = uint16_t(f.style & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK));
        if ((s & PS_STYLE_MASK) > PS_INSIDEFRAME) s = uint16_t((s & ~PS_STYLE_MASK) | PS_DOT);
        int16_t w = f.width <= 0 ? 0 : std::max<int16_t>(1, clamp16(f.width * ls));
        o.slot = createPen(s, w, f.color);
        break;
      }
      case KBrush:
        if (o.pattern.empty()) {
          o.slot = createBrush(uint16_t(o.brush.style), o.brush.color, uint16_t(o.brush.hatch));
        } else {
          o.slot = allocSlot();
          begin(META_DIBCREATEPATTERNBRUSH);
          u16(BS_DIBPATTERN);
          u16(uint16_t(o.patternUsage & 1));
          ByteWriter(body_).bytes(o.pattern.data(), o.pattern.size());
          end();
        }
        break;
      case KFont: {
        const LOGFONTW& lf = o.font;
        o.slot = allocSlot();
        double sy = std::hypot(m.c, m.d), sx = std::hypot(m.a, m.b);
        begin(META_CREATEFONTINDIRECT);
        i16(clamp16(lf.lfHeight * sy));
        i16(clamp16(lf.lfWidth * sx));
        i16(clamp16(lf.lfEscapement));
        i16(clamp16(lf.lfOrientation));
        i16(clamp16(lf.lfWeight));
        for (uint8_t b : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                          lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily})
          body_.push_back(b);
        std::u16string face;
        for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) face.push_back(lf.lfFaceName[i]);
        std::string bytes = faceBytes(face);
        bytes.resize(32, '\0');
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        end();
        break;
      }
      case KNone: break;
    }
    return o.slot;
  }

  // Face names go out in Shift-JIS, cut to 31 bytes without splitting a character.
  static std::string faceBytes(const std::u16string& face) {
    std::string s = utf16ToSjis(face);
    std::string out;
    for (size_t i = 0; i < s.size();) {
      size_t n = isSjisLead(uint8_t(s[i])) && i + 1 < s.size() ? 2 : 1;
      if (out.size() + n > 31) break;
      out.append(s, i, n);
      i += n;
    }
    return out;
  }

  int createPen(uint16_t style, int16_t width, COLORREF color) {
    int slot = allocSlot();
    begin(META_CREATEPENINDIRECT);
    u16(style);
    i16(width);
    i16(0);
    u32(color);
    end();
    return slot;
  }
  int createBrush(uint16_t style, COLORREF color, uint16_t hatch) {
    if (style != BS_SOLID && style != BS_NULL && style != BS_HATCHED) style = BS_SOLID;
    int slot = allocSlot();
    begin(META_CREATEBRUSHINDIRECT);
    u16(style);
    u32(color);
    u16(style == BS_HATCHED ? hatch : 0);
    end();
    return slot;
  }

  // Stock objects are made once, when first selected, and never deleted.
  int stockSlot(uint32_t idx) {
    if (idx >= stock_.size()) return -1;
    if (stock_[idx] >= 0) return stock_[idx];
    int slot = -1;
    switch (idx) {
      case WHITE_BRUSH: slot = createBrush(BS_SOLID, RGB(255, 255, 255), 0); break;
      case LTGRAY_BRUSH: slot = createBrush(BS_SOLID, RGB(192, 192, 192), 0); break;
      case GRAY_BRUSH: slot = createBrush(BS_SOLID, RGB(128, 128, 128), 0); break;
      case DKGRAY_BRUSH: slot = createBrush(BS_SOLID, RGB(64, 64, 64), 0); break;
      case BLACK_BRUSH: slot = createBrush(BS_SOLID, 0, 0); break;
      case NULL_BRUSH: slot = createBrush(BS_NULL, 0, 0); break;
      case WHITE_PEN: slot = createPen(PS_SOLID, 0, RGB(255, 255, 255)); break;
      case BLACK_PEN: slot = createPen(PS_SOLID, 0, 0); break;
      case NULL_PEN: slot = createPen(PS_NULL, 0, 0); break;
      default:
        if (idx >= OEM_FIXED_FONT && idx <= DEFAULT_GUI_FONT && idx != DEFAULT_PALETTE) {
          slot = allocSlot();
          begin(META_CREATEFONTINDIRECT);
          i16(clamp16(-12 * std::hypot(xf().c, xf().d)));
          for (int i = 0; i < 4; ++i) i16(0);
          body_.insert(body_.end(), 8, 0);
          body_.insert(body_.end(), 32, 0);
          end();
        }
        break;
    }
    stock_[idx] = slot;
    return slot;
  }

  static Kind kindOfStock(uint32_t idx) {
    if (idx <= NULL_BRUSH) return KBrush;
    if (idx <= NULL_PEN) return KPen;
    if (idx >= OEM_FIXED_FONT && idx <= DEFAULT_GUI_FONT && idx != DEFAULT_PALETTE) return KFont;
    return KNone;
  }

  void selectSlot(int slot, Kind k) {
    if (slot < 0 || k == KNone) return;
    rec(META_SELECTOBJECT, {int16_t(slot)});
    selected_[k] = slot;
  }

  void selectObject(uint32_t ih) override {
    if (ih & ENHMETA_STOCK_OBJECT) {
      uint32_t idx = ih & 0x7FFFFFFF;
      selectSlot(stockSlot(idx), kindOfStock(idx));
      if (kindOfStock(idx) == KFont) fontCharset_ = 0;
      return;
    }
    Obj* o = objAt(ih);
    if (!o || o->kind == KNone) return;
    Kind k = o->kind;
    selectSlot(realize(*o), k);
    if (k == KFont) fontCharset_ = o->font.lfCharSet;
  }

  void deleteObject(uint32_t ih) override {
    Obj* o = objAt(ih);
    if (!o || o->kind == KNone) return;
    if (o->slot >= 0) {
      Kind k = o->kind;
      // A selected object is swapped for a stock one first, then deleted.
      if (k != KNone && selected_[k] == o->slot && stack_.empty()) {
        uint32_t repl = k == KPen ? BLACK_PEN : k == KBrush ? WHITE_BRUSH : SYSTEM_FONT;
        selectSlot(stockSlot(repl), k);
      }
      if (k == KNone || selected_[k] != o->slot) {
        rec(META_DELETEOBJECT, {int16_t(o->slot)});
        slots_[size_t(o->slot)] = false;
      }
    }
    *o = Obj{};
  }

  // ---- drawing ------------------------------------------------------------------------------
  void polyOut(uint16_t fn, std::span<const P16> pts) {
    if (pts.size() < 2) return;
    size_t at = 0;
    while (at + 1 < pts.size()) {
      size_t n = std::min<size_t>(pts.size() - at, 16000);
      begin(fn);
      i16(int16_t(n));
      for (size_t i = 0; i < n; ++i) i16(pts[at + i].x), i16(pts[at + i].y);
      end();
      if (fn == META_POLYGON) break;  // a polygon cannot be split
      at += n - 1;
    }
  }


  static std::vector<P16> flattenBeziers(const std::vector<P16>& p, size_t first) {
    std::vector<P16> out;
    if (first >= p.size()) return out;
    out.push_back(p[first]);
    for (size_t i = first + 1; i + 2 < p.size(); i += 3) {
      P16 a = out.back(), b = p[i], c = p[i + 1], d = p[i + 2];
      for (int k = 1; k <= 16; ++k) {
        double t = k / 16.0, u = 1 - t;
        double x = u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x;
        double y = u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y;
        out.push_back(P16{clamp16(x), clamp16(y)});
      }
    }
    return out;
  }

  void text(const EmfText& t) override {
    // Texts of ours are wide; the bytes of an 8-bit one would need its
    // font's code page, so it is left out.
    if (!t.wide) return;
    const uint32_t n = t.count, options = t.options;
    if (n > 0x8000) return;
    bool pdy = (options & ETO_PDY) != 0;
    bool hasDx = !t.dx.empty();
    P16 at = pt(t.ref.x, t.ref.y);
    const Affine& m = xf();
    double sx = std::hypot(m.a, m.b);
    // Characters to bytes, each advance on the first byte of its character.
    std::string bytes;
    std::vector<int16_t> dx;
    double run = 0, prev = 0;
    for (uint32_t i = 0; i < n; ++i) {
      char16_t c = t.chars[i];
      std::string b;
      if (fontCharset_ != SHIFTJIS_CHARSET && c < 0x100) b.assign(1, char(c));
      else if (c < 0xD800 || c >= 0xE000) b = utf16ToSjis(std::u16string_view(&c, 1));
      if (b.empty() || b.size() > 2) b.assign(1, '?');
      double adv = hasDx ? t.dx[size_t(i) * (pdy ? 2 : 1)] : 0;
      run += adv * sx;
      double next = std::floor(run + 0.5);
      bytes += b;
      dx.push_back(clamp16(next - prev));
      if (b.size() == 2) dx.push_back(0);
      prev = next;
    }
    if (bytes.size() > 0x7FFF) return;
    uint16_t opts = uint16_t(options & (ETO_OPAQUE | ETO_CLIPPED));
    begin(META_EXTTEXTOUT);
    i16(at.y);
    i16(at.x);
    i16(int16_t(bytes.size()));
    u16(opts);
    if (opts) {
      int16_t b[4];
      boxParams(t.clip, b);
      for (int16_t v : b) i16(v);
    }
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    if (bytes.size() & 1) body_.push_back(0);
    if (hasDx)
      for (int16_t d : dx) i16(d);
    end();
  }

  void bitmap(const EmfBitmap& bm) override {
    P16 a = pt(bm.x, bm.y), b = pt(bm.x + bm.w, bm.y + bm.h);
    begin(META_STRETCHDIB);
    u32(bm.rop);
    u16(uint16_t(bm.dib.usage & 1));
    i16(clamp16(bm.hSrc)), i16(clamp16(bm.wSrc)), i16(clamp16(bm.ySrc)), i16(clamp16(bm.xSrc));
    i16(int16_t(b.y - a.y)), i16(int16_t(b.x - a.x)), i16(a.y), i16(a.x);
    ByteWriter(body_).bytes(bm.dib.info, bm.dib.infoSize);
    ByteWriter(body_).bytes(bm.dib.bits, bm.dib.bitsSize);
    end();
  }

  void patBlt(int xd, int yd, int wd, int hd, DWORD rop) override {
    P16 a = pt(xd, yd), b = pt(double(xd) + wd, double(yd) + hd);
    begin(META_PATBLT);
    u32(rop);
    i16(int16_t(b.y - a.y)), i16(int16_t(b.x - a.x)), i16(a.y), i16(a.x);
    end();
  }

  void intersectClipRect(const RECT& r) override { clipRect(META_INTERSECTCLIPRECT, r); }
  void excludeClipRect(const RECT& r) override { clipRect(META_EXCLUDECLIPRECT, r); }
  void clipRect(uint16_t fn, const RECT& r) {
    int16_t b[4];
    boxParams(r, b);
    rec(fn, {b[3], b[2], b[1], b[0]});
  }

  void moveTo(EmfPoint p) override {
    cur_ = pt(p.x, p.y);
    rec(META_MOVETO, {cur_.y, cur_.x});
  }
  void lineTo(EmfPoint p) override {
    cur_ = pt(p.x, p.y);
    rec(META_LINETO, {cur_.y, cur_.x});
  }

  void poly(EmfPoly kind, std::span<const EmfPoint> in) override {
    std::vector<P16> pts;
    bool to = kind == EmfPoly::PolylineTo || kind == EmfPoly::PolyBezierTo;
    if (to) pts.push_back(cur_);
    pts.reserve(pts.size() + in.size());
    for (const EmfPoint& p : in) pts.push_back(pt(p.x, p.y));
    if (kind == EmfPoly::PolyBezier || kind == EmfPoly::PolyBezierTo) pts = flattenBeziers(pts, 0);
    polyOut(kind == EmfPoly::Polygon ? META_POLYGON : META_POLYLINE, pts);
    if (to && !pts.empty()) {
      cur_ = pts.back();
      rec(META_MOVETO, {cur_.y, cur_.x});
    }
  }

  void polyPoly(bool polygon, std::span<const EmfPoint> in, std::span<const uint32_t> counts) override {
    std::vector<P16> pts;
    pts.reserve(in.size());
    for (const EmfPoint& p : in) pts.push_back(pt(p.x, p.y));
    uint64_t sum = 0;
    for (uint32_t c : counts) sum += c;
    if (polygon && counts.size() <= 0x7FFF && sum <= 0x7FFF) {
      begin(META_POLYPOLYGON);
      i16(int16_t(counts.size()));
      for (uint32_t c : counts) i16(int16_t(c));
      for (size_t i = 0; i < sum; ++i) i16(pts[i].x), i16(pts[i].y);
      end();
      return;
    }
    size_t at = 0;
    for (uint32_t c : counts) {
      polyOut(polygon ? META_POLYGON : META_POLYLINE, std::span<const P16>(pts).subspan(at, c));
      at += c;
    }
  }

  void shape(const EmfShapeFields& f) override {
    int16_t b[4];
    boxParams(f.box, b);
    switch (f.kind) {
      case EmfShape::Rect: rec(META_RECTANGLE, {b[3], b[2], b[1], b[0]}); break;
      case EmfShape::Ellipse: rec(META_ELLIPSE, {b[3], b[2], b[1], b[0]}); break;
      case EmfShape::RoundRect: {
        const Affine& m = xf();
        rec(META_ROUNDRECT, {clamp16(std::fabs(f.corner.cy * m.d)),
                             clamp16(std::fabs(f.corner.cx * m.a)), b[3], b[2], b[1], b[0]});
        break;
      }
      case EmfShape::Arc:
      case EmfShape::ArcTo:  // as an arc: WMF has no current position to carry
      case EmfShape::Chord:
      case EmfShape::Pie: {
        P16 s = pt(f.start.x, f.start.y), e = pt(f.end.x, f.end.y);
        uint16_t fn = f.kind == EmfShape::Chord ? META_CHORD : f.kind == EmfShape::Pie ? META_PIE : META_ARC;
        rec(fn, {e.y, e.x, s.y, s.x, b[3], b[2], b[1], b[0]});
        break;
      }
    }
  }

  void setPixel(EmfPoint at, COLORREF color) override {
    P16 p = pt(at.x, at.y);
    begin(META_SETPIXEL);
    u32(color);
    i16(p.y);
    i16(p.x);
    end();
  }

  void floodFill(EmfPoint at, COLORREF color, UINT mode) override {
    P16 p = pt(at.x, at.y);
    bool surface = mode == FLOODFILLSURFACE;
    begin(surface ? META_EXTFLOODFILL : META_FLOODFILL);
    if (surface) u16(FLOODFILLSURFACE);
    u32(color);
    i16(p.y);
    i16(p.x);
    end();
  }

  // ---- slots a WMF of ours leaves out -------------------------------------------------------
  void selectClipRegion(int, std::span<const RECT>) override {
    // Skipped: regions are not written; pictures of ours clip with
    // rectangles (intersectClipRect), which are.
  }
  void resetClip() override {}                  // as selectClipRegion
  void offsetClipRegion(int, int) override {}   // as selectClipRegion
  void selectClipPath(int) override {}          // as beginPath
  void beginPath() override {
    // Skipped: WMF has no paths; the figures inside a bracket are written
    // as they come.
  }
  void endPath() override {}              // as beginPath
  void closeFigure() override {}          // as beginPath
  void abortPath() override {}            // as beginPath
  void drawPath(bool, bool) override {}   // as beginPath: the figures were written
  void polyDraw(std::span<const EmfPoint>, std::span<const uint8_t>) override {
    // Skipped: not written (pictures of ours hold none).
  }
  void angleArc(EmfPoint, double, double, double) override {}  // as polyDraw
  void fillRegion(std::span<const RECT>, uint32_t) override {}  // as selectClipRegion
  void paintRegion(std::span<const RECT>) override {}           // as selectClipRegion

  struct Saved {
    int pen, brush, font;
    int charset;
  };

  const Metafile& mf_;
  Affine toWmf_, toReference_, xf_;
  bool dirty_ = true;
  double scale_ = 1;
  int boxW_ = 1, boxH_ = 1, inch_ = 96;
  std::vector<uint8_t> body_;
  size_t start_ = 0;
  uint32_t maxRecord_ = 0;
  std::vector<bool> slots_;
  std::vector<Obj> objs_;
  std::vector<int> stock_ = std::vector<int>(DEFAULT_GUI_FONT + 1, -1);
  int selected_[3] = {-1, -1, -1};
  int fontCharset_ = 0;
  P16 cur_{0, 0};
  std::vector<Saved> stack_;
};

}  // namespace

std::vector<uint8_t> Metafile::SaveToWmfBytes() const { return WmfWriter(*this).write(); }

}  // namespace w32
