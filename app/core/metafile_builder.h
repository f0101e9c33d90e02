// Unit UExport: the metafile builder.
//
// Turns the selected solids, lines, circles and arcs, and texts of the drawing
// view into an enhanced metafile at an output scale 1:n. The picture covers the
// bounding box of the entities plus one paper millimetre on every side; it is
// drawn in an isotropic mapping whose longer side is 8000 logical units, with
// the origin at the top-left corner and y growing downward. Pen numbers, line
// types and text styles become colours, pen widths, pen styles and fonts
// through the conversion settings. Dashed and chain lines, circles and arcs are
// drawn as their dashes (pieces of solid line), each step of the pattern a
// pixel of the picture at its own size. Points are drawn only with the
// settings' Points on, as the drawing view draws them at the picture's own
// pixel size: a pixel in the pen's colour and, from 2 pixels a drawing unit
// on, up to three rings of a pixel's width around it.
//
// Solids (a JWW drawing's filled quadrilaterals) are drawn first, under
// everything else, as polygons filled and outlined one device pixel wide in
// their own colour, or in the colour of their pen number when they have none.
// Texts of a drawing's own style (11 and up) take that style's size, the
// colour of its pen number and the face the style names when the font layer
// has it, else style 1's face; bold and italic as style 1.
//
//   ox::TBuildInfo info = ox::BuildMetafile(frame, textStyles, settings,
//                                           int(frame.NowScale()), 100, mf);
//   if (info.Built()) ... save, copy, print mf
//
// Entries the tables have no row for: line types outside 1..18 draw solid,
// pen numbers outside 1..8 draw with pen 1's colour and width, text styles
// outside 1..10 that the drawing does not have take style 1. Pen styles beyond 6 draw solid. A text whose
// height comes to less than one logical unit is not drawn (a font of height
// 0 would take its own size); with WordScale on, a drawing scale below 1
// sizes texts by the output scale. A middle-dot text that keeps a single
// cell advances by the unstretched step. Control sequences in texts (^u, ^c,
// ^d, ^o, ^b, ^B, ^n, a closing ^m) are laid out in cells as the drawing view
// lays them out, with half-size and overstruck characters.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/kdFrame.h"
#include "app/core/settings_store.h"
#include "platform/metafile/metafile.h"
#include "platform/system/status.h"

namespace ox {

using TTextStyles = std::array<TkdTextStyle, 11>;  // [1..10], paper millimetres

// A text style of the drawing's own (11 and up): its size in paper
// millimetres and its pen number, and the face it names (Shift-JIS; empty
// when it names none).
struct TOwnTextStyle {
  TkdTextStyle Style;
  std::string Face;
};
using TOwnTextStyles = std::vector<TOwnTextStyle>;  // [style - 11]

// The drawing's own text styles as the view's kernel gives them, from 11 up to
// the first it does not have (none for a JWC drawing).
TOwnTextStyles ReadOwnTextStyles(TkdFrame& view);

struct TScaledStyle {
  float Width = 0, Height = 0, Spacing = 0;  // logical units, whole numbers
};

// What a build that did not fail gave. Nothing selected is no failure: each
// caller words it as its own message (nothing to save, copy or print) and
// the command line ends with its own exit code.
enum class TBuildResult {
  Built,  // the picture is in the metafile
  Empty,  // nothing selected: the metafile is left empty
};

// The numbers of one build.
struct TBuildInfo {
  // Why nothing was built, the metafile left empty (no path; the reason is
  // the English sentence): unsupported for an output scale below 1, too_big
  // for a box that cannot be sized (coordinates out of range).
  w32::Status Status;
  TBuildResult Result = TBuildResult::Empty;  // when Status is ok
  bool Built() const { return Status.ok() && Result == TBuildResult::Built; }
  int32_t NL = 0, NC = 0, NT = 0, NS = 0;  // lines, circles, texts, solids
  int32_t NP = 0;  // points drawn (settings Points on)
  float minx = 0, maxx = 0, miny = 0, maxy = 0;  // with the margin, millimetres
  int32_t MMW = 0, MMH = 0;                      // hundredths of a millimetre
  int32_t WindowExtX = 0, WindowExtY = 0, ViewportExtX = 0, ViewportExtY = 0;
  float H = 0;  // millimetres per logical unit
  float TextScale = 0;
  std::array<int32_t, 9> PenWidthLU{};         // [1..8]
  std::array<TScaledStyle, 11> ScaledStyles{};  // [1..10]
  std::vector<TScaledStyle> OwnScaledStyles;    // [style - 11], the drawing's own
};

// Records read in chunks: copies up to max records from *cursor on into dst,
// moves the cursor, and gives how many it copied (0 at the end). Walking the
// records again starts again from a cursor of 0.
using TRecordReader = std::function<int32_t(int32_t* cursor, int32_t max, uint8_t* dst)>;

// Exchange records: lines (40 bytes each), circles (52), stream texts (192)
// and solids (48), as arrays the way the stream objects hold them (pointers may be
// unaligned), or, for a kind whose reader is set, read in chunks each time
// the builder walks them (twice: the box, then the drawing), so that a large
// selection is never copied whole.
// With ReadLines, LineBox (when set) gives the box of the lines' ends and
// their number without the records being read for it (box: least x, least y,
// greatest x, greatest y; not written when there are none).
struct TExportRecords {
  const uint8_t* Lines = nullptr;
  int32_t LineCount = 0;
  const uint8_t* Circles = nullptr;
  int32_t CircleCount = 0;
  const uint8_t* Texts = nullptr;
  int32_t TextCount = 0;
  const uint8_t* Solids = nullptr;
  int32_t SolidCount = 0;
  TRecordReader ReadLines, ReadCircles, ReadTexts, ReadSolids;
  // Points (24 bytes each), drawn only with the settings' Points on.
  const uint8_t* Points = nullptr;
  int32_t PointCount = 0;
  std::function<int32_t(float* box)> LineBox;
  // Styles of the texts above 10 (ReadOwnTextStyles).
  TOwnTextStyles OwnStyles;
};

// Progress of a build: records walked so far of the total (each record is
// walked twice, for the box and for the drawing); false stops the walk, and
// the caller, which then knows it stopped, must not use the picture.
using TBuildProgress = std::function<bool(int64_t done, int64_t total)>;

// Builds the picture of the records into mf (whatever it held is replaced).
// DrawingScale: the drawing's own scale denominator; OutputScale: that of the
// picture (at least 1). progress, when set, is called every few hundred records.
TBuildInfo BuildMetafileFromRecords(const TExportRecords& records, const TTextStyles& styles,
                                    const TConvertSettings& settings, int32_t DrawingScale,
                                    int32_t OutputScale, w32::Metafile& mf,
                                    const TBuildProgress& progress = {});

// The unit's stream objects, the drawing's own text styles they were filled
// with, and the text scale and styles of the last build.
struct TExportStreams {
  TkdLineStream Lines;
  TkdCircleStream Circles;
  TkdTextStream Texts;
  TkdSolidStream Solids;
  TOwnTextStyles OwnStyles;
  TBuildInfo Last;
};
TExportStreams& ExportStreams();

// Fills the streams from the view (with no selection mode on they keep the
// records of the previous build) and builds the picture of their records.
TBuildInfo BuildMetafile(TkdFrame& view, const TTextStyles& styles,
                         const TConvertSettings& settings, int32_t DrawingScale,
                         int32_t OutputScale, w32::Metafile& mf,
                         TExportStreams& streams = ExportStreams(),
                         const TBuildProgress& progress = {});

// The same picture read straight from the view's selection, a chunk at a time,
// without the stream objects (they are neither filled nor changed): for a
// one-off conversion of a drawing of any size. With no selection mode on the
// picture is empty.
TBuildInfo BuildMetafileFromSelection(TkdFrame& view, const TTextStyles& styles,
                                      const TConvertSettings& settings, int32_t DrawingScale,
                                      int32_t OutputScale, w32::Metafile& mf);

}  // namespace ox
