#include "app/core/picture_output.h"

#include <algorithm>
#include <cctype>

#include "platform/gdi/gdi.h"
#include "platform/image/image.h"
#include "platform/metafile/pdf_svg_page.h"

namespace ox {

namespace {
bool fail(std::string* err, std::string why) {
  if (err) *err = std::move(why);
  return false;
}
uint64_t g_pixelLimit = kDefaultPictureBitmapPixels;

// "Cannot write PATH: reason", once: the lower layers often name the file
// (and say that it cannot be written) themselves.
std::string cannotWrite(const std::string& path, std::string why) {
  for (bool again = true; again;) {
    again = false;
    for (const std::string& lead : {path + ": ", "cannot write " + path + ": ",
                                    "Cannot write " + path + ": "}) {
      if (why.size() > lead.size() && why.compare(0, lead.size(), lead) == 0) {
        why.erase(0, lead.size());
        again = true;
      }
    }
  }
  return "Cannot write " + path + ": " + why;
}
}  // namespace

uint64_t PictureBitmapPixelLimit() { return g_pixelLimit; }

void SetPictureBitmapPixelLimit(uint64_t pixels) {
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
  return "";
}

bool ExportKindOfPath(const std::string& path, TExportKind* kind) {
  size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".jpeg") ext = ".jpg";
  for (TExportKind k : {TExportKind::EMF, TExportKind::WMF, TExportKind::BMP, TExportKind::JPEG,
                        TExportKind::PNG, TExportKind::PDF, TExportKind::SVG}) {
    if (ext == ExportExtension(k)) {
      if (kind) *kind = k;
      return true;
    }
  }
  return false;
}

bool DrawMetafileToBitmap(const w32::Metafile& mf, w32::Surface& out, std::string* err) {
  if (mf.Empty() || mf.RecordCount() == 0) return fail(err, "The picture is empty.");
  const int w = mf.Width(), h = mf.Height();
  if (w <= 0 || h <= 0) return fail(err, "The picture has no size.");
  if (uint64_t(w) * uint64_t(h) > g_pixelLimit)
    return fail(err, "The picture is too large for a bitmap (" + std::to_string(w) + " x " +
                         std::to_string(h) + " pixels, more than " + std::to_string(g_pixelLimit) +
                         "); choose a larger scale.");
  out.resize(w, h, 0x00FFFFFF);
  w32::HDC dc = w32::CreateSurfaceDC(&out);
  if (!dc) return fail(err, "Cannot draw the picture.");
  w32::RECT r{0, 0, w, h};
  w32::PlayEnhMetaFile(dc, mf, r);
  w32::DeleteDC(dc);
  return true;
}

bool SavePicture(w32::Metafile& mf, TExportKind kind, const std::string& path, int jpegQuality,
                 std::string* err) {
  if (mf.Empty() || mf.RecordCount() == 0)
    return fail(err, "Nothing to save to " + path + ": the picture is empty.");
  std::string why;
  switch (kind) {
    case TExportKind::EMF:
    case TExportKind::WMF:
      mf.SetEnhanced(kind == TExportKind::EMF);
      try {
        mf.SaveToFile(path);
      } catch (const std::exception& e) {
        return fail(err, cannotWrite(path, e.what()));
      }
      return true;
    case TExportKind::BMP:
    case TExportKind::JPEG:
    case TExportKind::PNG: {
      w32::Surface bitmap;
      if (!DrawMetafileToBitmap(mf, bitmap, &why)) return fail(err, why);
      bool ok = kind == TExportKind::BMP    ? w32::WriteBmp24(path, bitmap, &why)
                : kind == TExportKind::JPEG ? w32::WriteJpeg(path, bitmap, jpegQuality, &why)
                                            : w32::WritePng(path, bitmap, &why);
      if (!ok) return fail(err, cannotWrite(path, why));
      return true;
    }
    case TExportKind::PDF:
    case TExportKind::SVG: {
      auto format = kind == TExportKind::PDF ? w32::VectorFormat::Pdf : w32::VectorFormat::Svg;
      if (!w32::SaveMetafileAsVector(mf, format, path, &why))
        return fail(err, "Cannot write " + path + ": " + why);
      return true;
    }
  }
  return fail(err, "Unknown picture kind.");
}

}  // namespace ox
