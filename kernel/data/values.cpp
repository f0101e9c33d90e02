// Values, layers, groups, names, text styles, the current group's scale and
// the text buffer compaction.
#include <cmath>
#include <string>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"

namespace kd {

// Rewrites the text buffer so that each text record has its own NUL-terminated string. The strings
// are packed from the start of the buffer in record order, and each t.pos is set to its new place.
void compactTextBuffer(Instance& in) {
  DrawingHeader& d = in.hdr;
  PoolLock<TextRec> texts(d.textPool);
  PoolLock<char> buf(d.textBuffer);
  if (!buf) return;
  // Only records within both textCount and textCap are touched. Without a text pool none are, and
  // the used size becomes 0.
  int32_t count = texts ? (d.textCount < d.textCap ? d.textCount : d.textCap) : 0;
  // The last byte of the buffer stays 0, so a text cut short always ends.
  const int32_t room = kTextBufferSize - 1;
  // Clamping textUsed to 0 .. room bounds where textString may read the old strings.
  int32_t used = d.textUsed < 0 ? 0 : (d.textUsed > room ? room : d.textUsed);
  int32_t write = 0;
  // local keeps each string apart from the buffer, since its new place can overlap its old one.
  std::string local;
  for (int32_t i = 0; i < count; ++i) {
    TextRec& t = texts[size_t(i)];
    local.assign(textString(buf.data(), used, t.pos));
    textEndPoint(in, t, local, t.flags == 0x20);
    if (int64_t(write) + int64_t(local.size()) + 1 > room) {
      // Strings that several records shared no longer fit once copied apart.
      size_t keep = size_t(room - write > 0 ? room - write - 1 : 0);
      local.resize(keep < local.size() ? keep : local.size());
      local.push_back(0);
      cutSjis(local.data(), keep);
      local.resize(std::strlen(local.c_str()));
    }
    // Once write reaches room, each later record points at position room, a byte this function
    // never writes.
    if (write >= room) {
      t.pos = room;
      continue;
    }
    std::memcpy(buf.data() + write, local.data(), local.size());
    buf[size_t(write) + local.size()] = 0;
    t.pos = write;
    write += int32_t(local.size()) + 1;
  }
  // The packed length counts every string's NUL.
  d.textNext = d.textUsed = write;
}

namespace {

// Applies f to every coordinate of the entities that pass `take`.
template <typename Take, typename F>
void rescale(Instance& in, Take take, F f) {
  DrawingHeader& d = in.hdr;
  // Each pool is walked only up to the lesser of its count and its capacity, and is skipped when
  // its lock yields nothing. take gets the record's layer code, and f replaces every coordinate,
  // including a circle's radius.
  auto n = [](int32_t count, int32_t cap) { return count < cap ? count : cap; };
  if (PoolLock<LineRec> p(d.linePool); p)
    for (int32_t i = 0; i < n(d.lineCount, d.lineCap); ++i)
      if (LineRec& r = p[size_t(i)]; take(r.layer))
        r.x1 = f(r.x1), r.y1 = f(r.y1), r.x2 = f(r.x2), r.y2 = f(r.y2);
  if (PoolLock<CircleRec> p(d.circlePool); p)
    for (int32_t i = 0; i < n(d.circleCount, d.circleCap); ++i)
      if (CircleRec& r = p[size_t(i)]; take(r.layer)) r.cx = f(r.cx), r.cy = f(r.cy), r.r = f(r.r);
  if (PoolLock<TextRec> p(d.textPool); p)
    for (int32_t i = 0; i < n(d.textCount, d.textCap); ++i)
      if (TextRec& r = p[size_t(i)]; take(r.layer))
        r.x1 = f(r.x1), r.y1 = f(r.y1), r.x2 = f(r.x2), r.y2 = f(r.y2);
  if (PoolLock<PointRec> p(d.pointPool); p)
    for (int32_t i = 0; i < n(d.pointCount, d.pointCap); ++i)
      if (PointRec& r = p[size_t(i)]; take(r.layer)) r.x = f(r.x), r.y = f(r.y);
}

void setState(uint8_t& visible, uint8_t& editable, int32_t state) {
  // 0 is hidden, 1 is visible but not editable, and 2 is visible and editable; any other state
  // leaves both flags as they are.
  if (state == 0) visible = 0, editable = 0;
  else if (state == 1) visible = 1, editable = 0;
  else if (state == 2) visible = 1, editable = 1;
}

int32_t stateOf(uint8_t visible, uint8_t editable) {
  // A hidden layer reads as 0 whatever its edit flag is.
  if (!visible) return 0;
  return editable ? 2 : 1;
}

// Names: a slot of n bytes, NUL-padded, with no terminator when full.
void setName(char* slot, size_t n, const char* text) {
  char buf[64];
  // buf holds 64 bytes, and callers here pass n of 8 or 16, so the n + 1 bytes given to copyCut
  // fit.
  copyCut(buf, n + 1, text ? text : "");
  std::memset(slot, 0, n);
  std::memcpy(slot, buf, std::strlen(buf));
}
void getName(const char* slot, size_t n, char* dest) {
  // dest needs n + 1 bytes; it always ends with a NUL, even when the slot is full.
  std::memcpy(dest, slot, n);
  dest[n] = 0;
}

}  // namespace
}  // namespace kd

using namespace kd;

// The file head record: 70 slots of 4 bytes.
namespace {
void exchangeFileHead(DrawingHeader& d, uint8_t* rec, bool toRecord) {
  // Copies header values to or from 4-byte slots in the same order both ways, so GetFileHead and
  // SetFileHead mirror each other. Shorts go out widened to 32 bits and come back as the low 16
  // bits; all other values are copied bit for bit.
  int slot = 0;
  auto i16 = [&](int16_t& v) {
    int32_t w;
    if (toRecord) {
      w = v;
      std::memcpy(rec + slot * 4, &w, 4);
    } else {
      std::memcpy(&w, rec + slot * 4, 4);
      v = int16_t(w & 0xFFFF);
    }
    ++slot;
  };
  auto raw = [&](auto& v) {
    static_assert(sizeof v == 4);
    if (toRecord) std::memcpy(rec + slot * 4, &v, 4);
    else std::memcpy(&v, rec + slot * 4, 4);
    ++slot;
  };
  i16(d.a7), i16(d.a8), i16(d.a9);
  raw(d.a15), raw(d.a16), raw(d.a17), raw(d.a18), raw(d.a19);
  for (float& f : d.a20_25) raw(f);
  raw(d.a26), raw(d.a27), raw(d.a28), raw(d.a29), raw(d.a30);
  i16(d.a32);
  for (float& f : d.b1_4) raw(f);
  for (int16_t& v : d.b5_10) i16(v);
  for (float& f : d.b11_16) raw(f);
  for (int16_t& v : d.b17_19) i16(v);
  for (float& f : d.b20_25) raw(f);
  raw(d.b26), raw(d.b27), raw(d.b28);
  for (float& f : d.c3_20) raw(f);
  i16(d.c21), i16(d.c22), i16(d.c23), i16(d.c24);
}
}  // namespace

extern "C" {

KDAPI int32_t kdvcl_GetIntVaule(KDHANDLE h, int32_t code) {
  Locked in(h);
  if (!in) return 0;
  const DrawingHeader& d = in->hdr;
  switch (code) {
    // writeLayer holds group * 16 + layer, and codes 0 and 1 split it into those two parts.
    case 0: return d.writeLayer % 16;
    case 1: return d.writeLayer / 16;
    case 2: return d.paperSize;
    case 3: return d.lineCount;
    case 4: return d.circleCount;
    case 5: return d.pointCount;
    case 6: return d.textCount;
    case 10: return d.lineType;
    case 11: return d.penColor;
    case 15: return d.textStyle;
    default: return 0;
  }
}

KDAPI int32_t kdvcl_SetIntVaule(KDHANDLE h, int32_t code, int32_t value) {
  Locked in(h);
  if (!in) return 0;
  Instance& i = *in.get();
  DrawingHeader& d = i.hdr;
  switch (code) {
    case 0: {
      // Layers are 0 to 15; a value outside would leave the group.
      int layer = value & 15;
      int c = groupOfCode(d.writeLayer) * 16 + layer;
      d.writeLayer = int16_t(c);
      i.layers.groupWriteLayer[c / 16] = uint8_t(c);
      i.layers.layerVisible[c] = 1;
      i.layers.layerEdit[c] = 1;
      break;
    }
    case 1: {
      if (value < 0 || value > 15) break;
      // The write layer becomes the one last recorded for that group, and the group is made
      // visible and editable.
      d.writeLayer = i.layers.groupWriteLayer[value];
      i.layers.groupVisible[value] = 1;
      i.layers.groupEdit[value] = 1;
      break;
    }
    case 2: {
      int old = d.paperSize;
      d.paperSize = int16_t(value);
      // Every entity, in any group, goes to millimetres at the old paper and back to units at the
      // new paper. The scale and paperWidth cancel out when neither is 0. For example, going from
      // code 4 (297 mm) to code 3 (420 mm) turns 420 into 297.
      rescale(
          i, [](uint8_t) { return true; },
          [&](float v) { return toUnits(i, mmAtPaper(i, v, old)); });
      break;
    }
    case 10: d.lineType = int16_t(value); break;
    case 11: d.penColor = int16_t(value); break;
    case 15:
      // Only styles 1 to 10 can be chosen; other values leave textStyle as it is.
      if (value >= 1 && value <= 10) d.textStyle = int16_t(value);
      break;
    default: break;
  }
  return 0;
}

KDAPI float kdvcl_GetFloatVaule(KDHANDLE h, int32_t code) {
  Locked in(h);
  // Code 0 is the view's scale, not a group scale.
  return (in && code == 0) ? in->view.scale : 0.0f;
}

KDAPI int32_t kdvcl_SetFloatVaule(KDHANDLE h, int32_t code, float value) {
  Locked in(h);
  if (in && code == 0) in->view.scale = value;
  return 0;
}

KDAPI int32_t kdvcl_GetTextVaule(KDHANDLE h, int32_t which, char* dest) {
  Locked in(h);
  if (!in || !dest) return 0;
  const char* memo = which == 1 ? in->hdr.memo1 : which == 2 ? in->hdr.memo2 : nullptr;
  // A memo is read up to 32 characters or its first NUL, so dest needs 33 bytes.
  if (memo) std::memcpy(dest, memo, strnlen(memo, 32)), dest[strnlen(memo, 32)] = 0;
  return 0;
}

KDAPI int32_t kdvcl_SetTextVaule(KDHANDLE h, int32_t which, const char* text) {
  Locked in(h);
  if (!in) return 0;
  char* memo = which == 1 ? in->hdr.memo1 : which == 2 ? in->hdr.memo2 : nullptr;
  if (memo) copyCut(memo, 33, text ? text : "");
  return 0;
}

KDAPI int32_t kdvcl_GetLayerText(KDHANDLE h, int32_t index, char* dest) {
  Locked in(h);
  // Layer names are indexed by full layer code, 0 to 255, in 8-byte slots, while group names use
  // 16-byte slots. dest needs one byte more than its slot.
  if (in && dest && index >= 0 && index < 256) getName(in->names.layer[index], 8, dest);
  return 0;
}
KDAPI int32_t kdvcl_SetLayerText(KDHANDLE h, int32_t index, const char* text) {
  Locked in(h);
  if (in && index >= 0 && index < 256) setName(in->names.layer[index], 8, text);
  return 0;
}
KDAPI int32_t kdvcl_GetGroupeText(KDHANDLE h, int32_t index, char* dest) {
  Locked in(h);
  if (in && dest && index >= 0 && index < 16) getName(in->names.group[index], 16, dest);
  return 0;
}
KDAPI int32_t kdvcl_SetGroupeText(KDHANDLE h, int32_t index, const char* text) {
  Locked in(h);
  if (in && index >= 0 && index < 16) setName(in->names.group[index], 16, text);
  return 0;
}

KDAPI int32_t kdvcl_GetLayer(KDHANDLE h, int32_t layer) {
  Locked in(h);
  if (!in || layer < 0 || layer > 15) return 0;
  // The layer is taken within the current write group: layer 3 in group 2 is code 35.
  int idx = groupOfCode(in->hdr.writeLayer) * 16 + layer;
  return stateOf(in->layers.layerVisible[idx], in->layers.layerEdit[idx]);
}

static int32_t setLayer(KDHANDLE h, int32_t layer, int32_t state, bool refuseWriteLayer) {
  Locked in(h);
  if (!in || layer < 0 || layer > 15) return 0;
  // The plain setters change nothing and return 1 for the layer or group holding the write layer;
  // the Ex variants skip this check.
  if (refuseWriteLayer && layer == in->hdr.writeLayer % 16) return 1;
  int idx = groupOfCode(in->hdr.writeLayer) * 16 + layer;
  setState(in->layers.layerVisible[idx], in->layers.layerEdit[idx], state);
  return 0;
}
KDAPI int32_t kdvcl_SetLayer(KDHANDLE h, int32_t layer, int32_t state) {
  return setLayer(h, layer, state, true);
}
KDAPI int32_t kdvcl_SetLayerEx(KDHANDLE h, int32_t layer, int32_t state) {
  return setLayer(h, layer, state, false);
}

KDAPI int32_t kdvcl_GetGroupe(KDHANDLE h, int32_t group) {
  Locked in(h);
  if (!in || group < 0 || group > 15) return 0;
  return stateOf(in->layers.groupVisible[group], in->layers.groupEdit[group]);
}

static int32_t setGroup(KDHANDLE h, int32_t group, int32_t state, bool refuseWriteGroup) {
  Locked in(h);
  if (!in || group < 0 || group > 15) return 0;
  if (refuseWriteGroup && group == in->hdr.writeLayer / 16) return 1;
  setState(in->layers.groupVisible[group], in->layers.groupEdit[group], state);
  return 0;
}
KDAPI int32_t kdvcl_SetGroupe(KDHANDLE h, int32_t group, int32_t state) {
  return setGroup(h, group, state, true);
}
KDAPI int32_t kdvcl_SetGroupeEx(KDHANDLE h, int32_t group, int32_t state) {
  return setGroup(h, group, state, false);
}

KDAPI int32_t kdvcl_GetTextStyle(KDHANDLE h, int32_t style, void* rec) {
  Locked in(h);
  // Styles 11 up to kLastOwnStyle are answered only when ownStyle finds them. The 16-byte record
  // holds width, height and spacing in millimetres (stored tenths times 0.1), then a 32-bit
  // colour.
  if (!in || !rec || style < 1 || style > kLastOwnStyle) return 0;
  OwnTextStyle own;
  if (style > 10 && !ownStyle(in->hdr, style, own)) return 0;
  const StyleMetrics m = styleMetrics(in->hdr, in->headerImage, style);
  struct {
    float w, h, s;
    int32_t color;
  } r{float(m.width) * 0.1f, float(m.height) * 0.1f, float(m.spacing) * 0.1f, int32_t(m.color)};
  std::memcpy(rec, &r, 16);
  return 1;
}

KDAPI int32_t kdvcl_SetTextStyle(KDHANDLE h, int32_t style, void* rec) {
  Locked in(h);
  // Only styles 1 to 10 can be set. Sizes are stored in tenths, truncated toward zero and clamped
  // to the int16 range, so 2.57 becomes 25. The colour keeps only its low 16 bits.
  if (!in || !rec || style < 1 || style > 10) return 0;
  float v[3];
  int32_t color;
  std::memcpy(v, rec, 12);
  std::memcpy(&color, static_cast<uint8_t*>(rec) + 12, 4);
  auto tenths = [](float mm) {
    double t = std::trunc(double(mm) * 10.0);
    if (!(t >= -32768.0)) t = -32768.0;  // also catches NaN
    if (t > 32767.0) t = 32767.0;
    return int16_t(t);
  };
  setStyleValue(*in.get(), 1, style, tenths(v[0]));
  setStyleValue(*in.get(), 2, style, tenths(v[1]));
  setStyleValue(*in.get(), 3, style, tenths(v[2]));
  setStyleValue(*in.get(), 0, style, int16_t(color & 0xFFFF));
  return 1;
}

KDAPI float kdvcl_GetNowScale(KDHANDLE h) {
  Locked in(h);
  return in ? currentGroupScale(*in.get()) : 0.0f;
}

KDAPI int32_t kdvcl_SetNowScale(KDHANDLE h, float scale) {
  Locked in(h);
  if (!in) return 0;
  Instance& i = *in.get();
  int g = groupOfCode(i.hdr.writeLayer);
  // old and now are both read through groupScale, so any scale it reads as 0 counts as 0 here.
  float old = groupScale(i, g);
  if (i.hdr.floatScales) {
    i.floatScales[g] = scale;
  } else {
    // Integer tables keep the scale truncated and clamped to the int16 range, so 12.7 is stored as
    // 12.
    double t = std::trunc(double(scale));
    if (!(t >= -32768.0)) t = -32768.0;
    if (t > 32767.0) t = 32767.0;
    i.intScales[g] = int16_t(t);
  }
  float now = groupScale(i, g);
  // Only the current group's entities are rescaled, by old / now, so their sizes in millimetres
  // stay the same. For example, going from 100 to 50 turns 10 into 20. If now reads as 0, every
  // coordinate in the group becomes 0.
  rescale(
      i, [g](uint8_t layer) { return layer / 16 == g; },
      [&](float v) { return safeQuotient(double(v) * old, double(now)); });
  i.hdr.scale = now;
  compactTextBuffer(i);
  return 0;
}

KDAPI float kdvcl_GetGroupeScale(KDHANDLE h, int32_t group) {
  Locked in(h);
  if (!in || group < 0 || group > 15) return 0.0f;
  return groupScale(*in.get(), group);
}

KDAPI int32_t kdvcl_TextBufCompact(KDHANDLE h) {
  Locked in(h);
  if (in) compactTextBuffer(*in.get());
  return 0;
}

KDAPI int32_t kdvcl_GetFileHead(KDHANDLE h, void* rec) {
  Locked in(h);
  // rec must hold the whole slot record, read or written in exchangeFileHead's order.
  if (in && rec) exchangeFileHead(in->hdr, static_cast<uint8_t*>(rec), true);
  return 0;
}

KDAPI int32_t kdvcl_SetFileHead(KDHANDLE h, void* rec) {
  Locked in(h);
  if (in && rec) exchangeFileHead(in->hdr, static_cast<uint8_t*>(rec), false);
  return 0;
}

}  // extern "C"
