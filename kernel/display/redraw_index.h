// The spatial indexes a redraw of an instance's drawing uses to pass over
// what lies outside the window: lines, circles and arcs, points and solids
// (texts are walked whole). They only choose which records the redraw looks
// at; each record it looks at goes through the same tests and procedures as
// in a walk of the whole pool, in pool order, so the pixels and the pattern
// state after a redraw are those of the whole walk.
//
// An index belongs to the pools it was built from and to entityEdits() at
// the time (kernel/data/instance.h): any writable lock of a pool, new pools
// or a read drops it. It is built lazily: the first redraw after a change
// walks everything, and the index is built by the next redraw when that walk
// found at least half the lines out of sight, or when the view has moved (a
// zoom or a pan); so opening a drawing and its first paint never wait for
// it, and whole views, which the index cannot shorten, never build it.
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/data/spatial_index.h"

namespace kd {

struct RedrawIndex {
  GridIndex lines, circles, points, solids;
  size_t bytes() const { return lines.bytes() + circles.bytes() + points.bytes() + solids.bytes(); }
};

// When indexes are built: Lazy as above; Never (every redraw walks
// everything) and Always (built at the first redraw) for tests and benchmarks.
enum class IndexMode { Lazy, Never, Always };
void setRedrawIndexMode(IndexMode mode);

// The index of the drawing in `hdr` for a redraw at view v, or null when the
// redraw walks everything. Valid until the next call or entity change.
const RedrawIndex* redrawIndexFor(const DrawingHeader& hdr, const View& v);

// What a redraw's walk of every line of `hdr` saw: `outside` of `lines`
// were out of sight (the next redraw builds the index when that is half).
void noteLineWalk(const DrawingHeader& hdr, int32_t lines, int32_t outside);

// Builds the index of a drawing's pools (what redrawIndexFor keeps).
void buildRedrawIndex(const DrawingHeader& hdr, RedrawIndex& index);

// A whole view with at least this many lines (200 000 unless set) draws
// them on two cores, each on one half of the DC, to the same pixels; for tests.
void setParallelLinesFrom(size_t lines);

// Records of one kind a redraw takes, in pool order: all of them, or the
// index's picks for the window.
struct Picks {
  bool all = true;
  std::vector<uint32_t> ids;
};

// The windows in drawing units, grown a little, in which an index must find
// every record of each kind that the redraw's own tests may draw.
struct IndexWindows {
  double lines[4], arcs[4], points[4], solids[4];  // x0, y0, x1, y1
};
// False when the view gives no usable window (no scale, not a number).
bool indexWindows(const ClientRectF& client, const View& v, IndexWindows& w);

}  // namespace kd
