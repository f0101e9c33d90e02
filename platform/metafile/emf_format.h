// Enhanced metafile (EMF) and Windows metafile (WMF) record layouts.
//
// Record type numbers and field layouts follow the public MS-EMF and MS-WMF
// documents. Everything is little-endian; the helpers below read and write
// unaligned values byte by byte so that no record is ever accessed through a
// cast pointer.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system/w32types.h"

namespace w32 {

// ---- EMF record types ------------------------------------------------------
enum : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_SETBRUSHORGEX = 13,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPPERFLAGS = 16,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETCOLORADJUSTMENT = 23,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_OFFSETCLIPRGN = 26,
  EMR_MOVETOEX = 27,
  EMR_SETMETARGN = 28,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ANGLEARC = 41,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_SELECTPALETTE = 48,
  EMR_CREATEPALETTE = 49,
  EMR_SETPALETTEENTRIES = 50,
  EMR_RESIZEPALETTE = 51,
  EMR_REALIZEPALETTE = 52,
  EMR_EXTFLOODFILL = 53,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_POLYDRAW = 56,
  EMR_SETARCDIRECTION = 57,
  EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_FLATTENPATH = 65,
  EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67,
  EMR_ABORTPATH = 68,
  EMR_COMMENT = 70,
  EMR_FILLRGN = 71,
  EMR_FRAMERGN = 72,
  EMR_INVERTRGN = 73,
  EMR_PAINTRGN = 74,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_MASKBLT = 78,
  EMR_PLGBLT = 79,
  EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_POLYDRAW16 = 92,
  EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
  EMR_POLYTEXTOUTA = 96,
  EMR_POLYTEXTOUTW = 97,
  EMR_SETICMMODE = 98,
  EMR_SETLAYOUT = 115,
};

constexpr uint32_t ENHMETA_SIGNATURE = 0x464D4520;  // " EMF"
constexpr uint32_t ENHMETA_VERSION = 0x00010000;
constexpr uint32_t ENHMETA_STOCK_OBJECT = 0x80000000;
constexpr uint32_t EMF_HEADER_BASE_SIZE = 88;         // without the extensions
constexpr uint32_t EMF_HEADER_EXT1_SIZE = 100;        // + pixel format, OpenGL flag
constexpr uint32_t EMF_HEADER_EXT2_SIZE = 108;        // + szlMicrometers

// ---- WMF record functions ---------------------------------------------------
enum : uint16_t {
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107,
  META_RESTOREDC = 0x0127,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_SETVIEWPORTORG = 0x020D,
  META_SETVIEWPORTEXT = 0x020E,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_FLOODFILL = 0x0419,
  META_RECTANGLE = 0x041B,
  META_SETPIXEL = 0x041F,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_EXTFLOODFILL = 0x0548,
  META_ROUNDRECT = 0x061C,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41,
  META_STRETCHDIB = 0x0F43,
};

constexpr uint32_t WMF_PLACEABLE_KEY = 0x9AC6CDD7;
constexpr uint32_t WMF_PLACEABLE_SIZE = 22;
constexpr uint32_t WMF_HEADER_SIZE = 18;

// ---- little-endian access ---------------------------------------------------
inline uint16_t rdU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t rdI16(const uint8_t* p) { return int16_t(rdU16(p)); }
inline uint32_t rdU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t rdI32(const uint8_t* p) { return int32_t(rdU32(p)); }
inline float rdF32(const uint8_t* p) {
  uint32_t v = rdU32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Appends little-endian values to a byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) {
    out_.push_back(uint8_t(v));
    out_.push_back(uint8_t(v >> 8));
  }
  void i16(int16_t v) { u16(uint16_t(v)); }
  void u32(uint32_t v) { put32(grow(4), v); }
  void i32(int32_t v) { u32(uint32_t(v)); }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  void bytes(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  void rect(const RECT& r) {
    i32(r.left);
    i32(r.top);
    i32(r.right);
    i32(r.bottom);
  }
  void patchU32(size_t at, uint32_t v) { put32(out_.data() + at, v); }
  // Appends n bytes (uninitialised) and returns where they start.
  uint8_t* grow(size_t n) {
    size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }
  static void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
  }
  size_t size() const { return out_.size(); }
  std::vector<uint8_t>& buffer() { return out_; }

 private:
  std::vector<uint8_t>& out_;
};

// One record of a metafile's record list: its type and the whole record
// (type and size fields included), always at least 8 bytes and 4-aligned.
struct EmfRecord {
  uint32_t type = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;

  // Bounds-checked field access: offsets are from the start of the record.
  bool has(size_t offset, size_t bytes) const {
    return offset <= size && bytes <= size - offset;
  }
  uint32_t u32(size_t offset) const { return has(offset, 4) ? rdU32(data + offset) : 0; }
  int32_t i32(size_t offset) const { return int32_t(u32(offset)); }
  float f32(size_t offset) const { return has(offset, 4) ? rdF32(data + offset) : 0.0f; }
  RECT rect(size_t offset) const {
    return RECT{i32(offset), i32(offset + 4), i32(offset + 8), i32(offset + 12)};
  }
  POINT point(size_t offset) const { return POINT{i32(offset), i32(offset + 4)}; }
};

// The fields of EMR_HEADER that matter for drawing and saving.
struct EmfHeader {
  RECT bounds{0, 0, -1, -1};  // inclusive, device units of the reference device
  RECT frame{0, 0, 0, 0};     // inclusive, hundredths of a millimetre
  uint16_t handles = 1;
  SIZE device{1920, 1080};         // reference device in pixels
  SIZE millimeters{508, 286};      // reference device in millimetres
  SIZE micrometers{508000, 285750};  // the same in micrometres (0 when absent)
  std::u16string description;
};

}  // namespace w32
