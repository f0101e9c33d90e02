// The one decoder of device-independent bitmaps (see dib.h).
//
// Record layouts (BITMAPCOREHEADER, BITMAPINFOHEADER and its V4/V5
// extensions) are those of the public BMP format; all fields are
// little-endian.
#include "platform/image/dib.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <new>

namespace w32 {
namespace {

using namespace dib;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t s32(const uint8_t* p) { return int32_t(u32(p)); }

// One colour channel described by a bit mask: value = (pixel & mask) >> shift,
// scaled from 0..max to 0..255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;

  explicit Channel(uint32_t m = 0) : mask(m) {
    if (m) {
      shift = std::countr_zero(m);
      max = m >> shift;
    }
  }
  uint32_t get(uint32_t px) const {
    if (!max) return 0;
    uint64_t v = (px & mask) >> shift;
    if (v > max) v = max;  // a mask with holes
    return uint32_t((v * 255 + max / 2) / max);
  }
};

using Palette = std::array<Pixel, 256>;

// Up to colourCount() entries of 4 bytes (3 after a core header) from the
// table; entries the table does not hold stay black.
void readPalette(const DibHeader& h, const uint8_t* table, size_t tableSize, Palette& pal) {
  pal.fill(0);
  const size_t entry = h.core() ? 3 : 4;
  const size_t count = std::min<size_t>(h.colourCount(), table ? tableSize / entry : 0);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = table + i * entry;
    pal[i] = (Pixel(e[2]) << 16) | (Pixel(e[1]) << 8) | Pixel(e[0]);
  }
}

// Run-length data (BI_RLE8 / BI_RLE4), always bottom-up. Pixels that the data
// skips keep what the surface was filled with; a run or an absolute block
// that would leave its row is cut at the row's end; data ending early leaves
// the rest as is.
void decodeRle(const uint8_t* p, size_t n, bool four, const Palette& pal, Surface& s, DibStatus& st) {
  const int w = s.width, h = s.height;
  int x = 0, y = 0;  // y counts rows from the bottom
  size_t i = 0;
  auto put = [&](int idx) {
    if (x < w && y < h) s.at(x, h - 1 - y) = pal[size_t(idx)];
    ++x;
  };
  while (true) {
    if (i + 2 > n) {
      st.warning = "the compressed data ends without an end-of-bitmap mark";
      return;
    }
    const uint8_t a = p[i], b = p[i + 1];
    i += 2;
    if (a > 0) {  // encoded run of a pixels
      for (int k = 0; k < a && x < w; ++k) put(four ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
      continue;
    }
    if (b == 0) {  // end of line
      x = 0;
      if (++y >= h) return;
    } else if (b == 1) {  // end of bitmap
      return;
    } else if (b == 2) {  // delta
      if (i + 2 > n) {
        st.warning = "the compressed data ends inside a delta";
        st.cutInside = true;
        return;
      }
      x = std::min(x + int(p[i]), w);
      y += p[i + 1];
      i += 2;
      if (y >= h) return;
    } else {  // absolute block of b pixels, padded to a 16-bit boundary
      const size_t bytes = four ? (size_t(b) + 1) / 2 : size_t(b);
      const size_t padded = (bytes + 1) & ~size_t(1);
      if (i + bytes > n) {
        st.warning = "the compressed data ends inside an absolute block";
        st.cutInside = true;
        return;
      }
      for (int k = 0; k < b && x < w; ++k) {
        const uint8_t v = p[i + (four ? size_t(k / 2) : size_t(k))];
        put(four ? ((k & 1) ? (v & 0x0F) : (v >> 4)) : v);
      }
      i += std::min(padded, n - i);
    }
  }
}

// Uncompressed rows, bottom-up unless the height is negative, each padded
// to 32 bits; the caller has checked that all of them are there.
void decodeRows(const uint8_t* bits, const DibHeader& h, const Palette& pal, Surface& s) {
  const int w = s.width, ht = s.height;
  const size_t stride = size_t(h.stride());
  Channel red, green, blue;
  const bool fields = h.compression == kBitFields || h.compression == kAlphaBitFields;
  if (h.bitCount == 16) {
    red = Channel(fields ? h.masks[0] : 0x7C00);
    green = Channel(fields ? h.masks[1] : 0x03E0);
    blue = Channel(fields ? h.masks[2] : 0x001F);
  } else if (h.bitCount == 32 && fields) {
    red = Channel(h.masks[0]);
    green = Channel(h.masks[1]);
    blue = Channel(h.masks[2]);
  }
  const bool plain32 = h.bitCount == 32 && !fields;

  for (int y = 0; y < ht; ++y) {
    const uint8_t* src = bits + size_t(y) * stride;
    Pixel* dst = s.row(h.topDown() ? y : ht - 1 - y);
    switch (h.bitCount) {
      case 1:
        for (int x = 0; x < w; ++x) dst[x] = pal[(src[x >> 3] >> (7 - (x & 7))) & 1];
        break;
      case 4:
        for (int x = 0; x < w; ++x) dst[x] = pal[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
        break;
      case 8:
        for (int x = 0; x < w; ++x) dst[x] = pal[src[x]];
        break;
      case 16:
        for (int x = 0; x < w; ++x) {
          const uint32_t v = u16(src + 2 * x);
          dst[x] = (red.get(v) << 16) | (green.get(v) << 8) | blue.get(v);
        }
        break;
      case 24:
        for (int x = 0; x < w; ++x, src += 3)
          dst[x] = (Pixel(src[2]) << 16) | (Pixel(src[1]) << 8) | Pixel(src[0]);
        break;
      case 32:
        if (plain32) {
          for (int x = 0; x < w; ++x) dst[x] = u32(src + 4 * x) & 0x00FFFFFF;
        } else {
          for (int x = 0; x < w; ++x) {
            const uint32_t v = u32(src + 4 * x);
            dst[x] = (red.get(v) << 16) | (green.get(v) << 8) | blue.get(v);
          }
        }
        break;
    }
  }
}

bool refuse(std::string& err, std::string why) {
  err = std::move(why);
  return false;
}

}  // namespace

uint32_t DibHeader::colourCount() const {
  if (bitCount > 8) return 0;
  const uint32_t full = 1u << bitCount;
  if (core() || clrUsed == 0) return full;  // core headers have no colour count
  return std::min(clrUsed, full);
}

bool ReadDibHeader(const uint8_t* p, size_t n, uint64_t maxPixels, DibHeader& h, std::string& err) {
  h = DibHeader();
  if (!p || n < kCoreHeaderSize) return refuse(err, "the header runs past the end of the data");
  h.size = u32(p);
  if (h.size == kCoreHeaderSize) {
    h.width = u16(p + 4);
    h.height = u16(p + 6);
    h.bitCount = u16(p + 10);
  } else if (h.size >= kInfoHeaderSize && h.size <= 124) {
    if (h.size > n) return refuse(err, "the header runs past the end of the data");
    h.width = s32(p + 4);
    h.height = s32(p + 8);
    h.bitCount = u16(p + 14);
    h.compression = u32(p + 16);
    h.sizeImage = u32(p + 20);
    h.clrUsed = u32(p + 32);
    if (h.size == 64 && h.compression >= kBitFields)
      return refuse(err, "unsupported compression of an OS/2 bitmap");
  } else {
    return refuse(err, "unsupported header size " + std::to_string(h.size));
  }
  h.tableAt = h.size;

  if (h.compression == kJpeg || h.compression == kPng)
    return refuse(err, "embedded JPEG or PNG data is not supported");
  if (h.compression > kAlphaBitFields) return refuse(err, "unknown compression " + std::to_string(h.compression));
  if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
    if (h.bitCount != 16 && h.bitCount != 32) return refuse(err, "bit fields need 16 or 32 bits per pixel");
    if (h.size >= 52) {
      for (int c = 0; c < 3; ++c) h.masks[c] = u32(p + 40 + 4 * c);
    } else {  // the masks follow a 40-byte header
      const size_t m = h.compression == kAlphaBitFields ? 16 : 12;
      if (h.tableAt + m > n) return refuse(err, "the colour masks run past the end of the data");
      for (int c = 0; c < 3; ++c) h.masks[c] = u32(p + h.tableAt + 4 * c);
      h.tableAt += m;
    }
  }

  if (h.compression == kRle8 && h.bitCount != 8) return refuse(err, "RLE8 needs 8 bits per pixel");
  if (h.compression == kRle4 && h.bitCount != 4) return refuse(err, "RLE4 needs 4 bits per pixel");
  switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return refuse(err, "unsupported bit count " + std::to_string(h.bitCount));
  }
  const int64_t rows = h.rows();
  if (h.width <= 0 || rows == 0) return refuse(err, "the picture has no pixels");
  if (h.topDown() && h.runLength()) return refuse(err, "compressed pictures cannot be top-down");
  if (h.width > std::numeric_limits<int>::max() || rows > std::numeric_limits<int>::max() ||
      uint64_t(h.width) * uint64_t(rows) > maxPixels)
    return refuse(err, "the picture is too large (" + std::to_string(h.width) + " x " + std::to_string(rows) + ")");
  return true;
}

DibStatus DecodeDibPixels(const DibHeader& h, const uint8_t* table, size_t tableSize, const uint8_t* bits,
                          size_t bitsSize, RleGaps gaps, Surface& out) {
  DibStatus st;
  if (!bits) {
    st.error = "there is no pixel data";
    return st;
  }
  Palette pal;
  readPalette(h, table, tableSize, pal);
  const int w = int(h.width), ht = int(h.rows());
  try {
    if (h.runLength()) {
      // Compressed data says little about the picture's size: the header's
      // bound on width x height is what keeps the surface moderate.
      const size_t n = h.sizeImage ? std::min<size_t>(h.sizeImage, bitsSize) : bitsSize;
      out.resize(w, ht, gaps == RleGaps::FirstColour ? pal[0] : 0);
      decodeRle(bits, n, h.compression == kRle4, pal, out, st);
      return st;
    }
    if (h.stride() * uint64_t(ht) > bitsSize) {
      st.error = "the file is truncated (pixel data missing)";
      return st;
    }
    out.resize(w, ht, 0);
  } catch (const std::bad_alloc&) {
    st.error = "not enough memory for the picture";
    return st;
  }
  decodeRows(bits, h, pal, out);
  return st;
}

}  // namespace w32
