// The PNG writer: pixels come back exactly, whatever the number of colours
// and the row length, and line art is written small.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/image/image.h"

namespace {

w32::Surface Colours(int w, int h, int colours) {
  w32::Surface s(w, h, 0x00FFFFFF);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t i = uint32_t((x * 7 + y * 13) % colours);
      s.pixels[size_t(y) * size_t(w) + size_t(x)] = (i * 2654435761u) & 0x00FFFFFF;
    }
  return s;
}

// Colour type and bit depth from the IHDR chunk.
void Header(const std::vector<uint8_t>& png, int* colourType, int* depth) {
  ASSERT_GE(png.size(), 33u);
  ASSERT_EQ(std::memcmp(png.data() + 12, "IHDR", 4), 0);
  *depth = png[24];
  *colourType = png[25];
}

TEST(PngEncode, PixelsComeBackExactlyAtEveryDepth) {
  struct Case {
    int colours, width, height, colourType, depth;
  } cases[] = {
      {1, 1, 1, 3, 1},     {2, 13, 5, 3, 1},    {2, 16, 3, 3, 1},    {2, 67, 4, 3, 1},    {3, 9, 4, 3, 2},     {4, 3, 3, 3, 2},
      {5, 17, 3, 3, 4},    {16, 31, 7, 3, 4},   {17, 5, 9, 3, 8},    {256, 300, 20, 3, 8},
      {257, 300, 20, 2, 8}, {5000, 257, 33, 2, 8},
  };
  for (const Case& c : cases) {
    for (bool repeated : {false, true}) {
      SCOPED_TRACE(repeated ? "rows in pairs" : "every row its own");
      w32::Surface s = Colours(c.width, c.height, c.colours);
      // Rows like the one above them (line art between its horizontal lines)
      // are written again as they were packed.
      if (repeated)
        for (int y = 1; y < c.height; y += 2)
          std::memcpy(&s.pixels[size_t(y) * size_t(c.width)], &s.pixels[size_t(y - 1) * size_t(c.width)],
                      size_t(c.width) * sizeof(w32::Pixel));
      // The upper byte of a pixel is not part of its colour.
      s.pixels[0] |= 0xAB000000u;
      std::string err;
      std::vector<uint8_t> png = w32::EncodePng(s, &err);
      ASSERT_FALSE(png.empty()) << err;
      int type = -1, depth = -1;
      Header(png, &type, &depth);
      EXPECT_EQ(type, c.colourType) << c.colours << " colours";
      EXPECT_EQ(depth, c.depth) << c.colours << " colours";
      w32::ImageResult r = w32::ReadPng(png.data(), png.size());
      ASSERT_TRUE(r.ok()) << r.error;
      ASSERT_EQ(r.surface.width, c.width);
      ASSERT_EQ(r.surface.height, c.height);
      s.pixels[0] &= 0x00FFFFFF;
      EXPECT_EQ(r.surface.pixels, s.pixels) << c.colours << " colours, " << c.width << " wide";
    }
  }
}

// Line art on white: its colours show up late, in wide rows, one pixel at a
// time; a third colour after many rows of two still gives a palette of
// three, and the pixels come back as they were.
TEST(PngEncode, ColoursThatShowUpLateInWideRows) {
  struct Case {
    const char* what;
    int secondAt, thirdAt;  // pixel index of a first appearance, -1 for none
    int depth;
  } cases[] = {
      {"white only", -1, -1, 1},
      {"black in the last pixel", 40 * 100 - 1, -1, 1},
      {"black deep in a row", 17 * 100 + 35, -1, 1},
      {"red after rows of black and white", 3 * 100 + 5, 30 * 100 + 77, 2},
      {"red in the tail of a row", 3 * 100 + 5, 31 * 100 + 99, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w32::Surface s(100, 40, 0x00FFFFFF);
    if (c.secondAt >= 0) {
      // Black from its first appearance on, every fifth pixel.
      for (size_t i = size_t(c.secondAt); i < s.pixels.size(); i += 5) s.pixels[i] = 0;
      s.pixels[size_t(c.secondAt)] = 0xFF000000u;  // the upper byte is not colour
    }
    if (c.thirdAt >= 0) s.pixels[size_t(c.thirdAt)] = 0x00FF0000;
    std::string err;
    std::vector<uint8_t> png = w32::EncodePng(s, &err);
    ASSERT_FALSE(png.empty()) << err;
    int type = -1, depth = -1;
    Header(png, &type, &depth);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(depth, c.depth);
    w32::ImageResult r = w32::ReadPng(png.data(), png.size());
    ASSERT_TRUE(r.ok()) << r.error;
    for (w32::Pixel& p : s.pixels) p &= 0x00FFFFFF;
    EXPECT_EQ(r.surface.pixels, s.pixels);
  }
}

// Two-colour pictures go through the writer's own deflate: whatever their
// shape, libpng (zlib's inflate) gives back every pixel. The cases reach its
// limits: matches longer than 258 bytes, rows too long for the row above to
// be in reach (32 KiB), more tokens than one block holds, and pictures where
// zlib's search wins.
TEST(PngEncode, TwoColourPicturesOfEveryShapeComeBack) {
  std::mt19937 rng(7);
  auto roundTrip = [](const w32::Surface& s, const char* what, size_t* bytes = nullptr) {
    SCOPED_TRACE(what);
    std::string err;
    std::vector<uint8_t> png = w32::EncodePng(s, &err);
    ASSERT_FALSE(png.empty()) << err;
    int type = -1, depth = -1;
    Header(png, &type, &depth);
    EXPECT_EQ(depth, 1);
    w32::ImageResult r = w32::ReadPng(png.data(), png.size(), uint64_t(1) << 30);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_TRUE(r.surface.pixels == s.pixels);
    if (bytes) *bytes = png.size();
  };
  const w32::Pixel white = 0x00FFFFFF, black = 0;
  {
    // Line art: sparse dots, long runs, rows repeated, many tokens.
    w32::Surface s(4000, 3000, white);
    for (size_t i = 0; i < s.pixels.size(); i += 50 + rng() % 100) s.pixels[i] = black;
    for (int y = 10; y < 3000; y += 3) std::memcpy(&s.pixels[size_t(y) * 4000], &s.pixels[size_t(y - 1) * 4000], 4000 * 4);
    size_t bytes = 0;
    roundTrip(s, "many tokens, rows of 500 bytes", &bytes);
    EXPECT_LT(bytes, size_t(4000 / 8 * 3000 / 4)) << "line art compresses to less than a quarter";
  }
  {
    w32::Surface s(300000, 3, white);  // a row of 37 500 bytes
    s.pixels[5] = s.pixels[300000 + 5] = s.pixels[600000 + 299999] = black;
    roundTrip(s, "rows longer than the window");
  }
  {
    // A tile of 40 pixels, random within: rows repeat only far apart.
    w32::Surface s(800, 400, white);
    std::vector<bool> tile(40 * 40);
    for (size_t i = 0; i < tile.size(); ++i) tile[i] = rng() % 2;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 800; ++x) s.pixels[size_t(y) * 800 + size_t(x)] = tile[size_t(y % 40) * 40 + size_t(x % 40)] ? black : white;
    roundTrip(s, "a tiled pattern");
  }
  for (int i = 0; i < 200; ++i) {
    const int w = 1 + int(rng() % 700), h = 1 + int(rng() % 30), kind = int(rng() % 4);
    w32::Surface s(w, h, white);
    for (w32::Pixel& p : s.pixels)
      if (kind == 0 ? rng() % 2 : kind == 1 ? rng() % 50 == 0 : kind == 2 ? rng() % 500 == 0 : false) p = black;
    if (kind == 3) s.pixels[size_t(rng() % s.pixels.size())] = black;
    roundTrip(s, "random");
    if (HasFatalFailure()) return;
  }
}

// Rows packed by the vector code and by the plain code give the same bytes,
// and both refuse a third colour wherever it stands.
TEST(PngEncode, BothRowPackersAgree) {
  std::mt19937 rng(3);
  const w32::Pixel first = 0x00FFFFFF, second = 0x00102030;
  for (int i = 0; i < 2000; ++i) {
    const size_t w = 1 + rng() % 200;
    std::vector<w32::Pixel> row(w, first | (rng() % 2 ? 0xFF000000u : 0u));
    // Runs of the second colour here and there, some upper bytes set.
    for (size_t x = 0; x < w; ++x)
      if (rng() % (i % 3 == 0 ? 2 : 40) == 0) row[x] = second | (rng() % 4 == 0 ? 0x7F000000u : 0u);
    const bool third = i % 5 == 0;
    if (third) row[rng() % w] = 0x00FF0000;
    std::vector<uint8_t> a((w + 7) / 8, 0xAA), b((w + 7) / 8, 0x55);
    const bool okA = w32::PackTwoColourRow(row.data(), w, first, second, a.data());
    const bool okB = w32::PackTwoColourRow(row.data(), w, first, second, b.data(), true);
    ASSERT_EQ(okA, !third) << w;
    ASSERT_EQ(okB, !third) << w;
    if (!third) {
      ASSERT_EQ(a, b) << w;
      for (size_t x = 0; x < w; ++x)
        ASSERT_EQ((a[x / 8] >> (7 - x % 8)) & 1, (row[x] & 0x00FFFFFF) == second ? 1 : 0) << x << " of " << w;
    }
  }
}

TEST(PngEncode, ChecksumAgreesWithZlib) {
  // All 0xFF is the largest sum a lane can take; lengths around the steps of
  // 16 and the 5 536 bytes between reductions, and a start that is not 1.
  std::mt19937 rng(5);
  std::vector<uint8_t> random(40000), ones(40000, 0xFF), zeros(40000, 0);
  for (uint8_t& b : random) b = uint8_t(rng());
  for (const std::vector<uint8_t>* data : {&random, &ones, &zeros})
    for (size_t n : {0, 1, 15, 16, 17, 5535, 5536, 5537, 5552, 11072, 11073, 39999, 40000})
      for (uint32_t start : {1u, 0xFFF0FFF0u, 0x12345678u % 65521u}) {
        const uint32_t want = uint32_t(adler32_z(start, data->data(), n));
        ASSERT_EQ(w32::Adler32(data->data(), n, start), want) << n << " from " << start;
      }
}

TEST(PngEncode, LineArtIsSmallerThanLibpngsDefaultRgb) {
  // A drawing-like picture: white with black and red lines and a box.
  w32::Surface s(1595, 1130, 0x00FFFFFF);
  for (int y = 0; y < s.height; y += 37)
    for (int x = 0; x < s.width; ++x) s.pixels[size_t(y) * 1595 + size_t(x)] = 0;
  for (int x = 0; x < s.width; x += 53)
    for (int y = 0; y < s.height; ++y) s.pixels[size_t(y) * 1595 + size_t(x)] = 0x00FF0000;
  for (int i = 0; i < 1000; ++i) s.pixels[size_t(100 + i) * 1595 + size_t(200 + i)] = 0x000000FF;
  std::vector<uint8_t> ours = w32::EncodePng(s);
  ASSERT_FALSE(ours.empty());

  std::vector<uint8_t> rgb;
  for (w32::Pixel p : s.pixels) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = 1595;
  image.height = 1130;
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t length = 0;
  ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &length, 0, rgb.data(), 0, nullptr));
  EXPECT_LT(ours.size(), size_t(length));
}

TEST(PngEncode, EmptyPictureIsRefused) {
  std::string err;
  EXPECT_TRUE(w32::EncodePng(w32::Surface(), &err).empty());
  EXPECT_FALSE(err.empty());
}

}  // namespace
