// EMF and placeable WMF files: loaded from bytes, then played onto a small
// surface, stretched and mirrored, written again as EMF and WMF, and put on
// an SVG page when the page is of a sane size: every back end of the player.
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/metafile/metafile.h"
#include "platform/metafile/pdf_svg_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  w32::Metafile mf;
  try {
    mf.LoadFromBytes(data, size);
  } catch (const w32::MetafileError&) {
    return 0;
  }
  static w32::Surface* surface = new w32::Surface(48, 32);
  w32::HDC dc = w32::CreateSurfaceDC(surface);
  w32::PlayEnhMetaFile(dc, mf, w32::RECT{0, 0, 48, 32});
  w32::PlayEnhMetaFile(dc, mf, w32::RECT{40, 30, 2, 1});
  w32::DeleteDC(dc);
  // What was read can be written again.
  (void)mf.SaveToEmfBytes();
  (void)mf.SaveToWmfBytes();
  double w = 0, h = 0;
  if (w32::VectorPageSize(mf, &w, &h) && w * h < 1e8) (void)w32::EncodeVector(mf, w32::VectorFormat::Svg);
  return 0;
}
