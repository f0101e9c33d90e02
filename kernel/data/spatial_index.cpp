#include "kernel/data/spatial_index.h"

#include <algorithm>

namespace kd {

void GridIndex::clear() {
  n_ = 0;
  levels_.clear();
  starts_.clear();
  ids_.clear();
  always_.clear();
  marks_.clear();
}

size_t GridIndex::bytes() const {
  return levels_.capacity() * sizeof(Level) +
         (starts_.capacity() + ids_.capacity() + always_.capacity()) * sizeof(uint32_t) +
         marks_.capacity() * sizeof(uint64_t);
}

void GridIndex::plan(double x0, double y0, double x1, double y1) {
  if (!(x0 <= x1 && y0 <= y1)) return;  // no finite box: every record is a candidate
  ox_ = x0, oy_ = y0;
  const double w = x1 - x0, h = y1 - y0;
  const double cells = std::max(1.0, double(n_) / 8);
  double cell = w > 0 && h > 0 ? std::sqrt(w * h / cells) : std::max(w, h) / cells;
  // At most 4096 cells across or down, and cells wide enough to tell apart
  // at the coordinates' magnitude.
  const double magnitude = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
  cell = std::max({cell, w / 4096, h / 4096, magnitude * 1e-9});
  if (!(cell > 0)) cell = 1;  // every box is the same point
  size_t total = 0;
  for (;;) {
    const auto nx = int32_t(std::floor(w / cell)) + 1, ny = int32_t(std::floor(h / cell)) + 1;
    levels_.push_back({cell, 1 / cell, nx, ny, uint32_t(total)});
    total += size_t(nx) * size_t(ny);
    if (nx == 1 && ny == 1) break;
    cell *= 2;
  }
  starts_.assign(total, 0);
}

bool GridIndex::query(double x0, double y0, double x1, double y1, std::vector<uint32_t>& out,
                      double share) const {
  out.clear();
  if (n_ == 0) return true;
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return false;
  // Per level, the rows of cells that can hold a box meeting the window; a
  // row's cells are one run of ids_. One cell more on each side for rounding.
  struct Run {
    uint32_t from, to;
  };
  std::vector<Run> runs;
  size_t count = always_.size();
  for (const Level& l : levels_) {
    auto range = [&](double a, double b, double origin, int32_t cells, int32_t& lo, int32_t& hi) {
      const double f = std::floor((a - l.cell / 2 - origin) / l.cell) - 1;
      const double t = std::floor((b + l.cell / 2 - origin) / l.cell) + 1;
      if (t < 0 || f > cells - 1) return false;
      lo = int32_t(std::max(f, 0.0)), hi = int32_t(std::min(t, double(cells - 1)));
      return lo <= hi;
    };
    int32_t ix0, ix1, iy0, iy1;
    if (!range(x0, x1, ox_, l.nx, ix0, ix1) || !range(y0, y1, oy_, l.ny, iy0, iy1)) continue;
    for (int32_t iy = iy0; iy <= iy1; ++iy) {
      const size_t row = size_t(l.first) + size_t(iy) * size_t(l.nx);
      const Run r{starts_[row + size_t(ix0)], starts_[row + size_t(ix1) + 1]};
      if (r.to > r.from) runs.push_back(r), count += r.to - r.from;
    }
    if (double(count) > share * double(n_)) return false;
  }
  // Back into pool order through a bit for each record.
  uint32_t lowest = UINT32_MAX, highest = 0;
  auto mark = [&](uint32_t i) {
    marks_[i >> 6] |= uint64_t(1) << (i & 63);
    lowest = std::min(lowest, i), highest = std::max(highest, i);
  };
  for (const Run& r : runs)
    for (uint32_t k = r.from; k < r.to; ++k) mark(ids_[k]);
  for (uint32_t i : always_) mark(i);
  if (lowest > highest) return true;
  out.reserve(count);
  for (size_t w = lowest >> 6; w <= (highest >> 6); ++w) {
    uint64_t bits = marks_[w];
    marks_[w] = 0;
    while (bits) {
      out.push_back(uint32_t(w * 64 + size_t(__builtin_ctzll(bits))));
      bits &= bits - 1;
    }
  }
  return true;
}

}  // namespace kd
