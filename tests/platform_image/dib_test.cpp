// The one DIB decoder: what its two callers (ReadBmp and the raster back
// end's DecodeDib) share, and where each keeps a rule of its own.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/image/dib.h"
#include "platform/image/image.h"

using namespace w32;

namespace {

void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A 40-byte info header, then `extra` (masks or colour table).
std::vector<uint8_t> info(int32_t w, int32_t h, int bits, uint32_t compression, uint32_t clrUsed = 0,
                          const std::vector<uint32_t>& extra = {}, uint32_t sizeImage = 0) {
  std::vector<uint8_t> v;
  put32(v, 40);
  put32(v, uint32_t(w));
  put32(v, uint32_t(h));
  put32(v, 1u | uint32_t(bits) << 16);
  put32(v, compression);
  put32(v, sizeImage);
  put32(v, 0);
  put32(v, 0);
  put32(v, clrUsed);
  put32(v, 0);
  for (uint32_t x : extra) put32(v, x);
  return v;
}

bool decodeGdi(const std::vector<uint8_t>& hdr, const std::vector<uint8_t>& bits, Surface& s) {
  return DecodeDib(reinterpret_cast<const BITMAPINFO*>(hdr.data()), hdr.size(), bits.data(), bits.size(), s);
}

ImageResult readFile(const std::vector<uint8_t>& hdr, const std::vector<uint8_t>& bits, uint32_t offBits = 0) {
  std::vector<uint8_t> f = {'B', 'M'};
  put32(f, uint32_t(14 + hdr.size() + bits.size()));
  put32(f, 0);
  put32(f, offBits ? offBits : uint32_t(14 + hdr.size()));
  f.insert(f.end(), hdr.begin(), hdr.end());
  f.insert(f.end(), bits.begin(), bits.end());
  return ReadBmp(f.data(), f.size());
}

}  // namespace

TEST(Dib, BitFieldMasksScaleEachChannelOnItsOwn) {
  // 32-bit bit fields: a 10-bit red is scaled with rounding; a green mask with
  // a hole (bits 8 and 10) stays within its channel instead of spilling into red.
  struct Case {
    uint32_t masks[3];
    uint32_t px;
    Pixel want;
  } cases[] = {
      {{0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF00000u | (3u << 10) | 1023u, 0xFF01FF},
      {{0x000000FF, 0x00000500, 0x00FF0000}, 0x00000500, 0x00FF00},
  };
  for (const Case& c : cases) {
    const auto hdr = info(1, 1, 32, dib::kBitFields, 0, {c.masks[0], c.masks[1], c.masks[2]});
    std::vector<uint8_t> bits;
    put32(bits, c.px);
    Surface s;
    ASSERT_TRUE(decodeGdi(hdr, bits, s));
    EXPECT_EQ(s.at(0, 0), c.want) << std::hex << c.px;
    const ImageResult r = readFile(hdr, bits);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.surface.at(0, 0), c.want);
  }
}

TEST(Dib, ColourTableEndsWhereThePixelsBegin) {
  // Two entries claimed, one stored: the missing one is black, by either caller;
  // a BMP whose pixels start right after the header has no table at all.
  const auto hdr = info(2, 1, 8, dib::kRgb, 2, {0x00FF0000});
  const std::vector<uint8_t> bits = {0, 1, 0, 0};
  Surface s;
  ASSERT_TRUE(decodeGdi(hdr, bits, s));
  EXPECT_EQ(s.pixels, (PixelBuffer{0xFF0000, 0x000000}));
  ImageResult r = readFile(hdr, bits);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.surface.pixels, (PixelBuffer{0xFF0000, 0x000000}));
  const auto bare = info(2, 1, 8, dib::kRgb, 2);
  r = readFile(bare, bits);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.surface.pixels, (PixelBuffer{0x000000, 0x000000}));
}

TEST(Dib, RunLengthDataEndingEarly) {
  // Bottom row: two of entry 1 (red); then the image size cuts the data before
  // the top row's absolute block. The gaps are entry 0 (blue) in a BMP and
  // black under StretchDIBits, which refuses data cut inside a block.
  const std::vector<uint32_t> pal = {0x0000FF, 0xFF0000};
  const std::vector<uint8_t> rle = {2, 1, 0, 0, 0, 3, 1, 1, 1, 0, 0, 1};
  struct Case {
    uint32_t sizeImage;
    bool gdiOk;
    PixelBuffer bmp;
  } cases[] = {
      {0, true, {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000, 0x0000FF}},  // whole
      {4, true, {0x0000FF, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF}},   // no end mark
      {7, false, {0x0000FF, 0x0000FF, 0x0000FF, 0xFF0000, 0xFF0000, 0x0000FF}},  // inside the block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sizeImage);
    const auto hdr = info(3, 2, 8, dib::kRle8, 2, pal, c.sizeImage);
    Surface s;
    EXPECT_EQ(decodeGdi(hdr, rle, s), c.gdiOk);
    if (c.gdiOk && c.sizeImage) EXPECT_EQ(s.at(0, 0), 0x000000u);
    const ImageResult r = readFile(hdr, rle);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.surface.pixels, c.bmp);
    EXPECT_EQ(r.warning.empty(), c.sizeImage == 0);
  }
}

TEST(Dib, HeadersRefusedByBoth) {
  // The stricter rule of the two former decoders holds for both callers.
  struct Case {
    const char* name;
    std::vector<uint8_t> hdr;
  } cases[] = {
      {"header size beyond V5", [] {
         auto h = info(1, 1, 24, dib::kRgb);
         h[0] = 200;
         h.resize(200);
         return h;
       }()},
      {"OS/2 header with bit fields", [] {
         auto h = info(1, 1, 32, dib::kBitFields);
         h[0] = 64;
         h.resize(64);
         return h;
       }()},
      {"more pixels than a picture may have", info(1 << 14, 1 << 13, 1, dib::kRgb)},
      {"top-down run-length data", info(1, -1, 8, dib::kRle8)},
  };
  const std::vector<uint8_t> bits(size_t(1) << 24, 0);  // enough rows for every case
  for (const Case& c : cases) {
    Surface s;
    EXPECT_FALSE(decodeGdi(c.hdr, bits, s)) << c.name;
    EXPECT_FALSE(readFile(c.hdr, bits).ok()) << c.name;
  }
}
