#include "platform/gdi/font_vector.h"

#include <cmath>

#include "platform/gdi/font_internal.h"

#include FT_ADVANCES_H

namespace w32 {

FontCell CellOf(const RealizedFont& font) {
  const RealizedFont::Impl& f = font.impl();
  return FontCell{f.cellAscent, f.cellDescent};
}

bool DescribeGlyph(const RealizedFont& font, char16_t c, GlyphSource& out) {
  const RealizedFont::Impl& top = font.impl();
  const font::CharInfo& ci = top.info(c);
  // A character the face lacks comes from the fallback face at the same size.
  const RealizedFont::Impl& f = ci.fallback && top.fallback ? top.fallback->impl() : top;
  const font::Face* face = f.choice.face;
  if (!face) return false;
  out = GlyphSource{};
  out.file = face->file;
  out.index = face->index;
  out.glyph = ci.glyph;
  out.ppemX = f.ppemX;
  out.ppemY = f.ppemY;
  out.advance = ci.advance;
  out.upright = ci.upright;
  out.syntheticBold = f.choice.syntheticBold;
  out.syntheticItalic = f.choice.syntheticItalic;
  out.boldStrength = f.boldStrength;
  if (ci.upright) {
    // The engine turns the em box a quarter counter-clockwise and moves it
    // so that it stands centred in the cell, half an advance along.
    double rx = f.ppemY / f.ppemX, ry = f.ppemX / f.ppemY;
    double hadv = 0;
    f.activate();
    FT_Fixed a = 0;
    if (FT_Get_Advance(face->ft, ci.glyph, FT_LOAD_NO_HINTING, &a) == 0) hadv = double(a) / 65536.0 * rx;
    double emMid = f.emMid * ry;
    double cellMid = (f.cellAscent - f.cellDescent) / 2.0;
    double along = (ci.advance - f.boldExtra) / 2.0;
    out.uprightX = std::lround(emMid + along);
    out.uprightY = std::lround(cellMid - hadv / 2.0);
  }
  return true;
}

}  // namespace w32
