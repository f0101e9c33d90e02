// The EMF player: the one reader of a metafile's drawing records, and the
// interface of the outputs it drives.
//
// As Cairo replays one recording onto any surface, PlayEmfRecords reads each
// record once, checks it against its own size, decodes its fields and hands
// them to a back end: drawing onto a device context (PlayEnhMetaFile,
// dc_back_end.cpp), a PDF or SVG page (pdf_svg_page.cpp) or a placeable WMF
// (wmf_writer.cpp). No back end sees a record.
//
//   class Counter : public w32::EmfBackEnd { ... every slot ... };
//   Counter c;
//   w32::PlayEmfRecords(mf, c);
//
// What the player does with a record it cannot read whole (the back end then
// hears nothing of it):
//   - a record shorter than its fixed fields, or whose points, counts,
//     offsets, strings, regions or bitmaps run past its end, is skipped;
//   - modes outside their range (background, ROP2, fill, arc direction,
//     stretching, clip combination) are skipped, the old value stays;
//   - objects are created only at indexes 1 to kEmfMaxObjects - 1; a stock
//     object that is not a brush, pen or font is never selected;
//   - SaveDC deeper than kEmfMaxSaveDepth and RestoreDC to a level that was
//     never saved are skipped;
//   - a text without characters, of more than 2^20 of them, or of glyph
//     indexes (of a font we do not have) is skipped; advances that run past
//     the record are left out and the text comes without them;
//   - a bitmap whose header is under 12 bytes, or whose header or bits lie
//     past the end of the record, is skipped (a pattern brush made of one is
//     not created);
//   - an angle arc with angles that are not finite is skipped.
// What a back end then makes of sound fields (which sizes it draws, how much
// work it allows itself) is its own affair.
//
// The player keeps the one state all outputs share: the mapping (mapping
// mode, window, viewport, world transform) and its saved levels. Back ends
// hear the transform it makes (setTransform) and keep the rest of the device
// context's state themselves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/metafile/emf_format.h"
#include "platform/metafile/emf_mapping.h"

namespace w32 {

class Metafile;

constexpr uint32_t kEmfMaxObjects = 65536;
constexpr size_t kEmfMaxSaveDepth = 1024;

// A point of a record in logical units.
struct EmfPoint {
  double x = 0, y = 0;
};

// Pixels per millimetre of the picture's reference device (its header's
// device size over its micrometre or millimetre size; 96 dpi without one).
void EmfReferencePixelsPerMm(const EmfHeader& h, double* x, double* y);

// ---- decoded fields ------------------------------------------------------------------------

// EMR_CREATEPEN and EMR_EXTCREATEPEN. An extended pen keeps its width only
// when geometric (and under 2^31); a user style brings its dashes when there
// are at most 16 and they lie inside the record (else none).
struct EmfPen {
  uint32_t index = 0;
  bool extended = false;
  UINT style = PS_SOLID;
  double width = 0;
  UINT brushStyle = BS_SOLID;  // extended pens
  COLORREF color = 0;
  std::vector<DWORD> dashes;
};

// EMR_CREATEBRUSHINDIRECT, the fields as stored.
struct EmfBrush {
  uint32_t index = 0;
  UINT style = BS_SOLID;
  COLORREF color = 0;
  uint32_t hatch = 0;
};

// A device-independent bitmap inside a record: its BITMAPINFO (header and
// colours, at least 12 bytes) and its bits, both wholly inside the record.
struct EmfDib {
  const uint8_t* info = nullptr;
  uint32_t infoSize = 0;
  const uint8_t* bits = nullptr;
  uint32_t bitsSize = 0;
  uint32_t usage = DIB_RGB_COLORS;  // as stored
};

// EMR_CREATEDIBPATTERNBRUSHPT and EMR_CREATEMONOBRUSH.
struct EmfPatternBrush {
  uint32_t index = 0;
  bool monochrome = false;  // EMR_CREATEMONOBRUSH
  EmfDib dib;
};

// Rectangles, ellipses, round rectangles and arcs: the box, the points on
// the radials where an arc starts and ends, the corner of a round rectangle.
enum class EmfShape { Rect, Ellipse, RoundRect, Arc, ArcTo, Chord, Pie };
struct EmfShapeFields {
  EmfShape kind = EmfShape::Rect;
  RECT box{};
  EmfPoint start, end;
  SIZE corner{};
};

// The poly records of one list of points, 16-bit or 32-bit alike.
enum class EmfPoly { Polyline, Polygon, PolylineTo, PolyBezier, PolyBezierTo };

// EMR_EXTTEXTOUTW and EMR_EXTTEXTOUTA.
struct EmfText {
  EmfPoint ref;
  uint32_t options = 0;  // ETO_*
  RECT clip{};           // logical, for ETO_OPAQUE and ETO_CLIPPED
  uint32_t count = 0;    // characters (wide) or bytes
  bool wide = true;
  std::u16string_view chars;  // wide: the count UTF-16 units
  std::string_view bytes;     // EMR_EXTTEXTOUTA: the count bytes as stored
  // The advances, count of them (2 * count with ETO_PDY, x then y); empty
  // when the record gives none or they run past its end.
  std::span<const int32_t> dx;
};

// EMR_STRETCHDIBITS, EMR_SETDIBITSTODEVICE, and EMR_BITBLT and
// EMR_STRETCHBLT with a source: a DIB stretched onto a logical rectangle.
struct EmfBitmap {
  double x = 0, y = 0, w = 0, h = 0;  // destination, logical
  int xSrc = 0, ySrc = 0, wSrc = 0, hSrc = 0;
  EmfDib dib;
  DWORD rop = SRCCOPY;
};

// ---- the back end's slots -------------------------------------------------------------------
// Every slot is pure: a back end lists them all, and one it skips on purpose
// is an empty override that says why. Arrays passed in are valid only during
// the call. Coordinates are the records' logical units unless said otherwise.
class EmfBackEnd {
 public:
  virtual ~EmfBackEnd() = default;

  // State. setTransform: logical units to the reference device's pixels,
  // after every mapping record long enough to read and after RestoreDC (and
  // once before the first record).
  virtual void setTransform(const Affine& logicalToReference) = 0;
  virtual void setTextColor(COLORREF color) = 0;
  virtual void setBkColor(COLORREF color) = 0;
  virtual void setBkMode(int mode) = 0;          // TRANSPARENT or OPAQUE
  virtual void setTextAlign(UINT align) = 0;     // masked with TA_MASK
  virtual void setROP2(int rop2) = 0;            // R2_BLACK .. R2_WHITE
  virtual void setPolyFillMode(int mode) = 0;    // ALTERNATE or WINDING
  virtual void setArcDirection(int dir) = 0;     // AD_COUNTERCLOCKWISE or AD_CLOCKWISE
  virtual void setStretchBltMode(int mode) = 0;  // BLACKONWHITE .. HALFTONE
  virtual void setBrushOrg(EmfPoint p) = 0;
  virtual void saveDC() = 0;                     // fewer than kEmfMaxSaveDepth saved
  virtual void restoreDC(size_t levels) = 0;     // 1 .. the levels saved

  // Objects. Indexes of created objects are 1 .. kEmfMaxObjects - 1; a
  // creation at an index that holds an object replaces it. selectObject
  // gets an index, or ENHMETA_STOCK_OBJECT | a stock brush (WHITE_BRUSH ..
  // NULL_BRUSH), pen (WHITE_PEN .. NULL_PEN) or font (OEM_FIXED_FONT ..
  // DEFAULT_GUI_FONT but DEFAULT_PALETTE); DC_BRUSH and DC_PEN come as
  // WHITE_BRUSH and BLACK_PEN. deleteObject gets the index as stored.
  virtual void createPen(const EmfPen& pen) = 0;
  virtual void createBrush(const EmfBrush& brush) = 0;
  virtual void createPatternBrush(const EmfPatternBrush& brush) = 0;
  virtual void createFont(uint32_t index, const LOGFONTW& font) = 0;  // face name ended
  virtual void createPalette(uint32_t index) = 0;
  virtual void selectObject(uint32_t index) = 0;
  virtual void deleteObject(uint32_t index) = 0;

  // Clipping. Regions come as their rectangles in the reference device's
  // pixels, mode RGN_AND .. RGN_COPY; resetClip is RGN_COPY without a region.
  virtual void intersectClipRect(const RECT& r) = 0;
  virtual void excludeClipRect(const RECT& r) = 0;
  virtual void selectClipRegion(int mode, std::span<const RECT> deviceRects) = 0;
  virtual void resetClip() = 0;
  virtual void offsetClipRegion(int dx, int dy) = 0;
  virtual void selectClipPath(int mode) = 0;  // as stored

  // Path brackets; drawPath ends a path by filling and/or stroking it
  // (EMR_FILLPATH, EMR_STROKEPATH, EMR_STROKEANDFILLPATH).
  virtual void beginPath() = 0;
  virtual void endPath() = 0;
  virtual void closeFigure() = 0;
  virtual void abortPath() = 0;
  virtual void drawPath(bool stroke, bool fill) = 0;

  // Drawing.
  virtual void moveTo(EmfPoint p) = 0;
  virtual void lineTo(EmfPoint p) = 0;
  virtual void poly(EmfPoly kind, std::span<const EmfPoint> pts) = 0;
  // EMR_POLYPOLYLINE(16) and EMR_POLYPOLYGON(16): all the record's points,
  // and counts that add up to no more than there are points.
  virtual void polyPoly(bool closed, std::span<const EmfPoint> pts,
                        std::span<const uint32_t> counts) = 0;
  virtual void polyDraw(std::span<const EmfPoint> pts, std::span<const uint8_t> types) = 0;
  virtual void shape(const EmfShapeFields& s) = 0;
  // EMR_ANGLEARC: angles in degrees, finite.
  virtual void angleArc(EmfPoint center, double radius, double startDeg, double sweepDeg) = 0;
  virtual void setPixel(EmfPoint p, COLORREF color) = 0;
  virtual void floodFill(EmfPoint p, COLORREF color, UINT mode) = 0;  // FLOODFILLBORDER or FLOODFILLSURFACE
  // EMR_FILLRGN with its brush's index, EMR_PAINTRGN with the current brush.
  virtual void fillRegion(std::span<const RECT> deviceRects, uint32_t brush) = 0;
  virtual void paintRegion(std::span<const RECT> deviceRects) = 0;
  virtual void text(const EmfText& t) = 0;
  virtual void bitmap(const EmfBitmap& b) = 0;
  // EMR_BITBLT and EMR_STRETCHBLT without a source: the brush and the target.
  virtual void patBlt(int x, int y, int w, int h, DWORD rop) = 0;
};

// Reads mf's drawing records up to EMR_EOF and drives out with them.
void PlayEmfRecords(const Metafile& mf, EmfBackEnd& out);

// How many saved levels EMR_RESTOREDC's rel goes back from depth saved ones:
// rel < 0 that many, rel > 0 back to level rel; 0 when it names no saved level.
size_t EmfRestoreLevels(int32_t rel, size_t depth);

}  // namespace w32
