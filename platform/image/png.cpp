// PNG reading and writing through libpng's simplified interface, which keeps
// libpng's own error jumps inside the library and reports failures as text.
#include <cstring>
#include <new>

#include <png.h>
#include <zlib.h>

#include <algorithm>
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

// The writer is our own: one pass over the pixels to learn the colours, one
// streaming deflate of the rows, and the chunks around it. A picture of at
// most 256 colours (line art: mostly two) is written with a palette at the
// smallest bit depth that holds it, rows unfiltered, which is what compresses
// best for such pictures; others as 8-bit RGB rows with the Up filter.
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

// Up to 256 colours of the picture, in order of first appearance, and which
// rows are the same as the one above; false when it has more colours.
bool paletteOf(const Surface& s, std::vector<Pixel>& colours, std::vector<uint8_t>& indexOf,
               std::vector<Pixel>& keys, std::vector<bool>& sameAsAbove) {
  // Open addressing over 1024 slots: a colour and its index.
  constexpr size_t kSlots = 1024;
  keys.assign(kSlots, 0xFFFFFFFFu);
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
        if (keys[h] == 0xFFFFFFFFu) {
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
    std::vector<Pixel> colours, keys;
    std::vector<uint8_t> slotIndex;
    std::vector<bool> sameAsAbove;
    const bool indexed = paletteOf(s, colours, slotIndex, keys, sameAsAbove);
    int depth = 8;
    if (indexed) depth = colours.size() <= 2 ? 1 : colours.size() <= 4 ? 2 : colours.size() <= 16 ? 4 : 8;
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
    // Level 4 with the default strategy: runs of one colour and the repeated
    // rows of line art both find their matches. Level 1 saves a millisecond
    // on a 1600 x 1100 drawing for a file larger by a quarter; level 6 halves
    // the speed for a tenth less.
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
    // Index of a pixel through the table the colour scan filled.
    auto index = [&](Pixel p) -> uint8_t {
      p &= 0x00FFFFFF;
      size_t hh = (p * 2654435761u) >> 22;
      while (keys[hh] != p) hh = (hh + 1) & 1023;
      return slotIndex[hh];
    };
    for (size_t y = 0; y < h; ++y) {
      const Pixel* src = s.pixels.data() + y * w;
      uint8_t* d = row.data() + 1;
      if (indexed) {
        // A row like the one above packs to the same bytes, still in row.
        if (sameAsAbove[y]) {
          feed(row.data(), rowBytes + 1, Z_NO_FLUSH);
          continue;
        }
        row[0] = 0;  // no filter
        if (depth == 1) {
          // Two colours: a pixel's bit says whether it is the second one,
          // eight pixels to a byte, high bit first, without a look-up.
          const Pixel second = colours.size() > 1 ? colours[1] : 0xFFFFFFFFu;
          size_t x = 0;
          for (; x + 8 <= w; x += 8) {
            unsigned b = 0;
            for (size_t k = 0; k < 8; ++k) b = (b << 1) | unsigned((src[x + k] & 0x00FFFFFF) == second);
            d[x / 8] = uint8_t(b);
          }
          if (x < w) {
            unsigned b = 0;
            for (size_t k = x; k < w; ++k) b = (b << 1) | unsigned((src[k] & 0x00FFFFFF) == second);
            d[x / 8] = uint8_t(b << (8 - (w - x)));
          }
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
        feed(row.data(), rowBytes + 1, Z_NO_FLUSH);
      } else {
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
    }
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    zOpen = false;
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
