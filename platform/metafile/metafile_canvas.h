// A device context that records into a Metafile as EMF records.
//
//   Metafile mf;
//   mf.SetMMWidth(42200); mf.SetMMHeight(29900);
//   {
//     MetafileCanvas canvas(mf);          // the screen is the reference device
//     HDC dc = canvas.Handle();
//     SetMapMode(dc, MM_ISOTROPIC); ...   // ordinary GDI calls
//   }                                     // closing hands the records to mf
//
// The canvas replaces what the metafile held. Every state change and drawing
// call on the DC becomes EMF records (objects are created in the EMF handle
// table when first selected, stock objects are selected as 0x80000000|index,
// deletions free their slot). Text always carries its per-character advances.
// When closed, the metafile gets the records, the bounds of what was drawn in
// reference-device pixels, and the reference device's sizes; a metafile
// without a millimetre size takes it from those bounds.
#pragma once
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/metafile/metafile.h"

namespace w32 {

class EmfRecorder;

class MetafileCanvas {
 public:
  // reference: the device whose resolution the picture is made for (0: the
  // default screen, 96 dpi 1920x1080 unless the layer was told otherwise).
  explicit MetafileCanvas(Metafile& mf, HDC reference = 0);
  ~MetafileCanvas();
  MetafileCanvas(const MetafileCanvas&) = delete;
  MetafileCanvas& operator=(const MetafileCanvas&) = delete;

  HDC Handle() const { return dc_; }
  // Room for this many more bytes of records, made at once: a caller that
  // knows how much it will draw spares the buffer its growth by doubling.
  // Pages that are never written cost no memory.
  void ReserveRecords(size_t bytes);
  // Ends the recording (also done by the destructor); the DC is deleted.
  void Close();

 private:
  Metafile& mf_;
  std::shared_ptr<EmfRecorder> recorder_;
  HDC dc_ = 0;
};

}  // namespace w32
