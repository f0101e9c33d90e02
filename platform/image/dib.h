// Device-independent bitmaps: the bitmap header, the colour masks and colour
// table after it, and the pixel rows. A BMP file holds one after its file
// header; GDI calls take one as a BITMAPINFO and a block of bits. This one
// decoder serves both (ReadBmp, and DecodeDib under StretchDIBits).
//
// Supported: BITMAPCOREHEADER (12 bytes) and BITMAPINFOHEADER with its
// V2..V5 extensions (40..124 bytes); 1, 4 and 8 bits with a colour table
// (BI_RGB, BI_RLE4, BI_RLE8), 16 and 32 bits (BI_RGB or bit fields), 24 bits;
// bottom-up and top-down rows. Nothing read from the header sizes memory or
// addresses a buffer before it is checked against the bytes given.
//
//   DibHeader h;
//   std::string err;
//   if (!ReadDibHeader(info, infoSize, kMaxImagePixels, h, err)) return fail(err);
//   DibStatus st = DecodeDibPixels(h, info + h.tableAt, infoSize - h.tableAt, bits, bitsSize,
//                                  RleGaps::Black, surface);
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/surface.h"

namespace w32 {

namespace dib {
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kJpeg = 4;
constexpr uint32_t kPng = 5;
constexpr uint32_t kAlphaBitFields = 6;
constexpr size_t kCoreHeaderSize = 12;
constexpr size_t kInfoHeaderSize = 40;
}  // namespace dib

struct DibHeader {
  uint32_t size = 0;       // 12: a core header; 40..124: an info header
  int64_t width = 0;
  int64_t height = 0;      // negative: top-down rows
  uint32_t bitCount = 0;
  uint32_t compression = dib::kRgb;
  uint32_t sizeImage = 0;  // bytes of the pixel data; 0: not given
  uint32_t clrUsed = 0;
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue of a bit-field picture
  size_t tableAt = 0;      // the colour table, from the header's start (past masks that follow it)

  bool core() const { return size == dib::kCoreHeaderSize; }
  bool topDown() const { return height < 0; }
  bool runLength() const { return compression == dib::kRle4 || compression == dib::kRle8; }
  int64_t rows() const { return height < 0 ? -height : height; }
  // Entries the colour table is meant to hold (0 above 8 bits per pixel).
  uint32_t colourCount() const;
  // Bytes of one uncompressed row: width x bits rounded up to 32 bits.
  uint64_t stride() const { return ((uint64_t(width) * bitCount + 31) / 32) * 4; }
};

// Reads the header at p, n bytes being the header and what may follow it (the
// masks after a 40-byte header), and checks it: a known header size that n
// holds, a supported compression with a bit count it allows, rows that are
// not top-down when run-length encoded, and width x height within maxPixels
// (and each within int). false with the reason in err otherwise.
bool ReadDibHeader(const uint8_t* p, size_t n, uint64_t maxPixels, DibHeader& h, std::string& err);

// How run-length data leaves the pixels it skips (by a delta, an early end of
// a row or of the picture): black, or colour table entry 0.
enum class RleGaps { Black, FirstColour };

struct DibStatus {
  std::string error;    // empty: the picture was decoded
  std::string warning;  // run-length data that ended early; what it did not reach is a gap
  bool cutInside = false;  // that data ended inside a delta or an absolute block

  bool ok() const { return error.empty(); }
};

// Decodes the pixels of a checked header into out (top row first, 0x00RRGGBB).
// table: the colour table, tableSize bytes (entries it lacks are black);
// bits: the pixel data, bitsSize bytes (at most sizeImage of them are read
// for run-length data when the header gives it). Uncompressed rows must all
// be there; run-length data may end early (see DibStatus).
DibStatus DecodeDibPixels(const DibHeader& h, const uint8_t* table, size_t tableSize, const uint8_t* bits,
                          size_t bitsSize, RleGaps gaps, Surface& out);

}  // namespace w32
