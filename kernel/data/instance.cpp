// Kernel instance: creation, release, pools and the small maintenance calls.
#include "kernel/data/instance.h"

#include <atomic>
#include <cmath>
#include <type_traits>

#include "kernel/data/window_bridge.h"
#include "kernel/kdvcl1.h"
#include "platform/system/memory.h"
#include "platform/system/messagebox.h"

namespace kd {

// Locks the block and keeps its address only if it is exactly one Instance in size, so `operator
// bool` is false for a null handle, a failed lock and a block of any other size alike.
Locked::Locked(uint32_t handle)
    : handle_(handle), inst_(static_cast<Instance*>(w32::GlobalLock(handle))) {
  // A block of the wrong size is not an instance.
  if (inst_ && w32::GlobalSize(handle) != sizeof(Instance)) {
    w32::GlobalUnlock(handle);
    inst_ = nullptr;
  }
}

// Unlocks only when the constructor kept the lock; a rejected block was already unlocked there.
Locked::~Locked() {
  if (inst_) w32::GlobalUnlock(handle_);
}

namespace {
// Counts chances to change entity records; relaxed ordering suffices because the value orders no
// other memory.
std::atomic<uint64_t> edits{0};
// Records the redraw's index covers, locked for writing.
template <typename T>
constexpr bool kIndexed = std::is_same_v<T, LineRec> || std::is_same_v<T, CircleRec> ||
                          std::is_same_v<T, PointRec> || std::is_same_v<T, SolidRec>;
}  // namespace

uint64_t entityEdits() { return edits.load(std::memory_order_relaxed); }
void noteEntityEdit() { edits.fetch_add(1, std::memory_order_relaxed); }

// Counts on taking a writable lock of a line, circle, point or solid pool; text, char, style and
// every const form leave the count alone, since is_same does not match `const T`.
template <typename T>
PoolLock<T>::PoolLock(HGLOBAL h) : h_(h), p_(static_cast<T*>(w32::GlobalLock(h))) {
  if constexpr (kIndexed<T>) noteEntityEdit();
}
template <typename T>
PoolLock<T>::~PoolLock() {
  if (p_) w32::GlobalUnlock(h_);
  // Counting at both ends means that writes made in the scope change the count whether it is read
  // while the lock is held or after it ends.
  if constexpr (kIndexed<T>) noteEntityEdit();  // what was written in the scope
}
// The members are defined only here, so each pool type used elsewhere needs an explicit
// instantiation.
template class PoolLock<LineRec>;
template class PoolLock<CircleRec>;
template class PoolLock<TextRec>;
template class PoolLock<PointRec>;
template class PoolLock<char>;
template class PoolLock<SolidRec>;
template class PoolLock<OwnTextStyle>;
template class PoolLock<const LineRec>;
template class PoolLock<const CircleRec>;
template class PoolLock<const TextRec>;
template class PoolLock<const PointRec>;
template class PoolLock<const char>;
template class PoolLock<const SolidRec>;

// Example: 1400 x 700 with p 518 gives r 2, so s = 700 / (518 × 0.7142857) = 700 / 370 ≈ 1.89; at
// 700 x 700, r is 1 and s = 700 / 518 ≈ 1.35. The factor is 1/1.4, the same ratio as the
// threshold.
float fitScale(float w, float h, float p) {
  // A client area without width or height has no fit; keep a usable scale.
  if (!(w > 0) || !(h > 0) || !(p > 0)) return 1.0f;
  float r = w / h;
  long double s = (r >= 1.4f) ? (long double)h / ((long double)p * 0.714285714285714L)
                              : (long double)w / (long double)p;
  return float(s);
}

// Writes four 22-byte tables of 11 int16 values (colour, width, height, spacing); the size array
// fills both width and height.
void defaultTextStyles(uint8_t* image) {
  static const int16_t colour[11] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3};
  static const int16_t size[11] = {0, 20, 25, 30, 40, 50, 60, 70, 80, 90, 100};
  static const int16_t spacing[11] = {0, 0, 0, 5, 5, 5, 10, 10, 10, 10, 10};
  uint8_t* p = image + kStyleTableOffset;
  std::memcpy(p, colour, 22);
  std::memcpy(p + 22, size, 22);
  std::memcpy(p + 44, size, 22);
  std::memcpy(p + 66, spacing, 22);
}

int16_t styleValue(const Instance& in, int table, int style) {
  return styleValueIn(in.headerImage, table, style);
}

// Each table is 22 bytes and each style 2, so table 1, style 3 reads at offset 1709 + 22 + 6 and,
// after defaultTextStyles, gives 30. Out-of-range arguments give 0 rather than reading outside the
// tables.
int16_t styleValueIn(const uint8_t* image, int table, int style) {
  if (style < 0 || style > 10 || table < 0 || table > 3) return 0;
  int16_t v;
  std::memcpy(&v, image + kStyleTableOffset + table * 22 + style * 2, 2);
  return v;
}

// Own styles are indexed directly by style number, so the block must hold kLastOwnStyle + 1
// entries even though only 11 upward are used; the last byte of the face is forced to NUL.
bool ownStyle(const DrawingHeader& h, int style, OwnTextStyle& out) {
  if (style < kFirstOwnStyle || style > kLastOwnStyle || style >= kFirstOwnStyle + h.ownStyleCount ||
      !h.ownStyles)
    return false;
  PoolLock<OwnTextStyle> p(h.ownStyles);
  if (!p || w32::GlobalSize(h.ownStyles) < sizeof(OwnTextStyle) * size_t(kLastOwnStyle + 1)) return false;
  out = p[size_t(style)];
  out.face[sizeof out.face - 1] = 0;
  return true;
}

// Negative styles also go to styleValueIn and come back as 0.
StyleMetrics styleMetrics(const DrawingHeader& h, const uint8_t* image, int style) {
  if (style <= 10)
    return {double(styleValueIn(image, 0, style)), double(styleValueIn(image, 1, style)),
            double(styleValueIn(image, 2, style)), double(styleValueIn(image, 3, style))};
  OwnTextStyle o;
  if (!ownStyle(h, style, o)) return {0, 0, 0, 0};
  return {double(o.color), o.width, o.height, o.spacing};
}

void setStyleValue(Instance& in, int table, int style, int16_t v) {
  if (style < 0 || style > 10 || table < 0 || table > 3) return;
  std::memcpy(in.headerImage + kStyleTableOffset + table * 22 + style * 2, &v, 2);
}

// Sets every edit and visibility flag to 1; unless kept, group g writes to layer g × 16, so group
// 3 writes to layer 48.
void resetLayerBlock(LayerBlock& lb, bool keepWriteLayers) {
  std::memset(lb.groupEdit, 1, sizeof lb.groupEdit);
  std::memset(lb.layerEdit, 1, sizeof lb.layerEdit);
  std::memset(lb.groupVisible, 1, sizeof lb.groupVisible);
  std::memset(lb.layerVisible, 1, sizeof lb.layerVisible);
  if (!keepWriteLayers)
    for (int g = 0; g < 16; ++g) lb.groupWriteLayer[g] = uint8_t(g * 16);
}

namespace {

// The view height follows the client bottom, which the fit scale is based on.
void storeClient(Instance& in, HWND wnd) {
  w32::RECT rc{};
  clientRectOf(wnd, &rc);
  in.client = {float(rc.left), float(rc.top), float(rc.right), float(rc.bottom)};
  in.view.height = float(rc.bottom);
}

// The product is taken in 64 bits; a negative count or more than 2^31 bytes gives a null handle
// instead of an allocation.
HGLOBAL allocPool(int64_t count, int64_t recordSize, bool zeroed) {
  int64_t bytes = count * recordSize;
  if (count < 0 || bytes < 0 || bytes > (int64_t(1) << 31)) return 0;
  return w32::GlobalAlloc(zeroed ? w32::GHND : w32::GMEM_MOVEABLE, size_t(bytes));
}

}  // namespace

// Counted as an edit because the new pools replace whatever records the index covered.
void allocPools(DrawingHeader& d, bool zeroed) {
  noteEntityEdit();
  // Capacities are bounded so that count + reserve cannot overflow.
  auto cap = [](int32_t count, int32_t reserve) {
    // Negatives count as 0, so count 100 with reserve 50 gives 150, and count -5 with reserve 10
    // gives 10.
    int64_t c = int64_t(count < 0 ? 0 : count) + int64_t(reserve < 0 ? 0 : reserve);
    return int32_t(c > INT32_MAX ? INT32_MAX : c);
  };
  d.lineCap = cap(d.lineCount, d.lineReserve);
  d.circleCap = cap(d.circleCount, d.circleReserve);
  d.textCap = cap(d.textCount, d.textReserve);
  d.pointCap = cap(d.pointCount, d.pointReserve);
  w32::GlobalCompact(0);
  d.linePool = allocPool(d.lineCap, kLineRecSize, zeroed);
  d.circlePool = allocPool(d.circleCap, kCircleRecSize, zeroed);
  d.textPool = allocPool(d.textCap, kTextRecSize, zeroed);
  d.textBuffer = w32::GlobalAlloc(zeroed ? w32::GHND : w32::GMEM_MOVEABLE, kTextBufferSize);
  d.pointPool = allocPool(d.pointCap, kPointRecSize, zeroed);
  // A pool that could not be had holds nothing: its capacity becomes 0, so
  // that adds are refused and no reader walks a count it does not have.
  if (!d.linePool) d.lineCap = 0;
  if (!d.circlePool) d.circleCap = 0;
  if (!d.textPool) d.textCap = 0;
  if (!d.pointPool) d.pointCap = 0;
}

}  // namespace kd

using namespace kd;

extern "C" {

// GHND zero-fills the block, so every field not set below starts at 0.
KDAPI KDHANDLE kdvcl_Create(KDHWND owner, int32_t lineReserve, int32_t circleReserve,
                            int32_t pointReserve, int32_t textReserve) {
  HGLOBAL h = w32::GlobalAlloc(w32::GHND, sizeof(Instance));
  if (!h) return 0;
  Locked in(h);
  in->owner = owner;
  DrawingHeader& d = in->hdr;
  // Negative reserves would make negative capacities; take them as 0.
  d.lineReserve = lineReserve > 0 ? lineReserve : 0;
  d.circleReserve = circleReserve > 0 ? circleReserve : 0;
  d.pointReserve = pointReserve > 0 ? pointReserve : 0;
  d.textReserve = textReserve > 0 ? textReserve : 0;
  d.paperWidth = 518.0f;
  d.textStyle = 3;
  d.a7 = 3;
  d.a8 = 1;
  d.a9 = 1;
  d.scale = 100.0f;
  d.paperSize = 2;
  d.penColor = 2;
  d.lineType = 1;
  d.a26 = d.a27 = 5.0f;
  d.b28 = 1.0f;
  d.c23 = 115;
  for (int g = 0; g < 16; ++g) {
    in->intScales[g] = 100;
    in->floatScales[g] = 100.0f;
  }
  resetLayerBlock(in->layers, false);
  std::memcpy(in->headerImage, kIdNormal, 40);
  defaultTextStyles(in->headerImage);
  in->gesture.feedbackColor = 0x0000FF00;
  in->gesture.dragThreshold = 20;
  in->gesture.zoomCorner.x = -1;
  in->selection.tolerance = 6.0f;
  // Allocates zeroed pools sized by the reserves alone, as the counts are still 0.
  kd_MemAlloc(&d);
  // The client rectangle must be stored first, because fitScale reads its right and bottom.
  storeClient(*in.get(), owner);
  in->view.scale = fitScale(in->client.right, in->client.bottom, d.paperWidth);
  // The fitted view is stored as the gesture's fit view.
  in->gesture.fit = {in->view.scale, 0.0f, 0.0f};
  return h;
}

// The inner scope unlocks the instance before the block is freed. The result is 0 whether or not
// the handle was valid.
KDAPI int32_t kdvcl_free(KDHANDLE h, int32_t) {
  {
    Locked in(h);
    if (!in) return 0;
    kd_MemFree(&in->hdr);
  }
  w32::GlobalFree(h);
  return 0;
}

// Works on a local copy of the caller's header and writes all of it back, so the caller's bytes
// are touched only by memcpy.
KDAPI int32_t kd_MemAlloc(void* header) {
  if (!header) return 0;
  DrawingHeader d;
  std::memcpy(&d, header, sizeof d);
  allocPools(d, true);
  std::memcpy(header, &d, sizeof d);
  return 0;
}

KDAPI int32_t kd_MemFree(void* header) {
  if (!header) return 0;
  DrawingHeader d;
  std::memcpy(&d, header, sizeof d);
  struct {
    HGLOBAL h;
    const char* name;
  } pools[] = {{d.linePool, "Line"},
               {d.circlePool, "Circle"},
               {d.textPool, "Text"},
               {d.textBuffer, "Text Buffer"},
               {d.pointPool, "Point"}};
  // GlobalFree returns nonzero on failure; a failing pool is reported by its name and the loop
  // goes on.
  for (auto& p : pools) {
    if (w32::GlobalFree(p.h) != 0)
      w32::MessageBoxA(0, p.name, "\xD2\xD3\xD8\x8A\x84\x93\x96\x8E\xB8\x94\x73!!", w32::MB_OK);
  }
  // What a JWW drawing brought goes too; a JWC read or a new drawing has none.
  if (d.solidPool) w32::GlobalFree(d.solidPool);
  if (d.ownStyles) w32::GlobalFree(d.ownStyles);
  // Only the solid and own-style fields of the caller's header are cleared, so a later free or
  // read sees none of them.
  auto* out = static_cast<DrawingHeader*>(header);
  out->solidPool = out->ownStyles = 0;
  out->solidCount = out->solidCap = out->ownStyleCount = 0;
  w32::GlobalCompact(0);
  return 0;
}

KDAPI int32_t kdvcl_InitLine(KDHANDLE h) {
  Locked in(h);
  if (!in) return 0;
  lineBaseDef(in->colors, in->lineTypes);
  return 0;
}

KDAPI int32_t kdvcl_initlayer(KDHANDLE h) {
  Locked in(h);
  if (!in) return 0;
  resetLayerBlock(in->layers, false);
  return 0;
}

// Returns 1 when any line, circle, text or point coordinate lies beyond ±1000; a NaN fails both
// comparisons and does not count.
KDAPI int32_t kdkrnl_test(int32_t, void* header) {
  if (!header) return 0;
  DrawingHeader d;
  std::memcpy(&d, header, sizeof d);
  int32_t result = 0;
  auto out = [&](float v) {
    if (v > 1000.0f || v < -1000.0f) result = 1;
  };
  auto memoryError = [] {
    w32::MessageBoxA(0, "Error Memory Subsystem", "vedivar.dll", w32::MB_OK);
  };
  {
    PoolLock<LineRec> p(d.linePool);
    if (!p) memoryError();
    // Walks are bounded by both count and capacity, so a count larger than its pool is never
    // followed.
    for (int32_t i = 0; p && i < d.lineCount && i < d.lineCap; ++i) {
      out(p[i].x1), out(p[i].y1), out(p[i].x2), out(p[i].y2);
    }
  }
  {
    PoolLock<CircleRec> p(d.circlePool);
    if (!p) memoryError();
    for (int32_t i = 0; p && i < d.circleCount && i < d.circleCap; ++i) {
      out(p[i].cx), out(p[i].cy), out(p[i].r);
    }
  }
  {
    PoolLock<TextRec> p(d.textPool);
    if (!p) memoryError();
    for (int32_t i = 0; p && i < d.textCount && i < d.textCap; ++i) {
      out(p[i].x1), out(p[i].y1), out(p[i].x2), out(p[i].y2);
    }
  }
  {
    // A missing point pool is skipped without a message, unlike the three pools above.
    PoolLock<PointRec> p(d.pointPool);
    for (int32_t i = 0; p && i < d.pointCount && i < d.pointCap; ++i) out(p[i].x), out(p[i].y);
  }
  return result;
}

}  // extern "C"
