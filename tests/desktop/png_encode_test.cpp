// The PNG writer: pixels come back exactly, whatever the number of colours
// and the row length, and line art is written small.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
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
