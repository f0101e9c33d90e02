// PNG reading and writing through libpng's simplified interface, which keeps
// libpng's own error jumps inside the library and reports failures as text.
#include <cstring>
#include <new>

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "platform/image/image.h"

namespace w32 {

ImageResult ReadPng(const uint8_t* data, size_t size, uint64_t maxPixels) {
  ImageResult r;
  r.format = ImageFormat::Png;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!data || !png_image_begin_read_from_memory(&image, data, size)) {
    r.error = std::string("PNG: ") + (data ? image.message : "no data");
    png_image_free(&image);
    return r;
  }
  const uint64_t w = image.width, h = image.height;
  r.bitsPerPixel = int(PNG_IMAGE_PIXEL_CHANNELS(image.format)) * 8;
  if (w == 0 || h == 0 || w * h > maxPixels || w > 0x7FFFFFFF / 4) {
    r.error = "PNG: the picture is too large or empty (" + std::to_string(w) + " x " + std::to_string(h) + ")";
    png_image_free(&image);
    return r;
  }
  // Read as B, G, R, A (the byte order of a Surface pixel) straight into the
  // surface, then put transparent parts on white.
  image.format = PNG_FORMAT_BGRA;
  try {
    r.surface.resize(int(w), int(h), 0);
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    r.error = "PNG: not enough memory for the picture";
    return r;
  }
  if (!png_image_finish_read(&image, nullptr, r.surface.pixels.data(), png_int_32(w * 4), nullptr)) {
    r.error = std::string("PNG: ") + image.message;
    r.surface = Surface();
    png_image_free(&image);
    return r;
  }
  for (Pixel& p : r.surface.pixels) {
    const uint32_t a = p >> 24;
    if (a == 255) {
      p &= 0x00FFFFFF;
      continue;
    }
    const uint32_t back = 255 * (255 - a);
    const uint32_t red = (((p >> 16) & 0xFF) * a + back + 127) / 255;
    const uint32_t green = (((p >> 8) & 0xFF) * a + back + 127) / 255;
    const uint32_t blue = ((p & 0xFF) * a + back + 127) / 255;
    p = (red << 16) | (green << 8) | blue;
  }
  if (image.warning_or_error) r.warning = std::string("PNG: ") + image.message;
  png_image_free(&image);
  return r;
}

// The writer is our own. A picture of at most 256 colours (line art: mostly
// two) is written with a palette at the smallest bit depth that holds it,
// rows unfiltered, which is what compresses best for such pictures: its rows
// are packed into one buffer and deflated at once by libdeflate. Others are
// written as 8-bit RGB rows with the Up filter, deflated row by row by zlib
// (a buffer of the whole would cost three bytes a pixel more).
namespace {

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t n) {
  putU32(out, uint32_t(n));
  size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  if (n) out.insert(out.end(), data, data + n);
  uLong crc = crc32(0, out.data() + at, uInt(n + 4));
  putU32(out, uint32_t(crc));
}

constexpr Pixel kNoColour = 0xFFFFFFFFu;  // never a colour: those have a zero top byte

// A byte with its bits in the opposite order.
constexpr std::array<uint8_t, 256> kReversed = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b) r |= ((i >> b) & 1u) << (7 - b);
    t[i] = uint8_t(r);
  }
  return t;
}();

// One row at one bit a pixel, high bit first, 1 for `second`; false when a
// pixel is neither `first` nor `second`.
bool packRowTwoColours(const Pixel* src, size_t w, Pixel first, Pixel second, uint8_t* d) {
  size_t x = 0;
#if defined(__SSE2__)
  // Sixteen pixels a step: both comparisons of each, the second's packed down
  // to one byte a pixel and read out as sixteen bits, bit i for pixel i.
  const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i v0 = _mm_set1_epi32(int(first)), v1 = _mm_set1_epi32(int(second));
  __m128i known = _mm_set1_epi32(-1);
  for (; x + 16 <= w; x += 16) {
    const __m128i* p = reinterpret_cast<const __m128i*>(src + x);
    const __m128i a = _mm_and_si128(_mm_loadu_si128(p), mask);
    const __m128i b = _mm_and_si128(_mm_loadu_si128(p + 1), mask);
    const __m128i c = _mm_and_si128(_mm_loadu_si128(p + 2), mask);
    const __m128i e = _mm_and_si128(_mm_loadu_si128(p + 3), mask);
    const __m128i a1 = _mm_cmpeq_epi32(a, v1), b1 = _mm_cmpeq_epi32(b, v1);
    const __m128i c1 = _mm_cmpeq_epi32(c, v1), e1 = _mm_cmpeq_epi32(e, v1);
    known = _mm_and_si128(known, _mm_or_si128(a1, _mm_cmpeq_epi32(a, v0)));
    known = _mm_and_si128(known, _mm_or_si128(b1, _mm_cmpeq_epi32(b, v0)));
    known = _mm_and_si128(known, _mm_or_si128(c1, _mm_cmpeq_epi32(c, v0)));
    known = _mm_and_si128(known, _mm_or_si128(e1, _mm_cmpeq_epi32(e, v0)));
    const unsigned bits =
        unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a1, b1), _mm_packs_epi32(c1, e1))));
    d[x / 8] = kReversed[bits & 0xFF];
    d[x / 8 + 1] = kReversed[bits >> 8];
  }
  if (_mm_movemask_epi8(known) != 0xFFFF) return false;
#endif
  for (; x < w; x += 8) {
    const size_t n = std::min<size_t>(8, w - x);
    unsigned b = 0;
    for (size_t k = 0; k < n; ++k) {
      const Pixel p = src[x + k] & 0x00FFFFFF;
      if (p != first && p != second) return false;
      b = (b << 1) | unsigned(p == second);
    }
    d[x / 8] = uint8_t(b << (8 - n));
  }
  return true;
}

// Line art: the rows packed at one bit a pixel behind their filter bytes, and
// the colours in order of first appearance (the first pixel's, then the
// first other one, if any); false when the picture has a third colour.
bool packTwoColours(const Surface& s, std::vector<Pixel>& colours, std::vector<uint8_t>& rows) {
  const size_t w = size_t(s.width), h = size_t(s.height), rowBytes = (w + 7) / 8;
  const Pixel first = s.pixels[0] & 0x00FFFFFF;
  Pixel second = kNoColour;
  rows.assign(h * (rowBytes + 1), 0);
  for (size_t y = 0; y < h; ++y) {
    const Pixel* src = s.pixels.data() + y * w;
    uint8_t* d = rows.data() + y * (rowBytes + 1) + 1;
    if (packRowTwoColours(src, w, first, second, d)) continue;
    if (second != kNoColour) return false;
    // The first pixel of another colour: it is the second, and the row is
    // packed again with it.
    for (size_t x = 0; x < w; ++x)
      if ((src[x] & 0x00FFFFFF) != first) {
        second = src[x] & 0x00FFFFFF;
        break;
      }
    if (!packRowTwoColours(src, w, first, second, d)) return false;
  }
  colours.assign(1, first);
  if (second != kNoColour) colours.push_back(second);
  return true;
}

// Up to 256 colours of the picture, in order of first appearance, and which
// rows are the same as the one above; false when it has more colours.
bool paletteOf(const Surface& s, std::vector<Pixel>& colours, std::vector<uint8_t>& indexOf,
               std::vector<Pixel>& keys, std::vector<bool>& sameAsAbove) {
  // Open addressing over 1024 slots: a colour and its index.
  constexpr size_t kSlots = 1024;
  keys.assign(kSlots, kNoColour);
  indexOf.assign(kSlots, 0);
  colours.clear();
  const size_t w = size_t(s.width), rows = size_t(s.height);
  sameAsAbove.assign(rows, false);
  for (size_t y = 0; y < rows; ++y) {
    const Pixel* px = s.pixels.data() + y * w;
    // Line art repeats whole rows (between its horizontal lines): a row like
    // the one above brings no new colour.
    if (y > 0 && std::memcmp(px, px - w, w * sizeof(Pixel)) == 0) {
      sameAsAbove[y] = true;
      continue;
    }
    for (size_t i = 0; i < w; ++i) {
      // And it is mostly runs of one colour: skip them without a look-up.
      if (i > 0 && px[i] == px[i - 1]) continue;
      Pixel p = px[i] & 0x00FFFFFF;
      size_t h = (p * 2654435761u) >> 22;
      while (keys[h] != p) {
        if (keys[h] == kNoColour) {
          if (colours.size() == 256) return false;
          keys[h] = p;
          indexOf[h] = uint8_t(colours.size());
          colours.push_back(p);
          break;
        }
        h = (h + 1) & (kSlots - 1);
      }
    }
  }
  return true;
}

// The rows of a picture of at most 256 colours, packed at `depth` bits a
// pixel behind their filter bytes.
void packIndexed(const Surface& s, const std::vector<Pixel>& colours, const std::vector<uint8_t>& slotIndex,
                 const std::vector<Pixel>& keys, const std::vector<bool>& sameAsAbove, int depth,
                 std::vector<uint8_t>& rows) {
  const size_t w = size_t(s.width), h = size_t(s.height);
  const size_t rowBytes = (w * size_t(depth) + 7) / 8, stride = rowBytes + 1;
  rows.assign(h * stride, 0);
  // Index of a pixel through the table the colour scan filled.
  auto index = [&](Pixel p) -> uint8_t {
    p &= 0x00FFFFFF;
    size_t hh = (p * 2654435761u) >> 22;
    while (keys[hh] != p) hh = (hh + 1) & 1023;
    return slotIndex[hh];
  };
  for (size_t y = 0; y < h; ++y) {
    const Pixel* src = s.pixels.data() + y * w;
    uint8_t* d = rows.data() + y * stride + 1;
    // A row like the one above packs to the same bytes.
    if (sameAsAbove[y]) {
      std::memcpy(d, d - stride, rowBytes);
      continue;
    }
    if (depth == 1) {
      packRowTwoColours(src, w, colours[0], colours.size() > 1 ? colours[1] : kNoColour, d);
    } else if (depth == 8) {
      uint8_t li = index(src[0]);
      for (size_t x = 0; x < w; ++x) {
        if (x > 0 && src[x] != src[x - 1]) li = index(src[x]);
        d[x] = li;
      }
    } else {
      // Indices packed from the high bits down, the last byte padded.
      unsigned li = index(src[0]), acc = 0;
      int bits = 0;
      uint8_t* o = d;
      for (size_t x = 0; x < w; ++x) {
        if (x > 0 && src[x] != src[x - 1]) li = index(src[x]);
        acc = (acc << depth) | li;
        bits += depth;
        if (bits == 8) *o++ = uint8_t(acc), acc = 0, bits = 0;
      }
      if (bits) *o = uint8_t(acc << (8 - bits));
    }
  }
}

// The packed rows deflated at once into `out` as a zlib stream.
void deflateAll(const std::vector<uint8_t>& rows, std::vector<uint8_t>& out) {
  // Level 1: on line art as small as zlib's level 4 and several times faster.
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(libdeflate_alloc_compressor(1),
                                                                            libdeflate_free_compressor);
  if (!c) throw std::bad_alloc();
  const size_t at = out.size();
  out.resize(at + libdeflate_zlib_compress_bound(c.get(), rows.size()));
  const size_t n = libdeflate_zlib_compress(c.get(), rows.data(), rows.size(), out.data() + at, out.size() - at);
  if (n == 0) throw std::runtime_error("PNG: compression failed");
  out.resize(at + n);
}

}  // namespace

std::vector<uint8_t> EncodePng(const Surface& s, std::string* err) {
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() < size_t(s.width) * size_t(s.height)) {
    if (err) *err = "PNG: the picture is empty";
    return {};
  }
  std::vector<uint8_t> out;
  z_stream z{};
  bool zOpen = false;
  try {
    const size_t w = size_t(s.width), h = size_t(s.height);
    std::vector<Pixel> colours;
    std::vector<uint8_t> rows;
    int depth = 1;
    bool indexed = packTwoColours(s, colours, rows);
    std::vector<Pixel> keys;
    std::vector<uint8_t> slotIndex;
    std::vector<bool> sameAsAbove;
    if (!indexed) {
      rows = std::vector<uint8_t>();
      indexed = paletteOf(s, colours, slotIndex, keys, sameAsAbove);
      depth = !indexed ? 8 : colours.size() <= 2 ? 1 : colours.size() <= 4 ? 2 : colours.size() <= 16 ? 4 : 8;
      if (indexed) packIndexed(s, colours, slotIndex, keys, sameAsAbove, depth, rows);
    }
    const size_t rowBytes = indexed ? (w * size_t(depth) + 7) / 8 : w * 3;

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    uint8_t ihdr[13];
    std::vector<uint8_t> tmp;
    putU32(tmp, uint32_t(w));
    putU32(tmp, uint32_t(h));
    std::memcpy(ihdr, tmp.data(), 8);
    ihdr[8] = uint8_t(depth);
    ihdr[9] = indexed ? 3 : 2;  // palette / truecolour
    ihdr[10] = ihdr[11] = ihdr[12] = 0;
    putChunk(out, "IHDR", ihdr, 13);
    if (indexed) {
      std::vector<uint8_t> plte;
      for (Pixel p : colours) plte.insert(plte.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
      putChunk(out, "PLTE", plte.data(), plte.size());
    }
    // 96 dots per inch, as the BMP and JPEG writers say.
    uint8_t phys[9];
    tmp.clear();
    putU32(tmp, 3780);
    putU32(tmp, 3780);
    std::memcpy(phys, tmp.data(), 8);
    phys[8] = 1;
    putChunk(out, "pHYs", phys, 9);

    // IDAT: its length goes in front, so the data is deflated in place after
    // a placeholder and the length and CRC are filled in at the end.
    const size_t lengthAt = out.size();
    putU32(out, 0);
    out.insert(out.end(), {'I', 'D', 'A', 'T'});
    const size_t dataAt = out.size();
    if (indexed) {
      deflateAll(rows, out);
    } else {
      // Level 4 with the default strategy: runs of one colour and repeated
      // rows both find their matches.
      if (deflateInit2(&z, 4, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("PNG: the compressor cannot start");
      zOpen = true;
      std::vector<uint8_t> row(rowBytes + 1), prev(rowBytes + 1, 0), filtered(rowBytes + 1);
      // Deflate into a fixed buffer and append what it produced.
      std::vector<uint8_t> chunk(size_t(1) << 16);
      auto feed = [&](const uint8_t* data, size_t n, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(n);
        for (;;) {
          z.next_out = chunk.data();
          z.avail_out = uInt(chunk.size());
          int r = deflate(&z, flush);
          if (r == Z_STREAM_ERROR) throw std::runtime_error("PNG: compression failed");
          out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
          if (flush == Z_FINISH ? r == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
        }
      };
      for (size_t y = 0; y < h; ++y) {
        const Pixel* src = s.pixels.data() + y * w;
        uint8_t* d = row.data() + 1;
        for (size_t x = 0; x < w; ++x) {
          d[3 * x] = uint8_t(src[x] >> 16);
          d[3 * x + 1] = uint8_t(src[x] >> 8);
          d[3 * x + 2] = uint8_t(src[x]);
        }
        filtered[0] = 2;  // Up
        for (size_t i = 1; i <= rowBytes; ++i) filtered[i] = uint8_t(row[i] - prev[i]);
        std::swap(row, prev);
        feed(filtered.data(), rowBytes + 1, Z_NO_FLUSH);
      }
      feed(nullptr, 0, Z_FINISH);
      deflateEnd(&z);
      zOpen = false;
    }
    const size_t n = out.size() - dataAt;
    if (n > 0x7FFFFFFF) throw std::runtime_error("PNG: the picture is too large");
    uint8_t* L = out.data() + lengthAt;
    L[0] = uint8_t(n >> 24), L[1] = uint8_t(n >> 16), L[2] = uint8_t(n >> 8), L[3] = uint8_t(n);
    uLong crc = crc32(0, out.data() + lengthAt + 4, uInt(n + 4));
    putU32(out, uint32_t(crc));
    putChunk(out, "IEND", nullptr, 0);
    out.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    if (zOpen) deflateEnd(&z);
    if (err) *err = "PNG: not enough memory";
    return {};
  } catch (const std::exception& e) {
    if (zOpen) deflateEnd(&z);
    if (err) *err = e.what();
    return {};
  }
  return out;
}

}  // namespace w32
