// BMP reading and 24-bit writing.
//
// A BMP file is a file header (BITMAPFILEHEADER, little-endian) and a
// device-independent bitmap, which dib.h decodes. Every count and offset read
// from a file is bounded before it sizes memory or addresses the buffer.
#include <new>

#include "platform/image/dib.h"
#include "platform/image/image.h"

namespace w32 {
namespace {

// The file header is 14 bytes: the "BM" signature, the 32-bit file size, two reserved 16-bit
// fields, and the 32-bit offset of the pixel data at byte 10.
constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = dib::kInfoHeaderSize;

// Reads four bytes as a little-endian value, as every BMP field is stored.
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Writes little-endian at a fixed offset into a vector that must already be large enough, since
// indexing does not grow it.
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

}  // namespace

ImageResult ReadBmp(const uint8_t* data, size_t size, uint64_t maxPixels) {
  // At least 26 bytes are needed: the file header plus the smallest (12-byte core) DIB header.
  if (!data || size < kFileHeaderSize + dib::kCoreHeaderSize) return fail("the file is too short");
  if (data[0] != 'B' || data[1] != 'M') return fail("not a BMP file (no \"BM\" signature)");
  const uint32_t offBits = u32(data + 10);
  DibHeader h;
  std::string err;
  if (!ReadDibHeader(data + kFileHeaderSize, size - kFileHeaderSize, maxPixels, h, err)) return fail(err);
  // The colour table ends where the pixel data begins.
  const size_t tableAt = kFileHeaderSize + h.tableAt;
  // The colour table is the span from tableAt to offBits. With a 40-byte header and no masks,
  // tableAt is 54, so an offBits of 1078 gives 1024 bytes, which is 256 four-byte entries; an
  // offset before 54 or at the file's end is refused.
  if (offBits < tableAt || offBits >= size) return fail("the pixel data offset lies outside the file");

  ImageResult r;
  r.format = ImageFormat::Bmp;
  r.bitsPerPixel = int(h.bitCount);
  const DibStatus st = DecodeDibPixels(h, data + tableAt, offBits - tableAt, data + offBits, size - offBits,
                                       RleGaps::FirstColour, r.surface);
  if (!st.ok()) return fail(st.error);
  // Run-length data that ends early still yields a picture, with the gaps reported as a warning.
  if (!st.warning.empty()) r.warning = "BMP: " + st.warning;
  return r;
}

std::vector<uint8_t> EncodeBmp24(const Surface& s, std::string* err) {
  auto failed = [&](const char* why) {
    if (err) *err = std::string("BMP: ") + why;
    return std::vector<uint8_t>();
  };
  // The pixel vector must cover every row, because rows are read through s.row(y).
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() < size_t(s.width) * size_t(s.height))
    return failed("the picture is empty");
  // Each row is padded to a multiple of four bytes. For a width of 5: 15 bytes, plus 3 is 18,
  // masked down to 16.
  const uint64_t stride = (uint64_t(s.width) * 3 + 3) & ~uint64_t(3);
  const uint64_t imageSize = stride * uint64_t(s.height);
  const uint64_t fileSize = kFileHeaderSize + kInfoHeaderSize + imageSize;
  // The header's file-size field is 32 bits, so anything larger cannot be described.
  if (fileSize > 0xFFFFFFFFu) return failed("the picture is too large for a BMP file");

  std::vector<uint8_t> out;
  try {
    // Zero-filling here also leaves every row's padding bytes zero.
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
  // A positive height marks the rows as bottom-up, which the loop below follows.
  put32(out, 22, uint32_t(s.height));
  put16(out, 26, 1);   // planes
  put16(out, 28, 24);  // bits per pixel
  put32(out, 30, dib::kRgb);
  put32(out, 34, uint32_t(imageSize));
  // 96 dots per inch divided by 0.0254 metres is about 3779.5, rounded to 3780.
  put32(out, 38, 3780);  // 96 dpi in pixels per metre
  put32(out, 42, 3780);
  uint8_t* base = out.data() + kFileHeaderSize + kInfoHeaderSize;
  for (int y = 0; y < s.height; ++y) {
    // Source row 0 (the top) lands in the last stored row.
    uint8_t* d = base + size_t(s.height - 1 - y) * size_t(stride);
    const Pixel* src = s.row(y);
    for (int x = 0; x < s.width; ++x, d += 3) {
      const Pixel p = src[x];
      // A Pixel is 0x00RRGGBB, while BMP stores blue, green, red in that order.
      d[0] = uint8_t(p);
      d[1] = uint8_t(p >> 8);
      d[2] = uint8_t(p >> 16);
    }
  }
  return out;
}

}  // namespace w32
