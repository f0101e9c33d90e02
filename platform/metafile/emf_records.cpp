// Field decoding of EMF records shared by the players (see emf_records.h).
#include "platform/metafile/emf_records.h"

namespace w32 {

namespace {

XFORM readXform(const EmfRecord& r, size_t off) {
  XFORM x;
  x.eM11 = r.f32(off);
  x.eM12 = r.f32(off + 4);
  x.eM21 = r.f32(off + 8);
  x.eM22 = r.f32(off + 12);
  x.eDx = r.f32(off + 16);
  x.eDy = r.f32(off + 20);
  return x;
}

}  // namespace

// Checks the whole span of count points once, before any is decoded, with count widened to size_t
// so a huge count cannot wrap the product. On failure out is left as it was. Example: three small
// points at offset 28 need bytes 28 to 39.
bool ReadEmfPoints(const EmfRecord& r, size_t offset, uint32_t count, bool small,
                   std::vector<EmfPoint>& out) {
  size_t each = small ? 4 : 8;
  if (!r.has(offset, size_t(count) * each)) return false;
  out.resize(count);
  const uint8_t* p = r.data + offset;
  for (uint32_t i = 0; i < count; ++i, p += each) {
    if (small) out[i] = EmfPoint{double(rdI16(p)), double(rdI16(p + 2))};
    else out[i] = EmfPoint{double(rdI32(p)), double(rdI32(p + 4))};
  }
  return true;
}

// Returns false only for a type outside the nine mapping types, and then leaves *changed alone.
// Lengths include the 8-byte head: one int32 at 8 needs 12 bytes, two need 16, four (8 to 20) need
// 24.
bool ApplyEmfMappingRecord(const EmfRecord& r, EmfMapping& map, bool* changed) {
  bool done = false;
  switch (r.type) {
    case EMR_SETMAPMODE:
      if ((done = r.has(0, 12))) map.setMapMode(r.i32(8));
      break;
    case EMR_SETWINDOWEXTEX:
      if ((done = r.has(0, 16))) map.setWindowExt(r.i32(8), r.i32(12));
      break;
    case EMR_SETWINDOWORGEX:
      if ((done = r.has(0, 16))) {
        map.wox = r.i32(8);
        map.woy = r.i32(12);
      }
      break;
    case EMR_SETVIEWPORTEXTEX:
      if ((done = r.has(0, 16))) map.setViewportExt(r.i32(8), r.i32(12));
      break;
    case EMR_SETVIEWPORTORGEX:
      if ((done = r.has(0, 16))) {
        map.vox = r.i32(8);
        map.voy = r.i32(12);
      }
      break;
    case EMR_SCALEVIEWPORTEXTEX:
      if ((done = r.has(0, 24))) map.scaleViewportExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20));
      break;
    case EMR_SCALEWINDOWEXTEX:
      if ((done = r.has(0, 24))) map.scaleWindowExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20));
      break;
    // The six floats of the transform fill bytes 8 to 31, so 32 bytes are needed.
    case EMR_SETWORLDTRANSFORM:
      if ((done = r.has(0, 32))) map.setWorld(readXform(r, 8));
      break;
    // The mode follows the transform at 32, hence 36 bytes.
    case EMR_MODIFYWORLDTRANSFORM:
      if ((done = r.has(0, 36))) map.modifyWorld(readXform(r, 8), r.u32(32));
      break;
    default: return false;
  }
  if (changed) *changed = done;
  return true;
}

// Example with depth 3: rel -1 gives 1, rel 1 gives 3 (back to the first saved level), rel 3 gives
// 1, rel 4 gives 0 and rel -5 gives 0, as 5 > 3. rel 0 gives 0. The negation goes through int64 so
// INT32_MIN does not overflow.
size_t EmfRestoreLevels(int32_t rel, size_t depth) {
  size_t levels = 0;
  if (rel < 0) levels = size_t(-int64_t(rel));
  else if (rel > 0 && size_t(rel) <= depth) levels = depth - size_t(rel) + 1;
  return levels > depth ? 0 : levels;
}

// Index at 8, style at 12, width x at 16 (the int32 at 20 is not read), colour at 24 with its top
// byte dropped. out is reset first, so brushStyle and dashes keep their defaults.
bool ReadEmfCreatePen(const EmfRecord& r, EmfPenFields& out) {
  if (!r.has(0, 28)) return false;
  out = EmfPenFields{};
  out.index = r.u32(8);
  out.style = r.u32(12);
  out.width = r.i32(16);
  out.color = r.u32(24) & 0x00FFFFFF;
  return true;
}

// Bytes 12 to 27 are skipped; then come style at 28, width at 32, brush style at 36 and colour at
// 40. The entry count at 48 and the entries from 52 are read only as dashes. A width above
// INT32_MAX becomes 0.
bool ReadEmfExtCreatePen(const EmfRecord& r, EmfPenFields& out) {
  if (!r.has(0, 52)) return false;
  out = EmfPenFields{};
  out.index = r.u32(8);
  out.style = r.u32(28);
  out.width = r.u32(32) > 0x7FFFFFFF ? 0 : double(r.u32(32));
  if ((out.style & PS_TYPE_MASK) != PS_GEOMETRIC) out.width = 0;
  out.brushStyle = r.u32(36);
  out.color = r.u32(40) & 0x00FFFFFF;
  uint32_t ns = r.u32(48);
  // A user style with more than 16 entries, or entries past the record, still yields a pen, just
  // without dashes.
  if ((out.style & PS_STYLE_MASK) == PS_USERSTYLE && ns <= 16 && r.has(52, size_t(ns) * 4))
    for (uint32_t i = 0; i < ns; ++i) out.dashes.push_back(r.u32(52 + size_t(i) * 4));
  return true;
}

// All four fields are overwritten, so out needs no reset.
bool ReadEmfCreateBrush(const EmfRecord& r, EmfBrushFields& out) {
  if (!r.has(0, 24)) return false;
  out.index = r.u32(8);
  out.style = r.u32(12);
  out.color = r.u32(16) & 0x00FFFFFF;
  out.hatch = r.u32(20);
  return true;
}

// 104 bytes: 8 head, 4 index, five int32, eight single bytes and 32 UTF-16 units of face name.
// Unit 31 is forced to 0 so that a name filling all 32 units still ends.
bool ReadEmfCreateFont(const EmfRecord& r, uint32_t& index, LOGFONTW& lf) {
  if (!r.has(0, 104)) return false;
  index = r.u32(8);
  lf = LOGFONTW{};
  lf.lfHeight = r.i32(12);
  lf.lfWidth = r.i32(16);
  lf.lfEscapement = r.i32(20);
  lf.lfOrientation = r.i32(24);
  lf.lfWeight = r.i32(28);
  lf.lfItalic = r.data[32];
  lf.lfUnderline = r.data[33];
  lf.lfStrikeOut = r.data[34];
  lf.lfCharSet = r.data[35];
  lf.lfOutPrecision = r.data[36];
  lf.lfClipPrecision = r.data[37];
  lf.lfQuality = r.data[38];
  lf.lfPitchAndFamily = r.data[39];
  for (int i = 0; i < 32; ++i) lf.lfFaceName[i] = char16_t(rdU16(r.data + 40 + 2 * i));
  lf.lfFaceName[31] = 0;
  return true;
}

// The box is at 8 to 23 for every kind. The round-rectangle corner sits at 24 and 28 (32 bytes);
// the arc start and end points sit at 24 to 39 (40 bytes).
bool ReadEmfShape(const EmfRecord& r, EmfShapeFields& out) {
  out = EmfShapeFields{};
  switch (r.type) {
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
      if (!r.has(0, 24)) return false;
      out.kind = r.type == EMR_RECTANGLE ? EmfShape::Rect : EmfShape::Ellipse;
      break;
    case EMR_ROUNDRECT:
      if (!r.has(0, 32)) return false;
      out.kind = EmfShape::RoundRect;
      out.corner = SIZE{r.i32(24), r.i32(28)};
      break;
    case EMR_ARC:
    case EMR_ARCTO:
    case EMR_CHORD:
    case EMR_PIE:
      if (!r.has(0, 40)) return false;
      out.kind = r.type == EMR_ARC     ? EmfShape::Arc
                 : r.type == EMR_ARCTO ? EmfShape::ArcTo
                 : r.type == EMR_CHORD ? EmfShape::Chord
                                       : EmfShape::Pie;
      out.start = EmfPoint{double(r.i32(24)), double(r.i32(28))};
      out.end = EmfPoint{double(r.i32(32)), double(r.i32(36))};
      break;
    default: return false;
  }
  out.box = r.rect(8);
  return true;
}

// Layout from 36: reference point, count, string offset, options, clip rectangle (56 to 71), dx
// offset at 72. Fields are filled before the checks, so on false out may hold values already read.
// The string span is count units of 2 bytes (wide) or 1 byte. offDx is not checked here.
bool ReadEmfText(const EmfRecord& r, bool wide, EmfTextFields& out) {
  if (!r.has(0, 76)) return false;
  out.ref = EmfPoint{double(r.i32(36)), double(r.i32(40))};
  out.count = r.u32(44);
  out.offString = r.u32(48);
  out.options = r.u32(52);
  out.clip = r.rect(56);
  out.offDx = r.u32(72);
  if (out.count == 0 || out.count > 0x100000) return false;
  if (out.options & ETO_GLYPH_INDEX) return false;  // glyph indexes of a font we do not have
  return r.has(out.offString, size_t(out.count) * (wide ? 2 : 1));
}

}  // namespace w32
