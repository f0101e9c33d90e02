// Internal structures of the GDI layer: the handle table, objects, device
// contexts, transforms and the raster primitives shared by the .cpp files.
#pragma once
#include <cmath>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/recorder.h"

namespace w32::gdi {

struct FontData;  // text.cpp

struct GdiObject {
  DWORD type = 0;
  int stockIndex = -1;
  // Pens.
  LOGPEN pen;
  bool extended = false;
  EXTLOGPEN ext;
  std::vector<DWORD> styleEntries;
  // Brushes (and the brush of an extended pen).
  LOGBRUSH brush;
  std::shared_ptr<Surface> pattern;
  bool monoPattern = false;
  // Fonts.
  std::shared_ptr<FontData> font;
  // Bitmaps.
  std::shared_ptr<Surface> bitmap;
  HDC selectedIn = 0;
  // Regions.
  RECT rgn;
};
using ObjectPtr = std::shared_ptr<GdiObject>;

// logical -> device: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Transform {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  bool offsetOnly = true;  // m = identity and integer offsets ox, oy
  int ox = 0, oy = 0;
};

struct DcState {
  POINT cur;  // logical
  HGDIOBJ hPen = 0, hBrush = 0, hFont = 0, hBitmap = 0;
  ObjectPtr pen, brush, font, bitmap;
  COLORREF textColor = 0;
  COLORREF bkColor = 0x00FFFFFF;
  int bkMode = OPAQUE;
  UINT textAlign = 0;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFill = ALTERNATE;
  int arcDir = AD_COUNTERCLOCKWISE;
  POINT brushOrg;
  int charExtra = 0;
  int mapMode = MM_TEXT;
  POINT winOrg, vpOrg;
  SIZE winExt{1, 1}, vpExt{1, 1};
  int graphicsMode = GM_COMPATIBLE;
  XFORM world;
  bool hasClip = false;
  RECT clip;  // device
};

// The pen as the rasteriser needs it, derived when pen or mapping change.
struct PenCache {
  bool null = true;
  bool geometric = false;     // wide pen (device width > 1)
  bool insideFrame = false;
  Pixel color = 0;
  std::vector<uint8_t> dashBits;  // cosmetic style: 1 = on, one entry per pixel of the period
  int dashPeriod = 0;             // 0: solid
  double width = 1;           // device width of geometric pens
  UINT endCap = PS_ENDCAP_ROUND;
  UINT join = PS_JOIN_ROUND;
  std::vector<double> geoDash;    // geometric user style: device run lengths, on first
};

enum class DcKind { Surface, Memory, Recording };

struct Dc {
  HDC handle = 0;
  DcKind kind = DcKind::Surface;
  Surface* target = nullptr;  // null: record only
  std::shared_ptr<GdiRecorder> rec;
  DeviceCaps caps;
  DcState st;
  std::vector<DcState> saved;
  Transform xf;
  PenCache pen;
  int dashPos = 0;  // position in the cosmetic style pattern (pixels)
  std::shared_ptr<void> fontCache;  // realised font of the selected font (text.cpp)
  HGDIOBJ fontCacheFor = 0;
  Transform fontCacheXf;
};

// ---- Handle table --------------------------------------------------------------
struct Slot {
  HANDLE handle = 0;
  ObjectPtr obj;
  std::unique_ptr<Dc> dc;
};
extern std::vector<Slot> g_slots;

inline Slot* slotOf(HANDLE h) {
  uint32_t idx = (h & 0xFFFFF);
  if (idx == 0 || idx > g_slots.size()) return nullptr;
  Slot* s = &g_slots[idx - 1];
  return s->handle == h ? s : nullptr;
}
inline Dc* getDc(HDC h) {
  Slot* s = slotOf(h);
  return s ? s->dc.get() : nullptr;
}
inline GdiObject* getObj(HGDIOBJ h) {
  Slot* s = slotOf(h);
  return s ? s->obj.get() : nullptr;
}
ObjectPtr getObjPtr(HGDIOBJ h);
HANDLE allocHandle(ObjectPtr obj, std::unique_ptr<Dc> dc);
GdiObjectInfo describe(HGDIOBJ h, const GdiObject& o);
void updateTransform(Dc& dc);
void updatePen(Dc& dc);

// ---- Transforms ------------------------------------------------------------------
inline int roundToInt(double v) {
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int(std::floor(v + 0.5));
}
inline int clampToInt(long long v) {
  return v > 2147483647LL ? 2147483647 : v < -2147483647LL - 1 ? -2147483647 - 1 : int(v);
}
inline POINT toDevice(const Dc& dc, int x, int y) {
  if (dc.xf.offsetOnly)
    return POINT{clampToInt((long long)x + dc.xf.ox), clampToInt((long long)y + dc.xf.oy)};
  return POINT{roundToInt(dc.xf.m11 * x + dc.xf.m21 * y + dc.xf.dx),
               roundToInt(dc.xf.m12 * x + dc.xf.m22 * y + dc.xf.dy)};
}
struct PointD {
  double x, y;
};
inline PointD toDeviceD(const Dc& dc, double x, double y) {
  return PointD{dc.xf.m11 * x + dc.xf.m21 * y + dc.xf.dx, dc.xf.m12 * x + dc.xf.m22 * y + dc.xf.dy};
}
// Device length of a logical length along x.
double deviceScale(const Dc& dc);

// Device clip rectangle: surface bounds intersected with the clip region.
inline RECT clipRect(const Dc& dc) {
  RECT r{0, 0, dc.target->width, dc.target->height};
  if (dc.st.hasClip) {
    if (dc.st.clip.left > r.left) r.left = dc.st.clip.left;
    if (dc.st.clip.top > r.top) r.top = dc.st.clip.top;
    if (dc.st.clip.right < r.right) r.right = dc.st.clip.right;
    if (dc.st.clip.bottom < r.bottom) r.bottom = dc.st.clip.bottom;
  }
  return r;
}

// ---- Raster operations -------------------------------------------------------------
// Every ROP2 with a constant pen colour is d' = (d & a) ^ x on the 24 colour
// bits; a == 0 is a plain store.
struct Paint {
  Pixel a = 0, x = 0;
  bool idempotent() const { return (a & x) == 0; }
  bool nop() const { return a == 0x00FFFFFF && x == 0; }
};
inline Paint makePaint(int rop2, Pixel pen) {
  auto f = [rop2, pen](Pixel d) -> Pixel {
    Pixel p = pen;
    switch (rop2) {
      case R2_BLACK: return 0;
      case R2_NOTMERGEPEN: return ~(d | p);
      case R2_MASKNOTPEN: return d & ~p;
      case R2_NOTCOPYPEN: return ~p;
      case R2_MASKPENNOT: return p & ~d;
      case R2_NOT: return ~d;
      case R2_XORPEN: return d ^ p;
      case R2_NOTMASKPEN: return ~(d & p);
      case R2_MASKPEN: return d & p;
      case R2_NOTXORPEN: return ~(d ^ p);
      case R2_NOP: return d;
      case R2_MERGENOTPEN: return d | ~p;
      case R2_MERGEPEN: return d | p;
      case R2_MERGEPENNOT: return p | ~d;
      case R2_WHITE: return 0x00FFFFFF;
      default: return p;  // R2_COPYPEN
    }
  };
  Pixel f0 = f(0) & 0x00FFFFFF, f1 = f(0x00FFFFFF) & 0x00FFFFFF;
  return Paint{f0 ^ f1, f0};
}
inline Pixel applyRop2(int rop2, Pixel pen, Pixel d) {
  Paint p = makePaint(rop2, pen);
  return (d & p.a) ^ p.x;
}

// Fills [x0,x1) of row y (already clipped).
inline void paintSpan(Surface& s, int y, int x0, int x1, const Paint& p) {
  Pixel* row = s.row(y);
  if (p.a == 0) {
    for (int x = x0; x < x1; ++x) row[x] = p.x;
  } else {
    for (int x = x0; x < x1; ++x) row[x] = (row[x] & p.a) ^ p.x;
  }
}

// A brush as the rasteriser paints it (solid, hatch or pattern), with ROP2:
// one Paint per pixel of the tile (a 1x1 tile for solid brushes). Pixels a
// transparent hatch leaves alone are no-op paints.
struct BrushPainter {
  bool null = true;
  int pw = 1, ph = 1;
  std::vector<Paint> tile;
  std::vector<Pixel> colors;  // the brush colour per tile pixel (for ROP3 blits)
  int orgX = 0, orgY = 0;
  void span(Surface& s, int y, int x0, int x1) const;
};
// rop2 < 0: the brush is copied (PATCOPY) whatever the DC's mode.
void makeBrushPainter(const Dc& dc, const GdiObject* brush, int rop2, BrushPainter& out);

// Pixel masks for primitives that must touch each pixel once.
struct Mask {
  RECT box;  // device rectangle covered by the mask (within the clip)
  int w = 0, h = 0;
  std::vector<uint8_t> m;
  void reset(const RECT& b);
  uint8_t* at(int x, int y) { return &m[size_t(y - box.top) * size_t(w) + size_t(x - box.left)]; }
};

// Line primitives in device coordinates; the last pixel is left out.
void drawLine(Dc& dc, const RECT& clip, int x0, int y0, int x1, int y1, const Paint& paint,
              Mask* mask);
// drawLine on the surface for a line that is not wholly inside the clip
// (lineInside said false): clipped, then walked.
void drawClippedLine(Dc& dc, const RECT& clip, int x0, int y0, int x1, int y1, const Paint& paint);
void drawStyledLine(Dc& dc, const RECT& clip, int x0, int y0, int x1, int y1, const Paint& on,
                    const Paint* off, Mask* mask);
}  // namespace w32::gdi

namespace w32::gdi {
// text.cpp: fonts.
ObjectPtr makeFontObject(const LOGFONTW* lf);  // null when fonts are unavailable
ObjectPtr makeStockFont(int index);
const LOGFONTW* fontLogFont(const GdiObject& o);
int fontGetObject(const GdiObject& o, bool wide, int size, void* out);
extern std::vector<Dc*> g_recordingDcs;
}  // namespace w32::gdi
