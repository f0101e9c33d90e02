// Where a printed picture goes on the page, and a metafile drawn at the
// printer's resolution a band at a time.
//
// A picture of w0 x h0 screen pixels prints at its natural size times the
// magnifications: w = trunc(printer dpi x w0 / screen dpi x factor), likewise
// h; it is aligned left, centred or right (top, centred or bottom) in the
// printable area of the page, whose origin is the printable area's top-left
// corner, as on a printer's device context.
//
//   ox::TPrintPlacement at = ox::PlacePicture({960, 480}, {96, 96}, {600, 600},
//                                             {4800, 6600}, 1.0f, 1.0f, 1, 0);
//   // at.W == 6000, at.X == (4800 - 6000) / 2 == -600: the sides are cut off
//
// A metafile at 600 or 1200 pixels per inch may cover a hundred million pixels
// or more; PrintMetafileBands draws only the part of the picture that lies on
// the page, into one white surface of bounded size after another, and hands
// each band with its page position to the caller (who puts it on the printer).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gdi/surface.h"
#include "platform/metafile/metafile.h"
#include "platform/system/w32types.h"

namespace ox {

// Alignment tags of the print dialog's radio groups.
enum THorzAlign : int32_t { haLeft = 0, haCenter = 1, haRight = 2 };
enum TVertAlign : int32_t { vaTop = 0, vaCenter = 1, vaBottom = 2 };

struct TPrintPlacement {
  int32_t X = 0, Y = 0;  // printer pixels from the printable area's top-left corner
  int32_t W = 0, H = 0;  // printed size in printer pixels

  bool operator==(const TPrintPlacement&) const = default;
};

struct TPixelSize {
  int32_t cx = 0, cy = 0;
};

// Sizes larger than this (about 2.7 metres at 10000 pixels per inch) are cut
// to it, so that the arithmetic of a huge magnification stays in range; the
// page shows a part of the picture either way.
constexpr int32_t kMaxPrintExtent = int32_t(1) << 28;

// The placement of a picture of `natural` screen pixels. Resolutions below 1
// count as 1; factors below 0 or not finite count as 0.
TPrintPlacement PlacePicture(TPixelSize natural, TPixelSize screenDpi, TPixelSize printerDpi,
                             TPixelSize page, float widthFactor, float heightFactor,
                             int32_t horzAlign, int32_t vertAlign);

// The natural size as the print dialog shows it: "%6.2f(cm)" of
// pixels / dpi x 2.54 (" 25.40(cm)" for 960 pixels at 96 dpi).
std::string CentimetreText(int32_t pixels, int32_t dpi);
// A factor as the dialog shows it: "%5.2f" (" 1.00").
std::string FactorText(float factor);

// A magnification typed into the dialog: digits with at most one decimal
// point and at least one digit ("2", "0.5", ".5", "5."), blanks around it
// allowed. False for anything else (empty, "1.2.3", "1e3", "-1").
bool ParseFactor(std::string_view text, float* factor);

// Largest band of PrintMetafileBands, in pixels (32 MiB of surface).
constexpr uint64_t kPrintBandPixels = uint64_t(1) << 23;

// One band: `band` holds the picture's pixels of the page rectangle
// (pageX, pageY, band.width, band.height) on white; `inked` is the part of
// the band that is not white (empty bands are not handed out at all).
using TPrintBandSink =
    std::function<void(const w32::Surface& band, int32_t pageX, int32_t pageY, const w32::RECT& inked)>;

// Draws mf scaled to the rectangle `at` (printer pixels) clipped to the page
// (0, 0, page.cx, page.cy), in bands of at most maxBandPixels pixels, and
// passes every band with ink to sink, top to bottom. Returns the number of
// bands drawn (0 when nothing of the picture lies on the page or the picture
// is empty).
int PrintMetafileBands(const w32::Metafile& mf, const TPrintPlacement& at, TPixelSize page,
                       const TPrintBandSink& sink, uint64_t maxBandPixels = kPrintBandPixels);

}  // namespace ox
