// Solids of a JWW drawing: the selected ones in exchange form, their count
// and their deletion; the own text styles' faces; the drawing's format.
#include <algorithm>
#include <cstring>

#include "kernel/data/instance.h"
#include "kernel/data/units.h"
#include "kernel/interaction/interaction.h"
#include "kernel/kdvcl1_jww.h"

using namespace kd;

namespace {

// No pool means no solids, whatever the count field holds.
int32_t solidsIn(const DrawingHeader& d) {
  if (!d.solidPool) return 0;
  return counted(d.solidCount, d.solidCap);
}

// A solid passes when its layer is on in mask and, if selectedOnly, its 0x02 flag is set; with
// selectedOnly false only the layer decides.
bool visibleSelected(const SolidRec& s, const uint8_t mask[256], bool selectedOnly) {
  return mask[s.layer] && (!selectedOnly || (s.flags & 0x02));
}

// The corners go through the converter four at a time. rgb keeps the low 24 bits of an own colour
// and is 0xFFFFFFFF when the solid has none.
SolidX exchange(const SolidRec& s, const MMConverter& mm) {
  SolidX x{};
  mm.four(s.x, x.x);
  mm.four(s.y, x.y);
  x.color = s.color;
  x.layer = s.layer;
  x.flags = s.flags;
  x.rgb = s.ownColor ? (s.rgb & 0xFFFFFF) : 0xFFFFFFFF;
  return x;
}

}  // namespace

extern "C" {

KDAPI int32_t kdvcl_SelectSolidCount(KDHANDLE h) {
  Locked in(h);
  if (!in) return 0;
  PoolLock<const SolidRec> p(in->hdr.solidPool);
  if (!p) return 0;
  uint8_t mask[256];
  visibleMask(in->layers, mask);
  int32_t n = solidsIn(in->hdr), count = 0;
  for (int32_t i = 0; i < n; ++i) count += visibleSelected(p[size_t(i)], mask, true);
  return count;
}

// Resumable: copying starts at *from (a negative one counts as 0), and *from is left at the index
// after the last solid looked at. With max 2 and selected solids at 1, 4 and 7, the first call
// copies 1 and 4 and leaves *from at 5; the next call copies 7.
KDAPI int32_t kdvcl_CopySelectSolidFrom(KDHANDLE h, int32_t* from, int32_t max, void* array) {
  Locked in(h);
  if (!in || !from || !array || max <= 0) return 0;
  PoolLock<const SolidRec> p(in->hdr.solidPool);
  if (!p) return 0;
  uint8_t mask[256];
  visibleMask(in->layers, mask);
  const MMConverter mm(*in.get());
  auto* out = static_cast<uint8_t*>(array);
  const int32_t n = solidsIn(in->hdr);
  int32_t i = std::max(*from, 0), copied = 0;
  for (; i < n && copied < max; ++i) {
    if (!visibleSelected(p[size_t(i)], mask, true)) continue;
    SolidX x = exchange(p[size_t(i)], mm);
    std::memcpy(out + size_t(copied) * sizeof x, &x, sizeof x);
    ++copied;
  }
  *from = i;
  return copied;
}

KDAPI int32_t kdvcl_GetSolidCount(KDHANDLE h) {
  Locked in(h);
  return in ? solidsIn(in->hdr) : 0;
}

KDAPI int32_t kdvcl_SelectSolidDelete(KDHANDLE h, KDHWND wnd) {
  {
    Locked in(h);
    // Nothing is deleted until the selection is past the armed state. The kept solids slide down
    // in order over the removed ones.
    if (!in || in->selection.state <= kSelectArmed) return 0;
    PoolLock<SolidRec> p(in->hdr.solidPool);
    if (!p) return 0;
    uint8_t mask[256];
    visibleMask(in->layers, mask);
    const int32_t n = solidsIn(in->hdr);
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
      if (!visibleSelected(p[size_t(i)], mask, true)) p[size_t(kept++)] = p[size_t(i)];
    // When no solid was removed, the count stays and the window is not redrawn.
    if (kept == n) return 0;
    in->hdr.solidCount = kept;
  }
  // The first lock is given back at the end of the block above; the redraw takes a lock of its
  // own.
  if (wnd) {
    Locked in(h);
    if (in) redrawWindow(*in.get(), wnd);
  }
  return 0;
}

KDAPI int32_t kdvcl_GetTextStyleFace(KDHANDLE h, int32_t style, char* dest) {
  if (!dest) return 0;
  // Emptied first, so every failure leaves an empty string.
  dest[0] = 0;
  Locked in(h);
  OwnTextStyle o;
  if (!in || !ownStyle(in->hdr, style, o) || !o.face[0]) return 0;
  std::memcpy(dest, o.face, std::strlen(o.face) + 1);
  return 1;
}

KDAPI int32_t kdvcl_GetJwwVersion(KDHANDLE h) {
  Locked in(h);
  return in && in->lastRead.signature == 2 ? int32_t(in->lastRead.jww.version) : 0;
}

}  // extern "C"
