// The redraw of a whole drawing, the selection overlay, point marks, symbol
// blocks, one-call file drawing and the immediate drawing of single entities.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "kernel/data/text_lines.h"
#include "kernel/data/window_bridge.h"
#include "kernel/display/draw_common.h"
#include "kernel/display/redraw_index.h"
#include "kernel/kdvcl1.h"
#include "platform/system/memory.h"
#include "platform/user/user.h"

namespace kd {

namespace {
size_t parallelLinesFrom = 200000;
}  // namespace
void setParallelLinesFrom(size_t lines) { parallelLinesFrom = lines; }

void visibleMask(const LayerBlock& layers, uint8_t mask[256]) {
  std::memcpy(mask, layers.layerVisible, 256);
  for (int g = 0; g < 16; ++g)
    if (!layers.groupVisible[g]) std::memset(mask + g * 16, 0, 16);
}

namespace {

inline int trunc(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (v > 1e9) return 1000000000;
  return int(v);
}

bool keyWaiting() { return w32::GetQueueStatus(w32::QS_KEY) != 0; }

bool lineOutside(const LineRec& l, const DrawWindow& w) {
  return (l.x1 < w.left && l.x2 < w.left) || (l.y1 < w.bottom && l.y2 < w.bottom) ||
         (l.x1 > w.right && l.x2 > w.right) || (l.y1 > w.top && l.y2 > w.top);
}

struct Drawing {
  const DrawingHeader& hdr;
  const uint8_t* image;
  const LayerBlock& layers;
  const ColorTable& colors;
  const ClientRectF& client;
  const View& view;
  LineTypeState& lt;
  const RedrawIndex* index = nullptr;  // null: every record is looked at
  bool indexable = false;              // an instance's drawing, which may get an index
};

// The keyboard check of a walk shared between two threads: the first walk
// asks (after records 0, 5000, 10 000, ...) and lets the second through to
// the next check; when a key waits, both stop after the same record.
struct KeyGate {
  std::atomic<int64_t> allowed{1};  // the second walk may draw records below this
  std::atomic<bool> stopped{false};
  // Whether record i may be drawn (the second walk waits for the first).
  bool mayDraw(int64_t i) {
    while (i >= allowed.load(std::memory_order_acquire)) {
      if (stopped.load(std::memory_order_acquire)) return i < allowed.load(std::memory_order_acquire);
      std::this_thread::yield();
    }
    return true;
  }
};

// Records 0 .. n-1 of a pool, or those an index picked (in pool order), to
// `body`; with checkKeys, every 5000th record looked at first asks whether a
// key waits and stops the walk if one does. With a gate, the walk of all
// records checks (or waits for) the keyboard through it.
template <typename Body>
void walkPool(int32_t n, const Picks& picks, bool checkKeys, Body body, KeyGate* gate = nullptr,
              bool asks = false) {
  if (picks.all && gate) {
    for (int32_t i = 0; i < n; ++i) {
      if (!asks && !gate->mayDraw(i)) break;
      body(size_t(i));
      if (asks && i % 5000 == 0) {
        if (keyWaiting()) {
          gate->stopped.store(true, std::memory_order_release);
          break;
        }
        gate->allowed.store(int64_t(i) + 5001, std::memory_order_release);
      }
    }
    if (asks && !gate->stopped.load()) gate->allowed.store(INT64_MAX, std::memory_order_release);
    return;
  }
  if (picks.all) {
    for (int32_t i = 0; i < n; ++i) {
      body(size_t(i));
      if (checkKeys && i % 5000 == 0 && keyWaiting()) break;
    }
    return;
  }
  size_t k = 0;
  for (const uint32_t i : picks.ids) {
    if (int64_t(i) >= n) break;
    body(size_t(i));
    if (checkKeys && k++ % 5000 == 0 && keyWaiting()) break;
  }
}

// The records of one kind the index picks for a window, or all of them.
Picks pick(const RedrawIndex* index, const GridIndex RedrawIndex::*kind, const double w[4]) {
  Picks p;
  if (index) p.all = !(index->*kind).query(w[0], w[1], w[2], w[3], p.ids);
  return p;
}

// Lines of a whole view on two cores: the DC's clip box in two bands, the
// top one drawn on the DC itself (clipped to it), the bottom one on a copy of
// its pixels in a memory DC by a second thread, then copied back. Every
// pixel is drawn by the same lines in the same order as in one walk, and
// each walk leaves the pattern state of the whole walk (kept from the DC's).
// Only for a plain raster DC in MM_TEXT with no offsets; false (nothing
// drawn) otherwise.
template <typename Lines>
bool inTwoBands(w32::HDC dc, LineTypeState& lt, bool checkKeys, Lines& lines) {
  const w32::DWORD kind = w32::GetObjectType(dc);
  if ((kind != w32::OBJ_DC && kind != w32::OBJ_MEMDC) ||
      w32::GetDeviceCaps(dc, w32::TECHNOLOGY) != w32::DT_RASDISPLAY ||
      w32::GetMapMode(dc) != w32::MM_TEXT)
    return false;
  w32::POINT vo{}, wo{};
  w32::RECT box{};
  if (!w32::GetViewportOrgEx(dc, &vo) || !w32::GetWindowOrgEx(dc, &wo) || vo.x || vo.y || wo.x ||
      wo.y || w32::GetClipBox(dc, &box) == 0)
    return false;
  const int width = box.right - box.left, mid = box.top + (box.bottom - box.top) / 2;
  const int height = box.bottom - mid;
  if (width <= 0 || mid - box.top < 32 || height < 32) return false;
  w32::HDC mem = w32::CreateCompatibleDC(dc);
  w32::HBITMAP bits = mem ? w32::CreateCompatibleBitmap(dc, width, height) : 0;
  if (!bits) {
    if (mem) w32::DeleteDC(mem);
    return false;
  }
  const w32::HGDIOBJ oldBits = w32::SelectObject(mem, bits);
  auto release = [&] {
    w32::SelectObject(mem, oldBits);
    w32::DeleteObject(bits);
    w32::DeleteDC(mem);
  };
  w32::BitBlt(mem, 0, 0, width, height, dc, box.left, mid, w32::SRCCOPY);
  w32::SetViewportOrgEx(mem, -box.left, -mid, nullptr);
  w32::SetROP2(mem, w32::R2_COPYPEN);
  w32::SetBkMode(mem, w32::TRANSPARENT);
  const int saved = w32::SaveDC(dc);
  w32::IntersectClipRect(dc, box.left, box.top, box.right, mid);

  KeyGate gate;
  KeyGate* const keys = checkKeys ? &gate : nullptr;
  LineTypeState second = lt;
  std::thread helper;
  try {
    helper = std::thread([&] { lines(mem, second, keys, false); });
  } catch (const std::system_error&) {  // no thread to be had: one walk
    w32::RestoreDC(dc, saved);
    release();
    return false;
  }
  lines(dc, lt, keys, true);
  helper.join();
  w32::RestoreDC(dc, saved);
  w32::SetViewportOrgEx(mem, 0, 0, nullptr);
  w32::BitBlt(dc, box.left, mid, width, height, mem, 0, 0, w32::SRCCOPY);
  release();
  return true;
}

// Solids first, so that lines and texts stay on top of the areas they fill.
// Each is filled and outlined in its colour (a solid thinner than a pixel
// still shows); the pen and brush change only when the colour does.
template <typename Take>
void drawSolids(w32::HDC dc, const Drawing& d, Take take, bool highlight, const Picks& picks) {
  PoolLock<const SolidRec> p(d.hdr.solidPool);
  if (!p) return;
  const int32_t n = counted(d.hdr.solidCount, d.hdr.solidCap);
  const PixelMap map(d.view);
  const double right = d.client.right, bottom = d.client.bottom;
  w32::HGDIOBJ oldPen = 0, oldBrush = 0;
  w32::HPEN pen = 0;
  w32::HBRUSH brush = 0;
  w32::COLORREF current = 0xFFFFFFFF;
  walkPool(n, picks, false, [&](size_t i) {
    const SolidRec& s = p[i];
    if (!take(s.layer, s.flags)) return;
    w32::POINT pts[4];
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int k = 0; k < 4; ++k) {
      const double X = map.x(s.x[k]), Y = map.y(s.y[k]);
      x0 = std::min(x0, X), x1 = std::max(x1, X), y0 = std::min(y0, Y), y1 = std::max(y1, Y);
      pts[k] = {pixelInt(float(X)), pixelInt(float(Y))};
    }
    if (!(x1 >= -1 && x0 <= right + 1 && y1 >= -1 && y0 <= bottom + 1)) return;
    const w32::COLORREF colour = highlight    ? d.colors.color[kHighlightSlot]
                                 : s.ownColor ? w32::COLORREF(s.rgb & 0xFFFFFF)
                                              : d.colors.color[penSlot(s.color)];
    if (colour != current) {
      w32::HPEN newPen = w32::CreatePen(w32::PS_SOLID, 1, colour);
      w32::HBRUSH newBrush = w32::CreateSolidBrush(colour);
      w32::HGDIOBJ op = w32::SelectObject(dc, newPen), ob = w32::SelectObject(dc, newBrush);
      if (!oldPen) oldPen = op, oldBrush = ob;
      if (pen) w32::DeleteObject(pen), w32::DeleteObject(brush);
      pen = newPen, brush = newBrush, current = colour;
    }
    w32::Polygon(dc, pts, 4);
  });
  if (pen) {
    w32::SelectObject(dc, oldPen);
    w32::SelectObject(dc, oldBrush);
    w32::DeleteObject(pen);
    w32::DeleteObject(brush);
  }
}

// overlay: -1 the full redraw; 0 selected entities highlighted; 1 selected in their own colours.
void drawAll(w32::HDC dc, const Drawing& d, int overlay) {
  PenSet pens;
  makePenSet(d.colors, pens);
  w32::SetROP2(dc, w32::R2_COPYPEN);
  uint8_t mask[256];
  visibleMask(d.layers, mask);
  w32::SetBkMode(dc, w32::TRANSPARENT);
  const bool full = overlay < 0;
  const bool highlight = overlay == 0;
  auto take = [&](uint8_t layer, uint8_t flags) {
    return mask[layer] && (full || (flags & 0x02));
  };
  const DrawWindow win = visibleWindow(d.client, d.view);
  IndexWindows windows;
  const RedrawIndex* index = d.index && indexWindows(d.client, d.view, windows) ? d.index : nullptr;

  if (d.hdr.solidPool && d.hdr.solidCount > 0)
    drawSolids(dc, d, take, highlight, pick(index, &RedrawIndex::solids, windows.solids));

  if (PoolLock<const LineRec> p(d.hdr.linePool); p) {
    const int32_t n = counted(d.hdr.lineCount, d.hdr.lineCap);
    const Picks picks = pick(index, &RedrawIndex::lines, windows.lines);
    // The lines into one DC; with a gate, the walk that asks the keyboard
    // and the one that follows it.
    // Lines a walk of them all passed by as out of sight (on the DC's walk).
    int32_t outside = 0;
    auto lines = [&](w32::HDC to, LineTypeState& lt, KeyGate* gate, bool asks) {
      PenInUse inUse;
      LineBatch batch(to);
      const PixelMap map(d.view);
      walkPool(n, picks, full && !gate, [&](size_t i) {
        const LineRec& l = p[i];
        if (!take(l.layer, l.flags)) return;
        if (lineOutside(l, win)) {
          if (to == dc) ++outside;  // the second thread's walk only draws
        } else {
          if (l.flags & 0x40) {
            lt.phase = 0;
            lt.penDown = 0;
          }
          const int slot = highlight ? kHighlightSlot : penSlot(l.color);
          if (!batchLine(batch, inUse, l, map, pens, d.colors, slot))
            batchPatternedLine(batch, inUse, l, d.view, pens, lt, slot, (l.flags & 0xC0) != 0);
        }
      }, gate, asks);
      batch.flush();
      w32::SelectObject(to, w32::GetStockObject(w32::BLACK_PEN));
    };
    if (!(picks.all && size_t(n) >= parallelLinesFrom && inTwoBands(dc, d.lt, full, lines)))
      lines(dc, d.lt, nullptr, false);
    if (d.indexable && picks.all) noteLineWalk(d.hdr, n, outside);
  }
  if (PoolLock<const CircleRec> p(d.hdr.circlePool); p) {
    int32_t n = counted(d.hdr.circleCount, d.hdr.circleCap);
    walkPool(n, pick(index, &RedrawIndex::circles, windows.arcs), full, [&](size_t i) {
      const CircleRec& c = p[i];
      if (take(c.layer, c.flags))
        drawArc(dc, c, d.client, d.view, pens, d.lt, highlight ? kHighlightSlot : penSlot(c.color));
    });
  }
  if (PoolLock<const PointRec> p(d.hdr.pointPool); p) {
    int32_t n = counted(d.hdr.pointCount, d.hdr.pointCap);
    walkPool(n, pick(index, &RedrawIndex::points, windows.points), false, [&](size_t i) {
      const PointRec& pt = p[i];
      if (take(pt.layer, pt.flags)) drawPoint(dc, highlight ? 2 : 0, pt, d.view, d.client, d.colors, pens);
    });
  }
  if (PoolLock<const TextRec> p(d.hdr.textPool); p) {
    PoolLock<const char> buf(d.hdr.textBuffer);
    w32::SetTextAlign(dc, w32::TA_LEFT | w32::TA_BOTTOM);
    int32_t n = counted(d.hdr.textCount, d.hdr.textCap);
    TextFonts fonts;
    for (int32_t i = 0; i < n; ++i) {
      const TextRec& t = p[size_t(i)];
      if (take(t.layer, t.flags))
        drawText(dc, d.hdr, d.image, d.colors, d.view, pens, t, highlight ? 2 : 0,
                 textString(buf.data(), d.hdr.textUsed, t.pos), &fonts);
    }
  }
  w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
  releasePenSet(pens);
}

}  // namespace

void drawPoint(w32::HDC dc, int mode, const PointRec& p, const View& v, const ClientRectF& client,
               const ColorTable& colors, const PenSet& pens) {
  double X = double(p.x) * v.scale - double(v.originX) * v.scale;
  double Y = double(v.height) - (double(p.y) * v.scale - double(v.originY) * v.scale);
  if (!(X > -3 && X < client.right + 3 && Y > -3 && Y < client.bottom + 3)) return;
  int slot;
  w32::COLORREF colour;
  switch (mode) {
    case 0: slot = penSlot(p.attr), colour = colors.color[slot]; break;
    case 1: slot = kBackgroundSlot, colour = colors.background; break;
    case 2: slot = kHighlightSlot, colour = colors.color[kHighlightSlot]; break;
    default: return;
  }
  w32::SelectObject(dc, pens.pens[slot]);
  int rings = v.scale >= 16 ? 3 : v.scale >= 4 ? 2 : v.scale >= 2 ? 1 : 0;
  for (int r = rings; r >= 1; --r)
    w32::Ellipse(dc, trunc(X - r), trunc(Y - r), trunc(X + r), trunc(Y + r));
  w32::SetPixel(dc, trunc(X), trunc(Y), colour);
  w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
}

bool clientRectOf(HWND wnd, w32::RECT* rc) {
  *rc = w32::RECT{};
  return w32::GetClientRect(wnd, rc) != 0;
}

// --- immediate drawing of single entities into a window ---

namespace {
template <typename F>
void onWindow(Instance& in, HWND wnd, F f) {
  if (!wnd) return;
  w32::HDC dc = w32::GetDC(wnd);
  if (!dc) return;
  PenSet pens;
  makePenSet(in.colors, pens);
  f(dc, pens);
  w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
  releasePenSet(pens);
  w32::ReleaseDC(wnd, dc);
}
Tone toneOf(DrawMode m) {
  return m == DrawMode::Erase ? Tone::Erase : m == DrawMode::Highlight ? Tone::Highlight : Tone::Own;
}
int textMode(DrawMode m) { return m == DrawMode::Erase ? 1 : m == DrawMode::Highlight ? 2 : 0; }
}  // namespace

void drawLineNow(Instance& in, HWND wnd, const LineRec& rec, DrawMode mode) {
  onWindow(in, wnd, [&](w32::HDC dc, PenSet& pens) {
    drawLine(dc, rec, in.view, pens, in.lineTypes, in.colors, toneOf(mode), false);
  });
}
void drawCircleNow(Instance& in, HWND wnd, const CircleRec& rec, DrawMode mode) {
  onWindow(in, wnd, [&](w32::HDC dc, PenSet& pens) {
    int slot = mode == DrawMode::Erase       ? kBackgroundSlot
               : mode == DrawMode::Highlight ? kHighlightSlot
                                             : penSlot(rec.color);
    drawArc(dc, rec, in.client, in.view, pens, in.lineTypes, slot);
  });
}
void drawTextNow(Instance& in, HWND wnd, const TextRec& rec, DrawMode mode) {
  onWindow(in, wnd, [&](w32::HDC dc, PenSet& pens) {
    PoolLock<char> buf(in.hdr.textBuffer);
    w32::SetTextAlign(dc, w32::TA_LEFT | w32::TA_BOTTOM);
    w32::SetBkMode(dc, w32::TRANSPARENT);
    drawText(dc, in.hdr, in.headerImage, in.colors, in.view, pens, rec, textMode(mode),
             textString(buf.data(), in.hdr.textUsed, rec.pos));
  });
}
void drawPointNow(Instance& in, HWND wnd, const PointRec& rec, DrawMode mode) {
  onWindow(in, wnd, [&](w32::HDC dc, PenSet& pens) {
    drawPoint(dc, textMode(mode), rec, in.view, in.client, in.colors, pens);
  });
}

void drawDrawing(w32::HDC dc, Instance& in, int overlay) {
  Drawing d{in.hdr,    in.headerImage, in.layers,    in.colors,
            in.client, in.view,        in.lineTypes,  redrawIndexFor(in.hdr, in.view), true};
  drawAll(dc, d, overlay);
}

}  // namespace kd

using namespace kd;

namespace {

// Drawings held by the library for the one-call file drawing.
struct FileDrawing {
  DrawingHeader hdr;
  uint8_t image[kHeaderImageSize];
  int16_t intScales[16];
  float floatScales[16];
  LayerBlock layers;
  Names names;
  ColorTable colors;
  LineTypeState lt;
};

int32_t drawFile(KDHWND window, KDHDC dc, const char* fileName, void* viewRecord) {
  auto* f = new FileDrawing{};
  f->hdr.paperWidth = 518.0f;
  f->hdr.paperSize = 2;
  for (auto& s : f->intScales) s = 100;
  for (auto& s : f->floatScales) s = 100.0f;
  resetLayerBlock(f->layers, false);
  defaultTextStyles(f->image);
  lineBaseDef(f->colors, f->lt);
  kd_MemAlloc(&f->hdr);
  int32_t r = kd_open(window, &f->hdr, f->image, f->intScales, f->floatScales, &f->layers,
                      &f->names, fileName);
  // A file that cannot be read draws nothing (the reader has said why).
  if (r == 0) {
    w32::RECT rc{};
    clientRectOf(window, &rc);
    ClientRectF client{float(rc.left), float(rc.top), float(rc.right), float(rc.bottom)};
    View view{0, 0, fitScale(client.right, client.bottom, f->hdr.paperWidth), client.bottom};
    if (viewRecord) {
      float rec[5];
      std::memcpy(rec, viewRecord, sizeof rec);
      if (rec[2] != 0) view = {rec[0], rec[1], rec[2], rec[4]};
    }
    Drawing d{f->hdr, f->image, f->layers, f->colors, client, view, f->lt};
    drawAll(dc, d, -1);
    if (viewRecord) {
      float rec[5];
      std::memcpy(rec, viewRecord, sizeof rec);
      rec[0] = view.originX, rec[1] = view.originY, rec[2] = view.scale, rec[4] = view.height;
      std::memcpy(viewRecord, rec, sizeof rec);
    }
  }
  kd_MemFree(&f->hdr);
  delete f;
  return 1;
}

}  // namespace

extern "C" {

KDAPI int32_t kdDraw_DataEx(KDHWND, KDHDC dc, void* header, void* image, void*, void*,
                            void* layers, void* colors, void* client, void* view, void* lt) {
  if (!header || !image || !layers || !colors || !client || !view || !lt) return 0;
  Drawing d{*static_cast<DrawingHeader*>(header), static_cast<const uint8_t*>(image),
            *static_cast<LayerBlock*>(layers),     *static_cast<ColorTable*>(colors),
            *static_cast<ClientRectF*>(client),    *static_cast<View*>(view),
            *static_cast<LineTypeState*>(lt)};
  drawAll(dc, d, -1);
  return 0;
}

KDAPI int32_t kdDraw_DataAEx(KDHWND, KDHDC dc, void* header, void* image, void*, void*,
                             void* layers, void* colors, void* client, void* view, void* lt,
                             int32_t mode) {
  if (!header || !image || !layers || !colors || !client || !view || !lt) return 0;
  Drawing d{*static_cast<DrawingHeader*>(header), static_cast<const uint8_t*>(image),
            *static_cast<LayerBlock*>(layers),     *static_cast<ColorTable*>(colors),
            *static_cast<ClientRectF*>(client),    *static_cast<View*>(view),
            *static_cast<LineTypeState*>(lt)};
  drawAll(dc, d, mode == 0 ? 0 : 1);
  return 0;
}

KDAPI void kd_jitten_disp(KDHDC dc, int32_t mode, void* point, void* view, void* client,
                          void* colors, void* pens) {
  if (!point || !view || !client || !colors || !pens) return;
  PointRec p;
  std::memcpy(&p, point, sizeof p);
  drawPoint(dc, mode, p, *static_cast<View*>(view), *static_cast<ClientRectF*>(client),
            *static_cast<ColorTable*>(colors), *static_cast<PenSet*>(pens));
}

KDAPI int32_t kd_jwkdisp(KDHWND window, KDHDC dc, KDHGLOBAL block) {
  const auto* p = static_cast<const uint8_t*>(w32::GlobalLock(block));
  if (!p) return 1;
  size_t size = w32::GlobalSize(block);
  if (size < 12 || std::memcmp(p, "jw_cad(c)sym", 12) != 0) {
    w32::GlobalUnlock(block);
    return 1;
  }
  char text[201] = {};
  if (size > 200) std::memcpy(text, p + 200, size >= 400 ? 200 : size - 200);
  auto f = splitFields(text, 200);
  auto num = [&](size_t i) { return i < f.size() ? fieldInt(f[i]) : 0; };
  auto real = [&](size_t i) { return i < f.size() ? fieldReal(f[i]) : 0.0; };
  int64_t nLines = num(0), nCircles = num(1), nPoints = num(2);
  double dx = real(4), dy = real(5), factor = real(6);
  // Counts are bounded by what the block holds.
  size_t at = 400;
  auto fit = [&](int64_t count, size_t rec) {
    if (count < 0 || at > size) return int64_t(0);
    int64_t room = int64_t((size - at) / rec);
    int64_t n = count < room ? count : room;
    return n;
  };
  w32::RECT rc{};
  clientRectOf(window, &rc);
  ClientRectF client{float(rc.left), float(rc.top), float(rc.right), float(rc.bottom)};
  View view{0, 0, float(rc.bottom) / 92.0f, float(rc.bottom)};
  ColorTable colors{};
  LineTypeState lt{};
  lineBaseDef(colors, lt);
  PenSet pens;
  makePenSet(colors, pens);
  auto tx = [&](float x) { return float(x * factor + dx); };
  auto ty = [&](float y) { return float(y * factor + dy); };

  int64_t n = fit(nLines, kLineRecSize);
  for (int64_t i = 0; i < n; ++i, at += kLineRecSize) {
    LineRec l;
    std::memcpy(&l, p + at, sizeof l);
    l.x1 = tx(l.x1), l.y1 = ty(l.y1), l.x2 = tx(l.x2), l.y2 = ty(l.y2);
    bool continued = (l.flags & 0xC0) != 0;
    if (l.flags & 0x40) lt.phase = 0, lt.penDown = 0;
    drawLine(dc, l, view, pens, lt, colors, Tone::Own, continued);
  }
  n = fit(nCircles, kCircleRecSize);
  for (int64_t i = 0; i < n; ++i, at += kCircleRecSize) {
    CircleRec c;
    std::memcpy(&c, p + at, sizeof c);
    c.cx = tx(c.cx), c.cy = ty(c.cy), c.r = float(c.r * factor);
    drawArc(dc, c, client, view, pens, lt, penSlot(c.color));
  }
  n = fit(nPoints, kPointRecSize);
  for (int64_t i = 0; i < n; ++i, at += kPointRecSize) {
    PointRec pt;
    std::memcpy(&pt, p + at, sizeof pt);
    pt.x = tx(pt.x), pt.y = ty(pt.y);
    drawPoint(dc, 0, pt, view, client, colors, pens);
  }
  w32::GlobalUnlock(block);
  w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
  releasePenSet(pens);
  return 0;
}

KDAPI int32_t kd_Window_draw(KDHWND window, KDHDC dc, const char* fileName) {
  return drawFile(window, dc, fileName, nullptr);
}

KDAPI int32_t kd_Window_drawV(KDHWND window, KDHDC dc, const char* fileName, void* viewRecord) {
  return drawFile(window, dc, fileName, viewRecord);
}

}  // extern "C"
