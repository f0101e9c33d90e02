// EMF and placeable WMF files: loaded from bytes, then played onto a small
// surface, stretched and mirrored.
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/metafile/metafile.h"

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
  return 0;
}
