// Entity records: adding, cursors, and one record at a time in exchange form.
#include <cmath>

#include "kernel/data/instance.h"
#include "kernel/data/window_bridge.h"
#include "kernel/kdvcl1.h"

namespace kd {

// Returns the bytes from pos up to the first NUL before used, or up to used if there is no NUL.
// With used = 10, pos = 4 and a NUL at 7, the length is 3; with no NUL it is 6. The view is empty
// for a null buffer, a pos outside 0..used-1, or a used outside 1..kTextBufferSize.
std::string_view textString(const char* buffer, int32_t used, int32_t pos) {
  if (!buffer || pos < 0 || used <= 0 || pos >= used || used > kTextBufferSize) return {};
  const char* s = buffer + pos;
  const void* nul = std::memchr(s, 0, size_t(used - pos));
  return std::string_view(s, nul ? size_t(static_cast<const char*>(nul) - s) : size_t(used - pos));
}

// The string is copied into a NUL-terminated buffer, cut at kTransferSize - 1, because
// check_rkinto takes a C string. Its return value is used as n in n × width + (n − 1) × spacing.
float textWidthChars(std::string_view s) {
  char buf[kTransferSize];
  size_t n = s.size() < sizeof buf - 1 ? s.size() : sizeof buf - 1;
  if (n) std::memcpy(buf, s.data(), n);
  buf[n] = 0;
  int32_t flag = 0;
  return check_rkinto(buf, &flag);
}

// Keeps the start point and the direction from x1,y1 to x2,y2, and puts a new end point at the
// computed length. A zero-length text gets angle 0. With n = 4, width 30 and spacing 5, the length
// is 12 + 1.5 = 13.5 paper mm before conversion.
void textEndPoint(Instance& in, TextRec& t, std::string_view s, bool useHeight) {
  double dx = double(t.x2) - t.x1, dy = double(t.y2) - t.y1;
  double theta = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx);
  float n = textWidthChars(s);
  int style = t.style;
  const StyleMetrics m = styleMetrics(in.hdr, in.headerImage, style);
  double a = useHeight ? m.height : m.width;
  double d = m.spacing;
  float len = paperMMToUnits(in, float(n * a / 10.0 + (n - 1) * d / 10.0));
  t.x2 = float(t.x1 + std::cos(theta) * len);
  t.y2 = float(t.y1 + std::sin(theta) * len);
}

namespace {

// Returns 0 when the record was added and counted, and 1 otherwise. The record is written to slot
// count, but the count only grows while count + 1 < cap, so at most cap − 1 records are counted.
// With cap = 100, count 98 becomes 99, while at count 99 slot 99 is written but stays uncounted.
template <typename Rec>
int32_t appendRecord(HGLOBAL pool, int32_t& count, int32_t cap, const Rec& rec) {
  if (count < 0 || count >= cap) return 1;  // no scratch slot left
  PoolLock<Rec> p(pool);
  if (!p) return 1;
  p[size_t(count)] = rec;
  if (count + 1 >= cap) return 1;
  ++count;
  return 0;
}

// Record at a cursor, or null when the cursor lies outside the pool.
template <typename Rec>
Rec* atCursor(PoolLock<Rec>& p, int32_t cursor, int32_t cap) {
  // The cursor is checked against cap, not count, so a cursor between count and cap reaches an
  // uncounted slot.
  if (!p || cursor < 0 || cursor >= cap) return nullptr;
  return &p[size_t(cursor)];
}

// Keeps only the lowest byte: 300 becomes 44, and -1 becomes 255.
uint8_t low8(int32_t v) { return uint8_t(v & 0xFF); }

LineX toX(Instance& in, const LineRec& r) {
  return {toMM(in, r.x1), toMM(in, r.y1), toMM(in, r.x2), toMM(in, r.y2), r.type, r.color,
          r.layer, r.b19, r.flags, r.attr};
}
// Coordinates go back to units, and each attribute is cut to its low byte, so values above 255 do
// not survive a round trip.
LineRec fromX(Instance& in, const LineX& x) {
  return {toUnits(in, x.x1), toUnits(in, x.y1), toUnits(in, x.x2), toUnits(in, x.y2), low8(x.type),
          low8(x.color), low8(x.layer), low8(x.b19), low8(x.flags), low8(x.attr)};
}
CircleX toX(Instance& in, const CircleRec& r) {
  return {toMM(in, r.cx), toMM(in, r.cy), toMM(in, r.r), r.flat, r.start, r.end, r.tilt,
          r.type, r.color, r.layer, r.b29, r.flags, r.attr};
}
// flat keeps its low 16 bits as a signed value: 70000 becomes 4464.
CircleRec fromX(Instance& in, const CircleX& x) {
  return {toUnits(in, x.cx), toUnits(in, x.cy), toUnits(in, x.r), int16_t(x.flat & 0xFFFF),
          x.start, x.end, x.tilt, low8(x.type), low8(x.color), low8(x.layer), low8(x.b29),
          low8(x.flags), low8(x.attr)};
}
PointX toX(Instance& in, const PointRec& r) {
  return {toMM(in, r.x), toMM(in, r.y), r.layer, r.attr, r.flags, r.b11};
}
PointRec fromX(Instance& in, const PointX& x) {
  return {toUnits(in, x.x), toUnits(in, x.y), low8(x.layer), low8(x.attr), low8(x.flags),
          low8(x.b11)};
}
TextX toX(Instance& in, const TextRec& r) {
  return {toMM(in, r.x1), toMM(in, r.y1), toMM(in, r.x2), toMM(in, r.y2), r.style, r.layer,
          r.flags, r.attr};
}

// Copies a text's string into the transfer string.
void toTransfer(Instance& in, const TextRec& t) {
  PoolLock<char> buf(in.hdr.textBuffer);
  std::string_view s = textString(buf.data(), in.hdr.textUsed, t.pos);
  // The copy is capped at kTransferSize − 1 bytes, leaving room for the NUL.
  size_t n = s.size() < size_t(kTransferSize - 1) ? s.size() : size_t(kTransferSize - 1);
  if (n) std::memcpy(in.transfer, s.data(), n);
  in.transfer[n] = 0;
  cutSjis(in.transfer, kTransferSize - 1);
}

// Appends a text: string copied to the buffer end, record to the scratch slot.
// Returns 0 when the text was counted, 1 when nothing was added.
int32_t appendText(Instance& in, TextRec t, std::string_view s, HWND drawIn) {
  DrawingHeader& d = in.hdr;
  // Empty strings are refused, so every counted text has at least one character.
  if (s.empty()) return 1;
  // The string, its NUL and one spare byte must fit. With textNext = kTextBufferSize − 5, a 3-byte
  // string ends exactly at the limit and is accepted, while a 4-byte one is refused.
  if (d.textNext < 0 || int64_t(d.textNext) + int64_t(s.size()) + 1 > kTextBufferSize - 1)
    return 1;  // the text does not fit the text buffer
  {
    PoolLock<char> buf(d.textBuffer);
    if (!buf) return 1;
    std::memcpy(buf.data() + d.textNext, s.data(), s.size());
    buf[size_t(d.textNext) + s.size()] = 0;
  }
  // The string is already in the buffer. If the append below fails, textNext does not move, so the
  // next text overwrites those bytes.
  t.pos = d.textNext;
  if (appendRecord(d.textPool, d.textCount, d.textCap, t) != 0) return 1;
  // The +1 steps over the NUL. textUsed follows textNext, so textString can reach the new string.
  d.textNext += int32_t(s.size()) + 1;
  d.textUsed = d.textNext;
  if (drawIn) drawTextNow(in, drawIn, t, DrawMode::Normal);
  return 0;
}

}  // namespace
}  // namespace kd

using namespace kd;

extern "C" {

// Returns 0 when the line is added. Line type, colour and layer come from the drawing's current
// settings, while flags and attr keep only their low byte.
KDAPI int32_t kdvcl_addLine(KDHANDLE h, KDHWND wnd, float x1, float y1, float x2, float y2,
                            int32_t flags, int32_t attr) {
  Locked in(h);
  if (!in) return 1;
  DrawingHeader& d = in->hdr;
  LineRec r{toUnits(*in.get(), x1), toUnits(*in.get(), y1), toUnits(*in.get(), x2),
            toUnits(*in.get(), y2), low8(d.lineType), low8(d.penColor), low8(d.writeLayer), 0,
            low8(flags), low8(attr)};
  if (appendRecord(d.linePool, d.lineCount, d.lineCap, r) != 0) return 1;
  if (wnd) drawLineNow(*in.get(), wnd, r, DrawMode::Normal);
  return 0;
}

KDAPI int32_t kdvcl_addCircle(KDHANDLE h, KDHWND wnd, float cx, float cy, float r, int32_t flags,
                              int32_t attr) {
  Locked in(h);
  if (!in) return 1;
  DrawingHeader& d = in->hdr;
  // The values after the radius are the same for every circle added here. Only the centre, radius,
  // flags and attr come from the caller.
  CircleRec c{toUnits(*in.get(), cx), toUnits(*in.get(), cy), toUnits(*in.get(), r), 10000, 0,
              360 * 65536, 0, low8(d.lineType), low8(d.penColor), low8(d.writeLayer), 0,
              low8(flags), low8(attr)};
  if (appendRecord(d.circlePool, d.circleCount, d.circleCap, c) != 0) return 1;
  if (wnd) drawCircleNow(*in.get(), wnd, c, DrawMode::Normal);
  return 0;
}

// Note the parameter order: attr comes before flags, unlike the other add calls.
KDAPI int32_t kdvcl_addRealpoint(KDHANDLE h, KDHWND wnd, float x, float y, int32_t attr,
                                 int32_t flags) {
  Locked in(h);
  if (!in) return 1;
  DrawingHeader& d = in->hdr;
  PointRec p{toUnits(*in.get(), x), toUnits(*in.get(), y), low8(d.writeLayer), low8(attr),
             low8(flags), 0};
  if (appendRecord(d.pointPool, d.pointCount, d.pointCap, p) != 0) return 1;
  if (wnd) drawPointNow(*in.get(), wnd, p, DrawMode::Normal);
  return 0;
}

KDAPI int32_t kdvcl_addText(KDHANDLE h, KDHWND wnd, float x, float y, float angle, int32_t flags,
                            const char* text) {
  Locked in(h);
  // A missing instance gives 1, while a null or empty string with a valid instance gives 0 and
  // adds nothing.
  if (!in || !text || !*text) return in ? 0 : 1;
  Instance& i = *in.get();
  double a = angle;
  // Only angles above 360 are reduced: 450 becomes 90. Negative angles pass unchanged.
  if (a > 360.0) a = std::fmod(a, 360.0);
  // A non-finite angle falls back to 0 radians.
  double theta = std::isfinite(a) ? a * M_PI / 180.0 : 0.0;
  TextRec t{toUnits(i, x), toUnits(i, y), 0, 0, 0, low8(i.hdr.textStyle), low8(i.hdr.writeLayer),
            low8(flags), 0};
  std::string_view s(text);
  float n = textWidthChars(s);
  double w = styleValue(i, 1, t.style), d = styleValue(i, 3, t.style);
  // The length uses the same formula as textEndPoint, here with style values 1 and 3 of the
  // current text style.
  float len = paperMMToUnits(i, float(n * w / 10.0 + (n - 1) * d / 10.0));
  t.x2 = float(t.x1 + std::cos(theta) * len);
  t.y2 = float(t.y1 + std::sin(theta) * len);
  return appendText(i, t, s, wnd);
}

// Get returns 0 for a missing instance. Set moves the cursor only for 0 ≤ pos < count, but returns
// pos either way. With count = 5, Set(5) leaves the cursor unchanged and still returns 5.
#define KD_CURSOR_FUNCS(Kind, cursor, count)                                 \
  KDAPI int32_t kdvcl_Get##Kind##RecPos(KDHANDLE h) {                        \
    Locked in(h);                                                            \
    return in ? in->cursor : 0;                                              \
  }                                                                          \
  KDAPI int32_t kdvcl_Set##Kind##RecPos(KDHANDLE h, int32_t pos) {           \
    Locked in(h);                                                            \
    if (in && pos >= 0 && pos < in->hdr.count) in->cursor = pos;             \
    return pos;                                                              \
  }
KD_CURSOR_FUNCS(Line, lineCursor, lineCount)
KD_CURSOR_FUNCS(Circle, circleCursor, circleCount)
KD_CURSOR_FUNCS(Realpoint, pointCursor, pointCount)
KD_CURSOR_FUNCS(Text, textCursor, textCount)
#undef KD_CURSOR_FUNCS

// Get / set / append one record in exchange form, for the three kinds whose
// exchange form carries everything.
#define KD_EXCHANGE_FUNCS(Kind, Rec, X, pool, cursor, count, cap, draw)             \
  KDAPI int32_t kdvcl_Get##Kind##ToVCL(KDHANDLE h, void* out) {                     \
    Locked in(h);                                                                   \
    if (!in || !out) return 0;                                                      \
    PoolLock<Rec> p(in->hdr.pool);                                                  \
    if (Rec* r = atCursor(p, in->cursor, in->hdr.cap)) {                            \
      X x = toX(*in.get(), *r);                                                     \
      std::memcpy(out, &x, sizeof x);                                               \
    }                                                                               \
    return 0;                                                                       \
  }                                                                                 \
  KDAPI int32_t kdvcl_Set##Kind##ToVCL(KDHANDLE h, void* src) {                     \
    Locked in(h);                                                                   \
    if (!in || !src) return 0;                                                      \
    PoolLock<Rec> p(in->hdr.pool);                                                  \
    Rec* r = atCursor(p, in->cursor, in->hdr.cap);                                  \
    if (!r) return 0;                                                               \
    X x;                                                                            \
    std::memcpy(&x, src, sizeof x);                                                 \
    draw(*in.get(), in->owner, *r, DrawMode::Erase);                                \
    *r = fromX(*in.get(), x);                                                       \
    draw(*in.get(), in->owner, *r, DrawMode::Normal);                               \
    return 0;                                                                       \
  }                                                                                 \
  KDAPI int32_t kdvcl_Add##Kind##ToVCL(KDHANDLE h, void* src) {                     \
    Locked in(h);                                                                   \
    if (!in || !src) return 1;                                                      \
    X x;                                                                            \
    std::memcpy(&x, src, sizeof x);                                                 \
    Rec r = fromX(*in.get(), x);                                                    \
    if (appendRecord(in->hdr.pool, in->hdr.count, in->hdr.cap, r) != 0) return 1;   \
    draw(*in.get(), in->owner, r, DrawMode::Normal);                                \
    return 0;                                                                       \
  }
KD_EXCHANGE_FUNCS(Line, LineRec, LineX, linePool, lineCursor, lineCount, lineCap, drawLineNow)
KD_EXCHANGE_FUNCS(Circle, CircleRec, CircleX, circlePool, circleCursor, circleCount, circleCap,
                  drawCircleNow)
KD_EXCHANGE_FUNCS(Realpoint, PointRec, PointX, pointPool, pointCursor, pointCount, pointCap,
                  drawPointNow)
#undef KD_EXCHANGE_FUNCS

KDAPI int32_t kdvcl_GetTextToVCL(KDHANDLE h, void* out) {
  // Besides the record, this also fills the transfer string with the text, so kdvcl_GetTextString
  // can read it afterwards.
  Locked in(h);
  if (!in || !out) return 0;
  PoolLock<TextRec> p(in->hdr.textPool);
  if (TextRec* r = atCursor(p, in->textCursor, in->hdr.textCap)) {
    TextX x = toX(*in.get(), *r);
    std::memcpy(out, &x, sizeof x);
    toTransfer(*in.get(), *r);
  }
  return 0;
}

// The old text is erased before its fields change; pos is not touched, so the string stays. The
// first lock's scope ends before compactTextBuffer runs, and the record is read again afterwards,
// so the redraw uses what the compaction left.
KDAPI int32_t kdvcl_SetTextToVCL(KDHANDLE h, void* src) {
  Locked in(h);
  if (!in || !src) return 0;
  Instance& i = *in.get();
  TextX x;
  std::memcpy(&x, src, sizeof x);
  TextRec now;
  {
    PoolLock<TextRec> p(i.hdr.textPool);
    TextRec* r = atCursor(p, i.textCursor, i.hdr.textCap);
    if (!r) return 0;
    drawTextNow(i, i.owner, *r, DrawMode::Erase);
    r->x1 = toUnits(i, x.x1);
    r->y1 = toUnits(i, x.y1);
    r->x2 = toUnits(i, x.x2);
    r->y2 = toUnits(i, x.y2);
    r->style = low8(x.style);
    r->layer = low8(x.layer);
    r->flags = low8(x.flags);
    r->attr = low8(x.attr);
  }
  compactTextBuffer(i);
  {
    PoolLock<TextRec> p(i.hdr.textPool);
    TextRec* r = atCursor(p, i.textCursor, i.hdr.textCap);
    if (!r) return 0;
    now = *r;
  }
  drawTextNow(i, i.owner, now, DrawMode::Normal);
  return 0;
}

// Needs a non-empty transfer string, set through kdvcl_SetTextString or a Get, and refuses with 1
// otherwise. The end point is computed again from the width, so x2,y2 from src only set the
// direction.
KDAPI int32_t kdvcl_AddTextToVCL(KDHANDLE h, void* src) {
  Locked in(h);
  if (!in || !src) return 1;
  Instance& i = *in.get();
  if (i.transfer[0] == 0) return 1;
  TextX x;
  std::memcpy(&x, src, sizeof x);
  TextRec t{toUnits(i, x.x1), toUnits(i, x.y1), toUnits(i, x.x2), toUnits(i, x.y2), 0,
            low8(x.style), low8(x.layer), low8(x.flags), low8(x.attr)};
  std::string_view s(i.transfer, strnlen(i.transfer, kTransferSize - 1));
  textEndPoint(i, t, s, false);
  return appendText(i, t, s, i.owner);
}

// Raw records on a locked instance.
#define KD_RAW_FUNCS(Kind, Rec, pool, cursor, cap)                   \
  KDAPI int32_t kdvcl_Get##Kind(void* inst, void* out) {             \
    if (!inst || !out) return 0;                                     \
    Instance& i = *static_cast<Instance*>(inst);                     \
    PoolLock<Rec> p(i.hdr.pool);                                     \
    if (Rec* r = atCursor(p, i.cursor, i.hdr.cap)) std::memcpy(out, r, sizeof(Rec)); \
    return 0;                                                        \
  }                                                                  \
  KDAPI int32_t kdvcl_Set##Kind(void* inst, void* src) {             \
    if (!inst || !src) return 0;                                     \
    Instance& i = *static_cast<Instance*>(inst);                     \
    PoolLock<Rec> p(i.hdr.pool);                                     \
    if (Rec* r = atCursor(p, i.cursor, i.hdr.cap)) std::memcpy(r, src, sizeof(Rec)); \
    return 0;                                                        \
  }
// These work on an Instance pointer directly, without taking Locked, and copy whole records byte
// for byte. The cursor is checked against cap, as in atCursor.
KD_RAW_FUNCS(Line, LineRec, linePool, lineCursor, lineCap)
KD_RAW_FUNCS(Circle, CircleRec, circlePool, circleCursor, circleCap)
KD_RAW_FUNCS(Realpoint, PointRec, pointPool, pointCursor, pointCap)
#undef KD_RAW_FUNCS

KDAPI int32_t kdvcl_GetText(void* inst, void* out) {
  if (!inst || !out) return 0;
  Instance& i = *static_cast<Instance*>(inst);
  PoolLock<TextRec> p(i.hdr.textPool);
  if (TextRec* r = atCursor(p, i.textCursor, i.hdr.textCap)) {
    std::memcpy(out, r, sizeof(TextRec));
    toTransfer(i, *r);
  }
  return 0;
}

KDAPI int32_t kdvcl_SetText(void* inst, void* src) {
  if (!inst || !src) return 0;
  Instance& i = *static_cast<Instance*>(inst);
  PoolLock<TextRec> p(i.hdr.textPool);
  // The raw copy also replaces pos, and nothing is redrawn.
  if (TextRec* r = atCursor(p, i.textCursor, i.hdr.textCap)) std::memcpy(r, src, sizeof(TextRec));
  return 0;
}

// The string is found through the pos of the record passed in, not the one at the cursor.
KDAPI int32_t kdvcl_GetMojiString(void* inst, void* textRec, char* dest) {
  if (!inst || !textRec || !dest) return 0;
  Instance& i = *static_cast<Instance*>(inst);
  TextRec t;
  std::memcpy(&t, textRec, sizeof t);
  PoolLock<char> buf(i.hdr.textBuffer);
  std::string_view s = textString(buf.data(), i.hdr.textUsed, t.pos);
  size_t n = s.size() < size_t(kTransferSize - 1) ? s.size() : size_t(kTransferSize - 1);
  if (n) std::memcpy(dest, s.data(), n);
  dest[n] = 0;
  cutSjis(dest, kTransferSize - 1);
  return 0;
}

KDAPI int32_t kdvcl_GetTextString(KDHANDLE h, char* dest) {
  Locked in(h);
  if (!in || !dest) return 0;
  // This copies up to kTransferSize bytes including the NUL, so dest must hold that many.
  std::memcpy(dest, in->transfer, strnlen(in->transfer, kTransferSize - 1) + 1);
  return 0;
}

KDAPI int32_t kdvcl_SetTextString(KDHANDLE h, const char* text) {
  Locked in(h);
  if (!in) return 0;
  // A null text empties the transfer string.
  copyCut(in->transfer, kTransferSize, text ? text : "");
  return 0;
}

}  // extern "C"
