// BMP reading and 24-bit writing.
//
// Record layouts (BITMAPFILEHEADER, BITMAPCOREHEADER, BITMAPINFOHEADER and its
// V4/V5 extensions) are those of the public BMP format; all fields are
// little-endian. Every count and offset read from a file is bounded before it
// sizes memory or addresses the buffer.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "platform/image/image.h"

namespace w32 {
namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t BI_JPEG = 4;
constexpr uint32_t BI_PNG = 5;
constexpr uint32_t BI_ALPHABITFIELDS = 6;

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;
constexpr size_t kInfoHeaderSize = 40;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t s32(const uint8_t* p) { return int32_t(u32(p)); }

void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

ImageResult fail(std::string why) {
  ImageResult r;
  r.format = ImageFormat::Bmp;
  r.error = "BMP: " + std::move(why);
  return r;
}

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

struct Header {
  uint32_t offBits = 0;
  uint32_t headerSize = 0;
  int64_t width = 0;
  int64_t height = 0;  // negative: top-down
  uint32_t bitCount = 0;
  uint32_t compression = BI_RGB;
  uint32_t clrUsed = 0;
  uint32_t masks[3] = {0, 0, 0};
  bool core = false;
  size_t paletteAt = 0;  // offset of the colour table in the file

  bool topDown() const { return height < 0; }
  int64_t rows() const { return height < 0 ? -height : height; }
};

// Reads the palette: up to 2^bits entries of 4 bytes (3 for a core header).
// Entries beyond those the file holds stay black.
bool readPalette(const uint8_t* data, size_t size, const Header& h, std::vector<Pixel>& pal,
                 std::string& err) {
  const uint32_t full = 1u << h.bitCount;
  uint32_t count = h.clrUsed == 0 ? full : std::min(h.clrUsed, full);
  if (h.core) count = full;  // core headers have no colour count
  const size_t entry = h.core ? 3 : 4;
  // Writers often store fewer entries than the count says: the table ends
  // where the pixel data begins.
  if (h.offBits > h.paletteAt) count = uint32_t(std::min<uint64_t>(count, (h.offBits - h.paletteAt) / entry));
  const uint64_t end = uint64_t(h.paletteAt) + uint64_t(count) * entry;
  if (end > size) {
    err = "the colour table runs past the end of the file";
    return false;
  }
  pal.assign(full, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = data + h.paletteAt + size_t(i) * entry;
    pal[i] = (Pixel(e[2]) << 16) | (Pixel(e[1]) << 8) | Pixel(e[0]);
  }
  return true;
}

// Run-length data (BI_RLE8 / BI_RLE4), always bottom-up. Pixels that the data
// skips keep palette entry 0; a run or an absolute block that would leave its
// row is cut at the row's end; data ending early leaves the rest as is.
void decodeRle(const uint8_t* p, size_t n, bool four, const std::vector<Pixel>& pal, Surface& s,
               std::string& warning) {
  const int w = s.width, h = s.height;
  int x = 0, y = 0;  // y counts rows from the bottom
  size_t i = 0;
  auto put = [&](int idx) {
    if (x < w && y < h) s.at(x, h - 1 - y) = pal[size_t(idx)];
    ++x;
  };
  while (true) {
    if (i + 2 > n) {
      warning = "BMP: the compressed data ends without an end-of-bitmap mark";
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
        warning = "BMP: the compressed data ends inside a delta";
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
        warning = "BMP: the compressed data ends inside an absolute block";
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

// The file header, the bitmap header in any of its sizes, and the colour
// masks of a bit-field picture. Leaves h.paletteAt on the colour table.
bool readHeader(const uint8_t* data, size_t size, Header& h, std::string& err) {
  if (!data || size < kFileHeaderSize + kCoreHeaderSize) {
    err = "the file is too short";
    return false;
  }
  if (data[0] != 'B' || data[1] != 'M') {
    err = "not a BMP file (no \"BM\" signature)";
    return false;
  }
  h.offBits = u32(data + 10);
  h.headerSize = u32(data + 14);
  const uint8_t* ih = data + kFileHeaderSize;
  if (h.headerSize == kCoreHeaderSize) {
    h.core = true;
    h.width = u16(ih + 4);
    h.height = u16(ih + 6);
    h.bitCount = u16(ih + 10);
  } else if (h.headerSize >= kInfoHeaderSize && h.headerSize <= 124) {
    if (kFileHeaderSize + uint64_t(h.headerSize) > size) {
      err = "the header runs past the end of the file";
      return false;
    }
    h.width = s32(ih + 4);
    h.height = s32(ih + 8);
    h.bitCount = u16(ih + 14);
    h.compression = u32(ih + 16);
    h.clrUsed = u32(ih + 32);
    if (h.headerSize == 64 && h.compression >= BI_BITFIELDS) {
      err = "unsupported compression of an OS/2 bitmap";
      return false;
    }
  } else {
    err = "unsupported header size " + std::to_string(h.headerSize);
    return false;
  }
  h.paletteAt = kFileHeaderSize + h.headerSize;

  if (h.compression == BI_JPEG || h.compression == BI_PNG) {
    err = "embedded JPEG or PNG data is not supported";
    return false;
  }
  if (h.compression > BI_ALPHABITFIELDS) {
    err = "unknown compression " + std::to_string(h.compression);
    return false;
  }
  if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
    if (h.bitCount != 16 && h.bitCount != 32) {
      err = "bit fields need 16 or 32 bits per pixel";
      return false;
    }
    if (h.headerSize >= 52) {
      for (int c = 0; c < 3; ++c) h.masks[c] = u32(ih + 40 + 4 * c);
    } else {  // the masks follow a 40-byte header
      const size_t n = h.compression == BI_ALPHABITFIELDS ? 16 : 12;
      if (h.paletteAt + n > size) {
        err = "the colour masks run past the end of the file";
        return false;
      }
      for (int c = 0; c < 3; ++c) h.masks[c] = u32(data + h.paletteAt + 4 * c);
      h.paletteAt += n;
    }
  }
  return true;
}

// The combination of compression and bit count, the size of the picture
// against maxPixels, and where its pixels start.
bool checkLayout(const Header& h, size_t size, uint64_t maxPixels, std::string& err) {
  if (h.compression == BI_RLE8 && h.bitCount != 8) {
    err = "RLE8 needs 8 bits per pixel";
    return false;
  }
  if (h.compression == BI_RLE4 && h.bitCount != 4) {
    err = "RLE4 needs 4 bits per pixel";
    return false;
  }
  switch (h.bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: err = "unsupported bit count " + std::to_string(h.bitCount); return false;
  }
  const int64_t absH = h.rows();
  if (h.width <= 0 || absH == 0) {
    err = "the picture has no pixels";
    return false;
  }
  if (h.topDown() && (h.compression == BI_RLE4 || h.compression == BI_RLE8)) {
    err = "compressed pictures cannot be top-down";
    return false;
  }
  if (h.width > std::numeric_limits<int>::max() || absH > std::numeric_limits<int>::max() ||
      uint64_t(h.width) * uint64_t(absH) > maxPixels) {
    err = "the picture is too large (" + std::to_string(h.width) + " x " + std::to_string(absH) + ")";
    return false;
  }
  if (h.offBits < h.paletteAt || h.offBits >= size) {
    err = "the pixel data offset lies outside the file";
    return false;
  }
  return true;
}

// Uncompressed rows, bottom-up unless the height is negative, each padded
// to 32 bits; the caller has checked that all of them are in the file.
void decodeRows(const uint8_t* bits, const Header& h, const std::vector<Pixel>& pal, Surface& s) {
  const int w = s.width, ht = s.height;
  const size_t stride = size_t(((uint64_t(h.width) * h.bitCount + 31) / 32) * 4);
  Channel red, green, blue;
  const bool fields = h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS;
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

}  // namespace

ImageResult ReadBmp(const uint8_t* data, size_t size, uint64_t maxPixels) {
  Header h;
  std::string err;
  if (!readHeader(data, size, h, err) || !checkLayout(h, size, maxPixels, err)) return fail(err);
  std::vector<Pixel> pal;
  if (h.bitCount <= 8 && !readPalette(data, size, h, pal, err)) return fail(err);

  const uint8_t* bits = data + h.offBits;
  const size_t avail = size - h.offBits;
  const int w = int(h.width), ht = int(h.rows());

  ImageResult r;
  r.format = ImageFormat::Bmp;
  r.bitsPerPixel = int(h.bitCount);
  try {
    if (h.compression == BI_RLE4 || h.compression == BI_RLE8) {
      r.surface.resize(w, ht, pal[0]);
      decodeRle(bits, avail, h.compression == BI_RLE4, pal, r.surface, r.warning);
      return r;
    }
    const uint64_t stride = ((uint64_t(h.width) * h.bitCount + 31) / 32) * 4;
    if (stride * uint64_t(h.rows()) > avail) return fail("the file is truncated (pixel data missing)");
    r.surface.resize(w, ht, 0);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the picture");
  }
  decodeRows(bits, h, pal, r.surface);
  return r;
}

std::vector<uint8_t> EncodeBmp24(const Surface& s, std::string* err) {
  auto failed = [&](const char* why) {
    if (err) *err = std::string("BMP: ") + why;
    return std::vector<uint8_t>();
  };
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() < size_t(s.width) * size_t(s.height))
    return failed("the picture is empty");
  const uint64_t stride = (uint64_t(s.width) * 3 + 3) & ~uint64_t(3);
  const uint64_t imageSize = stride * uint64_t(s.height);
  const uint64_t fileSize = kFileHeaderSize + kInfoHeaderSize + imageSize;
  if (fileSize > 0xFFFFFFFFu) return failed("the picture is too large for a BMP file");

  std::vector<uint8_t> out;
  try {
    out.assign(size_t(fileSize), 0);
  } catch (const std::bad_alloc&) {
    return failed("not enough memory");
  }
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, uint32_t(fileSize));
  put32(out, 10, uint32_t(kFileHeaderSize + kInfoHeaderSize));
  put32(out, 14, uint32_t(kInfoHeaderSize));
  put32(out, 18, uint32_t(s.width));
  put32(out, 22, uint32_t(s.height));
  put16(out, 26, 1);   // planes
  put16(out, 28, 24);  // bits per pixel
  put32(out, 30, BI_RGB);
  put32(out, 34, uint32_t(imageSize));
  put32(out, 38, 3780);  // 96 dpi in pixels per metre
  put32(out, 42, 3780);
  uint8_t* base = out.data() + kFileHeaderSize + kInfoHeaderSize;
  for (int y = 0; y < s.height; ++y) {
    uint8_t* d = base + size_t(s.height - 1 - y) * size_t(stride);
    const Pixel* src = s.row(y);
    for (int x = 0; x < s.width; ++x, d += 3) {
      const Pixel p = src[x];
      d[0] = uint8_t(p);
      d[1] = uint8_t(p >> 8);
      d[2] = uint8_t(p >> 16);
    }
  }
  return out;
}

}  // namespace w32
