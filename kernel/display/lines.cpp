// Line types, pen sets and line drawing.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "kernel/display/draw_common.h"
#include "kernel/kdvcl1.h"
#include "platform/system/messagebox.h"

namespace kd {
namespace {

constexpr uint32_t kPatterns[19] = {0,          0xFFFFFFFF, 0xCCCCCCCC, 0xF0F0F0F0, 0xFF00FF00,
                                    0xF99FF99F, 0xFFFCCFFF, 0xE667E667, 0xFFE667FF, 0x80808080,
                                    0xFFFFFFFF, 0xFFFD003F, 0xFFFD403F, 0xFFFD503F, 0xFFFD543F,
                                    0xFFFD553F, 0xFFFCCFFF, 0xFFE667FF, 0xFF00FF00};

// Eight pattern bits, the highest first, as eight bytes of 0 or 1 in memory
// order (of a little-endian machine).
static_assert(std::endian::native == std::endian::little);
constexpr auto kByteBits = [] {
  std::array<uint64_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i) t[size_t(b)] |= uint64_t((b >> (7 - i)) & 1) << (8 * i);
  return t;
}();

void unpack(uint32_t pattern, uint8_t bits[32]) {
  // Bit 31 first: bits[i] = (pattern >> (31 - i)) & 1.
  for (int k = 0; k < 4; ++k) {
    const uint64_t eight = kByteBits[(pattern >> (24 - 8 * k)) & 0xFF];
    std::memcpy(bits + 8 * k, &eight, 8);
  }
}

// Range [t0, t1] of distances along the line from (x, y) in direction (c, s)
// that lies within the rectangle; false when the line misses it.
bool clipRange(double x, double y, double c, double s, double len, const w32::RECT& r, double& t0,
               double& t1) {
  t0 = 0, t1 = len;
  auto edge = [&](double p, double q) {  // p * t <= q
    if (p == 0) return q >= 0;
    double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
    return true;
  };
  return edge(-c, x - r.left) && edge(c, r.right - x) && edge(-s, y - r.top) && edge(s, r.bottom - y);
}

// Walks the loaded pattern from (x1, y1) to (x2, y2), in pixels. A long line
// is walked only where it can be seen (the DC's clip box and a margin); the
// pattern keeps its place, and a continued walk ends in the state the whole
// walk would leave.
// With a batch, the dashes go into it rather than straight to the DC.
void walk(w32::HDC dc, float x1, float y1, float x2, float y2, LineTypeState& lt, bool continued,
          LineBatch* batch = nullptr) {
  auto dash = [&](float ax, float ay, float bx, float by) {
    if (batch) {
      batch->add({pixelInt(ax), pixelInt(ay), pixelInt(bx), pixelInt(by), 0, w32::CLR_INVALID});
    } else {
      w32::MoveToEx(dc, pixelInt(ax), pixelInt(ay), nullptr);
      w32::LineTo(dc, pixelInt(bx), pixelInt(by));
    }
  };
  double dx = double(x2) - x1, dy = double(y2) - y1;
  double len = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(len)) return;
  double theta = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx);
  double c = std::cos(theta), s = std::sin(theta);
  int64_t n = len < 9.0e15 ? int64_t(len) : int64_t(9.0e15);
  int step = lt.step <= 0 ? 1 : lt.step;
  int64_t steps = n > 0 ? (n + step - 1) / step : 0;  // pattern bits the whole walk visits
  const int i0 = continued ? (lt.phase & 31) : 0;
  bool down = continued ? lt.penDown != 0 : false;

  int64_t first = 0, last = steps;  // the steps walked here
  if (n > 2048) {
    w32::RECT box{};
    double t0 = 0, t1 = -1;
    if (w32::GetClipBox(dc, &box) != 0) {
      box.left -= 4, box.top -= 4, box.right += 4, box.bottom += 4;
      if (!clipRange(x1, y1, c, s, len, box, t0, t1)) t0 = 1, t1 = 0;
    } else {
      t0 = 0, t1 = std::min(len, 16777216.0);  // no clip box: a bounded walk
    }
    // The walk covers steps * step pixels at most; beyond that nothing is walked.
    const double walked = double(steps) * step;
    if (t1 < t0 || t0 > walked) {
      first = last = steps;  // nothing in sight
    } else {
      t1 = std::min(t1, walked);
      first = std::max<int64_t>(0, int64_t(t0 / step) - 1);
      last = std::min<int64_t>(steps, int64_t(t1 / step) + 2);
    }
    if (first > 0) down = lt.bits[(i0 + first - 1) & 31] != 0;
  }
  float sx = float(x1 + double(first) * step * c), sy = float(y1 + double(first) * step * s);
  for (int64_t k = first; k < last; ++k) {
    // Only where the pattern changes between pen down and up is there work.
    while ((lt.bits[(i0 + k) & 31] != 0) == down)
      if (++k == last) break;
    if (k == last) break;
    double d = double(k) * step;
    if (down) {
      dash(sx, sy, float(x1 + d * c), float(y1 + d * s));
      down = false;
    } else {
      down = true;
      sx = float(x1 + d * c);
      sy = float(y1 + d * s);
    }
  }
  if (down) {
    double e = last < steps ? double(last) * step : (continued ? len : double(n));
    dash(sx, sy, float(x1 + e * c), float(y1 + e * s));
  }
  if (continued) {
    lt.phase = int16_t((i0 + steps) & 31);
    lt.penDown = steps > 0 ? (lt.bits[(i0 + steps - 1) & 31] != 0) : lt.penDown;
  }
}

}  // namespace

void lineBaseDef(ColorTable& c, LineTypeState& lt) {
  c.color[1] = 0xC0C0C0;
  c.color[2] = 0x000000;
  c.color[3] = 0x008000;
  c.color[4] = 0x408080;
  c.color[5] = 0x400080;
  c.color[6] = 0xA00000;
  c.color[8] = 0x7F7FFF;
  for (auto& w : c.width) w = 0;
  c.background = 0xFFFFFF;
  for (int t = 1; t <= 18; ++t) lt.patterns[t] = kPatterns[t];
}

void loadPattern(LineTypeState& lt, int type) {
  unpack((type >= 0 && type < 32) ? lt.patterns[type] : 0, lt.bits);
}

void makePenSet(const ColorTable& colors, PenSet& set) {
  for (auto& p : set.pens) p = 0;
  for (int i = 1; i <= 8; ++i) set.pens[i] = w32::CreatePen(w32::PS_SOLID, colors.width[i], colors.color[i]);
  set.pens[kBackgroundSlot] = w32::CreatePen(w32::PS_SOLID, 0, colors.background);
}

void releasePenSet(PenSet& set) {
  for (int i = 1; i <= 8; ++i) {
    if (!w32::DeleteObject(set.pens[i]))
      w32::MessageBoxA(0, "TWO Resouce Error", "kd", w32::MB_OK);
    set.pens[i] = 0;
  }
  w32::DeleteObject(set.pens[kBackgroundSlot]);
  set.pens[kBackgroundSlot] = 0;
}

void batchPatternedLine(LineBatch& batch, PenInUse& inUse, const LineRec& line, const View& v,
                        const PenSet& pens, LineTypeState& lt, int slot, bool continued) {
  if (inUse.slot != slot) batch.select(pens.pens[slot]);
  inUse.slot = slot;
  loadPattern(lt, line.type);
  lt.step = line.type <= 15 ? 1 : 3;
  walk(batch.dc(), pixelX(v, line.x1), pixelY(v, line.y1), pixelX(v, line.x2), pixelY(v, line.y2),
       lt, continued, &batch);
}

void drawLine(w32::HDC dc, const LineRec& line, const View& v, const PenSet& pens,
              LineTypeState& lt, const ColorTable& colors, Tone tone, bool continued,
              PenInUse* inUse) {
  int slot = tone == Tone::Own ? penSlot(line.color)
             : tone == Tone::Highlight ? kHighlightSlot
                                       : kBackgroundSlot;
  float x1 = pixelX(v, line.x1), y1 = pixelY(v, line.y1);
  float x2 = pixelX(v, line.x2), y2 = pixelY(v, line.y2);
  double dx = double(x2) - x1, dy = double(y2) - y1;
  if (dx * dx + dy * dy <= 1.44) {
    w32::COLORREF c = slot == kBackgroundSlot ? colors.background : colors.color[slot];
    w32::SetPixel(dc, pixelInt(x1), pixelInt(y1), c);
    return;
  }
  w32::HGDIOBJ before = 0;
  if (!inUse) {
    before = w32::SelectObject(dc, pens.pens[slot]);
  } else if (inUse->slot != slot) {
    w32::SelectObject(dc, pens.pens[slot]);
    inUse->slot = slot;
  }
  // Types above 31 have no pattern: they are drawn solid.
  if (line.type <= 1 || line.type > 31) {
    w32::MoveToEx(dc, pixelInt(x1), pixelInt(y1), nullptr);
    w32::LineTo(dc, pixelInt(x2), pixelInt(y2));
  } else {
    loadPattern(lt, line.type);
    lt.step = line.type <= 15 ? 1 : 3;
    walk(dc, x1, y1, x2, y2, lt, continued);
  }
  if (!inUse) w32::SelectObject(dc, continued ? before : w32::GetStockObject(w32::BLACK_PEN));
}

namespace {
// Pattern state of the standalone pattern functions, one for the library.
LineTypeState& sharedState() {
  static LineTypeState s{};
  return s;
}

// The per-instance line functions share one signature.
void lineEntry(uint32_t dc, void* line, void* view, void* pens, void* lt, void* colors, Tone tone,
               bool continued) {
  if (!line || !view || !pens || !lt || !colors) return;
  LineRec r;
  std::memcpy(&r, line, sizeof r);
  drawLine(dc, r, *static_cast<View*>(view), *static_cast<PenSet*>(pens),
           *static_cast<LineTypeState*>(lt), *static_cast<ColorTable*>(colors), tone, continued);
}
}  // namespace

}  // namespace kd

using namespace kd;

extern "C" {

KDAPI int32_t kd_create_lines2(void* colors, void* penSet) {
  if (colors && penSet) makePenSet(*static_cast<ColorTable*>(colors), *static_cast<PenSet*>(penSet));
  return 0;
}
KDAPI int32_t kd_rel_lines2(void* penSet) {
  if (penSet) releasePenSet(*static_cast<PenSet*>(penSet));
  return 0;
}
KDAPI int32_t kd_line_BaseDef(void* colors, void* lineTypeState) {
  if (colors && lineTypeState)
    lineBaseDef(*static_cast<ColorTable*>(colors), *static_cast<LineTypeState*>(lineTypeState));
  return 0;
}

#define KD_LINE_ENTRY(name, tone, continued)                                                  \
  KDAPI int32_t name(KDHDC dc, void* line, void* client, void* view, void* pens, void* lt,     \
                     void* colors) {                                                          \
    (void)client;                                                                             \
    lineEntry(dc, line, view, pens, lt, colors, tone, continued);                             \
    return 0;                                                                                 \
  }
KD_LINE_ENTRY(kd_line, Tone::Own, false)
KD_LINE_ENTRY(kd_line3, Tone::Own, true)
KD_LINE_ENTRY(kd_lineA, Tone::Highlight, false)
KD_LINE_ENTRY(kd_line3A, Tone::Highlight, true)
KD_LINE_ENTRY(kd_lineB, Tone::Erase, false)
KD_LINE_ENTRY(kd_line3B, Tone::Erase, true)
#undef KD_LINE_ENTRY

KDAPI int32_t lst_inb(int32_t slot, void* state) {
  if (!state || slot < 0 || slot > 39) return 0;
  auto& lt = *static_cast<LineTypeState*>(state);
  unpack(lt.user[slot], lt.bits);
  return 0;
}
KDAPI int32_t lst_inbv(int32_t type, void* state) {
  if (!state || type < 0 || type > 31) return 0;
  loadPattern(*static_cast<LineTypeState*>(state), type);
  return 0;
}
KDAPI int32_t lst_outb(int32_t slot, void* state) {
  if (!state || slot < 0 || slot > 39) return 0;
  auto& lt = *static_cast<LineTypeState*>(state);
  uint32_t v = 0;
  for (int i = 0; i < 32; ++i) v = (v << 1) | (lt.bits[i] & 1);
  lt.user[slot] = v;
  return 0;
}

KDAPI int32_t kdDDA2Line() {
  for (int t = 1; t <= 18; ++t) sharedState().patterns[t] = kPatterns[t];
  return 0;
}
KDAPI int32_t kdDDASetLineType(int32_t type) {
  loadPattern(sharedState(), type);
  return 0;
}
KDAPI int32_t kdDDA2PointLine(KDHDC dc, float x1, float y1, float x2, float y2) {
  LineTypeState& s = sharedState();
  s.step = 1;
  walk(dc, x1, y1, x2, y2, s, false);
  return 0;
}

}  // extern "C"
