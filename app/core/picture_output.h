// Writing a built picture to a file: EMF, placeable WMF, BMP, JPEG, PNG, PDF
// and SVG.
//
// EMF and WMF are the metafile itself; BMP, JPEG and PNG are the metafile
// drawn into a white bitmap of its size in screen pixels; PDF and SVG are the
// metafile played onto a vector page of its frame's size (see
// platform/metafile/pdf_svg_page.h), so the picture keeps its scale on paper. Every file is
// written to a temporary file beside the target and renamed over it when
// complete, so a failed save reports why and leaves the old file as it was.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gdi/surface.h"
#include "platform/metafile/metafile.h"

namespace ox {

// The kinds of the save dialog (0..3), PNG for the command line, and the
// vector documents PDF and SVG.
enum class TExportKind : uint8_t { EMF = 0, WMF = 1, BMP = 2, JPEG = 3, PNG = 4, PDF = 5, SVG = 6 };

// The file extension of a kind: ".emf", ".wmf", ".bmp", ".jpg", ".png", ".pdf", ".svg".
const char* ExportExtension(TExportKind kind);

// The kind a file name's extension names (any case, ".jpeg" too); false when none.
bool ExportKindOfPath(const std::string& path, TExportKind* kind);

// Largest bitmap drawn from a metafile, in pixels: by default 64 Mi pixels
// (a 256 MiB surface, a picture other programs open too); a user may raise it
// up to kMaxPictureBitmapPixels (a 1 GiB surface, the raster's own bound).
constexpr uint64_t kDefaultPictureBitmapPixels = uint64_t(1) << 26;
constexpr uint64_t kMaxPictureBitmapPixels = uint64_t(1) << 28;
uint64_t PictureBitmapPixelLimit();
// Sets the limit for later pictures, clamped to 1 .. kMaxPictureBitmapPixels.
void SetPictureBitmapPixelLimit(uint64_t pixels);

// Draws mf at (0, 0) into a white surface of mf.Width() x mf.Height().
// False, with the reason in *err, for an empty picture or one too large.
bool DrawMetafileToBitmap(const w32::Metafile& mf, w32::Surface& out, std::string* err = nullptr);

// Saves mf as a file of the kind (the metafile's Enhanced flag is set for EMF
// and cleared for WMF). jpegQuality is used for JPEG only. An empty picture is
// refused. False, with the reason in *err, when nothing was written.
bool SavePicture(w32::Metafile& mf, TExportKind kind, const std::string& path, int jpegQuality,
                 std::string* err = nullptr);

}  // namespace ox
