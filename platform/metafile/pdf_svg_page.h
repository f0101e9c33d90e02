// Pictures as vector documents: a metafile played onto a Cairo context, and
// saved as a one-page PDF or as an SVG document.
//
// The page is the metafile's frame (hundredths of a millimetre), so a picture
// built at 1:n keeps its scale on paper. Lines keep their pen widths, colours
// and dash styles; arcs and ellipses stay curves; texts stay text, drawn with
// the faces the raster engine picks for them (the same fallbacks, vertical
// forms and synthetic styles), embedded as subsets, with their characters
// recorded so that a PDF reader can search and copy them.
//
//   w32::Metafile mf;  ... built ...
//   std::string why;
//   if (!w32::SaveMetafileAsVector(mf, w32::VectorFormat::Pdf, "out.pdf", &why)) ...
//
// Pens of width 0 (and cosmetic pens) are one pixel of the picture's
// reference device wide, 0.75 pt for a 96 dpi reference, with the device's
// dash patterns in the same pixels. What a vector page cannot hold is left
// out: raster operations other than copying, and bitmaps.
//
// A page's work is bounded by what it can show, as the raster's is by its
// budget: a stroke reaching beyond the page by more than its pen is cut to
// the page before Cairo makes its dashes (which keep their places); no dash
// run is shorter than a pixel of the reference device, as on the raster; a
// page makes at most 2^20 dashes, dashed lines after them being drawn solid;
// and no pen is wider than twice the page's diagonal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/metafile/metafile.h"

typedef struct _cairo cairo_t;

namespace w32 {

enum class VectorFormat { Pdf, Svg };

// The page size of the picture in points (1/72 inch): its frame.
// False when the metafile has no picture or no size.
bool VectorPageSize(const Metafile& mf, double* widthPt, double* heightPt);

// Draws the picture onto cr so that its frame fills (0, 0) - (width, height)
// in cr's user space. Records that cannot be drawn are skipped; a damaged
// record is never read past its end.
void PlayEnhMetaFileCairo(cairo_t* cr, const Metafile& mf, double width, double height);

// The whole document in memory; empty, with the reason in *err, on failure.
std::vector<uint8_t> EncodeVector(const Metafile& mf, VectorFormat format, std::string* err = nullptr);

// Written to a temporary file beside the target and renamed over it when
// complete; false, with the reason in *err, when nothing was written.
bool SaveMetafileAsVector(const Metafile& mf, VectorFormat format, const std::string& path,
                          std::string* err = nullptr);

}  // namespace w32
