// BMP reading of every bit depth and header kind from hand-made bytes, 24-bit
// writing, and refusal of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/image/image.h"

using namespace w32;

namespace {

constexpr uint32_t kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBITFIELDS = 3;

void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

// A 5 x 3 picture (odd width, so rows need padding) in colours whose channels
// are 0 or 255, which every depth, 555 and 565 included, holds exactly.
const std::vector<Pixel> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                     0xFFFFFF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
constexpr int kW = 5, kH = 3;

int indexAt(int x, int y, int colours) { return (x * 3 + y * 5 + x * y) % colours; }

struct Layout {
  const char* name;
  int bits;
  uint32_t compression;
  uint32_t headerSize;  // 12 core, 40 info, 108 V4, 124 V5
  bool topDown;
};

// Builds the file for a layout; `expected` receives the picture, top row first.
std::vector<uint8_t> makeBmp(const Layout& L, Surface& expected) {
  const int colours = L.bits == 1 ? 2 : L.bits == 4 ? 8 : L.bits == 8 ? 8 : 8;
  expected.resize(kW, kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) expected.at(x, y) = kPalette[size_t(indexAt(x, y, colours))];

  std::vector<uint8_t> info;
  const bool fields = L.compression == kBITFIELDS;
  // 32-bit bit fields in R, G, B, X byte order prove that the masks are honoured.
  const uint32_t masks16[3] = {0xF800, 0x07E0, 0x001F};
  const uint32_t masks32[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  const uint32_t* masks = L.bits == 16 ? masks16 : masks32;
  if (L.headerSize == 12) {
    put32(info, 12);
    put16(info, kW);
    put16(info, kH);
    put16(info, 1);
    put16(info, uint32_t(L.bits));
  } else {
    put32(info, L.headerSize);
    put32(info, kW);
    put32(info, uint32_t(L.topDown ? -kH : kH));
    put16(info, 1);
    put16(info, uint32_t(L.bits));
    put32(info, L.compression);
    put32(info, 0);  // image size
    put32(info, 2835);
    put32(info, 2835);
    put32(info, L.bits <= 8 ? uint32_t(colours) : 0);
    put32(info, 0);
    if (L.headerSize > 40) {
      for (int c = 0; c < 3; ++c) put32(info, fields ? masks[c] : 0);
      while (info.size() < L.headerSize) info.push_back(0);
    } else if (fields) {
      for (int c = 0; c < 3; ++c) put32(info, masks[c]);
    }
  }
  if (L.bits <= 8) {
    for (int i = 0; i < colours; ++i) {
      const Pixel p = kPalette[size_t(i)];
      info.push_back(uint8_t(p));
      info.push_back(uint8_t(p >> 8));
      info.push_back(uint8_t(p >> 16));
      if (L.headerSize != 12) info.push_back(0);
    }
  }
  std::vector<uint8_t> pixels;
  const size_t stride = size_t((kW * L.bits + 31) / 32 * 4);
  for (int r = 0; r < kH; ++r) {
    const int y = L.topDown ? r : kH - 1 - r;
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < kW; ++x) {
      const int idx = indexAt(x, y, colours);
      const Pixel p = expected.at(x, y);
      const uint32_t R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
      switch (L.bits) {
        case 1: row[size_t(x / 8)] |= uint8_t(idx << (7 - x % 8)); break;
        case 4: row[size_t(x / 2)] |= uint8_t(idx << (x % 2 ? 0 : 4)); break;
        case 8: row[size_t(x)] = uint8_t(idx); break;
        case 16: {
          const uint32_t v = fields ? ((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3)
                                    : ((R >> 3) << 10) | ((G >> 3) << 5) | (B >> 3);
          row[size_t(2 * x)] = uint8_t(v);
          row[size_t(2 * x + 1)] = uint8_t(v >> 8);
          break;
        }
        case 24:
          row[size_t(3 * x)] = uint8_t(B);
          row[size_t(3 * x + 1)] = uint8_t(G);
          row[size_t(3 * x + 2)] = uint8_t(R);
          break;
        case 32: {
          const uint8_t bytes[4] = {uint8_t(fields ? R : B), uint8_t(G), uint8_t(fields ? B : R), 0xAA};
          std::copy(bytes, bytes + 4, row.begin() + 4 * x);
          break;
        }
      }
    }
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> file = {'B', 'M'};
  put32(file, uint32_t(14 + info.size() + pixels.size()));
  put32(file, 0);
  put32(file, uint32_t(14 + info.size()));
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

void expectSame(const Surface& got, const Surface& want) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      ASSERT_EQ(got.at(x, y), want.at(x, y)) << "pixel " << x << "," << y;
}

const Layout kLayouts[] = {
    {"1 bit", 1, kRGB, 40, false},          {"1 bit top-down", 1, kRGB, 40, true},
    {"4 bits", 4, kRGB, 40, false},         {"4 bits top-down", 4, kRGB, 40, true},
    {"8 bits", 8, kRGB, 40, false},         {"8 bits top-down", 8, kRGB, 40, true},
    {"8 bits core", 8, kRGB, 12, false},    {"24 bits core", 24, kRGB, 12, false},
    {"16 bits 555", 16, kRGB, 40, false},   {"16 bits 565", 16, kBITFIELDS, 40, true},
    {"16 bits 565 V4", 16, kBITFIELDS, 108, false},
    {"24 bits", 24, kRGB, 40, false},       {"24 bits top-down", 24, kRGB, 40, true},
    {"24 bits V5", 24, kRGB, 124, false},
    {"32 bits", 32, kRGB, 40, false},       {"32 bits top-down", 32, kRGB, 40, true},
    {"32 bit fields", 32, kBITFIELDS, 40, false},
    {"32 bit fields V5 top-down", 32, kBITFIELDS, 124, true},
};

}  // namespace

TEST(BmpRead, EveryDepthAndHeaderKind) {
  for (const Layout& L : kLayouts) {
    SCOPED_TRACE(L.name);
    Surface want;
    const std::vector<uint8_t> file = makeBmp(L, want);
    const ImageResult r = ReadBmp(file.data(), file.size());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.bitsPerPixel, L.bits);
    expectSame(r.surface, want);
  }
}

TEST(BmpRead, EveryPrefixOfAFileIsRefusedOrReadWithoutOverrun) {
  // Cutting a file anywhere must give an error (or, for the last padding
  // bytes, nothing worse); run under the address sanitizer this also proves
  // that no read goes past the buffer.
  for (const Layout& L : kLayouts) {
    Surface want;
    const std::vector<uint8_t> file = makeBmp(L, want);
    for (size_t n = 0; n < file.size(); ++n) {
      std::vector<uint8_t> cut(file.begin(), file.begin() + long(n));
      const ImageResult r = ReadBmp(cut.data(), cut.size());
      EXPECT_FALSE(r.ok()) << L.name << " cut to " << n;
      EXPECT_EQ(r.surface.pixels.size(), 0u);
    }
  }
}

TEST(BmpRead, DamagedBytesAnywhereNeverReadPastTheBuffer) {
  // Each byte in turn set to values that make sizes and offsets extreme;
  // under the address sanitizer any overrun fails the test.
  for (const Layout& L : kLayouts) {
    Surface want;
    const std::vector<uint8_t> file = makeBmp(L, want);
    for (size_t i = 0; i < file.size(); ++i)
      for (uint8_t v : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
        std::vector<uint8_t> bad = file;
        bad[i] = v;
        const ImageResult r = ReadBmp(bad.data(), bad.size(), uint64_t(1) << 24);
        if (r.ok()) {
          EXPECT_EQ(r.surface.pixels.size(), size_t(r.surface.width) * size_t(r.surface.height));
        }
      }
  }
}

TEST(BmpRead, RunLengthEncoded) {
  auto file = [](int bits, uint32_t compression, int w, int h, std::vector<uint8_t> data) {
    std::vector<uint8_t> f = {'B', 'M'};
    const uint32_t colours = 4;
    put32(f, 0);
    put32(f, 0);
    put32(f, 14 + 40 + colours * 4);
    put32(f, 40);
    put32(f, uint32_t(w));
    put32(f, uint32_t(h));
    put16(f, 1);
    put16(f, uint32_t(bits));
    put32(f, compression);
    put32(f, uint32_t(data.size()));
    put32(f, 0);
    put32(f, 0);
    put32(f, colours);
    put32(f, 0);
    for (uint32_t i = 0; i < colours; ++i) put32(f, kPalette[i]);
    f.insert(f.end(), data.begin(), data.end());
    set32(f, 2, uint32_t(f.size()));
    return f;
  };
  const Pixel K = kPalette[0], R = kPalette[1], G = kPalette[2], B = kPalette[3];
  {
    // Bottom row: a run of 3 red; top row: absolute green, blue, red; the
    // fourth pixel of each row is skipped and keeps entry 0.
    const auto f = file(8, kRLE8, 4, 2, {3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 1});
    const ImageResult r = ReadBmp(f.data(), f.size());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.surface.pixels, (PixelBuffer{G, B, R, K, R, R, R, K}));
    EXPECT_TRUE(r.warning.empty());
  }
  {
    // RLE4: a run of 5 alternating red/green, end of line, a delta of (1, 0)
    // and an absolute block of 3 pixels: blue, green, red.
    const auto f = file(4, kRLE4, 6, 2, {5, 0x12, 0, 0, 0, 2, 1, 0, 0, 3, 0x32, 0x10, 0, 1});
    const ImageResult r = ReadBmp(f.data(), f.size());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.surface.pixels, (PixelBuffer{K, B, G, R, K, K, R, G, R, G, R, K}));
  }
  {
    // Runs and deltas that leave the picture, and data ending inside an
    // absolute block, are cut, not followed.
    const auto f = file(8, kRLE8, 2, 2, {255, 1, 0, 2, 255, 0, 0, 2, 0, 0, 0, 9, 1});
    const ImageResult r = ReadBmp(f.data(), f.size());
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.surface.pixels, (PixelBuffer{K, K, R, R}));
    EXPECT_FALSE(r.warning.empty());
  }
}

TEST(BmpRead, DamagedHeadersAreRefused) {
  Layout L{"8 bits", 8, kRGB, 40, false};
  Surface want;
  const std::vector<uint8_t> good = makeBmp(L, want);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    int bytes;
  };
  const Case cases[] = {
      {"signature", 0, 'X', 1},
      {"header size 0", 14, 0, 4},
      {"header size larger than the file", 14, 124, 4},
      {"header size unknown", 14, 1000, 4},
      {"width 0", 18, 0, 4},
      {"negative width", 18, uint32_t(-5), 4},
      {"height 0", 22, 0, 4},
      {"lowest height", 22, 0x80000000u, 4},
      {"width x height too large", 18, 0x7FFFFFFF, 4},
      {"bit count 7", 28, 7, 2},
      {"bit count 0", 28, 0, 2},
      {"RLE4 with 8 bits", 30, kRLE4, 4},
      {"bit fields with 8 bits", 30, kBITFIELDS, 4},
      {"JPEG inside", 30, 4, 4},
      {"unknown compression", 30, 77, 4},
      {"pixel offset past the end", 10, 0x10000, 4},
      {"pixel offset inside the header", 10, 20, 4},
      {"pixel offset so far that the rows do not fit", 10, uint32_t(good.size() - 2), 4},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = good;
    for (int i = 0; i < c.bytes; ++i) f[c.at + size_t(i)] = uint8_t(c.value >> (8 * i));
    const ImageResult r = ReadBmp(f.data(), f.size());
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_NE(r.error.find("BMP"), std::string::npos) << c.name << ": " << r.error;
  }
  // Rows that would not fit in the data are found before any memory is sized,
  // even when width x height is within bounds.
  std::vector<uint8_t> f = good;
  set32(f, 18, 60000);
  set32(f, 22, 60000);
  const ImageResult r = ReadBmp(f.data(), f.size(), uint64_t(1) << 40);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error.find("truncated"), std::string::npos) << r.error;
}

TEST(BmpWrite, Encodes24BitsBottomUpWithPaddedRows) {
  Surface s(3, 2);
  s.at(0, 0) = 0x112233;
  s.at(2, 1) = 0xABCDEF;
  const std::vector<uint8_t> f = EncodeBmp24(s);
  const size_t stride = 12;  // 3 x 3 bytes padded to 12
  ASSERT_EQ(f.size(), 54 + stride * 2);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[28], 24);
  EXPECT_EQ(f[38] | (f[39] << 8), 3780);  // 96 dpi
  // Bottom-up: the top row is stored second.
  EXPECT_EQ(f[54 + stride + 0], 0x33);
  EXPECT_EQ(f[54 + stride + 2], 0x11);
  EXPECT_EQ(f[54 + 6], 0xEF);
  EXPECT_EQ(f[54 + 8], 0xAB);
  const ImageResult r = ReadBmp(f.data(), f.size());
  ASSERT_TRUE(r.ok()) << r.error;
  expectSame(r.surface, s);

  std::string err;
  EXPECT_TRUE(EncodeBmp24(Surface(), &err).empty());
  EXPECT_FALSE(err.empty());
}
