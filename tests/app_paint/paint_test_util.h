// Fixtures of the paint tests: a room to fill, the region a surface fill
// should reach (found here by its own walk, not by the platform's fill) and
// what each brush paints on it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/paint_model.h"
#include "platform/gdi/surface.h"

namespace ptest {

constexpr w32::Pixel kWhite = 0xFFFFFF, kBlack = 0x000000;

// 48 x 40 white picture: a black-walled room [4, 30) x [6, 34) with a black
// post inside it at (15..17, 15..17), and white outside the walls.
inline w32::Surface Room() {
  w32::Surface s(48, 40, kWhite);
  for (int x = 4; x < 30; ++x) s.at(x, 6) = s.at(x, 33) = kBlack;
  for (int y = 6; y < 34; ++y) s.at(4, y) = s.at(29, y) = kBlack;
  for (int y = 15; y < 18; ++y)
    for (int x = 15; x < 18; ++x) s.at(x, y) = kBlack;
  return s;
}

// The 4-connected area of (x, y)'s colour.
inline std::vector<uint8_t> Region(const w32::Surface& s, int x, int y) {
  std::vector<uint8_t> in(s.pixels.size(), 0);
  const w32::Pixel c = s.at(x, y);
  std::vector<std::pair<int, int>> todo{{x, y}};
  while (!todo.empty()) {
    auto [px, py] = todo.back();
    todo.pop_back();
    if (!s.contains(px, py) || in[size_t(py) * s.width + px] || s.at(px, py) != c) continue;
    in[size_t(py) * s.width + px] = 1;
    todo.insert(todo.end(), {{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}});
  }
  return in;
}

// Whether the style's hatch line passes through device pixel (x, y): 8 x 8
// tiles aligned to the surface's origin.
inline bool HatchAt(int style, int x, int y) {
  const int u = x & 7, v = y & 7;
  switch (style) {
    case 2: return v == 3;               // horizontal
    case 3: return u == 4;               // vertical
    case 4: return u == v;               // forward diagonal
    case 5: return u + v == 7;           // backward diagonal
    case 6: return v == 3 || u == 4;     // cross
    case 7: return u == v || u + v == 7; // diagonal cross
    default: return false;
  }
}

// The picture after a fill of `before` from (x, y) with a brush: the region
// takes the brush's pixel where the brush paints; everything else stays.
inline w32::Surface ExpectedFill(const w32::Surface& before, int x, int y, w32::COLORREF color,
                                 int style, const w32::Surface* tile) {
  w32::Surface out = before;
  const std::vector<uint8_t> in = Region(before, x, y);
  for (int py = 0; py < before.height; ++py)
    for (int px = 0; px < before.width; ++px) {
      if (!in[size_t(py) * before.width + px]) continue;
      if (tile)
        out.at(px, py) = tile->at(px % tile->width, py % tile->height);
      else if (style == 0 || HatchAt(style, px, py))
        out.at(px, py) = w32::toPixel(color);
    }
  return out;
}

// First differing pixel, for a readable failure.
inline ::testing::AssertionResult SamePixels(const w32::Surface& a, const w32::Surface& b) {
  if (a.width != b.width || a.height != b.height)
    return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.at(x, y) != b.at(x, y))
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): " << std::hex
                                             << a.at(x, y) << " vs " << b.at(x, y);
  return ::testing::AssertionSuccess();
}

// A 5 x 3 tile of distinct colours (odd sizes, so misaligned tiling shows).
inline w32::Surface Tile() {
  w32::Surface t(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) t.at(x, y) = w32::Pixel(0x102030 + x * 0x200000 + y * 0x0040);
  return t;
}

// A fresh folder for one test.
inline std::filesystem::path TestDir(const std::string& name) {
  auto dir = std::filesystem::path(::testing::TempDir()) / ("ox_paint_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace ptest
