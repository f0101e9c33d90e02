// The thumbnail, drawn on a surface of its own and written as PNG.
#include "cli/convert_thumbnail.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi.h"
#include "platform/image/image.h"

namespace oxconvert {

std::optional<Failure> saveThumbnail(const w32::Metafile& mf, int size, const std::string& out,
                                     std::string* notes) {
  double w = mf.MMWidth(), h = mf.MMHeight();
  if (!(w > 0 && h > 0)) return Failure{kEmpty, "the drawing shows nothing"};
  double fit = size / std::max(w, h);
  int pw = std::clamp(int(std::lround(w * fit)), 1, size), ph = std::clamp(int(std::lround(h * fit)), 1, size);
  w32::Surface bitmap;
  bitmap.resize(size, size, 0x00FFFFFF);
  w32::HDC dc = w32::CreateSurfaceDC(&bitmap);
  if (!dc) return Failure{kInternal, "cannot draw the thumbnail"};
  int x = (size - pw) / 2, y = (size - ph) / 2;
  w32::RECT r{x, y, x + pw, y + ph};
  w32::PlayEnhMetaFile(dc, mf, r);
  w32::DeleteDC(dc);
  const w32::Status saved = w32::WritePng(out, bitmap);
  if (!saved.ok()) return Failure{kWriteFailed, "cannot write " + saved.text()};
  // Other names of the target keep the old content: one line.
  if (const std::string line = w32::StatusMessage(saved, w32::Language::English); notes && !line.empty())
    *notes += (notes->empty() ? "" : "\n") + line;
  return std::nullopt;
}

}  // namespace oxconvert
