// MetafileCanvas: a recording DC whose calls become EMF records.
#include "platform/metafile/metafile_canvas.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/recorder.h"
#include "platform/metafile/emf_mapping.h"
#include "platform/system/memory.h"

namespace w32 {

namespace {

// Used to turn escapement, in tenths of a degree, into radians.
constexpr double kPi = 3.14159265358979323846;

// Decides whether points can go into the 16-bit record types.
bool fits16(int v) { return v >= INT16_MIN && v <= INT16_MAX; }
int clampedInt(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// The difference is taken in int64 before clamping, so extreme rectangles do not overflow.
int width(const RECT& r) { return clampedInt(int64_t(r.right) - r.left); }
int height(const RECT& r) { return clampedInt(int64_t(r.bottom) - r.top); }

}  // namespace

// Turns each call of the recording DC into a framed EMF record in buf_ and counts them in count_.
// Alongside it keeps a State: mapping, selected object indexes, current point and measuring font.
// From that State it grows the device-pixel bounds of everything drawn. It also gives each GDI
// handle an object-table index and writes its creation record on first use. MetafileCanvas::Close
// takes the buffer, the count, the handle numbers and the bounds into the Metafile.
class EmfRecorder : public GdiRecorder {
 public:
  // Pixels per millimetre come from the logical dpi of the caps, with 96 when that is not
  // positive: 96 / 25.4 = 3.78. The mapping gets the same scale. The measuring font spec starts at
  // height -16 and weight 400, and is realised only when text needs it.
  explicit EmfRecorder(const DeviceCaps& caps) : caps_(caps) {
    pxPerMmX_ = caps.logPixelsX > 0 ? caps.logPixelsX / 25.4 : 96 / 25.4;
    pxPerMmY_ = caps.logPixelsY > 0 ? caps.logPixelsY / 25.4 : 96 / 25.4;
    st_.map.pxPerMmX = pxPerMmX_;
    st_.map.pxPerMmY = pxPerMmY_;
    buf_.reserve(size_t(1) << 16);
    LOGFONTW lf;
    lf.lfHeight = -16;
    lf.lfWeight = 400;
    setFont(lf);
  }

  // ---- result ---------------------------------------------------------------
  const DeviceCaps& caps() const { return caps_; }
  // Moves the buffer out, so the records can be taken only once.
  std::vector<uint8_t> takeRecords() { return std::move(buf_); }
  // Grows capacity only when the free space is short of more, and then advises huge pages for the
  // new block.
  void reserve(size_t more) {
    if (more > buf_.capacity() - buf_.size()) {
      buf_.reserve(buf_.size() + more);
      AdviseHugePages(buf_.data(), buf_.capacity());
    }
  }
  size_t recordCount() const { return count_; }
  // Counts every slot, including slot 0, capped at 0xFFFF.
  uint16_t handleCount() const { return uint16_t(std::min<size_t>(slots_.size(), 0xFFFF)); }
  // 1 + the highest object index a creation record uses (0: none).
  size_t createdHandles() const { return created_; }
  // Left and top are floored, right and bottom ceiled, so the inclusive pixel box covers
  // fractional extents. The empty answer has right < left, which Close checks.
  RECT bounds() const {
    if (bl_ > br_) return RECT{0, 0, -1, -1};  // nothing drawn
    return RECT{toBound(std::floor(bl_)), toBound(std::floor(bt_)), toBound(std::ceil(br_)),
                toBound(std::ceil(bb_))};
  }

  // ---- objects ----------------------------------------------------------------
  void onSelectObject(const GdiObjectInfo& o) override {
    if (o.type != OBJ_PEN && o.type != OBJ_EXTPEN && o.type != OBJ_BRUSH && o.type != OBJ_FONT)
      return;
    uint32_t ih = indexFor(o);
    select(ih);
    if (o.type == OBJ_PEN || o.type == OBJ_EXTPEN) {
      st_.pen = ih;
      UINT style = o.type == OBJ_PEN ? o.pen.lopnStyle : o.extPen.elpPenStyle;
      st_.penWidth = (style & PS_STYLE_MASK) == PS_NULL ? 0
                     : o.type == OBJ_PEN            ? o.pen.lopnWidth.x
                                                    : double(o.extPen.elpWidth);
    } else if (o.type == OBJ_BRUSH) {
      st_.brush = ih;
    } else if (o.font) {
      st_.font = ih;
      setFont(*o.font);
    }
  }

  // Only handles in table_ produce a DELETEOBJECT; stock objects never enter it. Freeing the slot
  // lets allocSlot hand the index out again.
  void onDeleteObject(HGDIOBJ handle) override {
    auto it = table_.find(handle);
    if (it == table_.end()) return;
    uint32_t ih = it->second;
    table_.erase(it);
    begin(EMR_DELETEOBJECT);
    u32(ih);
    end();
    if (ih < slots_.size()) slots_[ih] = false;
  }

  // ---- state ---------------------------------------------------------------------
  void onSetMapMode(int mode) override {
    mapDirty_ = true;
    st_.map.setMapMode(mode);
    rec1(EMR_SETMAPMODE, uint32_t(mode));
  }
  void onSetWindowOrg(int x, int y) override {
    mapDirty_ = true;
    st_.map.wox = x, st_.map.woy = y;
    rec2(EMR_SETWINDOWORGEX, x, y);
  }
  void onSetWindowExt(int cx, int cy) override {
    mapDirty_ = true;
    st_.map.setWindowExt(cx, cy);
    rec2(EMR_SETWINDOWEXTEX, cx, cy);
  }
  void onSetViewportOrg(int x, int y) override {
    mapDirty_ = true;
    st_.map.vox = x, st_.map.voy = y;
    rec2(EMR_SETVIEWPORTORGEX, x, y);
  }
  void onSetViewportExt(int cx, int cy) override {
    mapDirty_ = true;
    st_.map.setViewportExt(cx, cy);
    rec2(EMR_SETVIEWPORTEXTEX, cx, cy);
  }
  void onSetWorldTransform(const XFORM& xf) override {
    mapDirty_ = true;
    st_.map.setWorld(xf);
    begin(EMR_SETWORLDTRANSFORM);
    xform(xf);
    end();
  }
  void onModifyWorldTransform(const XFORM& xf, DWORD mode) override {
    mapDirty_ = true;
    st_.map.modifyWorld(xf, mode);
    begin(EMR_MODIFYWORLDTRANSFORM);
    xform(xf);
    u32(mode);
    end();
  }
  void onSetTextColor(COLORREF c) override { rec1(EMR_SETTEXTCOLOR, c); }
  void onSetBkColor(COLORREF c) override { rec1(EMR_SETBKCOLOR, c); }
  void onSetBkMode(int mode) override { rec1(EMR_SETBKMODE, uint32_t(mode)); }
  void onSetTextAlign(UINT align) override {
    st_.textAlign = align;
    rec1(EMR_SETTEXTALIGN, align);
  }
  void onSetROP2(int rop2) override { rec1(EMR_SETROP2, uint32_t(rop2)); }
  void onSetStretchBltMode(int mode) override { rec1(EMR_SETSTRETCHBLTMODE, uint32_t(mode)); }
  void onSetPolyFillMode(int mode) override { rec1(EMR_SETPOLYFILLMODE, uint32_t(mode)); }
  void onSetArcDirection(int dir) override { rec1(EMR_SETARCDIRECTION, uint32_t(dir)); }
  void onSetBrushOrg(int x, int y) override { rec2(EMR_SETBRUSHORGEX, x, y); }
  // Writes no record: the extra spacing is folded into the advances that onTextOutW records.
  void onSetTextCharacterExtra(int extra) override { st_.textExtra = extra; }
  // The whole State is pushed, so RestoreDC brings back mapping, objects and measuring font
  // together.
  void onSaveDC() override {
    stack_.push_back(st_);
    begin(EMR_SAVEDC);
    end();
  }
  // An absolute level becomes a relative one: with 3 saved, level 1 pops 3 and level -1 pops 1.
  // Out-of-range levels record nothing. This is the same rule as EmfRestoreLevels.
  void onRestoreDC(int level) override {
    // EMF only knows relative levels.
    size_t pop = 0;
    if (level < 0) pop = size_t(-int64_t(level));
    else if (level > 0 && size_t(level) <= stack_.size()) pop = stack_.size() - size_t(level) + 1;
    if (pop == 0 || pop > stack_.size()) return;
    st_ = stack_[stack_.size() - pop];
    stack_.resize(stack_.size() - pop);
    mapDirty_ = true;
    rec1(EMR_RESTOREDC, uint32_t(-int32_t(pop)));
  }

  // ---- clipping ------------------------------------------------------------------------
  void onIntersectClipRect(const RECT& r) override {
    begin(EMR_INTERSECTCLIPRECT);
    rect(r);
    end();
  }
  // A null box writes an empty region with RGN_COPY. Otherwise it writes 48 region bytes: a
  // 32-byte header (size, type, one rectangle, 16 bytes of rectangles, the bounding box) followed
  // by the rectangle itself.
  void onSelectClipRgn(const RECT* box, int mode) override {
    begin(EMR_EXTSELECTCLIPRGN);
    if (!box) {
      u32(0);
      u32(RGN_COPY);
      end();
      return;
    }
    u32(48);  // RGNDATAHEADER + one rectangle
    u32(uint32_t(mode));
    u32(32);
    u32(1);  // RDH_RECTANGLES
    u32(1);
    u32(16);
    rect(*box);
    rect(*box);
    end();
  }
  void onOffsetClipRgn(int dx, int dy) override { rec2(EMR_OFFSETCLIPRGN, dx, dy); }

  // ---- drawing --------------------------------------------------------------------------------
  void onMoveTo(int x, int y) override {
    st_.cur = POINT{x, y};
    rec2(EMR_MOVETOEX, x, y);
  }
  // Both ends grow the bounds by half the pen width.
  void onLineTo(int x, int y) override {
    addLogical(st_.cur.x, st_.cur.y, penHalf());
    addLogical(x, y, penHalf());
    st_.cur = POINT{x, y};
    rec2(EMR_LINETO, x, y);
  }
  // The same MOVETOEX and LINETO records as the two calls for each pair,
  // written in one step.
  void onLineSegments(const POINT* pts, size_t segments) override {
    uint8_t* p = ByteWriter(buf_).grow(segments * 32);
    for (size_t i = 0; i < segments; ++i, p += 32) {
      const POINT a = pts[2 * i], b = pts[2 * i + 1];
      if constexpr (std::endian::native == std::endian::little) {
        const uint32_t rec[8] = {EMR_MOVETOEX, 16, uint32_t(a.x), uint32_t(a.y),
                                 EMR_LINETO,   16, uint32_t(b.x), uint32_t(b.y)};
        std::memcpy(p, rec, 32);
      } else {
        ByteWriter::put32(p, EMR_MOVETOEX), ByteWriter::put32(p + 4, 16);
        ByteWriter::put32(p + 8, uint32_t(a.x)), ByteWriter::put32(p + 12, uint32_t(a.y));
        ByteWriter::put32(p + 16, EMR_LINETO), ByteWriter::put32(p + 20, 16);
        ByteWriter::put32(p + 24, uint32_t(b.x)), ByteWriter::put32(p + 28, uint32_t(b.y));
      }
    }
    count_ += 2 * segments;
    st_.cur = pts[2 * segments - 1];
    addLogicalPoints(pts, 2 * segments, penHalf());
  }
  void onPolyline(const POINT* pts, int count) override {
    poly(EMR_POLYLINE, EMR_POLYLINE16, pts, count);
  }
  // The current point starts the first segment, so it joins the bounds before the listed points.
  void onPolylineTo(const POINT* pts, int count) override {
    if (count <= 0) return;
    addLogical(st_.cur.x, st_.cur.y, penHalf());
    poly(EMR_POLYLINETO, EMR_POLYLINETO16, pts, count);
    st_.cur = pts[count - 1];
  }
  void onPolygon(const POINT* pts, int count) override {
    poly(EMR_POLYGON, EMR_POLYGON16, pts, count);
  }
  // A negative polys gives no counts, and polyPoly then writes nothing.
  void onPolyPolyline(const POINT* pts, const DWORD* counts, int polys) override {
    std::vector<uint32_t> c(counts, counts + std::max(polys, 0));
    polyPoly(EMR_POLYPOLYLINE, EMR_POLYPOLYLINE16, pts, c);
  }
  void onPolyPolygon(const POINT* pts, const INT* counts, int polys) override {
    std::vector<uint32_t> c;
    // Negative counts become 0.
    for (int i = 0; i < polys; ++i) c.push_back(uint32_t(std::max(counts[i], 0)));
    polyPoly(EMR_POLYPOLYGON, EMR_POLYPOLYGON16, pts, c);
  }
  void onRectangle(int l, int t, int r, int b) override { box(EMR_RECTANGLE, l, t, r, b); }
  void onEllipse(int l, int t, int r, int b) override { box(EMR_ELLIPSE, l, t, r, b); }
  void onRoundRect(int l, int t, int r, int b, int w, int h) override {
    addBox(l, t, r, b);
    begin(EMR_ROUNDRECT);
    rect(RECT{l, t, r, b});
    i32(w);
    i32(h);
    end();
  }
  // Chord is the kind left when no other matches. Only the box grows the bounds, not the radial
  // points.
  void onArc(ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) override {
    uint32_t type = kind == ArcKind::Arc     ? EMR_ARC
                    : kind == ArcKind::ArcTo ? EMR_ARCTO
                    : kind == ArcKind::Pie   ? EMR_PIE
                                             : EMR_CHORD;
    addBox(l, t, r, b);
    begin(type);
    rect(RECT{l, t, r, b});
    i32(xs);
    i32(ys);
    i32(xe);
    i32(ye);
    end();
  }
  // The pixel joins the bounds without a pen margin.
  void onSetPixel(int x, int y, COLORREF color) override {
    addLogical(x, y, 0);
    begin(EMR_SETPIXELV);
    i32(x);
    i32(y);
    u32(color);
    end();
  }
  // Adds nothing to the bounds.
  void onFloodFill(int x, int y, COLORREF color, UINT type) override {
    begin(EMR_EXTFLOODFILL);
    i32(x);
    i32(y);
    u32(color);
    u32(type);
    end();
  }
  // The given brush is selected only when it differs from the current one, and the current one is
  // selected back afterwards.
  void onFillRect(const RECT& r, const GdiObjectInfo& brush) override {
    withBrush(brush, [&] { blt(r.left, r.top, width(r), height(r), PATCOPY); });
  }
  // Draws four one-pixel PATCOPY bands. Example: rect 0,0,10,5 gives bands (0,0,10,1), (0,4,10,1),
  // (0,0,1,5) and (9,0,1,5).
  void onFrameRect(const RECT& r, const GdiObjectInfo& brush) override {
    withBrush(brush, [&] {
      int w = width(r), h = height(r);
      if (w <= 0 || h <= 0) return;
      blt(r.left, r.top, w, 1, PATCOPY);
      blt(r.left, r.bottom - 1, w, 1, PATCOPY);
      blt(r.left, r.top, 1, h, PATCOPY);
      blt(r.right - 1, r.top, 1, h, PATCOPY);
    });
  }
  void onInvertRect(const RECT& r) override {
    blt(r.left, r.top, width(r), height(r), DSTINVERT);
  }
  void onPatBlt(int x, int y, int w, int h, DWORD rop) override { blt(x, y, w, h, rop); }

  // Advances come from dx, as pairs when ETO_PDY is set, or else from the measuring font plus the
  // character extra. Their sum is the width used for the bounds. Empty text is recorded only when
  // opaque.
  void onTextOutW(int x, int y, UINT options, const RECT* clip, std::u16string_view text,
                  const INT* dx) override {
    uint32_t n = uint32_t(text.size());
    if (n == 0 && !(options & ETO_OPAQUE)) return;
    bool pdy = (options & ETO_PDY) != 0 && dx != nullptr;
    std::vector<int32_t> adv(size_t(n) * (pdy ? 2 : 1));
    double total = 0;
    for (uint32_t i = 0; i < n; ++i) {
      int a = dx ? dx[pdy ? 2 * i : i] : measure()->advance(text[i]) + st_.textExtra;
      if (pdy) {
        adv[2 * i] = a;
        adv[2 * i + 1] = dx[2 * i + 1];
      } else {
        adv[i] = a;
      }
      total += a;
    }
    POINT ref{x, y};
    if (st_.textAlign & TA_UPDATECP) ref = st_.cur;
    RECT tb = textBounds(ref, total);
    // With TA_UPDATECP the text starts at the current point and moves it along the escapement by
    // the total width. At 900 (90 degrees) the cosine is 0, so the point moves up by the total.
    if (st_.textAlign & TA_UPDATECP) {
      double a = st_.escapement * kPi / 1800;
      st_.cur = POINT{clampedInt(std::llround(std::clamp(ref.x + total * std::cos(a), -2e9, 2e9))),
                      clampedInt(std::llround(std::clamp(ref.y - total * std::sin(a), -2e9, 2e9)))};
    }
    // The EMRTEXT part starts at 36, which is where ReadEmfText looks. The string goes at 76,
    // padded to 4 bytes, and the advances follow it. Example: 3 characters take 6 bytes, padded to
    // 8, so offDx is 84.
    begin(EMR_EXTTEXTOUTW);
    rect(tb);
    u32(GM_COMPATIBLE);
    f32(float(100.0 / pxPerMmX_));  // exScale: 0.01 mm per device pixel
    f32(float(100.0 / pxPerMmY_));
    i32(ref.x);
    i32(ref.y);
    u32(n);
    uint32_t strBytes = (n * 2 + 3) & ~3u;
    u32(76);  // offString
    // Only the opaque, clipped and PDY options are kept. Without a clip, the empty rectangle
    // {0,0,-1,-1} is written.
    u32(options & (ETO_OPAQUE | ETO_CLIPPED | ETO_PDY));
    rect(clip ? *clip : RECT{0, 0, -1, -1});
    u32(n ? 76 + strBytes : 0);  // offDx
    for (char16_t c : text) buf_.push_back(uint8_t(c)), buf_.push_back(uint8_t(c >> 8));
    zeros(strBytes - n * 2);
    for (int32_t a : adv) i32(a);
    end();
  }

  // With no source it falls back to a plain pattern blt. A negative ws or hs is normalised, and
  // the source rectangle is clipped to the surface; nothing is recorded when it is empty. Rows are
  // copied bottom-up, 3 bytes per pixel, low byte first.
  void onStretchBlt(int x, int y, int w, int h, const Surface* src, int xs, int ys, int ws, int hs,
                    DWORD rop) override {
    if (!src) {
      blt(x, y, w, h, rop);
      return;
    }
    // The source rectangle, clipped to the source, as a bottom-up 24-bit DIB.
    int l = std::max(0, std::min(xs, xs + ws)), r = std::min(src->width, std::max(xs, xs + ws));
    int t = std::max(0, std::min(ys, ys + hs)), b = std::min(src->height, std::max(ys, ys + hs));
    if (l >= r || t >= b) return;
    int bw = r - l, bh = b - t;
    size_t row = DibRowBytes(bw, 24);
    std::vector<uint8_t> bits(row * size_t(bh), 0);
    for (int yy = 0; yy < bh; ++yy) {
      const Pixel* s = src->row(b - 1 - yy) + l;
      uint8_t* d = bits.data() + row * size_t(yy);
      for (int xx = 0; xx < bw; ++xx) {
        d[3 * xx] = uint8_t(s[xx]);
        d[3 * xx + 1] = uint8_t(s[xx] >> 8);
        d[3 * xx + 2] = uint8_t(s[xx] >> 16);
      }
    }
    BITMAPINFOHEADER bih;
    bih.biWidth = bw;
    bih.biHeight = bh;
    bih.biBitCount = 24;
    bih.biSizeImage = uint32_t(bits.size());
    // Destination scaled in proportion to the part of the source kept.
    double sx = ws != 0 ? double(w) / ws : 1, sy = hs != 0 ? double(h) / hs : 1;
    int dx0 = x + int(std::lround((l - std::min(xs, xs + ws)) * std::fabs(sx)));
    int dy0 = y + int(std::lround((t - std::min(ys, ys + hs)) * std::fabs(sy)));
    stretchDib(dx0, dy0, int(std::lround(bw * sx)), int(std::lround(bh * sy)), 0, 0, bw, bh,
               &bih, sizeof bih, bits.data(), bits.size(), DIB_RGB_COLORS, rop);
  }

  void onStretchDIBits(int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc,
                       int hSrc, const BITMAPINFO* info, size_t infoSize, const void* bits,
                       size_t bitsSize, UINT usage, DWORD rop) override {
    // Info below 12 or above 64 KiB, or bits from 2^31 bytes, are dropped silently.
    if (!info || infoSize < 12 || infoSize > 0x10000 || bitsSize > 0x7FFFFFFF) return;
    stretchDib(xDst, yDst, wDst, hDst, xSrc, ySrc, wSrc, hSrc, info, infoSize, bits, bitsSize,
               usage, rop);
  }

 private:
  // SaveDC and RestoreDC copy it as a whole. The object defaults are stock indexes tagged with
  // ENHMETA_STOCK_OBJECT.
  struct State {
    EmfMapping map;
    uint32_t pen = ENHMETA_STOCK_OBJECT | BLACK_PEN;
    uint32_t brush = ENHMETA_STOCK_OBJECT | WHITE_BRUSH;
    uint32_t font = ENHMETA_STOCK_OBJECT | SYSTEM_FONT;
    double penWidth = 0;
    UINT textAlign = 0;
    int textExtra = 0;
    double escapement = 0;
    // The font that measures text, realised when text first needs it: a
    // picture without text never sets up fonts.
    LOGFONTW measureSpec{};
    // Shared, so the copies of State on the stack reuse a realised font instead of realising it
    // again.
    std::shared_ptr<const RealizedFont> measure;
    POINT cur;
  };

  // ---- record writing ----------------------------------------------------------------------------
  void begin(uint32_t type) {
    start_ = buf_.size();
    u32(type);
    u32(0);
  }
  void end() {
    while ((buf_.size() - start_) % 4) buf_.push_back(0);
    ByteWriter(buf_).patchU32(start_ + 4, uint32_t(buf_.size() - start_));
    ++count_;
  }
  void u32(uint32_t v) { ByteWriter(buf_).u32(v); }
  void i32(int32_t v) { ByteWriter(buf_).i32(v); }
  void f32(float v) { ByteWriter(buf_).f32(v); }
  void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }
  void rect(const RECT& r) { ByteWriter(buf_).rect(r); }
  void xform(const XFORM& x) {
    f32(x.eM11), f32(x.eM12), f32(x.eM21), f32(x.eM22), f32(x.eDx), f32(x.eDy);
  }
  // Small fixed records in one step.
  void rec1(uint32_t type, uint32_t v) {
    uint8_t* p = ByteWriter(buf_).grow(12);
    ByteWriter::put32(p, type), ByteWriter::put32(p + 4, 12), ByteWriter::put32(p + 8, v);
    ++count_;
  }
  void rec2(uint32_t type, int32_t a, int32_t b) {
    uint8_t* p = ByteWriter(buf_).grow(16);
    ByteWriter::put32(p, type), ByteWriter::put32(p + 4, 16);
    ByteWriter::put32(p + 8, uint32_t(a)), ByteWriter::put32(p + 12, uint32_t(b));
    ++count_;
  }

  // ---- bounds --------------------------------------------------------------------------------------
  const Affine& toDevice() {
    if (mapDirty_) {
      device_ = st_.map.toDevice();
      devScale_ = device_.lengthScale();
      mapDirty_ = false;
    }
    return device_;
  }
  double penHalf() const { return st_.penWidth / 2; }
  // Non-finite points are skipped, so a degenerate mapping cannot poison the bounds.
  void addDevice(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    bl_ = std::min(bl_, x), br_ = std::max(br_, x);
    bt_ = std::min(bt_, y), bb_ = std::max(bb_, y);
  }
  // A logical point, grown by a logical margin (half a pen) on every side.
  void addLogical(double x, double y, double margin) {
    const Affine& m = toDevice();
    double px = m.mapX(x, y), py = m.mapY(x, y), d = margin * devScale_;
    addDevice(px - d, py - d);
    addDevice(px + d, py + d);
  }
  // Logical points, each grown by the margin, as addLogical adds them one by
  // one. Where x and y map each on their own (no rotation or shear), the
  // mapping keeps their order, so the corners of the points' logical box give
  // the same device bounds as every point would.
  void addLogicalPoints(const POINT* pts, size_t n, double margin) {
    if (n == 0) return;
    const Affine& m = toDevice();
    if (m.b == 0 && m.c == 0) {
      int x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
      for (size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, pts[i].x), x1 = std::max(x1, pts[i].x);
        y0 = std::min(y0, pts[i].y), y1 = std::max(y1, pts[i].y);
      }
      // Unless a corner leaves the range of doubles (where addLogical skips
      // points one by one), every point lies between them.
      const double d = margin * devScale_;
      bool finite = true;
      for (double v : {m.mapX(x0, y0), m.mapX(x1, y1), m.mapY(x0, y0), m.mapY(x1, y1)})
        finite = finite && std::isfinite(v - d) && std::isfinite(v + d);
      if (finite) {
        addLogical(x0, y0, margin);
        addLogical(x1, y1, margin);
        return;
      }
    }
    // With rotation or shear, or with corners out of range, every point is mapped on its own.
    for (size_t i = 0; i < n; ++i) addLogical(pts[i].x, pts[i].y, margin);
  }
  // The device box of a logical box (grown by the margin), added to the bounds.
  RECT deviceBoxOf(double l, double t, double r, double b, double margin) {
    const Affine& m = toDevice();
    double xs[4] = {m.mapX(l, t), m.mapX(r, t), m.mapX(l, b), m.mapX(r, b)};
    double ys[4] = {m.mapY(l, t), m.mapY(r, t), m.mapY(l, b), m.mapY(r, b)};
    double d = margin * devScale_;
    double x0 = *std::min_element(xs, xs + 4) - d, x1 = *std::max_element(xs, xs + 4) + d;
    double y0 = *std::min_element(ys, ys + 4) - d, y1 = *std::max_element(ys, ys + 4) + d;
    addDevice(x0, y0);
    addDevice(x1, y1);
    return RECT{toBound(std::floor(x0)), toBound(std::floor(y0)), toBound(std::ceil(x1)),
                toBound(std::ceil(y1))};
  }
  // Non-finite values become 0. The range is symmetric, so INT_MIN never appears.
  static int toBound(double v) {
    return std::isfinite(v) ? int(std::clamp(v, -2147483647.0, 2147483647.0)) : 0;
  }
  void addBox(int l, int t, int r, int b) { deviceBoxOf(l, t, r, b, penHalf()); }

  // The box is built in logical units around ref. A right alignment shifts it left by the width,
  // and centring shifts it by half: width 40 spans -20 to 20. A baseline alignment shifts it up by
  // the ascent, a bottom alignment by the height. The four corners are then rotated by the
  // escapement.
  RECT textBounds(POINT ref, double width) {
    TEXTMETRICW tm = measure()->metrics();
    double asc = tm.tmAscent, h = tm.tmHeight;
    double x0 = 0, y0 = 0;
    UINT ha = st_.textAlign & TA_CENTER, va = st_.textAlign & TA_BASELINE;
    if (ha == TA_RIGHT) x0 = -width;
    else if (ha == TA_CENTER) x0 = -width / 2;
    if (va == TA_BASELINE) y0 = -asc;
    else if (va == TA_BOTTOM) y0 = -h;
    double a = st_.escapement * kPi / 1800, c = std::cos(a), s = std::sin(a);
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    for (double cx : {x0, x0 + width})
      for (double cy : {y0, y0 + h}) {
        double px = ref.x + cx * c + cy * s, py = ref.y - cx * s + cy * c;
        l = std::min(l, px), r = std::max(r, px), t = std::min(t, py), b = std::max(b, py);
      }
    return deviceBoxOf(l, t, r, b, 0);
  }

  // ---- objects -------------------------------------------------------------------------------------
  uint32_t allocSlot() {
    if (slots_.empty()) slots_.push_back(true);  // index 0 is the metafile itself
    for (size_t i = 1; i < slots_.size(); ++i)
      if (!slots_[i]) {
        slots_[i] = true;
        return uint32_t(i);
      }
    slots_.push_back(true);
    return uint32_t(slots_.size() - 1);
  }

  // Stock objects get their tagged stock index with no creation record. A known handle reuses its
  // index. A new handle takes a slot, and its creation record is written at once.
  uint32_t indexFor(const GdiObjectInfo& o) {
    if (o.stockIndex >= 0) return ENHMETA_STOCK_OBJECT | uint32_t(o.stockIndex);
    auto it = table_.find(o.handle);
    if (it != table_.end()) return it->second;
    uint32_t ih = allocSlot();
    table_[o.handle] = ih;
    create(o, ih);
    return ih;
  }

  void select(uint32_t ih) {
    begin(EMR_SELECTOBJECT);
    u32(ih);
    end();
  }

  void create(const GdiObjectInfo& o, uint32_t ih) {
    // Only indexes below 0xFFFF of the four written types count, matching noteCreated in the
    // metafile.
    if (ih < 0xFFFF && (o.type == OBJ_PEN || o.type == OBJ_EXTPEN || o.type == OBJ_BRUSH ||
                        o.type == OBJ_FONT))
      created_ = std::max<size_t>(created_, ih + 1);
    switch (o.type) {
      case OBJ_PEN:
        begin(EMR_CREATEPEN);
        u32(ih);
        u32(o.pen.lopnStyle);
        i32(o.pen.lopnWidth.x);
        i32(0);
        u32(o.pen.lopnColor);
        end();
        break;
      case OBJ_EXTPEN: {
        // At most 16 style entries are written, the same limit the reader accepts for dashes.
        uint32_t n = o.styleEntries ? std::min<DWORD>(o.styleCount, 16) : 0;
        begin(EMR_EXTCREATEPEN);
        u32(ih);
        u32(0), u32(0), u32(0), u32(0);  // no brush bitmap
        u32(o.extPen.elpPenStyle);
        u32(o.extPen.elpWidth);
        // The brush style is reduced to null, hatched or solid.
        u32(o.extPen.elpBrushStyle == BS_NULL ? BS_NULL
            : o.extPen.elpBrushStyle == BS_HATCHED ? BS_HATCHED
                                                   : BS_SOLID);
        u32(o.extPen.elpColor);
        u32(uint32_t(o.extPen.elpHatch));
        u32(n);
        for (uint32_t i = 0; i < n; ++i) u32(o.styleEntries[i]);
        end();
        break;
      }
      case OBJ_BRUSH:
        // Pattern brushes with a non-empty surface become DIB pattern brushes. Any other style is
        // written as solid unless it is null or hatched, and a hatch is written only for hatched.
        if ((o.brush.lbStyle == BS_PATTERN || o.brush.lbStyle == BS_DIBPATTERN ||
             o.brush.lbStyle == BS_DIBPATTERNPT) &&
            o.pattern && o.pattern->width > 0 && o.pattern->height > 0) {
          patternBrush(*o.pattern, ih);
        } else {
          begin(EMR_CREATEBRUSHINDIRECT);
          u32(ih);
          UINT style = o.brush.lbStyle;
          if (style != BS_NULL && style != BS_HATCHED) style = BS_SOLID;
          u32(style);
          u32(o.brush.lbColor);
          u32(style == BS_HATCHED ? uint32_t(o.brush.lbHatch) : 0);
          end();
        }
        break;
      case OBJ_FONT: {
        const LOGFONTW& lf = *o.font;
        begin(EMR_EXTCREATEFONTINDIRECTW);
        u32(ih);
        i32(lf.lfHeight), i32(lf.lfWidth), i32(lf.lfEscapement), i32(lf.lfOrientation),
            i32(lf.lfWeight);
        buf_.insert(buf_.end(), {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet,
                                 lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,
                                 lf.lfPitchAndFamily});
        // Units from LF_FACESIZE - 1 on are written as 0, so the face name always ends within its
        // 32 units. The 64-unit full name is the same face name followed by zeros.
        auto name = [&](size_t units) {
          for (size_t i = 0; i < units; ++i) {
            char16_t c = i < LF_FACESIZE ? lf.lfFaceName[i] : 0;
            if (i >= LF_FACESIZE - 1) c = 0;
            buf_.push_back(uint8_t(c)), buf_.push_back(uint8_t(c >> 8));
          }
        };
        name(32);  // lfFaceName
        name(64);  // elfFullName
        zeros(64);  // elfStyle
        zeros(4 * 6 + 12);  // version, style size, match, reserved, vendor, culture, PANOSE
        end();
        break;
      }
      default: break;
    }
  }

  // The bitmap info sits at 32 and is 40 bytes long, so the bits start at 72. Rows go bottom-up,
  // each padded to DibRowBytes for 24 bits.
  void patternBrush(const Surface& p, uint32_t ih) {
    size_t row = DibRowBytes(p.width, 24);
    begin(EMR_CREATEDIBPATTERNBRUSHPT);
    u32(ih);
    u32(DIB_RGB_COLORS);
    u32(32);  // offBmi
    u32(40);  // cbBmi
    u32(72);  // offBits
    u32(uint32_t(row * size_t(p.height)));
    u32(40), i32(p.width), i32(p.height);
    ByteWriter(buf_).u16(1);
    ByteWriter(buf_).u16(24);
    u32(BI_RGB), u32(uint32_t(row * size_t(p.height))), u32(3780), u32(3780), u32(0), u32(0);
    for (int y = p.height - 1; y >= 0; --y) {
      const Pixel* s = p.row(y);
      for (int x = 0; x < p.width; ++x)
        buf_.insert(buf_.end(), {uint8_t(s[x]), uint8_t(s[x] >> 8), uint8_t(s[x] >> 16)});
      zeros(row - size_t(p.width) * 3);
    }
    end();
  }

  template <class F>
  void withBrush(const GdiObjectInfo& brush, F draw) {
    // After drawing, the brush of the state is selected again, so the player's selection matches
    // st_.
    uint32_t ih = indexFor(brush);
    if (ih != st_.brush) select(ih);
    draw();
    if (ih != st_.brush) select(st_.brush);
  }

  // The measuring font has escapement and orientation cleared, because textBounds rotates the box
  // itself. Dropping the realised font makes measure() realise the new one on demand.
  void setFont(const LOGFONTW& lf) {
    LOGFONTW m = lf;
    m.lfEscapement = 0;
    m.lfOrientation = 0;
    st_.escapement = lf.lfEscapement;
    st_.measureSpec = m;
    st_.measure.reset();
  }
  const RealizedFont* measure() {
    if (!st_.measure) st_.measure = RealizeFont(st_.measureSpec);
    return st_.measure.get();
  }

  // ---- drawing records ---------------------------------------------------------------------------------
  void box(uint32_t type, int l, int t, int r, int b) {
    addBox(l, t, r, b);
    begin(type);
    rect(RECT{l, t, r, b});
    end();
  }

  // The logical box of the points becomes a device box with the pen margin, which is then written
  // as the record's bounds.
  RECT pointsBox(const POINT* pts, size_t n) {
    if (n == 0) return RECT{0, 0, -1, -1};
    double l = pts[0].x, t = pts[0].y, r = l, b = t;
    for (size_t i = 1; i < n; ++i) {
      l = std::min<double>(l, pts[i].x), r = std::max<double>(r, pts[i].x);
      t = std::min<double>(t, pts[i].y), b = std::max<double>(b, pts[i].y);
    }
    return deviceBoxOf(l, t, r, b, penHalf());
  }

  void points(const POINT* pts, size_t n, bool small) {
    for (size_t i = 0; i < n; ++i) {
      if (small) {
        // The 16-bit cast is exact only because poly and polyPoly choose small after allSmall
        // confirmed every coordinate.
        ByteWriter(buf_).i16(int16_t(pts[i].x));
        ByteWriter(buf_).i16(int16_t(pts[i].y));
      } else {
        i32(pts[i].x), i32(pts[i].y);
      }
    }
  }

  static bool allSmall(const POINT* pts, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (!fits16(pts[i].x) || !fits16(pts[i].y)) return false;
    return true;
  }

  // A single coordinate outside int16, such as x = 40000, puts the whole list into the 32-bit
  // record type.
  void poly(uint32_t type32, uint32_t type16, const POINT* pts, int count) {
    if (count <= 0 || !pts) return;
    size_t n = size_t(count);
    bool small = allSmall(pts, n);
    RECT b = pointsBox(pts, n);
    begin(small ? type16 : type32);
    rect(b);
    u32(uint32_t(n));
    points(pts, n, small);
    end();
  }

  // The total is summed in uint64. Nothing is written when it is zero or above 2^28 points, and
  // pts must hold total points.
  void polyPoly(uint32_t type32, uint32_t type16, const POINT* pts,
                const std::vector<uint32_t>& counts) {
    uint64_t total = 0;
    for (uint32_t c : counts) total += c;
    if (counts.empty() || total == 0 || total > 0x10000000 || !pts) return;
    bool small = allSmall(pts, size_t(total));
    RECT b = pointsBox(pts, size_t(total));
    begin(small ? type16 : type32);
    rect(b);
    u32(uint32_t(counts.size()));
    u32(uint32_t(total));
    for (uint32_t c : counts) u32(c);
    points(pts, size_t(total), small);
    end();
  }

  // EMR_BITBLT without a source bitmap: a pattern or destination operation.
  void blt(int x, int y, int w, int h, DWORD rop) {
    if (w == 0 || h == 0) return;
    RECT b = deviceBoxOf(x, y, double(x) + w, double(y) + h, 0);
    begin(EMR_BITBLT);
    rect(b);
    i32(x), i32(y), i32(w), i32(h);
    u32(rop);
    i32(0), i32(0);
    xform(XFORM{});
    u32(0);                          // crBkColorSrc
    u32(DIB_RGB_COLORS);
    u32(0), u32(0), u32(0), u32(0);  // no bitmap
    end();
  }

  // The fixed part takes 80 bytes, so the info goes at 80 and the bits follow it, padded to 4.
  // Example: a 40-byte info puts the bits at 120.
  void stretchDib(int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                  const void* info, size_t infoSize, const void* bits, size_t bitsSize, UINT usage,
                  DWORD rop) {
    RECT b = deviceBoxOf(xd, yd, double(xd) + wd, double(yd) + hd, 0);
    uint32_t infoPadded = uint32_t((infoSize + 3) & ~size_t(3));
    begin(EMR_STRETCHDIBITS);
    rect(b);
    i32(xd), i32(yd), i32(xs), i32(ys), i32(ws), i32(hs);
    u32(80);
    u32(uint32_t(infoSize));
    u32(80 + infoPadded);
    u32(uint32_t(bitsSize));
    u32(usage);
    u32(rop);
    i32(wd), i32(hd);
    ByteWriter(buf_).bytes(info, infoSize);
    zeros(infoPadded - infoSize);
    if (bitsSize) ByteWriter(buf_).bytes(bits, bitsSize);
    end();
  }

  DeviceCaps caps_;
  double pxPerMmX_, pxPerMmY_;
  std::vector<uint8_t> buf_;
  size_t start_ = 0;
  // Counts every record written, including those of rec1, rec2 and onLineSegments.
  size_t count_ = 0;
  size_t created_ = 0;
  State st_;
  std::vector<State> stack_;
  // Maps live non-stock handles to their object indexes; slots_ marks which indexes are in use.
  std::unordered_map<HGDIOBJ, uint32_t> table_;
  std::vector<bool> slots_;
  bool mapDirty_ = true;
  Affine device_;
  double devScale_ = 1;
  // Bounds so far in device pixels; empty (left > right) until something is drawn.
  double bl_ = HUGE_VAL, bt_ = HUGE_VAL, br_ = -HUGE_VAL, bb_ = -HUGE_VAL;
};

// The default caps are overwritten by the reference DC's when one is given. The recording DC
// passes its calls to recorder_.
MetafileCanvas::MetafileCanvas(Metafile& mf, HDC reference) : mf_(mf) {
  DeviceCaps caps = GetDefaultDeviceCaps();
  if (reference) GetDCDeviceCaps(reference, &caps);
  recorder_ = std::make_shared<EmfRecorder>(caps);
  dc_ = CreateRecordingDC(recorder_, reference);
}

MetafileCanvas::~MetafileCanvas() { Close(); }

void MetafileCanvas::ReserveRecords(size_t bytes) {
  if (recorder_) recorder_->reserve(bytes);
}

// recorder_ is reset at the end, so a second Close, as from the destructor, does nothing. Size,
// dpi and the Enhanced flag survive the Clear. The reference micrometres are px * 25400 / dpi:
// 1920 px at 96 dpi give 508000.
void MetafileCanvas::Close() {
  if (!recorder_) return;
  if (dc_) DeleteDC(dc_);
  dc_ = 0;
  int mmw = mf_.MMWidth(), mmh = mf_.MMHeight(), dpi = mf_.ScreenDpi();
  bool enhanced = mf_.Enhanced();
  mf_.Clear();
  mf_.SetScreenDpi(dpi);
  mf_.SetEnhanced(enhanced);
  EmfRecorder& r = *recorder_;
  SIZE px{r.caps().horzRes, r.caps().vertRes};
  SIZE mm{r.caps().horzSizeMm, r.caps().vertSizeMm};
  int dpx = r.caps().logPixelsX > 0 ? r.caps().logPixelsX : 96;
  int dpy = r.caps().logPixelsY > 0 ? r.caps().logPixelsY : 96;
  SIZE um{int(int64_t(px.cx) * 25400 / dpx), int(int64_t(px.cy) * 25400 / dpy)};
  mf_.SetReferenceDevice(px, mm, um);
  size_t n = r.recordCount();
  size_t created = r.createdHandles();
  mf_.AppendRecordBytes(r.takeRecords(), n, created);
  RECT b = r.bounds();
  mf_.SetBounds(b);
  // The handle count is at least 1, as index 0 is the metafile itself.
  mf_.SetHandleCount(std::max<uint16_t>(r.handleCount(), 1));
  // With no size set beforehand, the frame comes from the bounds. Pixels are turned into
  // hundredths of a millimetre with +1 on the inclusive edges: bounds 0 to 99 at 96 dpi give 0 to
  // 2646. If nothing was drawn, no frame is set. A preset size becomes the frame at the origin.
  if (mmw == 0 && mmh == 0) {
    if (b.right >= b.left) {
      mf_.SetFrame(RECT{int(std::lround(b.left * 2540.0 / dpx)), int(std::lround(b.top * 2540.0 / dpy)),
                        int(std::lround((b.right + 1) * 2540.0 / dpx)),
                        int(std::lround((b.bottom + 1) * 2540.0 / dpy))});
    }
  } else {
    mf_.SetFrame(RECT{0, 0, mmw, mmh});
  }
  recorder_.reset();
}

}  // namespace w32
