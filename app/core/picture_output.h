// Writing a built picture to a file: EMF, placeable WMF, BMP, JPEG, PNG, PDF
// and SVG.
//
// EMF and WMF are the metafile itself; BMP, JPEG and PNG are the metafile
// drawn into a white bitmap of its size in screen pixels; PDF and SVG are the
// metafile played onto a vector page of its frame's size (see
// platform/metafile/pdf_svg_page.h), so the picture keeps its scale on paper. Every file is
// written to a temporary file beside the target and renamed over it when
// complete, so a failed save reports why and leaves the old file as it was.
//
// Failures come as a w32::Status. One that names no path is a failure of the
// picture itself (empty, too large for a bitmap); its reason is the English
// sentence the command line prints. One that names the path is a failure to
// read or write that file, with the system's (or the encoder's) reason.
//
//   w32::Status st = ox::SavePicture(mf, ox::TExportKind::PNG, path, 0);
//   if (!st.ok()) std::fprintf(stderr, "%s\n", ox::SaveFailureLine(st).c_str());
//   else if (st.note() != w32::StatusNote::none) ... w32::StatusMessage(st, language)
#pragma once
#include <cstdint>
#include <string>

#include "platform/gdi/surface.h"
#include "platform/metafile/metafile.h"
#include "platform/system/status.h"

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
// A failure (no path) for an empty picture or one too large.
w32::Status DrawMetafileToBitmap(const w32::Metafile& mf, w32::Surface& out);

// Saves mf as a file of the kind (the metafile's Enhanced flag is set for EMF
// and cleared for WMF). jpegQuality is used for JPEG only. An empty picture is
// refused. A failure when nothing was written; an ok status may carry the
// note StatusNote::other_links_kept.
w32::Status SavePicture(w32::Metafile& mf, TExportKind kind, const std::string& path,
                        int jpegQuality);

// The English line of a failed save: "Cannot write PATH: reason" for a file
// that could not be written, the reason alone for a picture that could not be
// drawn; "" for an ok status.
std::string SaveFailureLine(const w32::Status& st);

// Reads a picture file into a bitmap: an EMF or placeable WMF drawn at its
// size in screen pixels, or a BMP, JPEG or PNG (told by its content).
// isMetafile picks the first kind. A failure names the path.
w32::Status LoadPictureFile(const std::string& path, bool isMetafile, w32::Surface& out);

}  // namespace ox
