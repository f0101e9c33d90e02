/*
 * Turns a built metafile into a picture file. EMF and WMF are saved by the metafile itself; BMP,
 * JPEG and PNG first play the metafile onto a bitmap surface and pass that surface to an image
 * writer. Each entry point reports failure by returning false and, when err is non-null, leaving a
 * message in it.
 */
#include "app/picture_output.h"

#include "platform/gdi/gdi.h"
#include "platform/image/image.h"

namespace ox {

namespace {
// The reason is stored only when the caller asked for one, and the result is always false so that
// callers can return it directly.
bool fail(std::string* err, std::string why) {
  if (err) *err = std::move(why);
  return false;
}

// "Cannot write PATH: reason", once: the lower layers often name the file
// (and say that it cannot be written) themselves.
std::string cannotWrite(const std::string& path, std::string why) {
  // The prefixes are stripped over and over, in any order, until none matches. For example,
  // "cannot write a.png: a.png: disk full" loses both leads and becomes "Cannot write a.png: disk
  // full". A lead is removed only when some text is left after it.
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

const char* ExportExtension(TExportKind kind) {
  switch (kind) {
    case TExportKind::EMF: return ".emf";
    case TExportKind::WMF: return ".wmf";
    case TExportKind::BMP: return ".bmp";
    case TExportKind::JPEG: return ".jpg";
    case TExportKind::PNG: return ".png";
  }
  return "";
}

bool DrawMetafileToBitmap(const w32::Metafile& mf, w32::Surface& out, std::string* err) {
  if (mf.Empty() || mf.RecordCount() == 0) return fail(err, "The picture is empty.");
  const int w = mf.Width(), h = mf.Height();
  if (w <= 0 || h <= 0) return fail(err, "The picture has no size.");
  // The product is taken in 64 bits so that width times height cannot overflow int before it is
  // checked against the limit.
  if (uint64_t(w) * uint64_t(h) > kMaxPictureBitmapPixels)
    return fail(err, "The picture is too large for a bitmap (" + std::to_string(w) + " x " +
                         std::to_string(h) + " pixels); choose a larger scale.");
  // The surface is filled with 0x00FFFFFF first, so that areas the metafile never draws keep that
  // background.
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
      // The flag is set on the caller's metafile itself, so it stays set after the save.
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
      // jpegQuality is used only by the JPEG writer; a writer's own message is passed through
      // cannotWrite so the path is named only once.
      bool ok = kind == TExportKind::BMP    ? w32::WriteBmp24(path, bitmap, &why)
                : kind == TExportKind::JPEG ? w32::WriteJpeg(path, bitmap, jpegQuality, &why)
                                            : w32::WritePng(path, bitmap, &why);
      if (!ok) return fail(err, cannotWrite(path, why));
      return true;
    }
  }
  return fail(err, "Unknown picture kind.");
}

}  // namespace ox
