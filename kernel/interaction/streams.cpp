// Counts, copies, cuts and pastes of entities as arrays of exchange records,
// and the deletion of single entities and of the selection.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "kernel/data/units.h"
#include "kernel/interaction/interaction.h"
#include "kernel/interaction/streams_vector.h"
#include "kernel/kdvcl1.h"
#include "kernel/kdvcl1_jww.h"
#include "kernel/kdvcl1_chunks.h"
#include "platform/system/codepage.h"
#include "platform/system/messagebox.h"
#include "platform/user/user.h"

namespace kd {
namespace {

// The room a string has in a text exchange record, after the record's fixed part.
constexpr int kStreamTextChars = kStreamTextSize - int(sizeof(TextX));

// Per-kind access to pools, counts and conversions.
struct LineKind {
  using Rec = LineRec;
  using X = LineX;
  // Each Kind gives the templates one kind's pool handle, count, capacity, and the layer and flags
  // of a record.
  static HGLOBAL pool(DrawingHeader& d) { return d.linePool; }
  static int32_t& count(DrawingHeader& d) { return d.lineCount; }
  static int32_t cap(DrawingHeader& d) { return d.lineCap; }
  static uint8_t layer(const Rec& r) { return r.layer; }
  static uint8_t& flags(Rec& r) { return r.flags; }
  static uint8_t flags(const Rec& r) { return r.flags; }
};
struct CircleKind {
  using Rec = CircleRec;
  using X = CircleX;
  static HGLOBAL pool(DrawingHeader& d) { return d.circlePool; }
  static int32_t& count(DrawingHeader& d) { return d.circleCount; }
  static int32_t cap(DrawingHeader& d) { return d.circleCap; }
  static uint8_t layer(const Rec& r) { return r.layer; }
  static uint8_t& flags(Rec& r) { return r.flags; }
  static uint8_t flags(const Rec& r) { return r.flags; }
};
struct PointKind {
  using Rec = PointRec;
  using X = PointX;
  static HGLOBAL pool(DrawingHeader& d) { return d.pointPool; }
  static int32_t& count(DrawingHeader& d) { return d.pointCount; }
  static int32_t cap(DrawingHeader& d) { return d.pointCap; }
  static uint8_t layer(const Rec& r) { return r.layer; }
  static uint8_t& flags(Rec& r) { return r.flags; }
  static uint8_t flags(const Rec& r) { return r.flags; }
};
// TextKind has no X type: text records are laid out by hand, kStreamTextSize bytes each, with the
// string after the fixed part.
struct TextKind {
  using Rec = TextRec;
  static HGLOBAL pool(DrawingHeader& d) { return d.textPool; }
  static int32_t& count(DrawingHeader& d) { return d.textCount; }
  static int32_t cap(DrawingHeader& d) { return d.textCap; }
  static uint8_t layer(const Rec& r) { return r.layer; }
  static uint8_t& flags(Rec& r) { return r.flags; }
  static uint8_t flags(const Rec& r) { return r.flags; }
};

// Keeps the low byte of a 32-bit exchange field: 300 becomes 44.
uint8_t low8(int32_t v) { return uint8_t(v & 0xFF); }

// Each out writes one exchange record at dst, with the coordinates turned to millimetres by mm.
void out(Instance&, const MMConverter& mm, const LineRec& r, uint8_t* dst) {
  LineX x{mm(r.x1), mm(r.y1), mm(r.x2), mm(r.y2), r.type, r.color,
          r.layer, r.b19, r.flags, r.attr};
  std::memcpy(dst, &x, sizeof x);
}
void out(Instance&, const MMConverter& mm, const CircleRec& r, uint8_t* dst) {
  CircleX x{mm(r.cx), mm(r.cy), mm(r.r), r.flat, r.start, r.end, r.tilt,
            r.type, r.color, r.layer, r.b29, r.flags, r.attr};
  std::memcpy(dst, &x, sizeof x);
}
void out(Instance&, const MMConverter& mm, const PointRec& r, uint8_t* dst) {
  PointX x{mm(r.x), mm(r.y), r.layer, r.attr, r.flags, r.b11};
  std::memcpy(dst, &x, sizeof x);
}
void out(Instance& in, const MMConverter& mm, const TextRec& r, uint8_t* dst) {
  TextX x{mm(r.x1), mm(r.y1), mm(r.x2), mm(r.y2), r.style, r.layer,
          r.flags, r.attr};
  std::memcpy(dst, &x, sizeof x);
  // The string goes into the record's 160-byte field, cut without splitting
  // a double-byte character when it is longer.
  PoolLock<char> buf(in.hdr.textBuffer);
  std::string_view s = textString(buf.data(), in.hdr.textUsed, r.pos);
  char field[kStreamTextChars];
  // tmp gives copyCut a zero-ended copy of the view.
  std::string tmp(s);
  copyCut(field, sizeof field, tmp.c_str());
  // The string starts 32 bytes into the record, where textIn reads it back when pasting.
  std::memcpy(dst + 32, field, std::strlen(field) + 1);
}

// Texts take the fixed kStreamTextSize; the other kinds take the size of their exchange struct.
template <typename K>
constexpr int recordSize() {
  if constexpr (std::is_same_v<K, TextKind>) return kStreamTextSize;
  else return int(sizeof(typename K::X));
}

// Counts the records that are both selected (0x02) and on a visible layer; no pool gives 0.
template <typename K>
int32_t countSelected(Instance& in) {
  uint8_t mask[256];
  visibleMask(in.layers, mask);
  PoolLock<const typename K::Rec> p(K::pool(in.hdr));
  int32_t n = 0;
  for (int32_t i = 0; p && i < counted(K::count(in.hdr), K::cap(in.hdr)); ++i)
    n += (K::flags(p[i]) & 0x02) && mask[K::layer(p[i])];
  return n;
}

// Copies the entities of the kind (the selected visible ones, or all) from
// pool index *from on into array, at most max of them; *from moves past the
// last record looked at. Gives the number copied.
template <typename K>
int32_t copy(Instance& in, void* array, bool selectedOnly, int32_t* from = nullptr,
             int32_t max = INT32_MAX) {
  if (!array || max <= 0) return 0;
  uint8_t mask[256];
  visibleMask(in.layers, mask);
  auto* dst = static_cast<uint8_t*>(array);
  PoolLock<const typename K::Rec> p(K::pool(in.hdr));
  // Made at the first record: copying nothing leaves the scale as it was.
  std::optional<MMConverter> mm;
  const int32_t n = counted(K::count(in.hdr), K::cap(in.hdr));
  int32_t i = from ? std::max(*from, 0) : 0, copied = 0;
  if constexpr (std::is_same_v<K, LineKind>) {
    // Lines, the bulk of most drawings, in a loop of their own: the four
    // coordinates converted at once, the record written in place.
    const LineRec* rec = p.data();
    // No line pool: nothing is copied and *from is set to the start index.
    if (!rec) {
      if (from) *from = i;
      return 0;
    }
    auto wanted = [&](const LineRec& r) {
      return !selectedOnly || ((r.flags & 0x02) && mask[r.layer]);
    };
    while (i < n && !wanted(rec[i])) ++i;
    if (i < n) {
      mm.emplace(in);
      // A null mask tells the loop to take every line.
      const uint8_t* selectedOn = selectedOnly ? mask : nullptr;
#if defined(OX_STREAMS_X86)
      copied = streamloop::copyLinesSse2(rec, &i, n, max, selectedOn, *mm, dst);
#else
      copied = streamloop::copyLinesPortable(rec, &i, n, max, selectedOn, *mm, dst);
#endif
    }
    if (from) *from = i;
    return copied;
  }
  // Other kinds go one record at a time, with dst advancing by the kind's record size.
  for (; p && i < n && copied < max; ++i) {
    if (selectedOnly && !((K::flags(p[i]) & 0x02) && mask[K::layer(p[i])])) continue;
    if (!mm) mm.emplace(in);
    out(in, *mm, p[i], dst);
    dst += recordSize<K>();
    ++copied;
  }
  if (from) *from = i;
  return copied;
}

// The box of the selected visible lines' ends in millimetres, exactly as the
// exchange records give them: box = min x, min y, max x, max y. Gives the
// number of lines; the box is left as it was when there are none.
int32_t selectedLineBox(Instance& in, float* box) {
  uint8_t mask[256];
  visibleMask(in.layers, mask);
  PoolLock<const LineRec> p(in.hdr.linePool);
  if (!p) return 0;
  const int32_t n = counted(in.hdr.lineCount, in.hdr.lineCap);
  // Finds the first counted line before making the converter; when there is none, the box stays
  // untouched.
  int32_t i = 0;
  while (i < n && !((p[i].flags & 0x02) && mask[p[i].layer])) ++i;
  if (i == n) return 0;
  const MMConverter mm(in);
#if defined(OX_STREAMS_X86)
  return streamloop::lineBoxSse2(p.data(), i, n, mask, mm, box);
#else
  return streamloop::lineBoxPortable(p.data(), i, n, mask, mm, box);
#endif
}

// The erase drawing of one record on a window DC.
void erase(Instance& in, w32::HDC dc, PenSet& pens, const LineRec& r) {
  // Each erase redraws the record with its erase setting: Tone::Erase for lines, the background
  // pen slot for arcs, and mode 1 for points and texts. paste draws with Tone::Own, the colour's
  // slot and 0 instead.
  drawLine(dc, r, in.view, pens, in.lineTypes, in.colors, Tone::Erase, false);
}
void erase(Instance& in, w32::HDC dc, PenSet& pens, const CircleRec& r) {
  drawArc(dc, r, in.client, in.view, pens, in.lineTypes, kBackgroundSlot);
}
void erase(Instance& in, w32::HDC dc, PenSet& pens, const PointRec& r) {
  drawPoint(dc, 1, r, in.view, in.client, in.colors, pens);
}
void erase(Instance& in, w32::HDC dc, PenSet& pens, const TextRec& r) {
  PoolLock<char> buf(in.hdr.textBuffer);
  w32::SetTextAlign(dc, w32::TA_LEFT | w32::TA_BOTTOM);
  drawText(dc, in.hdr, in.headerImage, in.colors, in.view, pens, r, 1,
           textString(buf.data(), in.hdr.textUsed, r.pos));
}

// Gets the window's DC and a pen set for it, and gives both back when it goes. dc is null when
// GetDC fails, and callers check it before drawing.
struct WindowDC {
  HWND wnd;
  w32::HDC dc;
  PenSet pens;
  Instance& in;
  WindowDC(Instance& i, HWND w) : wnd(w), dc(w32::GetDC(w)), in(i) { makePenSet(in.colors, pens); }
  ~WindowDC() {
    if (dc) {
      // The stock pen goes back into the DC before it is released, so none of the set's pens is
      // left selected in it.
      w32::SelectObject(dc, w32::GetStockObject(w32::BLACK_PEN));
      w32::ReleaseDC(wnd, dc);
    }
    releasePenSet(pens);
  }
};

template <typename K>
void deleteSelected(Instance& in, HWND wnd) {
  // Nothing is deleted until the selection is past the armed state.
  if (in.selection.state <= kSelectArmed) return;
  {
    WindowDC w(in, wnd);
    // Points keep the DC's mix mode; lines and circles also draw with a transparent background.
    if (w.dc && !std::is_same_v<K, PointKind>) w32::SetROP2(w.dc, w32::R2_COPYPEN);
    if (w.dc && (std::is_same_v<K, LineKind> || std::is_same_v<K, CircleKind>))
      w32::SetBkMode(w.dc, w32::TRANSPARENT);
    PoolLock<typename K::Rec> p(K::pool(in.hdr));
    if (!p) return;
    int32_t n = counted(K::count(in.hdr), K::cap(in.hdr)), kept = 0;
    // Selected records are erased from the window and the rest slide down in order. With selected
    // records at 1 and 3 of 5, records 0, 2 and 4 end at 0, 1 and 2, and the count becomes 3. Only
    // the 0x02 flag decides here, not the layer.
    for (int32_t i = 0; i < n; ++i) {
      if (K::flags(p[i]) & 0x02) {
        if (w.dc) erase(in, w.dc, w.pens, p[i]);
      } else {
        if (kept != i) p[kept] = p[i];
        ++kept;
      }
    }
    K::count(in.hdr) = kept;
  }
  // Runs after the block, once the DC and the pool lock have been given back.
  if constexpr (std::is_same_v<K, TextKind>) compactTextBuffer(in);
}

// Removes records [from, from + n) and closes the gap.
template <typename Rec>
void removeRange(Rec* p, int32_t& count, int32_t from, int32_t n) {
  // Needs from + n <= count. Example: count 10, from 3 and n 2 move records 5 to 9 down to 3 to 7
  // and leave count at 8.
  std::memmove(p + from, p + from + n, size_t(count - from - n) * sizeof(Rec));
  count -= n;
}

template <typename K>
void deleteAtCursor(Instance& in, HWND wnd, int32_t cursor) {
  int32_t n = counted(K::count(in.hdr), K::cap(in.hdr));
  if (cursor < 0 || cursor >= n) return;  // nothing there: the table stays as it is
  // The record is copied out before removal, so it can be erased after the pool is unlocked.
  typename K::Rec gone;
  {
    PoolLock<typename K::Rec> p(K::pool(in.hdr));
    if (!p) return;
    gone = p[cursor];
    int32_t count = n;
    removeRange(p.data(), count, cursor, 1);
    K::count(in.hdr) = count;
  }
  WindowDC w(in, wnd);
  if (w.dc) {
    if constexpr (std::is_same_v<K, TextKind>) w32::SetBkMode(w.dc, w32::TRANSPARENT);
    erase(in, w.dc, w.pens, gone);
  }
}

// Gives 1 when nothing can be pasted (no instance, n negative or not below the free room, strings
// too long, no pool) and 0 otherwise. Records are appended one by one, the count is raised after
// each, and each is drawn on the owner window. A conv that fails stops the paste, and the earlier
// records stay.
template <typename K, typename Conv>
int32_t paste(KDHANDLE h, const void* array, int32_t n, Conv conv) {
  Locked lock(h);
  if (!lock) return 1;
  Instance& in = *lock.get();
  int32_t count = counted(K::count(in.hdr), K::cap(in.hdr));
  int32_t free = K::cap(in.hdr) - count;
  if (n < 0 || n >= free) {
    w32::MessageBoxA(in.owner, "NoMemory", "ru/REZ", w32::MB_OK);
    return 1;
  }
  if (n == 0 || !array) return 0;
  if constexpr (std::is_same_v<K, TextKind>) {
    // All the strings must fit the text buffer, or nothing is pasted.
    int64_t need = 0;
    const auto* rec = static_cast<const uint8_t*>(array);
    // Each string counts at most kStreamTextChars - 1 bytes plus its zero, as textIn will store
    // it.
    for (int32_t i = 0; i < n; ++i, rec += kStreamTextSize)
      need += int64_t(strnlen(reinterpret_cast<const char*>(rec + 32), kStreamTextChars - 1)) + 1;
    if (in.hdr.textNext < 0 || in.hdr.textNext + need > kTextBufferSize - 1) {
      w32::MessageBoxA(in.owner, "NoMemory", "ru/REZ", w32::MB_OK);
      return 1;
    }
  }
  PoolLock<typename K::Rec> p(K::pool(in.hdr));
  if (!p) return 1;
  WindowDC w(in, in.owner);
  const auto* src = static_cast<const uint8_t*>(array);
  // src steps by the kind's record size, matching what copy wrote.
  for (int32_t i = 0; i < n; ++i, src += recordSize<K>()) {
    typename K::Rec r;
    if (!conv(in, src, r)) break;
    p[count] = r;
    K::count(in.hdr) = ++count;
    if (w.dc) {
      if constexpr (std::is_same_v<K, LineKind>) {
        drawLine(w.dc, r, in.view, w.pens, in.lineTypes, in.colors, Tone::Own, true);
      } else if constexpr (std::is_same_v<K, CircleKind>) {
        drawArc(w.dc, r, in.client, in.view, w.pens, in.lineTypes, penSlot(r.color));
      } else if constexpr (std::is_same_v<K, PointKind>) {
        drawPoint(w.dc, 0, r, in.view, in.client, in.colors, w.pens);
      } else {
        PoolLock<char> buf(in.hdr.textBuffer);
        w32::SetTextAlign(w.dc, w32::TA_LEFT | w32::TA_BOTTOM);
        w32::SetBkMode(w.dc, w32::TRANSPARENT);
        drawText(w.dc, in.hdr, in.headerImage, in.colors, in.view, w.pens, r, 0,
                 textString(buf.data(), in.hdr.textUsed, r.pos));
      }
    }
  }
  return 0;
}

// Each ...In unpacks one exchange record into a pool record in drawing units, narrowing the
// integer fields to their low byte.
bool lineIn(Instance& in, const uint8_t* src, LineRec& r) {
  LineX x;
  std::memcpy(&x, src, sizeof x);
  r = {toUnits(in, x.x1), toUnits(in, x.y1), toUnits(in, x.x2), toUnits(in, x.y2), low8(x.type),
       low8(x.color), low8(x.layer), low8(x.b19), low8(x.flags), low8(x.attr)};
  return true;
}
bool circleIn(Instance& in, const uint8_t* src, CircleRec& r) {
  CircleX x;
  std::memcpy(&x, src, sizeof x);
  // flat keeps its low 16 bits as a signed value.
  r = {toUnits(in, x.cx), toUnits(in, x.cy), toUnits(in, x.r), int16_t(x.flat & 0xFFFF), x.start,
       x.end, x.tilt, low8(x.type), low8(x.color), low8(x.layer), low8(x.b29), low8(x.flags),
       low8(x.attr)};
  return true;
}
bool pointIn(Instance& in, const uint8_t* src, PointRec& r) {
  PointX x;
  std::memcpy(&x, src, sizeof x);
  r = {toUnits(in, x.x), toUnits(in, x.y), low8(x.layer), low8(x.attr), low8(x.flags), low8(x.b11)};
  return true;
}
// A text whose string does not fit the text buffer stops the paste there.
bool textIn(Instance& in, const uint8_t* src, TextRec& r) {
  TextX x;
  std::memcpy(&x, src, sizeof x);
  const char* s = reinterpret_cast<const char*>(src + 32);
  // A string that fills the field is read only up to the field's last byte.
  size_t len = strnlen(s, kStreamTextChars - 1);
  DrawingHeader& d = in.hdr;
  // Checked again for each record, since textNext moves with every string stored.
  if (d.textNext < 0 || int64_t(d.textNext) + int64_t(len) + 1 > kTextBufferSize - 1) {
    w32::MessageBoxA(in.owner, "NoMemory", "ru/REZ", w32::MB_OK);
    return false;
  }
  {
    PoolLock<char> buf(d.textBuffer);
    if (!buf) return false;
    // The string is appended at textNext with its zero, and the record's position is that offset.
    // textNext and textUsed then move past the zero: a 5-byte string stored at 100 leaves both at
    // 106.
    std::memcpy(buf.data() + d.textNext, s, len);
    buf[size_t(d.textNext) + len] = 0;
  }
  r = {toUnits(in, x.x1), toUnits(in, x.y1), toUnits(in, x.x2), toUnits(in, x.y2), d.textNext,
       low8(x.style), low8(x.layer), low8(x.flags), low8(x.attr)};
  d.textNext += int32_t(len) + 1;
  d.textUsed = d.textNext;
  return true;
}

// Deletes the line at the cursor; a line in a chain (top two flag bits nonzero) takes its whole
// chain with it.
void deleteLineAt(Instance& in, HWND wnd) {
  int32_t n = counted(in.hdr.lineCount, in.hdr.lineCap);
  int32_t cursor = in.lineCursor;
  if (cursor < 0 || cursor >= n) return;
  LineRec gone;
  bool chain;
  {
    PoolLock<LineRec> p(in.hdr.linePool);
    if (!p) return;
    gone = p[cursor];
    chain = (gone.flags & 0xC0) != 0;
    int32_t count = n;
    if (!chain) {
      removeRange(p.data(), count, cursor, 1);
    } else {
      int32_t start = cursor;
      while (start > 0 && (p[start].flags & 0xC0) != 0x40) --start;
      int32_t end = start;
      while (end < n - 1 && (p[end].flags & 0xC0) != 0xC0) ++end;
      removeRange(p.data(), count, start, end - start + 1);
    }
    in.hdr.lineCount = count;
  }
  // Only a single line is erased from the window; a removed chain is not.
  if (!chain) {
    WindowDC w(in, wnd);
    if (w.dc) erase(in, w.dc, w.pens, gone);
  }
}

}  // namespace

// The portable forms of the loops in streams_vector.h.
namespace streamloop {

// Writes the same records as out does for lines, back to back. *i ends past the last line looked
// at, so a resumed call carries on from there.
int32_t copyLinesPortable(const LineRec* rec, int32_t* i, int32_t n, int32_t max,
                          const uint8_t* selectedOn, const MMConverter& mm, uint8_t* dst) {
  int32_t k = *i, copied = 0;
  for (; k < n && copied < max; ++k) {
    const LineRec& r = rec[k];
    if (selectedOn && !((r.flags & 0x02) && selectedOn[r.layer])) continue;
    const LineX x{mm(r.x1), mm(r.y1), mm(r.x2), mm(r.y2), r.type, r.color,
                  r.layer, r.b19, r.flags, r.attr};
    std::memcpy(dst, &x, sizeof x);
    dst += sizeof x;
    ++copied;
  }
  *i = k;
  return copied;
}

int32_t lineBoxPortable(const LineRec* rec, int32_t i, int32_t n, const uint8_t* visible,
                        const MMConverter& mm, float* box) {
  // The least and greatest of x1, y1, x2, y2 apart, then of the two ends,
  // each comparison keeping the value it had unless the new one is beyond it
  // (so that of 0 and -0 the one the vector form keeps).
  float lo[4] = {HUGE_VALF, HUGE_VALF, HUGE_VALF, HUGE_VALF};
  float hi[4] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
  int32_t count = 0;
  for (; i < n; ++i) {
    const LineRec& r = rec[i];
    if (!((r.flags & 0x02) && visible[r.layer])) continue;
    const float xy[4] = {r.x1, r.y1, r.x2, r.y2};
    float v[4];
    mm.four(xy, v);
    // Two lines (1,2)-(5,0) and (3,-1)-(2,4) give lo 1, -1, 2, 0 and hi 3, 2, 5, 4, so the box is
    // 1, -1, 5, 4. A NaN fails every comparison and never enters lo or hi.
    for (int k = 0; k < 4; ++k) {
      lo[k] = v[k] < lo[k] ? v[k] : lo[k];
      hi[k] = v[k] > hi[k] ? v[k] : hi[k];
    }
    ++count;
  }
  if (count == 0) return 0;
  box[0] = lo[0] < lo[2] ? lo[0] : lo[2];
  box[1] = lo[1] < lo[3] ? lo[1] : lo[3];
  box[2] = hi[0] > hi[2] ? hi[0] : hi[2];
  box[3] = hi[1] > hi[3] ? hi[1] : hi[3];
  return count;
}

}  // namespace streamloop
}  // namespace kd

using namespace kd;

extern "C" {

// Gives 0 without an instance or a box.
KDAPI int32_t kdvcl_SelectLineBox(KDHANDLE h, float* box) {
  Locked in(h);
  return in && box ? selectedLineBox(*in.get(), box) : 0;
}

// Each kind gets the same exported set. CopySelect and CopyAll give 0 whatever was copied; the
// From form gives the count. The Cut forms copy under one lock, let it go, then delete through the
// exported delete with the owner window, which locks again.
#define KD_STREAM_FUNCS(Name, K, conv)                                                 \
  KDAPI int32_t kdvcl_Select##Name##Count(KDHANDLE h) {                                \
    Locked in(h);                                                                      \
    return in ? countSelected<K>(*in.get()) : 0;                                       \
  }                                                                                    \
  KDAPI int32_t kdvcl_CopySelect##Name(KDHANDLE h, void* array) {                      \
    Locked in(h);                                                                      \
    if (in) copy<K>(*in.get(), array, true);                                           \
    return 0;                                                                          \
  }                                                                                    \
  KDAPI int32_t kdvcl_CopySelect##Name##From(KDHANDLE h, int32_t* from, int32_t max,  \
                                             void* array) {                          \
    Locked in(h);                                                                      \
    return in ? copy<K>(*in.get(), array, true, from, max) : 0;                        \
  }                                                                                    \
  KDAPI int32_t kdvcl_CopyAll##Name(KDHANDLE h, void* array) {                         \
    Locked in(h);                                                                      \
    if (in) copy<K>(*in.get(), array, false);                                          \
    return 0;                                                                          \
  }                                                                                    \
  KDAPI int32_t kdvcl_Select##Name##Delete(KDHANDLE h, KDHWND wnd) {                   \
    Locked in(h);                                                                      \
    if (in) deleteSelected<K>(*in.get(), wnd);                                         \
    return 0;                                                                          \
  }                                                                                    \
  KDAPI int32_t kdvcl_CutSelect##Name(KDHANDLE h, void* array) {                       \
    KDHWND owner = 0;                                                                  \
    {                                                                                  \
      Locked in(h);                                                                    \
      if (!in) return 0;                                                               \
      copy<K>(*in.get(), array, true);                                                 \
      owner = in->owner;                                                               \
    }                                                                                  \
    return kdvcl_Select##Name##Delete(h, owner);                                       \
  }                                                                                    \
  KDAPI int32_t kdvcl_CutAll##Name(KDHANDLE h, void* array) {                          \
    KDHWND owner = 0;                                                                  \
    {                                                                                  \
      Locked in(h);                                                                    \
      if (!in) return 0;                                                               \
      copy<K>(*in.get(), array, false);                                                \
      owner = in->owner;                                                               \
    }                                                                                  \
    return kdvcl_Select##Name##Delete(h, owner);                                       \
  }                                                                                    \
  KDAPI int32_t kdvcl_Paste##Name##Stream(KDHANDLE h, void* array, int32_t n) {        \
    return paste<K>(h, array, n, conv);                                                \
  }
KD_STREAM_FUNCS(Line, LineKind, lineIn)
KD_STREAM_FUNCS(Circle, CircleKind, circleIn)
KD_STREAM_FUNCS(Realpoint, PointKind, pointIn)
KD_STREAM_FUNCS(Text, TextKind, textIn)
#undef KD_STREAM_FUNCS

KDAPI int32_t kdvcl_SelectDelete(KDHANDLE h, KDHWND wnd) {
  // Each kind's own delete takes its own lock. Solids are not erased record by record; their
  // window is redrawn instead.
  kdvcl_SelectSolidDelete(h, wnd);
  kdvcl_SelectLineDelete(h, wnd);
  kdvcl_SelectCircleDelete(h, wnd);
  kdvcl_SelectRealpointDelete(h, wnd);
  kdvcl_SelectTextDelete(h, wnd);
  return 0;
}

KDAPI int32_t kdvcl_LineDelete(KDHANDLE h, KDHWND wnd) {
  Locked in(h);
  if (in) deleteLineAt(*in.get(), wnd);
  return 0;
}
KDAPI int32_t kdvcl_CircleDelete(KDHANDLE h, KDHWND wnd) {
  Locked in(h);
  // Removes the circle at the instance's circle cursor; a cursor outside the table changes
  // nothing.
  if (in) deleteAtCursor<CircleKind>(*in.get(), wnd, in->circleCursor);
  return 0;
}
KDAPI int32_t kdvcl_RealpointDelete(KDHANDLE h, KDHWND wnd) {
  Locked in(h);
  if (in) deleteAtCursor<PointKind>(*in.get(), wnd, in->pointCursor);
  return 0;
}
KDAPI int32_t kdvcl_TextDelete(KDHANDLE h, KDHWND wnd) {
  Locked in(h);
  if (!in) return 0;
  int32_t before = in->hdr.textCount;
  deleteAtCursor<TextKind>(*in.get(), wnd, in->textCursor);
  // The text buffer is compacted only when a text was actually removed.
  if (in->hdr.textCount != before) compactTextBuffer(*in.get());
  return 0;
}

}  // extern "C"
