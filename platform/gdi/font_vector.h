// What a vector back end (PDF, SVG) needs to draw a character as real text
// with the same glyph, size and place as the raster engine gives it.
//
// The engine picks a face for a logical font, falls back to a Japanese face
// for characters the face lacks, swaps in vertical alternates for upright
// characters of an "@" face, and emboldens or slants when the face has no
// such style. DescribeGlyph reports each of those choices for one character
// of a realised font so that another renderer can repeat them:
//
//   auto font = w32::RealizeFont(lf);                // lfHeight in pixels
//   w32::GlyphSource g;
//   if (w32::DescribeGlyph(*font, u'図', g)) ...     // g.file, g.index, g.glyph
//
// Sizes are in the pixels of the realised font, y up from the baseline.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gdi/font.h"

namespace w32 {

struct GlyphSource {
  std::string file;          // font file that holds the glyph
  long index = 0;            // face index within the file
  uint32_t glyph = 0;        // glyph index in that face (0: the face has none)
  double ppemX = 0, ppemY = 0;  // em size along and across the baseline
  double advance = 0;        // the engine's advance along the baseline
  bool upright = false;      // stands upright on a baseline turned by -90 degrees
  // For upright glyphs: where the turned em box sits (see the engine's
  // placement): x along the baseline, y above it, of the glyph's origin.
  double uprightX = 0, uprightY = 0;
  bool syntheticBold = false;
  bool syntheticItalic = false;  // slanted by x += 0.2126 y
  double boldStrength = 0;       // pixels of synthetic emboldening
};

// Cell metrics of a realised font in its pixels (exact, not rounded).
struct FontCell {
  double ascent = 0, descent = 0;
};
FontCell CellOf(const RealizedFont& font);

// False when no face could be loaded at all (the engine then draws nothing).
bool DescribeGlyph(const RealizedFont& font, char16_t c, GlyphSource& out);

}  // namespace w32
