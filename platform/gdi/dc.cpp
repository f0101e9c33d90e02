// Handle table, GDI objects, device contexts and their state.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_internal.h"

namespace w32::gdi {

// Slots are indexed by the low 20 bits of a handle minus one; each holds either a GDI object or a
// DC, never both, because every allocHandle call here passes one of them as null.
std::vector<Slot> g_slots;
// These are the DCs that currently have a recorder. DeleteObject walks this list to report
// deletions, and newDc, SetDCRecorder and DeleteDC keep it in step with each DC's recorder.
std::vector<Dc*> g_recordingDcs;
namespace {
// Indices of freed slots, reused last-in first-out before the slot vector grows.
std::vector<uint32_t> g_free;
// The generation goes into bits 20 and up of each handle, so a reused slot gets a different handle
// from its previous occupant until the 12-bit count wraps.
std::vector<uint16_t> g_gen;  // generation per slot
DeviceCaps g_defaultCaps;
// Indexed by the stock constant. GetStockObject accepts indices 0..19 only, and any index that
// ensureStock never fills stays 0.
HGDIOBJ g_stock[20] = {};
HBITMAP g_defaultBitmap = 0;
bool g_stockMade = false;
}  // namespace

// Builds a handle as generation << 20 | (slot index + 1). The first allocation into slot 0 has
// generation 1 and gives 0x100001; after that slot is freed and reused, generation 2 gives
// 0x200001. The DC, if any, also learns its own handle here.
HANDLE allocHandle(ObjectPtr obj, std::unique_ptr<Dc> dc) {
  uint32_t idx;
  if (!g_free.empty()) {
    idx = g_free.back();
    g_free.pop_back();
  } else {
    // The slot count is capped at 0xFFFFE, so index + 1 always fits in the low 20 bits. When the
    // table is full the caller gets 0.
    if (g_slots.size() >= 0xFFFFE) return 0;
    idx = uint32_t(g_slots.size());
    g_slots.emplace_back();
    g_gen.push_back(0);
  }
  // The generation is kept to 12 bits and skips 0, so 0xFFF wraps to 1 rather than 0.
  uint16_t gen = uint16_t((g_gen[idx] + 1) & 0xFFF);
  if (gen == 0) gen = 1;
  g_gen[idx] = gen;
  HANDLE h = (HANDLE(gen) << 20) | (idx + 1);
  Slot& s = g_slots[idx];
  s.handle = h;
  s.obj = std::move(obj);
  s.dc = std::move(dc);
  if (s.dc) s.dc->handle = h;
  return h;
}

// Drops only the slot's own reference. A DC state that still holds the same object pointer keeps
// the object alive after its handle is gone.
static void freeHandle(HANDLE h) {
  Slot* s = slotOf(h);
  if (!s) return;
  s->handle = 0;
  s->obj.reset();
  s->dc.reset();
  // Recovers the slot index from the low 20 bits, the inverse of the + 1 in allocHandle.
  g_free.push_back((h & 0xFFFFF) - 1);
}

// Returns a shared reference, or null for an unknown handle or a slot holding a DC.
ObjectPtr getObjPtr(HGDIOBJ h) {
  Slot* s = slotOf(h);
  return s ? s->obj : nullptr;
}

// The stock index is set before the handle is made. DeleteObject then treats the object as stock
// and returns TRUE without freeing it.
static HGDIOBJ addStock(int index, ObjectPtr o) {
  o->stockIndex = index;
  HGDIOBJ h = allocHandle(std::move(o), nullptr);
  g_stock[index] = h;
  return h;
}

// Only the x member of the width is used. The colour keeps its low 24 bits, so a top byte passed
// in the COLORREF is dropped.
static ObjectPtr newPen(UINT style, int width, COLORREF color) {
  auto o = std::make_shared<GdiObject>();
  o->type = OBJ_PEN;
  o->pen.lopnStyle = style;
  o->pen.lopnWidth = POINT{width, 0};
  o->pen.lopnColor = color & 0x00FFFFFF;
  return o;
}
static ObjectPtr newBrush(UINT style, COLORREF color, ULONG_PTR hatch) {
  auto o = std::make_shared<GdiObject>();
  o->type = OBJ_BRUSH;
  o->brush.lbStyle = style;
  o->brush.lbColor = color & 0x00FFFFFF;
  o->brush.lbHatch = hatch;
  return o;
}

// Runs once. The creators call it first so that the stock handles and the default bitmap exist
// before any DC state refers to them.
static void ensureStock() {
  if (g_stockMade) return;
  g_stockMade = true;
  addStock(WHITE_BRUSH, newBrush(BS_SOLID, RGB(255, 255, 255), 0));
  addStock(LTGRAY_BRUSH, newBrush(BS_SOLID, RGB(192, 192, 192), 0));
  addStock(GRAY_BRUSH, newBrush(BS_SOLID, RGB(128, 128, 128), 0));
  addStock(DKGRAY_BRUSH, newBrush(BS_SOLID, RGB(64, 64, 64), 0));
  addStock(BLACK_BRUSH, newBrush(BS_SOLID, RGB(0, 0, 0), 0));
  addStock(NULL_BRUSH, newBrush(BS_NULL, 0, 0));
  addStock(WHITE_PEN, newPen(PS_SOLID, 0, RGB(255, 255, 255)));
  addStock(BLACK_PEN, newPen(PS_SOLID, 0, RGB(0, 0, 0)));
  addStock(NULL_PEN, newPen(PS_NULL, 0, 0));
  // DC_BRUSH and DC_PEN are separate stock objects, solid white and solid black, independent of
  // WHITE_BRUSH and BLACK_PEN.
  addStock(DC_BRUSH, newBrush(BS_SOLID, RGB(255, 255, 255), 0));
  addStock(DC_PEN, newPen(PS_SOLID, 0, RGB(0, 0, 0)));
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
    ObjectPtr f = makeStockFont(i);
    // makeStockFont may return null, and the stock slot still gets a font-typed object so every
    // stock font index has a handle.
    if (!f) {  // no font engine: a font object without a realisation
      f = std::make_shared<GdiObject>();
      f->type = OBJ_FONT;
    }
    addStock(i, f);
  }
  auto bmp = std::make_shared<GdiObject>();
  bmp->type = OBJ_BITMAP;
  // Index 21 lies outside the 0..19 range of GetStockObject, so callers cannot fetch this bitmap.
  // It is still non-negative, so DeleteObject refuses to free it and SelectObject lets many DCs
  // hold it at once.
  bmp->stockIndex = 21;  // the default 1x1 bitmap of memory DCs
  bmp->bitmap = std::make_shared<Surface>(1, 1, 0x00FFFFFF);
  g_defaultBitmap = allocHandle(bmp, nullptr);
}

// Returns the length of the device image of the logical x unit vector. Under MM_LOMETRIC at 96 dpi
// m11 is 96/254 ≈ 0.378 and m12 is 0, so the scale is 0.378; an offset-only transform gives 1.
double deviceScale(const Dc& dc) {
  if (dc.xf.offsetOnly) return 1.0;
  return std::sqrt(dc.xf.m11 * dc.xf.m11 + dc.xf.m12 * dc.xf.m12);
}

// Combines the world transform, the window origin and extent, and the viewport origin and extent
// into one device matrix. Under MM_LOENGLISH at 96 dpi, sx = 0.96 and sy = -0.96, so logical y
// grows upwards. Under MM_ANISOTROPIC with winExt 100 and vpExt 200, sx = 2. A zero window extent
// falls back to a scale of 1.
void updateTransform(Dc& dc) {
  const DcState& s = dc.st;
  double sx = 1, sy = 1;
  switch (s.mapMode) {
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      sx = s.winExt.cx ? double(s.vpExt.cx) / s.winExt.cx : 1.0;
      sy = s.winExt.cy ? double(s.vpExt.cy) / s.winExt.cy : 1.0;
      break;
    case MM_LOMETRIC: sx = dc.caps.logPixelsX / 254.0; sy = -dc.caps.logPixelsY / 254.0; break;
    case MM_HIMETRIC: sx = dc.caps.logPixelsX / 2540.0; sy = -dc.caps.logPixelsY / 2540.0; break;
    case MM_LOENGLISH: sx = dc.caps.logPixelsX / 100.0; sy = -dc.caps.logPixelsY / 100.0; break;
    case MM_HIENGLISH: sx = dc.caps.logPixelsX / 1000.0; sy = -dc.caps.logPixelsY / 1000.0; break;
    case MM_TWIPS: sx = dc.caps.logPixelsX / 1440.0; sy = -dc.caps.logPixelsY / 1440.0; break;
    default: break;
  }
  const XFORM& w = s.world;
  Transform t;
  t.m11 = w.eM11 * sx;
  t.m21 = w.eM21 * sx;
  // With an identity world transform, device x = (x - winOrg.x) * sx + vpOrg.x. With winOrg.x 10,
  // vpOrg.x 5 and MM_TEXT, logical 10 lands on device 5.
  t.dx = (w.eDx - s.winOrg.x) * sx + s.vpOrg.x;
  t.m12 = w.eM12 * sy;
  t.m22 = w.eM22 * sy;
  t.dy = (w.eDy - s.winOrg.y) * sy + s.vpOrg.y;
  // The flag is set only for an identity scale with integral offsets that fit in an int. Only then
  // do ox and oy hold those offsets exactly; for example vpOrg (3,4) under MM_TEXT gives ox 3 and
  // oy 4.
  t.offsetOnly = t.m11 == 1 && t.m22 == 1 && t.m12 == 0 && t.m21 == 0 &&
                 t.dx == std::floor(t.dx) && t.dy == std::floor(t.dy) &&
                 std::fabs(t.dx) < 2e9 && std::fabs(t.dy) < 2e9;
  t.ox = t.offsetOnly ? int(t.dx) : 0;
  t.oy = t.offsetOnly ? int(t.dy) : 0;
  dc.xf = t;
  // Pen widths and dash lengths depend on the scale just computed, so the pen cache has to be
  // rebuilt after every transform change.
  updatePen(dc);
}

// Cosmetic style patterns in pixels, on first.
static const uint8_t kDash[] = {18, 6};
static const uint8_t kDot[] = {3, 3};
static const uint8_t kDashDot[] = {9, 6, 3, 6};
static const uint8_t kDashDotDot[] = {9, 3, 3, 3, 3, 3};
static const uint8_t kAlternate[] = {1, 1};

// Expands the run lengths into one byte per pixel, 1 for runs at even positions and 0 for odd
// ones. kDash gives 18 ones and then 6 zeros, a period of 24.
static void setDash(PenCache& p, const uint8_t* runs, int n) {
  p.dashBits.clear();
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < runs[i]; ++k) p.dashBits.push_back(uint8_t((i & 1) == 0));
  p.dashPeriod = int(p.dashBits.size());
}

// Converts the selected pen and the current transform into the per-pixel PenCache that drawing
// uses. A missing pen or a null pen stores a default-constructed cache. Otherwise the cache gets
// colour, caps and joins, and either a device width of at least 2 with optional scaled user
// dashes, or a one-pixel width with a bitmap dash pattern.
void updatePen(Dc& dc) {
  const GdiObject* o = dc.st.pen.get();
  // The common pen, solid and of width 0 (one pixel whatever the mapping):
  // set in place, without building a cache and copying it over.
  if (o && !o->extended && o->pen.lopnWidth.x == 0 &&
      (o->pen.lopnStyle & PS_STYLE_MASK) == PS_SOLID) {
    PenCache& p = dc.pen;
    p.null = false;
    p.geometric = false;
    p.insideFrame = false;
    p.color = toPixel(o->pen.lopnColor);
    p.dashBits.clear();
    p.dashPeriod = 0;
    p.width = 1;
    p.endCap = o->pen.lopnStyle & PS_ENDCAP_MASK;
    p.join = o->pen.lopnStyle & PS_JOIN_MASK;
    p.geoDash.clear();
    return;
  }
  PenCache p;
  if (!o) {
    dc.pen = p;
    return;
  }
  UINT style;
  double width;
  COLORREF color;
  bool cosmeticType = true;
  // Cosmetic extended pens are always one unit wide. An extended pen whose brush is BS_NULL is
  // drawn as PS_NULL.
  if (o->extended) {
    style = o->ext.elpPenStyle;
    cosmeticType = (style & PS_TYPE_MASK) != PS_GEOMETRIC;
    width = cosmeticType ? 1 : double(o->ext.elpWidth);
    color = o->ext.elpColor;
    if (o->ext.elpBrushStyle == BS_NULL) style = (style & ~PS_STYLE_MASK) | PS_NULL;
  } else {
    style = o->pen.lopnStyle;
    // A negative logical width is taken as its absolute value.
    width = o->pen.lopnWidth.x < 0 ? -double(o->pen.lopnWidth.x) : double(o->pen.lopnWidth.x);
    color = o->pen.lopnColor;
  }
  UINT kind = style & PS_STYLE_MASK;
  if (kind == PS_NULL) {
    dc.pen = p;
    return;
  }
  p.null = false;
  p.color = toPixel(color);
  p.insideFrame = kind == PS_INSIDEFRAME;
  p.endCap = style & PS_ENDCAP_MASK;
  p.join = style & PS_JOIN_MASK;
  // Width 0 is one pixel whatever the mapping; other widths are logical and
  // scale with it. Styles apply to pens of logical width 0 or 1 only.
  bool styledOk = width <= 1;
  bool plain = kind == PS_SOLID || kind == PS_INSIDEFRAME;
  // Widths above 1 always go through scaling. Width 1 goes through scaling only for a solid or
  // inside-frame pen that is not a cosmetic extended pen. At scale 0.378, width 3 gives floor(1.13
  // + 0.5) = 1, which is under 2, so the pen stays one pixel and, since width > 1 disables styles,
  // solid.
  if (width > 1 || (width == 1 && plain && !(o->extended && cosmeticType))) {
    double dw = std::floor(width * deviceScale(dc) + 0.5);
    if (dw >= 2) {
      p.geometric = true;
      p.width = dw;
    }
  }
  // User style entries are scaled to device units, each at least 1, and an odd count is repeated
  // to make it even. At scale 2, the entries {4,2,6} become {8,4,12,8,4,12}, so on and off
  // alternate consistently across periods.
  if (p.geometric && kind == PS_USERSTYLE && o->extended && !o->styleEntries.empty()) {
    double sc = deviceScale(dc);
    for (DWORD e : o->styleEntries) p.geoDash.push_back(std::max(1.0, double(e) * sc));
    if (p.geoDash.size() % 2) {
      size_t k = p.geoDash.size();
      for (size_t i = 0; i < k; ++i) p.geoDash.push_back(p.geoDash[i]);
    }
  }
  // Dash bitmaps apply only to one-pixel pens. A geometric pen uses geoDash instead, or stays
  // solid.
  if (!p.geometric && styledOk) {
    switch (kind) {
      case PS_DASH: setDash(p, kDash, 2); break;
      case PS_DOT: setDash(p, kDot, 2); break;
      case PS_DASHDOT: setDash(p, kDashDot, 4); break;
      case PS_DASHDOTDOT: setDash(p, kDashDotDot, 6); break;
      case PS_ALTERNATE: setDash(p, kAlternate, 2); break;
      case PS_USERSTYLE:
        if (!o->styleEntries.empty()) {
          std::vector<uint8_t> runs;
          // Runs are stored as bytes, so each entry is clamped to 1..255. The entries {300,0,5}
          // become {255,1,5}, then {255,1,5,255,1,5} after doubling.
          for (DWORD e : o->styleEntries) runs.push_back(uint8_t(std::clamp<DWORD>(e, 1, 255)));
          if (runs.size() % 2) {
            size_t k = runs.size();
            for (size_t i = 0; i < k; ++i) runs.push_back(runs[i]);
          }
          setDash(p, runs.data(), int(runs.size()));
        }
        break;
      default: break;
    }
  }
  dc.pen = p;
}

// Builds the snapshot handed to recorders. The style entries and pattern pointers point into the
// object's own storage, not into copies.
GdiObjectInfo describe(HGDIOBJ h, const GdiObject& o) {
  GdiObjectInfo i;
  i.handle = h;
  i.type = o.type;
  i.stockIndex = o.stockIndex;
  switch (o.type) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
      i.pen = o.pen;
      if (o.extended) {
        i.type = OBJ_EXTPEN;
        i.extPen = o.ext;
        i.styleEntries = o.styleEntries.empty() ? nullptr : o.styleEntries.data();
        i.styleCount = DWORD(o.styleEntries.size());
        i.brush = o.brush;
        i.pattern = o.pattern.get();
        i.monochromePattern = o.monoPattern;
      }
      break;
    case OBJ_BRUSH:
      i.brush = o.brush;
      i.pattern = o.pattern.get();
      i.monochromePattern = o.monoPattern;
      break;
    case OBJ_FONT: i.font = fontLogFont(o); break;
    case OBJ_BITMAP: i.bitmap = o.bitmap.get(); break;
    case OBJ_REGION: i.region = o.rgn; break;
  }
  return i;
}

// Puts a DC into its initial state: stock black pen, white brush and system font, with every other
// field at DcState defaults. The saved-state stack and dash position are cleared. A memory DC
// keeps the bitmap it already has, or gets the default 1x1 bitmap. The final updateTransform also
// rebuilds the pen cache.
static void resetState(Dc& dc) {
  ensureStock();
  DcState s;
  s.hPen = g_stock[BLACK_PEN];
  s.pen = getObjPtr(s.hPen);
  s.hBrush = g_stock[WHITE_BRUSH];
  s.brush = getObjPtr(s.hBrush);
  s.hFont = g_stock[SYSTEM_FONT];
  s.font = getObjPtr(s.hFont);
  if (dc.kind == DcKind::Memory) {
    s.hBitmap = dc.st.hBitmap ? dc.st.hBitmap : g_defaultBitmap;
    s.bitmap = dc.st.bitmap ? dc.st.bitmap : getObjPtr(g_defaultBitmap);
  }
  dc.st = s;
  dc.saved.clear();
  dc.dashPos = 0;
  updateTransform(dc);
}

}  // namespace w32::gdi

namespace w32 {
using namespace gdi;

// Counts palette entries. For 8 bits or fewer, 2^bits is used unless biClrUsed is smaller and
// nonzero: 4-bit with biClrUsed 0 gives 16, with 5 gives 5, and with 40 gives 16. Deeper formats
// use biClrUsed capped at 256.
int DibColorCount(const BITMAPINFOHEADER& h) {
  if (h.biBitCount <= 8) {
    int maxc = 1 << h.biBitCount;
    if (h.biClrUsed == 0 || h.biClrUsed > DWORD(maxc)) return maxc;
    return int(h.biClrUsed);
  }
  return h.biClrUsed > 256 ? 256 : int(h.biClrUsed);
}

// ---- DCs ----------------------------------------------------------------------------------

static HDC newDc(DcKind kind, Surface* target, std::shared_ptr<GdiRecorder> rec, const DeviceCaps& caps) {
  // The state is reset before the handle exists. A recording DC joins the notification list only
  // when a handle was actually allocated.
  ensureStock();
  auto dc = std::make_unique<Dc>();
  dc->kind = kind;
  dc->target = target;
  dc->rec = std::move(rec);
  dc->caps = caps;
  Dc* raw = dc.get();
  resetState(*raw);
  HDC h = allocHandle(nullptr, std::move(dc));
  if (h && raw->rec) g_recordingDcs.push_back(raw);
  return h;
}

// Draws straight into the caller's surface. A null surface gives 0.
HDC CreateSurfaceDC(Surface* s) {
  if (!s) return 0;
  return newDc(DcKind::Surface, s, nullptr, g_defaultCaps);
}

// Takes the reference DC's capabilities and turns a metafile technology into a raster display. The
// new memory DC draws into the default 1x1 bitmap that resetState selected.
HDC CreateCompatibleDC(HDC hdc) {
  DeviceCaps caps = g_defaultCaps;
  if (hdc) {
    Dc* ref = getDc(hdc);
    if (!ref) return 0;
    caps = ref->caps;
    if (caps.technology == DT_METAFILE) caps.technology = DT_RASDISPLAY;
  }
  ensureStock();
  HDC h = newDc(DcKind::Memory, nullptr, nullptr, caps);
  Dc* dc = getDc(h);
  if (dc) dc->target = dc->st.bitmap->bitmap.get();
  return h;
}

HDC CreateRecordingDC(std::shared_ptr<GdiRecorder> recorder, HDC reference) {
  if (!recorder) return 0;
  DeviceCaps caps = g_defaultCaps;
  if (reference) {
    Dc* ref = getDc(reference);
    if (!ref) return 0;
    caps = ref->caps;
  }
  return newDc(DcKind::Recording, nullptr, std::move(recorder), caps);
}

// Clears the selection mark on the current bitmap and on any saved-state bitmap still marked for
// this DC, so those bitmaps can be selected elsewhere or deleted. The DC leaves the recorder list
// before its slot is freed.
BOOL DeleteDC(HDC hdc) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (dc->st.bitmap) dc->st.bitmap->selectedIn = 0;
  for (auto& s : dc->saved)
    if (s.bitmap && s.bitmap->selectedIn == hdc) s.bitmap->selectedIn = 0;
  auto it = std::find(g_recordingDcs.begin(), g_recordingDcs.end(), dc);
  if (it != g_recordingDcs.end()) g_recordingDcs.erase(it);
  freeHandle(hdc);
  return TRUE;
}

Surface* GetDCSurface(HDC hdc) {
  Dc* dc = getDc(hdc);
  return dc ? dc->target : nullptr;
}
GdiRecorder* GetDCRecorder(HDC hdc) {
  Dc* dc = getDc(hdc);
  return dc ? dc->rec.get() : nullptr;
}
// A recording DC must keep a recorder. Removing the DC from the list before re-adding it keeps it
// from appearing twice.
BOOL SetDCRecorder(HDC hdc, std::shared_ptr<GdiRecorder> recorder) {
  Dc* dc = getDc(hdc);
  if (!dc || (dc->kind == DcKind::Recording && !recorder)) return FALSE;
  auto it = std::find(g_recordingDcs.begin(), g_recordingDcs.end(), dc);
  if (it != g_recordingDcs.end()) g_recordingDcs.erase(it);
  dc->rec = std::move(recorder);
  if (dc->rec) g_recordingDcs.push_back(dc);
  return TRUE;
}
// The metric map modes read logPixels from the caps, so the transform is recomputed.
BOOL SetDCDeviceCaps(HDC hdc, const DeviceCaps& caps) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  dc->caps = caps;
  updateTransform(*dc);
  return TRUE;
}
BOOL GetDCDeviceCaps(HDC hdc, DeviceCaps* caps) {
  Dc* dc = getDc(hdc);
  if (!dc || !caps) return FALSE;
  *caps = dc->caps;
  return TRUE;
}
void SetDefaultDeviceCaps(const DeviceCaps& caps) { g_defaultCaps = caps; }
DeviceCaps GetDefaultDeviceCaps() { return g_defaultCaps; }

BOOL ResetDC(HDC hdc) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  resetState(*dc);
  if (dc->kind == DcKind::Memory) dc->target = dc->st.bitmap->bitmap.get();
  return TRUE;
}

// Reports fixed answers for most indices. The physical page size falls back to the resolution only
// for raster printers.
int GetDeviceCaps(HDC hdc, int index) {
  Dc* dc = getDc(hdc);
  if (!dc) return 0;
  const DeviceCaps& c = dc->caps;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return c.technology;
    case HORZSIZE: return c.horzSizeMm;
    case VERTSIZE: return c.vertSizeMm;
    case HORZRES: return c.horzRes;
    case VERTRES: return c.vertRes;
    case BITSPIXEL: return c.bitsPixel;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case RASTERCAPS: return 0x0001 | 0x0008 | 0x0800 | 0x0200;  // bitblt, bitmap64, stretchblt, dibtodev
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX: return c.logPixelsX;
    case LOGPIXELSY: return c.logPixelsY;
    case PHYSICALWIDTH: return c.physicalWidth ? c.physicalWidth : (c.technology == DT_RASPRINTER ? c.horzRes : 0);
    case PHYSICALHEIGHT: return c.physicalHeight ? c.physicalHeight : (c.technology == DT_RASPRINTER ? c.vertRes : 0);
    case PHYSICALOFFSETX: return c.physicalOffsetX;
    case PHYSICALOFFSETY: return c.physicalOffsetY;
    default: return 0;
  }
}

// The recorder hears of the save before the state is pushed. The return value is the new depth, 1
// for the first save.
int SaveDC(HDC hdc) {
  Dc* dc = getDc(hdc);
  if (!dc) return 0;
  if (dc->rec) dc->rec->onSaveDC();
  dc->saved.push_back(dc->st);
  return int(dc->saved.size());
}

// A positive level is absolute and a negative one counts back from the newest. With 3 saved
// states, -1 restores the third and -3 the first, and level 2 restores saved[1] and leaves one
// entry. The restored entry is removed along with everything above it. Level 0 and out-of-range
// targets fail before the recorder is told.
BOOL RestoreDC(HDC hdc, int level) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  int n = int(dc->saved.size());
  int target = level > 0 ? level : n + level + 1;
  if (level == 0 || target < 1 || target > n) return FALSE;
  if (dc->rec) dc->rec->onRestoreDC(level);
  HGDIOBJ oldBitmap = dc->st.hBitmap;
  ObjectPtr oldBmpObj = dc->st.bitmap;
  dc->st = dc->saved[size_t(target - 1)];
  dc->saved.resize(size_t(target - 1));
  // When the restored state names another bitmap, the selection marks and the drawing target move
  // with it.
  if (dc->kind == DcKind::Memory && dc->st.hBitmap != oldBitmap) {
    if (oldBmpObj) oldBmpObj->selectedIn = 0;
    if (dc->st.bitmap) {
      dc->st.bitmap->selectedIn = hdc;
      dc->target = dc->st.bitmap->bitmap.get();
    }
  }
  // The restored state may hold another mapping or pen, so the dash phase restarts and the
  // transform and pen cache are rebuilt.
  dc->dashPos = 0;
  updateTransform(*dc);
  return TRUE;
}

// ---- Objects ---------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
  ensureStock();
  UINT kind = UINT(style) & PS_STYLE_MASK;
  // CreatePen rejects styles above PS_INSIDEFRAME, so PS_USERSTYLE and PS_ALTERNATE need
  // ExtCreatePen.
  if (kind > PS_INSIDEFRAME) return 0;
  return allocHandle(newPen(UINT(style), width, color), nullptr);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return 0;
  return CreatePen(int(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount,
                  const DWORD* styleEntries) {
  ensureStock();
  if (!lb) return 0;
  UINT kind = style & PS_STYLE_MASK;
  if (kind > PS_ALTERNATE) return 0;
  // A user style needs 1 to 16 entries and a pointer, and every other style must pass no entries.
  // A cosmetic pen must be exactly 1 wide, and PS_ALTERNATE is cosmetic only.
  if (kind == PS_USERSTYLE ? (styleCount == 0 || styleCount > 16 || !styleEntries) : styleCount != 0)
    return 0;
  bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  if (!geometric && width != 1) return 0;
  if (kind == PS_ALTERNATE && geometric) return 0;
  auto o = std::make_shared<GdiObject>();
  o->type = OBJ_EXTPEN;
  o->extended = true;
  o->ext.elpPenStyle = style;
  o->ext.elpWidth = width;
  o->ext.elpBrushStyle = lb->lbStyle;
  o->ext.elpColor = lb->lbColor & 0x00FFFFFF;
  o->ext.elpHatch = lb->lbHatch;
  o->ext.elpNumEntries = styleCount;
  if (kind == PS_USERSTYLE) o->styleEntries.assign(styleEntries, styleEntries + styleCount);
  o->brush = *lb;
  if (lb->lbStyle == BS_PATTERN) {
    GdiObject* b = getObj(HGDIOBJ(lb->lbHatch));
    // The pattern brush's bitmap surface is copied, so later drawing into that bitmap does not
    // change this pen.
    if (b && b->type == OBJ_BITMAP) o->pattern = std::make_shared<Surface>(*b->bitmap);
  }
  // The LOGPEN mirror shows user-style and alternate pens as PS_DOT and cosmetic pens as width 0.
  // updatePen reads the ext fields for extended pens, not this mirror.
  o->pen.lopnStyle = kind == PS_USERSTYLE || kind == PS_ALTERNATE ? PS_DOT : kind;
  o->pen.lopnWidth = POINT{LONG(geometric ? width : 0), 0};
  o->pen.lopnColor = lb->lbColor & 0x00FFFFFF;
  return allocHandle(o, nullptr);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  ensureStock();
  return allocHandle(newBrush(BS_SOLID, color, 0), nullptr);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  ensureStock();
  // Only the six standard hatch styles from HS_HORIZONTAL to HS_DIAGCROSS are accepted.
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
  return allocHandle(newBrush(BS_HATCHED, color, ULONG_PTR(hatch)), nullptr);
}

// Zero-sized or missing bitmaps are rejected. The surface is copied and lbHatch keeps the bitmap
// handle, which is what GetObject reports.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  GdiObject* b = getObj(bitmap);
  if (!b || b->type != OBJ_BITMAP || !b->bitmap || b->bitmap->width == 0 || b->bitmap->height == 0)
    return 0;
  auto o = newBrush(BS_PATTERN, 0, ULONG_PTR(bitmap));
  o->pattern = std::make_shared<Surface>(*b->bitmap);
  o->monoPattern = b->monoPattern;
  return allocHandle(o, nullptr);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return 0;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: ensureStock(); return allocHandle(newBrush(BS_NULL, 0, 0), nullptr);
    case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(HBITMAP(lb->lbHatch));
    case BS_DIBPATTERNPT: return CreateDIBPatternBrushPt(reinterpret_cast<const void*>(lb->lbHatch), UINT(lb->lbColor));
    default: return 0;
  }
}

// The DIB is decoded into a new surface, and an empty or undecodable image gives 0. The brush's
// colour field carries the usage value.
HBRUSH CreateDIBPatternBrushFromData(const void* packedDib, size_t size, UINT usage) {
  ensureStock();
  auto s = std::make_shared<Surface>();
  if (!packedDib || !DecodePackedDib(packedDib, size, *s) || s->width == 0 || s->height == 0)
    return 0;
  auto o = newBrush(BS_DIBPATTERN, usage, 0);
  o->pattern = std::move(s);
  auto* h = static_cast<const BITMAPINFOHEADER*>(packedDib);
  o->monoPattern = false;
  (void)h;
  return allocHandle(o, nullptr);
}

// Derives the byte size from the header as header size + palette (+12 for BI_BITFIELDS masks) +
// row bytes × rows. An 8×8 8-bit DIB with biClrUsed 0 counts 40 + 1024 + 8 rows. Widths and
// heights above 65536 are rejected first.
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage) {
  if (!packedDib) return 0;
  // The size is unknown: take it from the header (trusted caller memory).
  BITMAPINFOHEADER h;
  std::memcpy(static_cast<void*>(&h), packedDib, sizeof h);
  if (h.biSize < 40 || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65536) return 0;
  long long rows = h.biHeight < 0 ? -(long long)h.biHeight : h.biHeight;
  if (rows > 65536) return 0;
  size_t colors = size_t(DibColorCount(h)) * 4 + (h.biCompression == BI_BITFIELDS ? 12 : 0);
  size_t size = h.biSize + colors + DibRowBytes(h.biWidth, h.biBitCount) * size_t(rows);
  return CreateDIBPatternBrushFromData(packedDib, size, usage);
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  ensureStock();
  if (!lf) return 0;
  ObjectPtr o = makeFontObject(lf);
  return o ? allocHandle(o, nullptr) : 0;
}

HGDIOBJ GetStockObject(int index) {
  ensureStock();
  // Indices 0..19 only; an index that was never filled returns 0.
  if (index < 0 || index >= 20) return 0;
  return g_stock[index];
}

// No clip counts as a simple region, and a clip with zero width or height as NULLREGION.
static int clipType(const Dc& dc) {
  if (!dc.st.hasClip) return SIMPLEREGION;
  const RECT& c = dc.st.clip;
  return (c.right <= c.left || c.bottom <= c.top) ? NULLREGION : SIMPLEREGION;
}

// Swaps the matching slot in the DC state and returns the previous handle. Bitmaps go only into
// memory DCs, and a non-stock bitmap already held by another DC is refused. Regions return
// SelectClipRgn's region type cast to a handle, and that call notifies the recorder itself. Other
// types tell the recorder after the state changes.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  Dc* dc = getDc(hdc);
  Slot* s = slotOf(h);
  if (!dc || !s || !s->obj) return 0;
  GdiObject& o = *s->obj;
  HGDIOBJ old = 0;
  switch (o.type) {
    case OBJ_PEN:
    case OBJ_EXTPEN:
      old = dc->st.hPen;
      dc->st.hPen = h;
      dc->st.pen = s->obj;
      updatePen(*dc);
      break;
    case OBJ_BRUSH:
      old = dc->st.hBrush;
      dc->st.hBrush = h;
      dc->st.brush = s->obj;
      break;
    case OBJ_FONT:
      old = dc->st.hFont;
      dc->st.hFont = h;
      dc->st.font = s->obj;
      break;
    case OBJ_BITMAP: {
      if (dc->kind != DcKind::Memory) return 0;
      if (o.selectedIn && o.selectedIn != hdc && o.stockIndex < 0) return 0;
      old = dc->st.hBitmap;
      // The outgoing bitmap is released before the new one is marked. Stock bitmaps are never
      // marked, so any number of DCs can share the default one.
      if (dc->st.bitmap) dc->st.bitmap->selectedIn = 0;
      dc->st.hBitmap = h;
      dc->st.bitmap = s->obj;
      if (o.stockIndex < 0) o.selectedIn = hdc;
      dc->target = o.bitmap.get();
      break;
    }
    case OBJ_REGION: return HGDIOBJ(SelectClipRgn(hdc, h));
    default: return 0;
  }
  if (dc->rec) dc->rec->onSelectObject(describe(h, o));
  (void)clipType;
  return old;
}

// Stock objects report success without being freed, and a bitmap still selected into a DC refuses.
// Recorders are told after the slot is freed, from a copy of the list, and each DC is checked
// again because a callback may create or delete DCs.
BOOL DeleteObject(HGDIOBJ h) {
  Slot* s = slotOf(h);
  if (!s || !s->obj) return FALSE;
  if (s->obj->stockIndex >= 0) return TRUE;
  if (s->obj->type == OBJ_BITMAP && s->obj->selectedIn) return FALSE;
  freeHandle(h);
  // A recorder may create or delete DCs while it hears of the deletion.
  std::vector<Dc*> recorders = g_recordingDcs;
  for (Dc* dc : recorders)
    if (std::find(g_recordingDcs.begin(), g_recordingDcs.end(), dc) != g_recordingDcs.end() && dc->rec)
      dc->rec->onDeleteObject(h);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ h) {
  Slot* s = slotOf(h);
  if (!s) return 0;
  // A DC slot reports its kind: OBJ_MEMDC, OBJ_ENHMETADC for recording DCs, or OBJ_DC.
  if (s->dc) {
    switch (s->dc->kind) {
      case DcKind::Memory: return OBJ_MEMDC;
      case DcKind::Recording: return OBJ_ENHMETADC;
      default: return OBJ_DC;
    }
  }
  return s->obj ? s->obj->type : 0;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  Dc* dc = getDc(hdc);
  if (!dc) return 0;
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return dc->st.hPen;
    case OBJ_BRUSH: return dc->st.hBrush;
    case OBJ_FONT: return dc->st.hFont;
    case OBJ_BITMAP: return dc->st.hBitmap;
    default: return 0;
  }
}

// With a null output the needed size is returned; otherwise min(size, needed) bytes are copied and
// that count returned. A 16-byte LOGPEN asked for with size 8 copies and returns 8.
static int getObjectCommon(HGDIOBJ h, int size, void* out, bool wide) {
  GdiObject* o = getObj(h);
  if (!o) return 0;
  auto copy = [&](const void* src, int n) {
    if (!out) return n;
    if (size < n) n = size;
    if (n > 0) std::memcpy(out, src, size_t(n));
    return n;
  };
  switch (o->type) {
    case OBJ_PEN: return copy(&o->pen, sizeof(LOGPEN));
    case OBJ_EXTPEN: {
      std::vector<uint8_t> buf(sizeof(EXTLOGPEN) + o->styleEntries.size() * sizeof(DWORD));
      EXTLOGPEN e = o->ext;
      std::memcpy(buf.data(), &e, sizeof e);
      if (!o->styleEntries.empty())
        std::memcpy(buf.data() + offsetof(EXTLOGPEN, elpStyleEntry), o->styleEntries.data(),
                    o->styleEntries.size() * sizeof(DWORD));
      // The size counts at least one style entry even when a pen has none. The min keeps the copy
      // within the buffer built above.
      int n = int(offsetof(EXTLOGPEN, elpStyleEntry) + std::max<size_t>(1, o->styleEntries.size()) * sizeof(DWORD));
      return copy(buf.data(), std::min<int>(n, int(buf.size())));
    }
    case OBJ_BRUSH: return copy(&o->brush, sizeof(LOGBRUSH));
    case OBJ_BITMAP: {
      BITMAP b;
      b.bmWidth = o->bitmap->width;
      b.bmHeight = o->bitmap->height;
      // Bitmaps are reported as 32-bit rows, four bytes per pixel, with bmBits pointing at the
      // live pixel store.
      b.bmWidthBytes = o->bitmap->width * 4;
      b.bmBits = o->bitmap->pixels.data();
      return copy(&b, sizeof b);
    }
    case OBJ_FONT: return fontGetObject(*o, wide, size, out);
    default: return 0;
  }
}
int GetObjectW(HGDIOBJ h, int size, void* out) { return getObjectCommon(h, size, out, true); }
int GetObjectA(HGDIOBJ h, int size, void* out) { return getObjectCommon(h, size, out, false); }

const LOGFONTW* GetFontLogFont(HFONT font) {
  GdiObject* o = getObj(font);
  return o && o->type == OBJ_FONT ? fontLogFont(*o) : nullptr;
}
const Surface* GetBrushPattern(HBRUSH brush) {
  GdiObject* o = getObj(brush);
  return o && o->type == OBJ_BRUSH ? o->pattern.get() : nullptr;
}

// ---- Bitmaps ----------------------------------------------------------------------------------

static HBITMAP newBitmap(std::shared_ptr<Surface> s, bool mono = false) {
  ensureStock();
  auto o = std::make_shared<GdiObject>();
  o->type = OBJ_BITMAP;
  o->bitmap = std::move(s);
  o->monoPattern = mono;
  return allocHandle(o, nullptr);
}

// A given reference DC must be valid. The pixel count is capped at 2^28. A zero dimension gives a
// 1x1 black bitmap; otherwise the bitmap is white.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  if (hdc && !getDc(hdc)) return 0;
  if (width < 0 || height < 0 || (long long)width * height > (1LL << 28)) return 0;
  if (width == 0 || height == 0) return newBitmap(std::make_shared<Surface>(1, 1, 0));
  return newBitmap(std::make_shared<Surface>(width, height, 0x00FFFFFF));
}

// Converts the supplied bits to 32-bit 0xRRGGBB pixels. Only one plane and depths of 1, 8, 16, 24
// or 32 are accepted, and without bits the bitmap is black.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  if (width <= 0 || height <= 0 || planes != 1 || (long long)width * height > (1LL << 28)) return 0;
  if (bitCount != 1 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return 0;
  auto s = std::make_shared<Surface>(width, height, 0);
  if (bits) {
    // Device-dependent bitmap rows are WORD aligned, top row first.
    size_t stride = ((size_t(width) * bitCount + 15) / 16) * 2;
    const uint8_t* b = static_cast<const uint8_t*>(bits);
    for (int y = 0; y < height; ++y) {
      const uint8_t* r = b + stride * size_t(y);
      Pixel* d = s->row(y);
      for (int x = 0; x < width; ++x) {
        switch (bitCount) {
          // 1-bit rows read the high bit first, with a set bit white and a clear bit black.
          case 1: d[x] = (r[x >> 3] >> (7 - (x & 7))) & 1 ? 0x00FFFFFF : 0; break;
          case 8: d[x] = Pixel(r[x]) * 0x010101u; break;
          case 16: {
            unsigned v = r[2 * x] | (r[2 * x + 1] << 8);
            unsigned rr = (v >> 10) & 31, gg = (v >> 5) & 31, bb = v & 31;
            // 5-5-5 channels are stretched to 8 bits, so 31 becomes 255 and 16 becomes 131.
            d[x] = ((rr * 255 / 31) << 16) | ((gg * 255 / 31) << 8) | (bb * 255 / 31);
            break;
          }
          // Bytes arrive in blue, green, red order, and the fourth byte of a 32-bit pixel is
          // dropped.
          case 24: d[x] = Pixel(r[3 * x]) | (Pixel(r[3 * x + 1]) << 8) | (Pixel(r[3 * x + 2]) << 16); break;
          case 32: d[x] = (Pixel(r[4 * x]) | (Pixel(r[4 * x + 1]) << 8) | (Pixel(r[4 * x + 2]) << 16)); break;
        }
      }
    }
  }
  return newBitmap(s, bitCount == 1);
}

HBITMAP CreateBitmapFromSurface(Surface s) {
  if (s.width <= 0 || s.height <= 0) return 0;
  return newBitmap(std::make_shared<Surface>(std::move(s)));
}

Surface* GetBitmapSurface(HBITMAP bitmap) {
  GdiObject* o = getObj(bitmap);
  return o && o->type == OBJ_BITMAP ? o->bitmap.get() : nullptr;
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* bmi,
              UINT usage) {
  if (!getDc(hdc) || !bmi) return 0;
  Surface* s = GetBitmapSurface(bitmap);
  if (!s) return 0;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (!bits) {
    if (h.biBitCount == 0) h.biBitCount = 32;
    h.biSize = 40;
    h.biWidth = s->width;
    h.biHeight = s->height;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(DibRowBytes(s->width, h.biBitCount) * size_t(s->height));
    return s->height;
  }
  if (h.biBitCount != 24 && h.biBitCount != 32) return 0;
  if (h.biWidth != s->width) return 0;
  bool topDown = h.biHeight < 0;
  if (start >= UINT(s->height)) return 0;
  UINT n = std::min<UINT>(lines, UINT(s->height) - start);
  size_t stride = DibRowBytes(s->width, h.biBitCount);
  uint8_t* out = static_cast<uint8_t*>(bits);
  for (UINT i = 0; i < n; ++i) {
    // Line start+i counted from the bottom for bottom-up DIBs.
    int srcY = topDown ? int(start + i) : s->height - 1 - int(start + i);
    const Pixel* r = s->row(srcY);
    uint8_t* d = out + stride * i;
    for (int x = 0; x < s->width; ++x) {
      Pixel p = r[x];
      if (h.biBitCount == 24) {
        d[3 * x] = uint8_t(p);
        d[3 * x + 1] = uint8_t(p >> 8);
        d[3 * x + 2] = uint8_t(p >> 16);
      } else {
        d[4 * x] = uint8_t(p);
        d[4 * x + 1] = uint8_t(p >> 8);
        d[4 * x + 2] = uint8_t(p >> 16);
        d[4 * x + 3] = 0;
      }
    }
    // The padding bytes after the pixels in each row are zeroed.
    for (size_t k = size_t(s->width) * (h.biBitCount / 8); k < stride; ++k) d[k] = 0;
  }
  (void)usage;
  return int(n);
}

// ---- Regions and clipping ---------------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  ensureStock();
  auto o = std::make_shared<GdiObject>();
  o->type = OBJ_REGION;
  // Corners are sorted, so (10,20,0,5) becomes {0,5,10,20}.
  o->rgn = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return allocHandle(o, nullptr);
}
HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : 0;
}
int GetRgnBox(HRGN rgn, RECT* r) {
  GdiObject* o = getObj(rgn);
  if (!o || o->type != OBJ_REGION || !r) return ERROR;
  *r = o->rgn;
  return (o->rgn.right <= o->rgn.left || o->rgn.bottom <= o->rgn.top) ? NULLREGION : SIMPLEREGION;
}

// A disjoint pair gives an empty rectangle at the larger left and top rather than a negative size.
static RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// A null region is allowed only with RGN_COPY, which removes the clip. The region's rectangle is
// used as it stands, with no logical-to-device mapping. RGN_OR stores the bounding box, so
// {0,0,10,10} with {20,0,30,10} becomes {0,0,30,10}. RGN_OR with no clip and RGN_DIFF or RGN_XOR
// return without telling the recorder.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  Dc* dc = getDc(hdc);
  if (!dc) return ERROR;
  GdiObject* o = rgn ? getObj(rgn) : nullptr;
  if (rgn && (!o || o->type != OBJ_REGION)) return ERROR;
  if (!o) {
    if (mode != RGN_COPY) return ERROR;
    dc->st.hasClip = false;
    if (dc->rec) dc->rec->onSelectClipRgn(nullptr, RGN_COPY);
    return SIMPLEREGION;
  }
  RECT r = o->rgn;
  switch (mode) {
    case RGN_COPY: dc->st.clip = r; break;
    case RGN_AND: dc->st.clip = dc->st.hasClip ? intersect(dc->st.clip, r) : r; break;
    case RGN_OR:
      if (dc->st.hasClip) {
        dc->st.clip = RECT{std::min(r.left, dc->st.clip.left), std::min(r.top, dc->st.clip.top),
                           std::max(r.right, dc->st.clip.right), std::max(r.bottom, dc->st.clip.bottom)};
      } else {
        return SIMPLEREGION;  // already everything
      }
      break;
    case RGN_DIFF:
    case RGN_XOR:
      // Only rectangles are kept; these stay as they were.
      return COMPLEXREGION;
    default: return ERROR;
  }
  dc->st.hasClip = true;
  if (dc->rec) dc->rec->onSelectClipRgn(&r, mode);
  return clipType(*dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

// Maps the two corners and sorts them, so a flipped y axis in the metric modes still gives left <=
// right and top <= bottom.
static RECT logicalToDeviceRect(const Dc& dc, int l, int t, int r, int b) {
  POINT a = toDevice(dc, l, t), c = toDevice(dc, r, b);
  return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// The recorder receives the logical rectangle, and the stored clip gets the device one.
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  Dc* dc = getDc(hdc);
  if (!dc) return ERROR;
  if (dc->rec) dc->rec->onIntersectClipRect(RECT{left, top, right, bottom});
  RECT r = logicalToDeviceRect(*dc, left, top, right, bottom);
  dc->st.clip = dc->st.hasClip ? intersect(dc->st.clip, r) : r;
  dc->st.hasClip = true;
  return clipType(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  Dc* dc = getDc(hdc);
  if (!dc) return ERROR;
  if (dc->rec) dc->rec->onOffsetClipRgn(dx, dy);
  if (!dc->st.hasClip) return SIMPLEREGION;
  // Logical distances become device distances as the difference of two mapped points. Under
  // MM_LOENGLISH at 96 dpi, dy = 100 moves the clip up by about 96 pixels.
  POINT a = toDevice(*dc, 0, 0), b = toDevice(*dc, dx, dy);
  int ddx = b.x - a.x, ddy = b.y - a.y;
  dc->st.clip.left += ddx;
  dc->st.clip.right += ddx;
  dc->st.clip.top += ddy;
  dc->st.clip.bottom += ddy;
  return clipType(*dc);
}

// Picks the device box (the effective clip for a DC with a target, otherwise the stored clip or
// the full device) and maps it back to sorted logical coordinates. The region type is judged on
// the device box.
int GetClipBox(HDC hdc, RECT* r) {
  Dc* dc = getDc(hdc);
  if (!dc || !r) return ERROR;
  RECT d;
  if (dc->target) {
    d = clipRect(*dc);
  } else if (dc->st.hasClip) {
    d = dc->st.clip;
  } else {
    d = RECT{0, 0, dc->caps.horzRes, dc->caps.vertRes};
  }
  POINT p[2] = {{d.left, d.top}, {d.right, d.bottom}};
  DPtoLP(hdc, p, 2);
  *r = RECT{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
            std::max(p[0].y, p[1].y)};
  return (d.right <= d.left || d.bottom <= d.top) ? NULLREGION : SIMPLEREGION;
}

// ---- Attributes ---------------------------------------------------------------------------------

#define W32_ATTR(Type, SetName, GetName, field, hook, bad, check)  \
  Type SetName(HDC hdc, Type v) {                                   \
    Dc* dc = getDc(hdc);                                            \
    if (!dc || !(check)) return bad;                                \
    Type old = dc->st.field;                                        \
    if (dc->rec) dc->rec->hook(v);                                  \
    dc->st.field = v;                                               \
    return old;                                                     \
  }                                                                 \
  Type GetName(HDC hdc) {                                           \
    Dc* dc = getDc(hdc);                                            \
    return dc ? dc->st.field : bad;                                 \
  }

// Each setter rejects an unknown DC or a failed check with the error value, tells the recorder
// before storing, and returns the old value. Each getter returns the error value for an unknown
// DC.
W32_ATTR(COLORREF, SetTextColor, GetTextColor, textColor, onSetTextColor, CLR_INVALID, true)
W32_ATTR(COLORREF, SetBkColor, GetBkColor, bkColor, onSetBkColor, CLR_INVALID, true)
W32_ATTR(int, SetBkMode, GetBkMode, bkMode, onSetBkMode, 0, (v == TRANSPARENT || v == OPAQUE))
W32_ATTR(UINT, SetTextAlign, GetTextAlign, textAlign, onSetTextAlign, GDI_ERROR, true)
W32_ATTR(int, SetROP2, GetROP2, rop2, onSetROP2, 0, (v >= R2_BLACK && v <= R2_WHITE))
W32_ATTR(int, SetStretchBltMode, GetStretchBltMode, stretchMode, onSetStretchBltMode, 0,
         (v >= BLACKONWHITE && v <= HALFTONE))
W32_ATTR(int, SetPolyFillMode, GetPolyFillMode, polyFill, onSetPolyFillMode, 0,
         (v == ALTERNATE || v == WINDING))
W32_ATTR(int, SetArcDirection, GetArcDirection, arcDir, onSetArcDirection, 0,
         (v == AD_COUNTERCLOCKWISE || v == AD_CLOCKWISE))
W32_ATTR(int, SetTextCharacterExtra, GetTextCharacterExtra, charExtra, onSetTextCharacterExtra,
         int(0x80000000), true)
#undef W32_ATTR

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
  // The brush origin is stored as given, without mapping.
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.brushOrg;
  if (dc->rec) dc->rec->onSetBrushOrg(x, y);
  dc->st.brushOrg = POINT{x, y};
  return TRUE;
}
BOOL GetBrushOrgEx(HDC hdc, POINT* org) {
  Dc* dc = getDc(hdc);
  if (!dc || !org) return FALSE;
  *org = dc->st.brushOrg;
  return TRUE;
}

// ---- Coordinates ---------------------------------------------------------------------------------

static long long mulDivRound(long long a, long long b, long long c) {
  // Rounds half away from zero, assuming c > 0: 7 × 1 / 2 gives 4 and -7 × 1 / 2 gives -4.
  long long n = a * b;
  return n >= 0 ? (n + c / 2) / c : -((-n + c / 2) / c);
}

// Isotropic mode keeps one scale for both axes: the viewport extent of the
// axis with the larger scale shrinks to match the other.
static void fixIsotropic(DcState& s) {
  // With window 100x100 and viewport 400x200, xdim = 40000 exceeds ydim = 20000. cx becomes 200 ×
  // 100 / 100 = 200, giving a 200x200 viewport, and each extent keeps its sign.
  if (s.mapMode != MM_ISOTROPIC) return;
  long long wx = std::llabs(s.winExt.cx), wy = std::llabs(s.winExt.cy);
  long long vx = std::llabs(s.vpExt.cx), vy = std::llabs(s.vpExt.cy);
  if (!wx || !wy || !vx || !vy) return;
  long long xdim = vx * wy, ydim = vy * wx;
  if (xdim > ydim) {
    long long nx = mulDivRound(vy, wx, wy);
    if (nx == 0) nx = 1;
    s.vpExt.cx = LONG(s.vpExt.cx < 0 ? -nx : nx);
  } else if (xdim < ydim) {
    long long ny = mulDivRound(vx, wy, wx);
    if (ny == 0) ny = 1;
    s.vpExt.cy = LONG(s.vpExt.cy < 0 ? -ny : ny);
  }
}

int SetMapMode(HDC hdc, int mode) {
  Dc* dc = getDc(hdc);
  // Modes outside MM_TEXT..MM_ANISOTROPIC fail with 0 and do not reach the recorder.
  if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  int old = dc->st.mapMode;
  if (dc->rec) dc->rec->onSetMapMode(mode);
  DcState& s = dc->st;
  s.mapMode = mode;
  // Every fixed mode resets both extents to 1x1.
  if (mode == MM_TEXT) {
    s.winExt = SIZE{1, 1};
    s.vpExt = SIZE{1, 1};
  } else if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) {
    s.winExt = SIZE{1, 1};
    s.vpExt = SIZE{1, 1};
  } else if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC) {
    // Entering a scalable mode from a fixed one keeps the fixed mode's scale.
    if (old == MM_TEXT) {
      s.winExt = SIZE{1, 1};
      s.vpExt = SIZE{1, 1};
    }
    fixIsotropic(s);
  } else {
    fixIsotropic(s);
  }
  updateTransform(*dc);
  return old;
}
int GetMapMode(HDC hdc) {
  Dc* dc = getDc(hdc);
  return dc ? dc->st.mapMode : 0;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.winOrg;
  if (dc->rec) dc->rec->onSetWindowOrg(x, y);
  dc->st.winOrg = POINT{x, y};
  updateTransform(*dc);
  return TRUE;
}
BOOL GetWindowOrgEx(HDC hdc, POINT* org) {
  Dc* dc = getDc(hdc);
  if (!dc || !org) return FALSE;
  *org = dc->st.winOrg;
  return TRUE;
}
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.vpOrg;
  if (dc->rec) dc->rec->onSetViewportOrg(x, y);
  dc->st.vpOrg = POINT{x, y};
  updateTransform(*dc);
  return TRUE;
}
BOOL GetViewportOrgEx(HDC hdc, POINT* org) {
  Dc* dc = getDc(hdc);
  if (!dc || !org) return FALSE;
  *org = dc->st.vpOrg;
  return TRUE;
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.winExt;
  // In fixed modes the call succeeds without changing anything or telling the recorder. Zero
  // extents fail, and in isotropic mode the viewport extent may then shrink.
  if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  if (dc->rec) dc->rec->onSetWindowExt(x, y);
  dc->st.winExt = SIZE{x, y};
  fixIsotropic(dc->st);
  updateTransform(*dc);
  return TRUE;
}
BOOL GetWindowExtEx(HDC hdc, SIZE* ext) {
  Dc* dc = getDc(hdc);
  if (!dc || !ext) return FALSE;
  *ext = dc->st.winExt;
  return TRUE;
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.vpExt;
  // Follows the same rules as SetWindowExtEx, and the isotropic fix may rewrite the extent just
  // stored.
  if (dc->st.mapMode != MM_ISOTROPIC && dc->st.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  if (dc->rec) dc->rec->onSetViewportExt(x, y);
  dc->st.vpExt = SIZE{x, y};
  fixIsotropic(dc->st);
  updateTransform(*dc);
  return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, SIZE* ext) {
  Dc* dc = getDc(hdc);
  if (!dc || !ext) return FALSE;
  *ext = dc->st.vpExt;
  return TRUE;
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  POINT o = dc->st.winOrg;
  // Goes through the setter, so the recorder sees the absolute new origin.
  return SetWindowOrgEx(hdc, o.x + dx, o.y + dy, old);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  POINT o = dc->st.vpOrg;
  return SetViewportOrgEx(hdc, o.x + dx, o.y + dy, old);
}
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old) {
  Dc* dc = getDc(hdc);
  if (!dc || !xd || !yd) return FALSE;
  SIZE e = dc->st.vpExt;
  // The new extent truncates toward zero: 300 × 2 / 3 is 200. A result of 0, such as 1 × 1 / 2,
  // makes SetViewportExtEx fail.
  return SetViewportExtEx(hdc, int((long long)e.cx * xn / xd), int((long long)e.cy * yn / yd), old);
}
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old) {
  Dc* dc = getDc(hdc);
  if (!dc || !xd || !yd) return FALSE;
  SIZE e = dc->st.winExt;
  return SetWindowExtEx(hdc, int((long long)e.cx * xn / xd), int((long long)e.cy * yn / yd), old);
}

int SetGraphicsMode(HDC hdc, int mode) {
  Dc* dc = getDc(hdc);
  if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  int old = dc->st.graphicsMode;
  // Returning to GM_COMPATIBLE is refused unless the world transform is the identity.
  if (mode == GM_COMPATIBLE && old == GM_ADVANCED) {
    const XFORM& w = dc->st.world;
    if (w.eM11 != 1 || w.eM12 != 0 || w.eM21 != 0 || w.eM22 != 1 || w.eDx != 0 || w.eDy != 0)
      return 0;  // the world transform must be reset first
  }
  if (dc->rec) dc->rec->onSetGraphicsMode(mode);
  dc->st.graphicsMode = mode;
  return old;
}
int GetGraphicsMode(HDC hdc) {
  Dc* dc = getDc(hdc);
  return dc ? dc->st.graphicsMode : 0;
}

BOOL SetWorldTransform(HDC hdc, const XFORM* xf) {
  Dc* dc = getDc(hdc);
  if (!dc || !xf || dc->st.graphicsMode != GM_ADVANCED) return FALSE;
  // A singular matrix (zero determinant, computed in double) is rejected before the recorder hears
  // of it.
  if (double(xf->eM11) * xf->eM22 - double(xf->eM12) * xf->eM21 == 0) return FALSE;
  if (dc->rec) dc->rec->onSetWorldTransform(*xf);
  dc->st.world = *xf;
  updateTransform(*dc);
  return TRUE;
}

// Row-vector order: a point goes through a, then b. With a as a translate by (5,0) and b as a
// scale by 2, r.eDx = 10, so x maps to 2x + 10.
static XFORM combine(const XFORM& a, const XFORM& b) {  // a then b
  XFORM r;
  r.eM11 = a.eM11 * b.eM11 + a.eM12 * b.eM21;
  r.eM12 = a.eM11 * b.eM12 + a.eM12 * b.eM22;
  r.eM21 = a.eM21 * b.eM11 + a.eM22 * b.eM21;
  r.eM22 = a.eM21 * b.eM12 + a.eM22 * b.eM22;
  r.eDx = a.eDx * b.eM11 + a.eDy * b.eM21 + b.eDx;
  r.eDy = a.eDx * b.eM12 + a.eDy * b.eM22 + b.eDy;
  return r;
}

BOOL ModifyWorldTransform(HDC hdc, const XFORM* xf, DWORD mode) {
  Dc* dc = getDc(hdc);
  if (!dc || dc->st.graphicsMode != GM_ADVANCED) return FALSE;
  if (mode != MWT_IDENTITY && !xf) return FALSE;
  XFORM n;
  switch (mode) {
    case MWT_IDENTITY: break;
    // MWT_LEFTMULTIPLY applies xf before the current world transform, and MWT_RIGHTMULTIPLY
    // applies it after.
    case MWT_LEFTMULTIPLY: n = combine(*xf, dc->st.world); break;
    case MWT_RIGHTMULTIPLY: n = combine(dc->st.world, *xf); break;
    default: return FALSE;
  }
  if (double(n.eM11) * n.eM22 - double(n.eM12) * n.eM21 == 0) return FALSE;
  // The recorder gets the argument and mode rather than the result, with a zero XFORM when none
  // was passed.
  if (dc->rec) dc->rec->onModifyWorldTransform(xf ? *xf : XFORM{}, mode);
  dc->st.world = n;
  updateTransform(*dc);
  return TRUE;
}
BOOL GetWorldTransform(HDC hdc, XFORM* xf) {
  Dc* dc = getDc(hdc);
  if (!dc || !xf) return FALSE;
  *xf = dc->st.world;
  return TRUE;
}

BOOL LPtoDP(HDC hdc, POINT* pts, int count) {
  Dc* dc = getDc(hdc);
  if (!dc || (count > 0 && !pts)) return FALSE;
  for (int i = 0; i < count; ++i) pts[i] = toDevice(*dc, pts[i].x, pts[i].y);
  return TRUE;
}

BOOL DPtoLP(HDC hdc, POINT* pts, int count) {
  Dc* dc = getDc(hdc);
  if (!dc || (count > 0 && !pts)) return FALSE;
  const Transform& t = dc->xf;
  // Inverts the 2x2 part after removing the offset. Under MM_LOENGLISH at 96 dpi (m11 0.96, m22
  // -0.96), device (96, 96) maps to logical (100, -100).
  double det = t.m11 * t.m22 - t.m12 * t.m21;
  if (det == 0) return FALSE;
  for (int i = 0; i < count; ++i) {
    double x = pts[i].x - t.dx, y = pts[i].y - t.dy;
    double lx = (t.m22 * x - t.m21 * y) / det;
    double ly = (-t.m12 * x + t.m11 * y) / det;
    pts[i] = POINT{roundToInt(lx), roundToInt(ly)};
  }
  return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  Dc* dc = getDc(hdc);
  if (!dc) return FALSE;
  if (old) *old = dc->st.cur;
  if (dc->rec) dc->rec->onMoveTo(x, y);
  dc->st.cur = POINT{x, y};
  // Moving the pen restarts the dash pattern, so the next line begins at the start of its style.
  dc->dashPos = 0;
  return TRUE;
}
BOOL GetCurrentPositionEx(HDC hdc, POINT* pos) {
  Dc* dc = getDc(hdc);
  if (!dc || !pos) return FALSE;
  *pos = dc->st.cur;
  return TRUE;
}

}  // namespace w32
