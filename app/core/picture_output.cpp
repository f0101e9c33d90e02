/*
 * Saves and loads pictures. It maps kinds to extensions, draws a metafile into a white bitmap
 * under a pixel limit shared by the whole process, and writes each kind in one of three ways:
 * through the metafile itself, through an image writer, or through a vector encoder followed by an
 * atomic file write. Lower-layer statuses pass through atPath, so a failure names the target path
 * once and keeps its note. Failures of the picture itself carry no path, and SaveFailureLine picks
 * its wording from that. LoadPictureFile reuses DrawMetafileToBitmap, so the same limit also
 * bounds loaded metafiles.
 */
#include "app/core/picture_output.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/image/image.h"
#include "platform/metafile/pdf_svg_page.h"
#include "platform/system/file.h"

namespace ox {

namespace {
// Read on each DrawMetafileToBitmap call, so a new limit applies from the next picture on.
uint64_t g_pixelLimit = kDefaultPictureBitmapPixels;

// A failure of the picture itself: no path, the sentence as the reason.
w32::Status pictureFailure(w32::StatusCode code, std::string sentence) {
  return w32::Status(code, "", std::move(sentence));
}

// A lower layer's status of writing path, as this unit reports it: the path
// saved to, and the lower layer's reason without a repeat of that path
// (another path it named, a temporary file's, stays in the reason).
w32::Status atPath(const w32::Status& lower, const std::string& path) {
  // An ok status, or one that already names this path, is returned unchanged with its note.
  if (lower.ok() || lower.path() == path) return lower;
  std::string why = lower.text();
  // Repeats until neither lead matches, so stacked prefixes all go: "p: cannot write p: disk full"
  // becomes "disk full". The size check keeps a reason that is exactly a lead whole.
  for (bool again = true; again;) {
    again = false;
    for (const std::string& lead : {path + ": ", "cannot write " + path + ": "}) {
      if (why.size() > lead.size() && why.compare(0, lead.size(), lead) == 0) {
        why.erase(0, lead.size());
        again = true;
      }
    }
  }
  w32::Status st(lower.code(), path, std::move(why));
  // The lower status's note and its count carry over to the rewritten status.
  st.setNote(lower.note(), lower.noteCount());
  return st;
}

// What a reader's text says: a file that could not be read, or one that is
// not what it should be.
w32::StatusCode readCode(const std::string& why) {
  // A reason starting "cannot " is an I/O failure; any other text, an empty one included, counts
  // as damaged content.
  return why.compare(0, 7, "cannot ") == 0 ? w32::StatusCode::io : w32::StatusCode::damaged;
}
}  // namespace

uint64_t PictureBitmapPixelLimit() { return g_pixelLimit; }

void SetPictureBitmapPixelLimit(uint64_t pixels) {
  // 0 becomes 1, and anything above kMaxPictureBitmapPixels becomes that bound.
  g_pixelLimit = std::clamp<uint64_t>(pixels, 1, kMaxPictureBitmapPixels);
}

const char* ExportExtension(TExportKind kind) {
  switch (kind) {
    case TExportKind::EMF: return ".emf";
    case TExportKind::WMF: return ".wmf";
    case TExportKind::BMP: return ".bmp";
    case TExportKind::JPEG: return ".jpg";
    case TExportKind::PNG: return ".png";
    case TExportKind::PDF: return ".pdf";
    case TExportKind::SVG: return ".svg";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

bool ExportKindOfPath(const std::string& path, TExportKind* kind) {
  size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  // A dot before the last '/' belongs to a directory, so "dir.v2/file" has no extension. A
  // trailing "." yields "." and matches no kind.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  // "A/Pic.JPEG" lowers to ".jpeg", then folds to ".jpg" and maps to JPEG.
  if (ext == ".jpeg") ext = ".jpg";
  for (TExportKind k : {TExportKind::EMF, TExportKind::WMF, TExportKind::BMP, TExportKind::JPEG,
                        TExportKind::PNG, TExportKind::PDF, TExportKind::SVG}) {
    if (ext == ExportExtension(k)) {
      // kind may be null when the caller only asks whether the extension is known.
      if (kind) *kind = k;
      return true;
    }
  }
  return false;
}

w32::Status DrawMetafileToBitmap(const w32::Metafile& mf, w32::Surface& out) {
  using w32::StatusCode;
  if (mf.Empty() || mf.RecordCount() == 0)
    return pictureFailure(StatusCode::unsupported, "The picture is empty.");
  const int w = mf.Width(), h = mf.Height();
  if (w <= 0 || h <= 0) return pictureFailure(StatusCode::unsupported, "The picture has no size.");
  // The 64-bit product cannot overflow: 10000 x 10000 = 100,000,000 exceeds the default
  // 67,108,864, so the result is too_big.
  if (uint64_t(w) * uint64_t(h) > g_pixelLimit)
    return pictureFailure(StatusCode::too_big,
                          "The picture is too large for a bitmap (" + std::to_string(w) + " x " +
                              std::to_string(h) + " pixels, more than " +
                              std::to_string(g_pixelLimit) + "); choose a larger scale.");
  // The white fill stays wherever the metafile paints nothing.
  out.resize(w, h, 0x00FFFFFF);
  w32::HDC dc = w32::CreateSurfaceDC(&out);
  if (!dc) return pictureFailure(StatusCode::internal, "Cannot draw the picture.");
  w32::RECT r{0, 0, w, h};
  w32::PlayEnhMetaFile(dc, mf, r);
  w32::DeleteDC(dc);
  return {};
}

w32::Status SavePicture(w32::Metafile& mf, TExportKind kind, const std::string& path,
                        int jpegQuality) {
  // Checked here as well because the EMF, WMF, PDF and SVG branches never call
  // DrawMetafileToBitmap.
  if (mf.Empty() || mf.RecordCount() == 0)
    return pictureFailure(w32::StatusCode::unsupported,
                          "Nothing to save to " + path + ": the picture is empty.");
  switch (kind) {
    case TExportKind::EMF:
    case TExportKind::WMF:
      // The flag is set on the caller's metafile and stays set after the call.
      mf.SetEnhanced(kind == TExportKind::EMF);
      try {
        mf.SaveToFile(path);
      } catch (const std::exception& e) {
        // The exception's text becomes an io failure; atPath sets the path and removes a leading
        // copy of it.
        return atPath(w32::Status(w32::StatusCode::io, "", e.what()), path);
      }
      return {};
    case TExportKind::BMP:
    case TExportKind::JPEG:
    case TExportKind::PNG: {
      w32::Surface bitmap;
      // A drawing failure is returned without a path, so SaveFailureLine prints its reason alone.
      if (w32::Status drawn = DrawMetafileToBitmap(mf, bitmap); !drawn.ok()) return drawn;
      return atPath(kind == TExportKind::BMP    ? w32::WriteBmp24(path, bitmap)
                    : kind == TExportKind::JPEG ? w32::WriteJpeg(path, bitmap, jpegQuality)
                                                : w32::WritePng(path, bitmap),
                    path);
    }
    case TExportKind::PDF:
    case TExportKind::SVG: {
      // Encoded here and written as every other file, so that the note of a
      // target with other names comes back with the status.
      auto format = kind == TExportKind::PDF ? w32::VectorFormat::Pdf : w32::VectorFormat::Svg;
      std::string why;
      const std::vector<uint8_t> bytes = w32::EncodeVector(mf, format, &why);
      // An empty byte vector means the encoder failed; its reason is reported with the path.
      if (bytes.empty()) return w32::Status(w32::StatusCode::unsupported, path, why);
      return atPath(w32::WriteFileAtomic(path, bytes.data(), bytes.size()), path);
    }
  }
  return pictureFailure(w32::StatusCode::internal, "Unknown picture kind.");
}

std::string SaveFailureLine(const w32::Status& st) {
  if (st.ok()) return "";
  // A status with a path gives the form "Cannot write PATH: reason"; one without a path gives its
  // reason alone.
  return st.path().empty() ? st.reason() : "Cannot write " + st.text();
}

w32::Status LoadPictureFile(const std::string& path, bool isMetafile, w32::Surface& out) {
  if (isMetafile) {
    w32::Metafile mf;
    try {
      mf.LoadFromFile(path);
    } catch (const std::exception& e) {
      // readCode chooses io or damaged from the exception text's prefix.
      return w32::Status(readCode(e.what()), path, e.what());
    }
    w32::Status drawn = DrawMetafileToBitmap(mf, out);
    // Drawing failures are re-issued with the path, so every load failure names the file while
    // keeping the code and reason.
    if (!drawn.ok()) return w32::Status(drawn.code(), path, drawn.reason());
    return {};
  }
  w32::ImageResult img = w32::ReadImageFile(path);
  if (!img) return w32::Status(readCode(img.error), path, img.error);
  out = std::move(img.surface);
  return {};
}

}  // namespace ox
