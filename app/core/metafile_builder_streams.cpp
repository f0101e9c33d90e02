// The unit's stream objects and the build from the drawing view.
#include "app/core/metafile_builder.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ox {

// A function-local static: one set of streams, made on the first call, that every BuildMetafile
// without its own streams argument shares, along with its Last.
TExportStreams& ExportStreams() {
  static TExportStreams streams;
  return streams;
}

TOwnTextStyles ReadOwnTextStyles(TkdFrame& view) {
  TOwnTextStyles out;
  const KernelApi& k = view.Api();
  const KDHANDLE h = view.KernelHandle();
  // Reads style after style until the kernel reports one missing, so a gap ends the list even when
  // later styles exist.
  for (int32_t style = kd::kFirstOwnStyle; style <= kd::kLastOwnStyle; ++style) {
    TOwnTextStyle s;
    if (k.kdvcl_GetTextStyle(h, style, &s.Style) == 0) break;
    char face[64] = {};
    // Takes at most 32 characters of the name, or up to its first NUL, and leaves Face empty when
    // the kernel gives no face.
    if (k.kdvcl_GetTextStyleFace(h, style, face) != 0) s.Face.assign(face, strnlen(face, 32));
    out.push_back(std::move(s));
  }
  return out;
}

namespace {

// The selected points, when the settings draw them.
std::vector<kd::PointX> SelectedPoints(TkdFrame& view, const TConvertSettings& settings) {
  std::vector<kd::PointX> out;
  if (!settings.Points || view.SelectStat() <= 0) return out;
  const KernelApi& k = view.Api();
  const KDHANDLE h = view.KernelHandle();
  // A negative count from the kernel is taken as none.
  out.resize(size_t(std::max(k.kdvcl_SelectRealpointCount(h), 0)));
  if (!out.empty()) k.kdvcl_CopySelectRealpoint(h, out.data());
  return out;
}

}  // namespace

TBuildInfo BuildMetafile(TkdFrame& view, const TTextStyles& styles,
                         const TConvertSettings& settings, int32_t DrawingScale,
                         int32_t OutputScale, w32::Metafile& mf, TExportStreams& streams,
                         const TBuildProgress& progress) {
  streams.Lines.Fill(view);
  streams.Circles.Fill(view);
  streams.Texts.Fill(view);
  streams.Solids.Fill(view);
  // Own styles are read again only with a selection, so like the streams they keep those of the
  // previous build when there is none.
  if (view.SelectStat() > 0) streams.OwnStyles = ReadOwnTextStyles(view);
  TExportRecords rec;
  rec.Lines = streams.Lines.Memory();
  rec.LineCount = streams.Lines.Count();
  rec.Circles = streams.Circles.Memory();
  rec.CircleCount = streams.Circles.Count();
  rec.Texts = streams.Texts.Memory();
  rec.TextCount = streams.Texts.Count();
  rec.Solids = streams.Solids.Memory();
  rec.SolidCount = streams.Solids.Count();
  rec.OwnStyles = streams.OwnStyles;
  const std::vector<kd::PointX> points = SelectedPoints(view, settings);
  // rec.Points points into the local vector, which lives until the build below has returned.
  rec.Points = reinterpret_cast<const uint8_t*>(points.data());
  rec.PointCount = int32_t(points.size());
  streams.Last =
      BuildMetafileFromRecords(rec, styles, settings, DrawingScale, OutputScale, mf, progress);
  return streams.Last;
}

TBuildInfo BuildMetafileFromSelection(TkdFrame& view, const TTextStyles& styles,
                                      const TConvertSettings& settings, int32_t DrawingScale,
                                      int32_t OutputScale, w32::Metafile& mf) {
  TExportRecords rec;
  // Without a selection no reader is set and every count stays 0, so the build finds nothing to
  // draw.
  if (view.SelectStat() > 0) {
    const KernelApi& k = view.Api();
    const KDHANDLE h = view.KernelHandle();
    // Wraps a kernel copy function with the handle into a TRecordReader; all four kinds pass
    // through the line copier's pointer type.
    auto reader = [h](decltype(&::kdvcl_CopySelectLineFrom) copy) {
      return [h, copy](int32_t* cursor, int32_t max, uint8_t* dst) {
        return copy(h, cursor, max, dst);
      };
    };
    rec.ReadLines = reader(k.kdvcl_CopySelectLineFrom);
    // The box comes from the kernel, so the builder need not walk the lines to size the picture.
    rec.LineBox = [h, box = k.kdvcl_SelectLineBox](float* b) { return box(h, b); };
    rec.ReadCircles = reader(k.kdvcl_CopySelectCircleFrom);
    rec.ReadTexts = reader(k.kdvcl_CopySelectTextFrom);
    rec.ReadSolids = reader(k.kdvcl_CopySelectSolidFrom);
    rec.OwnStyles = ReadOwnTextStyles(view);
  }
  const std::vector<kd::PointX> points = SelectedPoints(view, settings);
  rec.Points = reinterpret_cast<const uint8_t*>(points.data());
  rec.PointCount = int32_t(points.size());
  return BuildMetafileFromRecords(rec, styles, settings, DrawingScale, OutputScale, mf);
}

}  // namespace ox
