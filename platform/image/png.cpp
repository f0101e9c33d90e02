// PNG reading and writing through libpng's simplified interface, which keeps
// libpng's own error jumps inside the library and reports failures as text.
#include <cstring>
#include <new>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <queue>
#include <stdexcept>

#include "platform/image/image.h"
#include "platform/image/png_vector.h"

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

uint32_t pngloop::adler32Portable(const uint8_t* p, size_t n, uint32_t adler) {
  constexpr uint32_t kMod = 65521;
  uint64_t a = adler & 0xFFFF, b = adler >> 16;
  while (n > 0) {
    const size_t k = std::min<size_t>(n, 5552);
    for (size_t i = 0; i < k; ++i) {
      a += p[i];
      b += a;
    }
    p += k;
    n -= k;
    a %= kMod;
    b %= kMod;
  }
  return uint32_t(b << 16 | a);
}

uint32_t Adler32(const uint8_t* p, size_t n, uint32_t adler) {
#if defined(OX_PNG_X86)
  return pngloop::adler32Sse2(p, n, adler);
#else
  return pngloop::adler32Portable(p, n, adler);
#endif
}

// The writer is our own. A picture of at most 256 colours (line art: mostly
// two) is written with a palette at the smallest bit depth that holds it,
// rows unfiltered, which is what compresses best for such pictures; others as
// 8-bit RGB rows with the Up filter. Two-colour rows are compressed by a
// deflate of our own made for line art (below); the others by zlib.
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

// One row at one bit a pixel, high bit first, 1 for `second`; false when a
// pixel is neither `first` nor `second`.
bool packRowTwoColours(const Pixel* src, size_t w, Pixel first, Pixel second, uint8_t* d) {
#if defined(OX_PNG_X86)
  if (pngloop::hasAvx2()) return pngloop::packRowAvx2(src, w, first, second, d);
  return pngloop::packRowSse2(src, w, first, second, d);
#else
  return pngloop::packRowPortable(src, 0, w, first, second, d);
#endif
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

// The rows of a picture of 3 to 256 colours (two go through packTwoColours),
// packed at `depth` bits a pixel (2, 4 or 8) behind their filter bytes.
void packIndexed(const Surface& s, const std::vector<uint8_t>& slotIndex,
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
    if (depth == 8) {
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

// A zlib stream appended to `out` as data is fed to it. Level 4 with the
// default strategy: runs of one colour and repeated rows both find their
// matches.
class ZlibWriter {
 public:
  explicit ZlibWriter(std::vector<uint8_t>& out) : out_(out) {
    if (deflateInit2(&z_, 4, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("PNG: the compressor cannot start");
  }
  ~ZlibWriter() { deflateEnd(&z_); }
  ZlibWriter(const ZlibWriter&) = delete;
  ZlibWriter& operator=(const ZlibWriter&) = delete;

  // Feeds n bytes (in pieces zlib's counters hold); Z_FINISH ends the stream.
  void feed(const uint8_t* data, size_t n, int flush) {
    do {
      const size_t take = std::min<size_t>(n, size_t(1) << 30);
      const int now = take == n ? flush : Z_NO_FLUSH;
      z_.next_in = const_cast<Bytef*>(data);
      z_.avail_in = uInt(take);
      for (;;) {
        z_.next_out = chunk_;
        z_.avail_out = sizeof chunk_;
        const int r = deflate(&z_, now);
        if (r == Z_STREAM_ERROR) throw std::runtime_error("PNG: compression failed");
        out_.insert(out_.end(), chunk_, chunk_ + (sizeof chunk_ - z_.avail_out));
        if (now == Z_FINISH ? r == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) break;
      }
      data += take;
      n -= take;
    } while (n > 0);
  }

 private:
  std::vector<uint8_t>& out_;
  z_stream z_{};
  uint8_t chunk_[1 << 16];
};

// A deflate made for packed line art. Its rows are mostly runs of one byte
// (the background between lines) and rows like the one above (between
// horizontal lines, and vertical lines crossing them), so at each byte it
// looks only at those two matches: the bytes equal to the one before
// (distance 1) and the bytes of the row above (distance = the row's length),
// takes the longer if it is at least 3 long, else a literal. Each block of
// tokens gets its own Huffman codes. On line art this gives smaller files
// than zlib at level 4 in a tenth of the time.
class LineArtDeflater {
 public:
  LineArtDeflater(std::vector<uint8_t>& out) : out_(out) {}

  void compress(const uint8_t* in, size_t n, size_t stride) {
    out_.push_back(0x78);  // 32 KiB window, deflate
    out_.push_back(0x01);  // fastest, no dictionary; 0x7801 is a multiple of 31
    at_ = out_.size();
    const bool up = stride > 0 && stride <= 32768;
    const uint8_t upSymbol = up ? uint8_t(distIndex(stride)) : 0;
    tokens_.reserve(kBlockTokens);
    for (size_t i = 0; i < n;) {
      const size_t most = std::min<size_t>(258, n - i);
      const size_t above = up && i >= stride ? sameBytes(in + i, in + i - stride, most) : 0;
      // A run is only looked for where the row above does not already give
      // the longest match.
      const size_t run = above < most && i >= 1 ? byteRun(in + i, in[i - 1], most) : 0;
      if (above >= 3 && above >= run) {
        match(above, stride, upSymbol);
        i += above;
      } else if (run >= 3) {
        match(run, 1, 0);
        i += run;
      } else {
        tokens_.push_back(in[i]);
        ++litFreq_[in[i]];
        ++i;
      }
      if (tokens_.size() >= kBlockTokens) block(false);
    }
    block(true);
    flushBits();
    putU32(out_, Adler32(in, n));
  }

 private:
  static constexpr size_t kBlockTokens = size_t(1) << 16;
  static constexpr int kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr int kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
  static constexpr int kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

  // The length code of each match length 3..258, less 257.
  static constexpr std::array<uint8_t, 259> kLenIndex = [] {
    std::array<uint8_t, 259> t{};
    for (int len = 3, i = 0; len <= 258; ++len) {
      while (i < 28 && kLenBase[i + 1] <= len) ++i;
      t[size_t(len)] = uint8_t(i);
    }
    return t;
  }();
  static int distIndex(size_t dist) {
    int i = 29;
    while (size_t(kDistBase[i]) > dist) --i;
    return i;
  }
  static uint32_t reversed(uint32_t code, int len) {
    uint32_t r = 0;
    for (int i = 0; i < len; ++i) r |= ((code >> i) & 1u) << (len - 1 - i);
    return r;
  }
  static size_t sameBytes(const uint8_t* a, const uint8_t* b, size_t most) {
#if defined(OX_PNG_X86)
    return pngloop::sameBytesSse2(a, b, most);
#else
    return pngloop::sameBytesPortable(a, b, most);
#endif
  }
  static size_t byteRun(const uint8_t* a, uint8_t c, size_t most) {
#if defined(OX_PNG_X86)
    return pngloop::byteRunSse2(a, c, most);
#else
    return pngloop::byteRunPortable(a, c, most);
#endif
  }

  // A token: a literal byte, or a match as its length << 16 | distance - 1.
  void match(size_t len, size_t dist, uint8_t distSymbol) {
    tokens_.push_back(uint32_t(len) << 16 | uint32_t(dist - 1));
    ++litFreq_[257 + kLenIndex[len]];
    ++distFreq_[distSymbol];
  }

  // Bits go out 32 at a time into room made for the whole block
  // (reserveBits), so the writing itself never grows the buffer.
  void reserveBits(size_t bytes) {
    out_.resize(at_ + bytes + 8);
  }
  void put(uint32_t bits, int count) {
    acc_ |= uint64_t(bits) << nbits_;
    nbits_ += count;
    if (nbits_ >= 32) {
      const uint32_t word = uint32_t(acc_);
      uint8_t* d = out_.data() + at_;
      d[0] = uint8_t(word), d[1] = uint8_t(word >> 8), d[2] = uint8_t(word >> 16), d[3] = uint8_t(word >> 24);
      at_ += 4;
      acc_ >>= 32;
      nbits_ -= 32;
    }
  }
  void flushBits() {
    out_.resize(at_);
    for (; nbits_ > 0; nbits_ -= 8) {
      out_.push_back(uint8_t(acc_));
      acc_ >>= 8;
    }
    nbits_ = 0;
    acc_ = 0;
    at_ = out_.size();
  }

  // Huffman code lengths for freq, none longer than limit (counts are halved
  // until the tree is shallow enough), and the codes, bit-reversed for the
  // stream.
  static void huffman(const uint32_t* freq, int n, int limit, uint8_t* len, uint32_t* code) {
    std::vector<uint32_t> f(freq, freq + n);
    struct Node {
      uint64_t weight;
      int left, right;  // children, or -1 and the symbol for a leaf
    };
    std::vector<Node> nodes;
    for (;;) {
      nodes.clear();
      using Entry = std::pair<uint64_t, int>;
      std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> q;
      for (int i = 0; i < n; ++i)
        if (f[size_t(i)]) {
          nodes.push_back({f[size_t(i)], -1, i});
          q.push({f[size_t(i)], int(nodes.size()) - 1});
        }
      std::fill(len, len + n, uint8_t(0));
      int deepest = 1;
      if (nodes.size() == 1) {
        len[nodes[0].right] = 1;
      } else {
        while (q.size() > 1) {
          const Entry a = q.top();
          q.pop();
          const Entry b = q.top();
          q.pop();
          nodes.push_back({a.first + b.first, a.second, b.second});
          q.push({a.first + b.first, int(nodes.size()) - 1});
        }
        std::vector<std::pair<int, int>> stack{{q.top().second, 0}};
        while (!stack.empty()) {
          const auto [k, depth] = stack.back();
          stack.pop_back();
          const Node& node = nodes[size_t(k)];
          if (node.left < 0) {
            len[node.right] = uint8_t(depth);
            deepest = std::max(deepest, depth);
          } else {
            stack.push_back({node.left, depth + 1});
            stack.push_back({node.right, depth + 1});
          }
        }
      }
      if (deepest <= limit) break;
      for (uint32_t& x : f)
        if (x) x = (x + 1) / 2;
    }
    int count[16] = {};
    for (int i = 0; i < n; ++i) ++count[len[i]];
    count[0] = 0;
    uint32_t next[16] = {}, c = 0;
    for (int b = 1; b < 16; ++b) next[b] = c = (c + uint32_t(count[b - 1])) << 1;
    for (int i = 0; i < n; ++i) code[i] = len[i] ? reversed(next[len[i]]++, len[i]) : 0;
  }

  // The tokens so far as one block with its own codes.
  void block(bool last) {
    litFreq_[256] = 1;  // the block's end
    // Two distance codes at least, so that the code is complete.
    if (!distFreq_[0]) distFreq_[0] = 1;
    if (!distFreq_[1]) distFreq_[1] = 1;
    uint8_t litLen[286], distLen[30];
    uint32_t litCode[286], distCode[30];
    huffman(litFreq_, 286, 15, litLen, litCode);
    huffman(distFreq_, 30, 15, distLen, distCode);
    int hlit = 286, hdist = 30;
    while (hlit > 257 && litLen[hlit - 1] == 0) --hlit;
    while (hdist > 1 && distLen[hdist - 1] == 0) --hdist;

    // The code lengths of both, run-length coded (16: repeat the previous
    // 3-6 times, 17: 3-10 zeros, 18: 11-138 zeros).
    uint8_t lengths[286 + 30];
    std::copy(litLen, litLen + hlit, lengths);
    std::copy(distLen, distLen + hdist, lengths + hlit);
    const size_t all = size_t(hlit + hdist);
    std::vector<std::pair<uint8_t, uint8_t>> lenTokens;  // symbol, its extra bits
    uint32_t lenFreq[19] = {};
    for (size_t k = 0; k < all;) {
      const uint8_t v = lengths[k];
      size_t same = 1;
      while (k + same < all && lengths[k + same] == v) ++same;
      if (v == 0 && same >= 3) {
        const size_t take = std::min<size_t>(same, 138);
        const uint8_t sym = take >= 11 ? 18 : 17;
        lenTokens.push_back({sym, uint8_t(take - (sym == 18 ? 11 : 3))});
        ++lenFreq[sym];
        k += take;
        continue;
      }
      lenTokens.push_back({v, 0});
      ++lenFreq[v];
      ++k;
      --same;
      if (v != 0)
        for (; same >= 3; k += std::min<size_t>(same, 6), same -= std::min<size_t>(same, 6)) {
          lenTokens.push_back({16, uint8_t(std::min<size_t>(same, 6) - 3)});
          ++lenFreq[16];
        }
    }
    int used = 0;
    for (uint32_t f : lenFreq) used += f != 0;
    if (used < 2) ++lenFreq[lenFreq[0] ? 1 : 0];
    uint8_t clLen[19];
    uint32_t clCode[19];
    huffman(lenFreq, 19, 7, clLen, clCode);
    static constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int hclen = 19;
    while (hclen > 4 && clLen[kOrder[hclen - 1]] == 0) --hclen;

    // At most 17 + 19 * 3 + 316 * 14 bits of header, 48 bits a token.
    reserveBits(600 + tokens_.size() * 6);
    put(last ? 1 : 0, 1);
    put(2, 2);  // dynamic codes
    put(uint32_t(hlit - 257), 5);
    put(uint32_t(hdist - 1), 5);
    put(uint32_t(hclen - 4), 4);
    for (int k = 0; k < hclen; ++k) put(clLen[kOrder[k]], 3);
    for (const auto& [sym, extra] : lenTokens) {
      put(clCode[sym], clLen[sym]);
      if (sym >= 16) put(extra, sym == 16 ? 2 : sym == 17 ? 3 : 7);
    }
    // Each match length and the two distances as their whole bit fields.
    uint32_t lenBits[259] = {};
    uint8_t lenCount[259] = {};
    for (int len = 3; len <= 258; ++len) {
      const int li = kLenIndex[size_t(len)];
      lenBits[len] = litCode[257 + li] | uint32_t(len - kLenBase[li]) << litLen[257 + li];
      lenCount[len] = uint8_t(litLen[257 + li] + kLenExtra[li]);
    }
    uint32_t lastDist = 0, distBits = 0;
    int distCount = 0;
    for (const uint32_t t : tokens_) {
      if (t < 256) {
        put(litCode[t], litLen[t]);
        continue;
      }
      const uint32_t len = t >> 16, dist = (t & 0xFFFF) + 1;
      put(lenBits[len], lenCount[len]);
      if (dist != lastDist) {
        const int di = distIndex(dist);
        distBits = distCode[di] | (dist - uint32_t(kDistBase[di])) << distLen[di];
        distCount = distLen[di] + kDistExtra[di];
        lastDist = dist;
      }
      put(distBits, distCount);
    }
    put(litCode[256], litLen[256]);
    tokens_.clear();
    std::fill(std::begin(litFreq_), std::end(litFreq_), 0u);
    std::fill(std::begin(distFreq_), std::end(distFreq_), 0u);
  }

  std::vector<uint8_t>& out_;
  std::vector<uint32_t> tokens_;
  uint32_t litFreq_[286] = {};
  uint32_t distFreq_[30] = {};
  uint64_t acc_ = 0;
  int nbits_ = 0;
  size_t at_ = 0;  // where the next 32 bits go in out_
};

}  // namespace

bool PackTwoColourRow(const Pixel* src, size_t w, Pixel first, Pixel second, uint8_t* out, bool plain) {
#if defined(OX_PNG_X86)
  if (plain) return pngloop::packRowSse2(src, w, first, second, out);
#endif
  return plain ? pngloop::packRowPortable(src, 0, w, first, second, out) : packRowTwoColours(src, w, first, second, out);
}

// The portable forms of the loops in png_vector.h.

bool pngloop::packRowPortable(const Pixel* src, size_t x, size_t w, Pixel first, Pixel second, uint8_t* d) {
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

size_t pngloop::sameBytesPortable(const uint8_t* a, const uint8_t* b, size_t most) {
  size_t k = 0;
  for (; k + 8 <= most; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (x != y) return k + size_t(__builtin_ctzll(x ^ y) >> 3);
  }
  while (k < most && a[k] == b[k]) ++k;
  return k;
}

size_t pngloop::byteRunPortable(const uint8_t* a, uint8_t c, size_t most) {
  size_t k = 0;
  const uint64_t cc = 0x0101010101010101ull * c;
  for (; k + 8 <= most; k += 8) {
    uint64_t x;
    std::memcpy(&x, a + k, 8);
    if (x != cc) return k + size_t(__builtin_ctzll(x ^ cc) >> 3);
  }
  while (k < most && a[k] == c) ++k;
  return k;
}

std::vector<uint8_t> EncodePng(const Surface& s, std::string* err) {
  if (s.width <= 0 || s.height <= 0 || s.pixels.size() < size_t(s.width) * size_t(s.height)) {
    if (err) *err = "PNG: the picture is empty";
    return {};
  }
  std::vector<uint8_t> out;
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
      depth = indexed && colours.size() <= 4 ? 2 : indexed && colours.size() <= 16 ? 4 : 8;
      if (indexed) packIndexed(s, slotIndex, keys, sameAsAbove, depth, rows);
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
    if (indexed && depth == 1) {
      LineArtDeflater(out).compress(rows.data(), rows.size(), rowBytes + 1);
      // Two colours that are no line art (a tiled pattern, say) may repeat
      // in ways only zlib's search finds: it gets a try when ours did not
      // compress to a quarter, and the smaller stream is kept.
      if (out.size() - dataAt > rows.size() / 4) {
        std::vector<uint8_t> other;
        ZlibWriter(other).feed(rows.data(), rows.size(), Z_FINISH);
        if (other.size() < out.size() - dataAt) {
          out.resize(dataAt);
          out.insert(out.end(), other.begin(), other.end());
        }
      }
    } else if (indexed) {
      ZlibWriter(out).feed(rows.data(), rows.size(), Z_FINISH);
    } else {
      ZlibWriter zlib(out);
      std::vector<uint8_t> row(rowBytes + 1), prev(rowBytes + 1, 0), filtered(rowBytes + 1);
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
        zlib.feed(filtered.data(), rowBytes + 1, Z_NO_FLUSH);
      }
      zlib.feed(nullptr, 0, Z_FINISH);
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
    if (err) *err = "PNG: not enough memory";
    return {};
  } catch (const std::exception& e) {
    if (err) *err = e.what();
    return {};
  }
  return out;
}

}  // namespace w32
