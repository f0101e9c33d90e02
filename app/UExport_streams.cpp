// The unit's stream objects and the build from the drawing view.
#include "app/UExport.h"

namespace ox {

// A function-local static: one set of streams shared by all callers, built on the first call.
TExportStreams& ExportStreams() {
  static TExportStreams streams;
  return streams;
}

TBuildInfo BuildMetafile(TkdFrame& view, const TTextStyles& styles,
                         const TConvertSettings& settings, int32_t DrawingScale,
                         int32_t OutputScale, w32::Metafile& mf, TExportStreams& streams) {
  // Each stream copies the view's current selection. Without a selection, a stream keeps its
  // earlier contents.
  streams.Lines.Fill(view);
  streams.Circles.Fill(view);
  streams.Texts.Fill(view);
  // The records point into the streams' memory, so the streams must outlive the build. The result
  // is also kept in streams.Last.
  TExportRecords rec;
  rec.Lines = streams.Lines.Memory();
  rec.LineCount = streams.Lines.Count();
  rec.Circles = streams.Circles.Memory();
  rec.CircleCount = streams.Circles.Count();
  rec.Texts = streams.Texts.Memory();
  rec.TextCount = streams.Texts.Count();
  streams.Last = BuildMetafileFromRecords(rec, styles, settings, DrawingScale, OutputScale, mf);
  return streams.Last;
}

// Reads the selection chunk by chunk through callbacks instead of copying it into streams. With no
// selection the records stay empty.
TBuildInfo BuildMetafileFromSelection(TkdFrame& view, const TTextStyles& styles,
                                      const TConvertSettings& settings, int32_t DrawingScale,
                                      int32_t OutputScale, w32::Metafile& mf) {
  TExportRecords rec;
  if (view.SelectStat() > 0) {
    const KernelApi& k = view.Api();
    const KDHANDLE h = view.KernelHandle();
    // Wraps a kernel chunk-copy function, capturing it and the handle by value, into a callable
    // over cursor, room and destination.
    auto reader = [h](decltype(&::kdvcl_CopySelectLineFrom) copy) {
      return [h, copy](int32_t* cursor, int32_t max, uint8_t* dst) {
        return copy(h, cursor, max, dst);
      };
    };
    rec.ReadLines = reader(k.kdvcl_CopySelectLineFrom);
    rec.LineBox = [h, box = k.kdvcl_SelectLineBox](float* b) { return box(h, b); };
    rec.ReadCircles = reader(k.kdvcl_CopySelectCircleFrom);
    rec.ReadTexts = reader(k.kdvcl_CopySelectTextFrom);
  }
  return BuildMetafileFromRecords(rec, styles, settings, DrawingScale, OutputScale, mf);
}

}  // namespace ox
