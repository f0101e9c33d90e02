// A spatial index of one kind of entity: which records of a pool may meet a
// window, in pool order, without walking the pool.
//
// A loose grid in levels: level 0 has about one cell for every eight entities
// over the drawing's extent, each level above has cells twice as wide, the
// last one cell for everything. An entity goes into one cell only: that of
// its box's centre, on the lowest level whose cells are at least as wide as
// the box. So its box lies within its cell grown by half a cell on every
// side, and a window finds it by looking at the cells of each level that
// meet the window grown the same way. Every record is in the index once (4
// bytes), plus the cells' starts (under a byte a record over all levels)
// and a bit per record for putting candidates back into pool order.
//
// Boxes that are not finite (a coordinate that is no number or infinite)
// are candidates for every window: what the redraw does with them is its
// own business.
//
//   GridIndex g;
//   g.build(n, [&](uint32_t i) { return IndexBox{...}; });
//   std::vector<uint32_t> picks;
//   if (g.query(x0, y0, x1, y1, picks)) for (uint32_t i : picks) draw(i);
//   else for (uint32_t i = 0; i < n; ++i) draw(i);  // most are in sight
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kd {

struct IndexBox {
  double minX, minY, maxX, maxY;
};

class GridIndex {
 public:
  // Indexes records 0 .. n-1 by their boxes, box(i) for each (called twice
  // for each record).
  template <typename BoxOf>
  void build(uint32_t n, BoxOf&& box);
  void clear();

  uint32_t size() const { return n_; }
  // Bytes the index keeps (its vectors' capacities).
  size_t bytes() const;

  // The records whose boxes may meet the window [x0, x1] x [y0, y1] (closed,
  // drawing units), in increasing order, into `out`; every record whose box
  // meets it is among them. False (out left empty) when the candidates would
  // be more than a `share` of all records: walking them all costs less.
  bool query(double x0, double y0, double x1, double y1, std::vector<uint32_t>& out,
             double share = 0.5) const;

 private:
  struct Level {
    double cell;      // width and height of a cell
    double inverse;   // 1 / cell
    int32_t nx, ny;   // cells across and down
    uint32_t first;   // its first cell in starts_
  };
  void plan(double x0, double y0, double x1, double y1);
  // The cell of a level a box goes into; -1 for a box that is not finite.
  int64_t cellOf(const IndexBox& b) const {
    // A sum of the four is finite only when each is (doubles of floats do
    // not overflow); a box of doubles that does is taken for one that is not.
    if (levels_.empty() || !std::isfinite(b.minX + b.minY + b.maxX + b.maxY)) return -1;
    const double extent = std::max(b.maxX - b.minX, b.maxY - b.minY);
    size_t k = 0;
    while (k + 1 < levels_.size() && !(extent <= levels_[k].cell)) ++k;
    const Level& l = levels_[k];
    // The centre's cell; the extents hold every finite box, so only rounding
    // can put it a cell outside, which the clamp takes back.
    const double fx = ((b.minX + b.maxX) * 0.5 - ox_) * l.inverse;
    const double fy = ((b.minY + b.maxY) * 0.5 - oy_) * l.inverse;
    const int32_t ix = std::clamp(int32_t(fx), 0, l.nx - 1), iy = std::clamp(int32_t(fy), 0, l.ny - 1);
    return int64_t(l.first) + int64_t(iy) * l.nx + ix;
  }

  uint32_t n_ = 0;
  double ox_ = 0, oy_ = 0;
  std::vector<Level> levels_;
  std::vector<uint32_t> starts_;  // records of cell c: ids_[starts_[c] .. starts_[c + 1])
  std::vector<uint32_t> ids_;
  std::vector<uint32_t> always_;  // records with boxes that are not finite
  mutable std::vector<uint64_t> marks_;
};

template <typename BoxOf>
void GridIndex::build(uint32_t n, BoxOf&& box) {
  clear();
  n_ = n;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (uint32_t i = 0; i < n; ++i) {
    const IndexBox b = box(i);
    if (!std::isfinite(b.minX + b.minY + b.maxX + b.maxY)) continue;
    x0 = b.minX < x0 ? b.minX : x0, y0 = b.minY < y0 ? b.minY : y0;
    x1 = b.maxX > x1 ? b.maxX : x1, y1 = b.maxY > y1 ? b.maxY : y1;
  }
  plan(x0, y0, x1, y1);
  // Counting sort by cell: the cell of each record first, kept for the scatter.
  std::vector<uint32_t> cellOfRecord(n);
  const uint32_t none = uint32_t(starts_.size());
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t c = cellOf(box(i));
    if (c < 0) {
      always_.push_back(i);
      cellOfRecord[i] = none;
    } else {
      cellOfRecord[i] = uint32_t(c);
      ++starts_[size_t(c)];
    }
  }
  uint32_t sum = 0;
  for (uint32_t& s : starts_) {
    const uint32_t k = s;
    s = sum;
    sum += k;
  }
  starts_.push_back(sum);
  ids_.resize(sum);
  // Forward through the records, so that each cell holds its records in order.
  std::vector<uint32_t> next(starts_.begin(), starts_.end() - 1);
  for (uint32_t i = 0; i < n; ++i)
    if (const uint32_t c = cellOfRecord[i]; c != none) ids_[next[c]++] = i;
  marks_.assign((size_t(n) + 63) / 64, 0);
}

}  // namespace kd
