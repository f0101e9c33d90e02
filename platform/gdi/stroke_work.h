// The work of the raster's wide strokes, counted so that tests can hold a
// stroke to what it can show (shapes.cpp makes the pieces).
#pragma once
#include <cstdint>

namespace w32::gdi {

// Pieces of wide strokes (segment bodies, caps, joins; one set a dash) made
// on this thread so far.
uint64_t WideStrokePieces();

}  // namespace w32::gdi
