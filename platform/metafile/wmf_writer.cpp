// Saving a metafile as a placeable WMF.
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
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/metafile/emf_mapping.h"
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

class WmfWriter {
 public:
  explicit WmfWriter(const Metafile& mf) : mf_(mf) {
    const EmfHeader& h = mf.Header();
    double umX = h.micrometers.cx > 0 ? h.micrometers.cx : h.millimeters.cx * 1000.0;
    double umY = h.micrometers.cy > 0 ? h.micrometers.cy : h.millimeters.cy * 1000.0;
    double pxmmX = h.device.cx > 0 && umX > 0 ? h.device.cx * 1000.0 / umX : 96 / 25.4;
    double pxmmY = h.device.cy > 0 && umY > 0 ? h.device.cy * 1000.0 / umY : 96 / 25.4;
    map_.pxPerMmX = pxmmX;
    map_.pxPerMmY = pxmmY;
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
    for (EmfRecord r : mf_) {
      if (r.type == EMR_EOF) break;
      record(r);
    }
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
      xf_ = toWmf_.after(map_.toDevice());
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

  struct Obj {
    std::vector<uint8_t> emf;  // the creation record, realised at first selection
    int slot = -1;
  };

  Obj* objAt(uint32_t ih) { return ih < objs_.size() ? &objs_[ih] : nullptr; }

  int realize(Obj& o) {
    if (o.slot >= 0) return o.slot;
    EmfRecord r{rdU32(o.emf.data()), o.emf.data(), uint32_t(o.emf.size())};
    o.slot = emitCreate(r);
    return o.slot;
  }

  // Writes the WMF creation record for an EMF object record; returns its slot.
  int emitCreate(const EmfRecord& r) {
    const Affine& m = xf();
    double ls = m.lengthScale();
    switch (r.type) {
      case EMR_CREATEPEN:
      case EMR_EXTCREATEPEN: {
        bool ext = r.type == EMR_EXTCREATEPEN;
        uint32_t style = ext ? r.u32(28) : r.u32(12);
        double width = ext ? ((style & PS_TYPE_MASK) == PS_GEOMETRIC ? r.u32(32) : 0) : r.i32(16);
        COLORREF color = (ext ? r.u32(40) : r.u32(24)) & 0x00FFFFFF;
        uint16_t s = uint16_t(style & (PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK));
        if ((s & PS_STYLE_MASK) > PS_INSIDEFRAME) s = uint16_t((s & ~PS_STYLE_MASK) | PS_DOT);
        int16_t w = width <= 0 ? 0 : std::max<int16_t>(1, clamp16(width * ls));
        return createPen(s, w, color);
      }
      case EMR_CREATEBRUSHINDIRECT:
        return createBrush(uint16_t(r.u32(12)), r.u32(16) & 0x00FFFFFF, uint16_t(r.u32(20)));
      case EMR_CREATEDIBPATTERNBRUSHPT:
      case EMR_CREATEMONOBRUSH: {
        uint32_t offBmi = r.u32(16), cbBmi = r.u32(20), offBits = r.u32(24), cbBits = r.u32(28);
        if (cbBmi < 12 || !r.has(offBmi, cbBmi) || !r.has(offBits, cbBits))
          return createBrush(BS_SOLID, RGB(128, 128, 128), 0);
        int slot = allocSlot();
        begin(META_DIBCREATEPATTERNBRUSH);
        u16(BS_DIBPATTERN);
        u16(uint16_t(r.u32(12) & 1));
        ByteWriter(body_).bytes(r.data + offBmi, cbBmi);
        ByteWriter(body_).bytes(r.data + offBits, cbBits);
        end();
        return slot;
      }
      case EMR_EXTCREATEFONTINDIRECTW: {
        int slot = allocSlot();
        double sy = std::hypot(m.c, m.d), sx = std::hypot(m.a, m.b);
        begin(META_CREATEFONTINDIRECT);
        i16(clamp16(r.i32(12) * sy));
        i16(clamp16(r.i32(16) * sx));
        i16(clamp16(r.i32(20)));
        i16(clamp16(r.i32(24)));
        i16(clamp16(r.i32(28)));
        for (int i = 32; i < 40; ++i) body_.push_back(r.data[i]);
        std::u16string face;
        for (int i = 0; i < LF_FACESIZE; ++i) {
          char16_t c = char16_t(rdU16(r.data + 40 + 2 * i));
          if (!c) break;
          face.push_back(c);
        }
        std::string bytes = faceBytes(face);
        bytes.resize(32, '\0');
        body_.insert(body_.end(), bytes.begin(), bytes.end());
        end();
        return slot;
      }
      default: return -1;
    }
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

  enum Kind { KPen, KBrush, KFont, KNone };
  static Kind kindOfStock(uint32_t idx) {
    if (idx <= NULL_BRUSH) return KBrush;
    if (idx <= NULL_PEN) return KPen;
    if (idx >= OEM_FIXED_FONT && idx <= DEFAULT_GUI_FONT && idx != DEFAULT_PALETTE) return KFont;
    return KNone;
  }
  static Kind kindOfRecord(uint32_t type) {
    switch (type) {
      case EMR_CREATEPEN:
      case EMR_EXTCREATEPEN: return KPen;
      case EMR_CREATEBRUSHINDIRECT:
      case EMR_CREATEDIBPATTERNBRUSHPT:
      case EMR_CREATEMONOBRUSH: return KBrush;
      case EMR_EXTCREATEFONTINDIRECTW: return KFont;
      default: return KNone;
    }
  }

  void selectSlot(int slot, Kind k) {
    if (slot < 0 || k == KNone) return;
    rec(META_SELECTOBJECT, {int16_t(slot)});
    selected_[k] = slot;
  }

  void selectObject(uint32_t ih) {
    if (ih & ENHMETA_STOCK_OBJECT) {
      uint32_t idx = ih & 0x7FFFFFFF;
      if (idx == DC_BRUSH) idx = WHITE_BRUSH;
      if (idx == DC_PEN) idx = BLACK_PEN;
      selectSlot(stockSlot(idx), kindOfStock(idx));
      if (kindOfStock(idx) == KFont) fontCharset_ = 0;
      return;
    }
    Obj* o = objAt(ih);
    if (!o || o->emf.empty()) return;
    Kind k = kindOfRecord(rdU32(o->emf.data()));
    selectSlot(realize(*o), k);
    if (k == KFont) fontCharset_ = o->emf.size() > 35 ? o->emf[35] : 0;
  }

  void deleteObject(uint32_t ih) {
    Obj* o = objAt(ih);
    if (!o || o->emf.empty()) return;
    if (o->slot >= 0) {
      Kind k = kindOfRecord(rdU32(o->emf.data()));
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
  void polyOut(uint16_t fn, const std::vector<P16>& pts) {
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

  bool readPoints(const EmfRecord& r, size_t off, uint32_t n, bool small, std::vector<P16>& out,
                  std::vector<double>* logical = nullptr) {
    size_t each = small ? 4 : 8;
    if (!r.has(off, size_t(n) * each)) return false;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* p = r.data + off + i * each;
      double x = small ? rdI16(p) : rdI32(p), y = small ? rdI16(p + 2) : rdI32(p + 4);
      out.push_back(pt(x, y));
      if (logical) logical->push_back(x), logical->push_back(y);
    }
    return true;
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

  void text(const EmfRecord& r) {
    if (!r.has(0, 76)) return;
    uint32_t n = r.u32(44), offString = r.u32(48), options = r.u32(52), offDx = r.u32(72);
    if (n == 0 || n > 0x8000 || !r.has(offString, size_t(n) * 2)) return;
    if (options & ETO_GLYPH_INDEX) return;
    bool pdy = (options & ETO_PDY) != 0;
    bool hasDx = offDx != 0 && r.has(offDx, size_t(n) * 4 * (pdy ? 2 : 1));
    P16 at = pt(r.i32(36), r.i32(40));
    const Affine& m = xf();
    double sx = std::hypot(m.a, m.b);
    // Characters to bytes, each advance on the first byte of its character.
    std::string bytes;
    std::vector<int16_t> dx;
    double run = 0, prev = 0;
    for (uint32_t i = 0; i < n; ++i) {
      char16_t c = char16_t(rdU16(r.data + offString + 2 * size_t(i)));
      std::string b;
      if (fontCharset_ != SHIFTJIS_CHARSET && c < 0x100) b.assign(1, char(c));
      else if (c < 0xD800 || c >= 0xE000) b = utf16ToSjis(std::u16string_view(&c, 1));
      if (b.empty() || b.size() > 2) b.assign(1, '?');
      double adv = hasDx ? r.i32(offDx + size_t(i) * 4 * (pdy ? 2 : 1)) : 0;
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
      boxParams(r.rect(56), b);
      for (int16_t v : b) i16(v);
    }
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    if (bytes.size() & 1) body_.push_back(0);
    if (hasDx)
      for (int16_t d : dx) i16(d);
    end();
  }

  void stretchDib(const EmfRecord& r, double xd, double yd, double wd, double hd, int xs, int ys,
                  int ws, int hs, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                  uint32_t cbBits, uint32_t usage, uint32_t rop) {
    if (cbBmi < 12 || !r.has(offBmi, cbBmi) || !r.has(offBits, cbBits)) return;
    P16 a = pt(xd, yd), b = pt(xd + wd, yd + hd);
    begin(META_STRETCHDIB);
    u32(rop);
    u16(uint16_t(usage & 1));
    i16(clamp16(hs)), i16(clamp16(ws)), i16(clamp16(ys)), i16(clamp16(xs));
    i16(int16_t(b.y - a.y)), i16(int16_t(b.x - a.x)), i16(a.y), i16(a.x);
    ByteWriter(body_).bytes(r.data + offBmi, cbBmi);
    ByteWriter(body_).bytes(r.data + offBits, cbBits);
    end();
  }

  void record(const EmfRecord& r) {
    switch (r.type) {
      case EMR_SETMAPMODE:
        if (r.has(0, 12)) map_.setMapMode(r.i32(8)), dirty_ = true;
        break;
      case EMR_SETWINDOWEXTEX:
        if (r.has(0, 16)) map_.setWindowExt(r.i32(8), r.i32(12)), dirty_ = true;
        break;
      case EMR_SETWINDOWORGEX:
        if (r.has(0, 16)) map_.wox = r.i32(8), map_.woy = r.i32(12), dirty_ = true;
        break;
      case EMR_SETVIEWPORTEXTEX:
        if (r.has(0, 16)) map_.setViewportExt(r.i32(8), r.i32(12)), dirty_ = true;
        break;
      case EMR_SETVIEWPORTORGEX:
        if (r.has(0, 16)) map_.vox = r.i32(8), map_.voy = r.i32(12), dirty_ = true;
        break;
      case EMR_SCALEVIEWPORTEXTEX:
        if (r.has(0, 24)) map_.scaleViewportExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20)), dirty_ = true;
        break;
      case EMR_SCALEWINDOWEXTEX:
        if (r.has(0, 24)) map_.scaleWindowExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20)), dirty_ = true;
        break;
      case EMR_SETWORLDTRANSFORM:
      case EMR_MODIFYWORLDTRANSFORM: {
        if (!r.has(0, r.type == EMR_SETWORLDTRANSFORM ? 32 : 36)) break;
        XFORM x{r.f32(8), r.f32(12), r.f32(16), r.f32(20), r.f32(24), r.f32(28)};
        if (r.type == EMR_SETWORLDTRANSFORM) map_.setWorld(x);
        else map_.modifyWorld(x, r.u32(32));
        dirty_ = true;
        break;
      }
      case EMR_SETTEXTCOLOR:
      case EMR_SETBKCOLOR:
        if (r.has(0, 12)) {
          begin(r.type == EMR_SETTEXTCOLOR ? META_SETTEXTCOLOR : META_SETBKCOLOR);
          u32(r.u32(8) & 0x00FFFFFF);
          end();
        }
        break;
      case EMR_SETBKMODE:
        if (r.has(0, 12)) rec(META_SETBKMODE, {int16_t(r.u32(8))});
        break;
      case EMR_SETTEXTALIGN:
        if (r.has(0, 12)) rec(META_SETTEXTALIGN, {int16_t(r.u32(8) & TA_MASK)});
        break;
      case EMR_SETROP2:
        if (r.has(0, 12)) rec(META_SETROP2, {int16_t(r.u32(8))});
        break;
      case EMR_SETPOLYFILLMODE:
        if (r.has(0, 12)) rec(META_SETPOLYFILLMODE, {int16_t(r.u32(8))});
        break;
      case EMR_SETSTRETCHBLTMODE:
        if (r.has(0, 12)) rec(META_SETSTRETCHBLTMODE, {int16_t(r.u32(8))});
        break;
      case EMR_SAVEDC:
        stack_.push_back(Saved{map_, selected_[0], selected_[1], selected_[2], fontCharset_});
        rec(META_SAVEDC, {});
        break;
      case EMR_RESTOREDC: {
        if (!r.has(0, 12)) break;
        int32_t rel = r.i32(8);
        if (rel >= 0 || size_t(-int64_t(rel)) > stack_.size()) break;
        size_t keep = stack_.size() - size_t(-int64_t(rel));
        const Saved& s = stack_[keep];
        map_ = s.map;
        selected_[0] = s.pen, selected_[1] = s.brush, selected_[2] = s.font;
        fontCharset_ = s.charset;
        stack_.resize(keep);
        dirty_ = true;
        rec(META_RESTOREDC, {int16_t(rel)});
        break;
      }

      case EMR_CREATEPEN:
      case EMR_EXTCREATEPEN:
      case EMR_CREATEBRUSHINDIRECT:
      case EMR_CREATEDIBPATTERNBRUSHPT:
      case EMR_CREATEMONOBRUSH:
      case EMR_EXTCREATEFONTINDIRECTW: {
        size_t need = r.type == EMR_EXTCREATEFONTINDIRECTW ? 104
                      : r.type == EMR_EXTCREATEPEN        ? 52
                      : r.type == EMR_CREATEPEN           ? 28
                      : r.type == EMR_CREATEBRUSHINDIRECT ? 24
                                                          : 32;
        if (!r.has(0, need)) break;
        uint32_t ih = r.u32(8);
        if (ih == 0 || ih >= 65536) break;
        if (ih >= objs_.size()) objs_.resize(ih + 1);
        deleteObject(ih);
        objs_[ih].emf.assign(r.data, r.data + r.size);
        break;
      }
      case EMR_SELECTOBJECT:
        if (r.has(0, 12)) selectObject(r.u32(8));
        break;
      case EMR_DELETEOBJECT:
        if (r.has(0, 12)) deleteObject(r.u32(8));
        break;

      case EMR_INTERSECTCLIPRECT:
      case EMR_EXCLUDECLIPRECT:
        if (r.has(0, 24)) {
          int16_t b[4];
          boxParams(r.rect(8), b);
          rec(r.type == EMR_INTERSECTCLIPRECT ? META_INTERSECTCLIPRECT : META_EXCLUDECLIPRECT,
              {b[3], b[2], b[1], b[0]});
        }
        break;

      case EMR_MOVETOEX:
        if (r.has(0, 16)) {
          cur_ = pt(r.i32(8), r.i32(12));
          rec(META_MOVETO, {cur_.y, cur_.x});
        }
        break;
      case EMR_LINETO:
        if (r.has(0, 16)) {
          cur_ = pt(r.i32(8), r.i32(12));
          rec(META_LINETO, {cur_.y, cur_.x});
        }
        break;
      case EMR_POLYLINE:
      case EMR_POLYLINE16:
      case EMR_POLYGON:
      case EMR_POLYGON16:
      case EMR_POLYLINETO:
      case EMR_POLYLINETO16:
      case EMR_POLYBEZIER:
      case EMR_POLYBEZIER16:
      case EMR_POLYBEZIERTO:
      case EMR_POLYBEZIERTO16: {
        if (!r.has(0, 28)) break;
        bool small = r.type >= EMR_POLYBEZIER16;
        std::vector<P16> pts;
        bool to = r.type == EMR_POLYLINETO || r.type == EMR_POLYLINETO16 ||
                  r.type == EMR_POLYBEZIERTO || r.type == EMR_POLYBEZIERTO16;
        if (to) pts.push_back(cur_);
        if (!readPoints(r, 28, r.u32(24), small, pts)) break;
        if (r.type == EMR_POLYBEZIER || r.type == EMR_POLYBEZIER16 ||
            r.type == EMR_POLYBEZIERTO || r.type == EMR_POLYBEZIERTO16)
          pts = flattenBeziers(pts, 0);
        bool polygon = r.type == EMR_POLYGON || r.type == EMR_POLYGON16;
        polyOut(polygon ? META_POLYGON : META_POLYLINE, pts);
        if (to && !pts.empty()) {
          cur_ = pts.back();
          rec(META_MOVETO, {cur_.y, cur_.x});
        }
        break;
      }
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYLINE16:
      case EMR_POLYPOLYGON:
      case EMR_POLYPOLYGON16: {
        if (!r.has(0, 32)) break;
        bool small = r.type == EMR_POLYPOLYLINE16 || r.type == EMR_POLYPOLYGON16;
        bool polygon = r.type == EMR_POLYPOLYGON || r.type == EMR_POLYPOLYGON16;
        uint32_t polys = r.u32(24), total = r.u32(28);
        if (!r.has(32, size_t(polys) * 4)) break;
        std::vector<P16> pts;
        if (!readPoints(r, 32 + size_t(polys) * 4, total, small, pts)) break;
        std::vector<uint32_t> counts;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < polys; ++i) sum += counts.emplace_back(r.u32(32 + size_t(i) * 4));
        if (sum > total) break;
        if (polygon && polys <= 0x7FFF && sum <= 0x7FFF) {
          begin(META_POLYPOLYGON);
          i16(int16_t(polys));
          for (uint32_t c : counts) i16(int16_t(c));
          for (size_t i = 0; i < sum; ++i) i16(pts[i].x), i16(pts[i].y);
          end();
          break;
        }
        size_t at = 0;
        for (uint32_t c : counts) {
          std::vector<P16> one(pts.begin() + at, pts.begin() + at + c);
          at += c;
          polyOut(polygon ? META_POLYGON : META_POLYLINE, one);
        }
        break;
      }
      case EMR_RECTANGLE:
      case EMR_ELLIPSE:
        if (r.has(0, 24)) {
          int16_t b[4];
          boxParams(r.rect(8), b);
          rec(r.type == EMR_RECTANGLE ? META_RECTANGLE : META_ELLIPSE, {b[3], b[2], b[1], b[0]});
        }
        break;
      case EMR_ROUNDRECT:
        if (r.has(0, 32)) {
          int16_t b[4];
          boxParams(r.rect(8), b);
          const Affine& m = xf();
          rec(META_ROUNDRECT, {clamp16(std::fabs(r.i32(28) * m.d)),
                               clamp16(std::fabs(r.i32(24) * m.a)), b[3], b[2], b[1], b[0]});
        }
        break;
      case EMR_ARC:
      case EMR_ARCTO:
      case EMR_CHORD:
      case EMR_PIE:
        if (r.has(0, 40)) {
          int16_t b[4];
          boxParams(r.rect(8), b);
          P16 s = pt(r.i32(24), r.i32(28)), e = pt(r.i32(32), r.i32(36));
          uint16_t fn = r.type == EMR_CHORD ? META_CHORD : r.type == EMR_PIE ? META_PIE : META_ARC;
          rec(fn, {e.y, e.x, s.y, s.x, b[3], b[2], b[1], b[0]});
        }
        break;
      case EMR_SETPIXELV:
        if (r.has(0, 20)) {
          P16 p = pt(r.i32(8), r.i32(12));
          begin(META_SETPIXEL);
          u32(r.u32(16) & 0x00FFFFFF);
          i16(p.y);
          i16(p.x);
          end();
        }
        break;
      case EMR_EXTFLOODFILL:
        if (r.has(0, 24)) {
          P16 p = pt(r.i32(8), r.i32(12));
          bool surface = r.u32(20) == FLOODFILLSURFACE;
          begin(surface ? META_EXTFLOODFILL : META_FLOODFILL);
          if (surface) u16(FLOODFILLSURFACE);
          u32(r.u32(16) & 0x00FFFFFF);
          i16(p.y);
          i16(p.x);
          end();
        }
        break;
      case EMR_EXTTEXTOUTW: text(r); break;
      case EMR_STRETCHDIBITS:
        if (r.has(0, 80))
          stretchDib(r, r.i32(24), r.i32(28), r.i32(72), r.i32(76), r.i32(32), r.i32(36),
                     r.i32(40), r.i32(44), r.u32(48), r.u32(52), r.u32(56), r.u32(60), r.u32(64),
                     r.u32(68));
        break;
      case EMR_BITBLT:
      case EMR_STRETCHBLT: {
        bool stretch = r.type == EMR_STRETCHBLT;
        if (!r.has(0, stretch ? 108 : 100)) break;
        int xd = r.i32(24), yd = r.i32(28), wd = r.i32(32), hd = r.i32(36);
        if (r.u32(88) == 0) {
          P16 a = pt(xd, yd), b = pt(double(xd) + wd, double(yd) + hd);
          begin(META_PATBLT);
          u32(r.u32(40));
          i16(int16_t(b.y - a.y)), i16(int16_t(b.x - a.x)), i16(a.y), i16(a.x);
          end();
          break;
        }
        stretchDib(r, xd, yd, wd, hd, r.i32(44), r.i32(48), stretch ? r.i32(100) : wd,
                   stretch ? r.i32(104) : hd, r.u32(84), r.u32(88), r.u32(92), r.u32(96),
                   r.u32(80), r.u32(40));
        break;
      }
      default: break;
    }
  }

  struct Saved {
    EmfMapping map;
    int pen, brush, font;
    int charset;
  };

  const Metafile& mf_;
  EmfMapping map_;
  Affine toWmf_, xf_;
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
