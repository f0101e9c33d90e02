#include "app/core/print_layout.h"

#include <algorithm>
#include <cmath>
#include <charconv>

#include "platform/gdi/gdi.h"

namespace ox {

namespace {

// trunc(printerDpi * pixels / screenDpi * factor), kept in [0, kMaxPrintExtent].
int32_t printedExtent(int32_t pixels, int32_t screenDpi, int32_t printerDpi, float factor) {
  if (!std::isfinite(factor) || factor < 0) factor = 0;
  const double v = double(std::max(printerDpi, 1)) * double(std::max(pixels, 0)) /
                   double(std::max(screenDpi, 1)) * double(factor);
  if (!(v < double(kMaxPrintExtent))) return kMaxPrintExtent;
  return int32_t(std::trunc(v));
}

// Where an extent goes along a side of `room` pixels: start, middle (the
// remainder halved toward zero) or end.
int32_t alignedStart(int32_t room, int32_t extent, int32_t align) {
  switch (align) {
    case 1: return (room - extent) / 2;
    case 2: return room - extent;
    default: return 0;
  }
}

bool whiteRow(const w32::Pixel* p, int n) {
  for (int i = 0; i < n; ++i)
    if ((p[i] & 0x00FFFFFF) != 0x00FFFFFF) return false;
  return true;
}

// The part of the band that is not white; right < left when there is none.
w32::RECT inkedPart(const w32::Surface& s) {
  w32::RECT r{s.width, s.height, -1, -1};
  for (int y = 0; y < s.height; ++y) {
    const w32::Pixel* row = s.row(y);
    if (whiteRow(row, s.width)) continue;
    if (r.top > y) r.top = y;
    r.bottom = y + 1;
    int x0 = 0;
    while ((row[x0] & 0x00FFFFFF) == 0x00FFFFFF) ++x0;
    int x1 = s.width;
    while ((row[x1 - 1] & 0x00FFFFFF) == 0x00FFFFFF) --x1;
    r.left = std::min<w32::LONG>(r.left, x0);
    r.right = std::max<w32::LONG>(r.right, x1);
  }
  return r;
}

// "%*.2f" with a point whatever the locale says (the factor edits take a point).
std::string fixed2(double v, int width) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string s = ec == std::errc() ? std::string(buf, end) : std::string("0.00");
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), ' ');
  return s;
}

// The inked part with a white margin, within the band: a PDF reader or a
// printer's raster engine may round the edges of a very narrow image away.
w32::RECT widened(const w32::RECT& r, int w, int h) {
  constexpr int kMargin = 16;
  return w32::RECT{std::max(0, r.left - kMargin), std::max(0, r.top - kMargin),
                   std::min(w, r.right + kMargin), std::min(h, r.bottom + kMargin)};
}

}  // namespace

TPrintPlacement PlacePicture(TPixelSize natural, TPixelSize screenDpi, TPixelSize printerDpi,
                             TPixelSize page, float widthFactor, float heightFactor,
                             int32_t horzAlign, int32_t vertAlign) {
  TPrintPlacement at;
  at.W = printedExtent(natural.cx, screenDpi.cx, printerDpi.cx, widthFactor);
  at.H = printedExtent(natural.cy, screenDpi.cy, printerDpi.cy, heightFactor);
  at.X = alignedStart(std::clamp(page.cx, 0, kMaxPrintExtent), at.W, horzAlign);
  at.Y = alignedStart(std::clamp(page.cy, 0, kMaxPrintExtent), at.H, vertAlign);
  return at;
}

std::string CentimetreText(int32_t pixels, int32_t dpi) {
  return fixed2(double(pixels) / double(std::max(dpi, 1)) * 2.54, 6) + "(cm)";
}

std::string FactorText(float factor) { return fixed2(double(factor), 5); }

bool ParseFactor(std::string_view text, float* factor) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return false;
  }
  if (digits == 0 || points > 1) return false;
  // Only digits and one point remain; from_chars reads them whatever the
  // locale's decimal separator is. It wants a digit before the point.
  const std::string s = text.front() == '.' ? "0" + std::string(text) : std::string(text);
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  *factor = float(v);
  return std::isfinite(*factor);
}

int PrintMetafileBands(const w32::Metafile& mf, const TPrintPlacement& at, TPixelSize page,
                       const TPrintBandSink& sink, uint64_t maxBandPixels) {
  if (mf.RecordCount() == 0 || at.W <= 0 || at.H <= 0) return 0;
  // The part of the page the picture covers (64-bit: X + W may pass 2^31).
  const int64_t left = std::max<int64_t>(0, at.X), top = std::max<int64_t>(0, at.Y);
  const int64_t right = std::min<int64_t>(page.cx, int64_t(at.X) + at.W);
  const int64_t bottom = std::min<int64_t>(page.cy, int64_t(at.Y) + at.H);
  if (right <= left || bottom <= top) return 0;

  const uint64_t budget = std::max<uint64_t>(maxBandPixels, 1);
  const int32_t bandW = int32_t(std::min<uint64_t>(uint64_t(right - left), budget));
  const int32_t bandH =
      int32_t(std::clamp<uint64_t>(budget / uint64_t(bandW), 1, uint64_t(bottom - top)));
  int drawn = 0;
  w32::Surface band;
  for (int64_t y = top; y < bottom; y += bandH) {
    for (int64_t x = left; x < right; x += bandW) {
      const int32_t w = int32_t(std::min<int64_t>(bandW, right - x));
      const int32_t h = int32_t(std::min<int64_t>(bandH, bottom - y));
      band.resize(w, h, 0x00FFFFFF);
      w32::HDC dc = w32::CreateSurfaceDC(&band);
      if (!dc) return drawn;
      w32::IntersectClipRect(dc, 0, 0, w, h);
      // The whole picture's rectangle, moved so that this band's corner is (0, 0).
      const w32::RECT r{w32::LONG(at.X - x), w32::LONG(at.Y - y), w32::LONG(int64_t(at.X) + at.W - x),
                        w32::LONG(int64_t(at.Y) + at.H - y)};
      w32::PlayEnhMetaFile(dc, mf, r);
      w32::DeleteDC(dc);
      ++drawn;
      const w32::RECT inked = inkedPart(band);
      if (inked.right > inked.left) sink(band, int32_t(x), int32_t(y), widened(inked, w, h));
    }
  }
  return drawn;
}

}  // namespace ox
