// Recording hook of device contexts.
//
// A DC with a recorder (CreateRecordingDC, or SetDCRecorder on any DC) calls
// these methods for every state change and drawing operation, before it draws
// (a recording DC draws nothing). Coordinates are LOGICAL, exactly as the
// caller passed them. Objects are described in full when they are selected, so
// a writer (an EMF recorder) can emit their creation records then; handles may
// be reused after onDeleteObject. Pointers passed in are valid only during the
// call. Every method has an empty default, so a recorder overrides what it needs.
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/gdi/gdi.h"

namespace w32 {

// Full description of a GDI object at selection (or of the brush FillRect and
// FrameRect use). Only the members for `type` are set.
struct GdiObjectInfo {
  HGDIOBJ handle = 0;
  DWORD type = 0;       // OBJ_PEN, OBJ_EXTPEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_REGION
  int stockIndex = -1;  // WHITE_BRUSH ... DEFAULT_GUI_FONT for stock objects, else -1

  // OBJ_PEN: the logical pen. OBJ_EXTPEN: extPen (style, width, brush style,
  // colour, hatch) plus the user style entries; pen is also filled (style and
  // width as the nearest LOGPEN) for writers that only know simple pens.
  LOGPEN pen;
  EXTLOGPEN extPen;
  const DWORD* styleEntries = nullptr;
  DWORD styleCount = 0;

  // OBJ_BRUSH: the logical brush; for BS_PATTERN / BS_DIBPATTERN brushes the
  // pattern's pixels (top row first, 0x00RRGGBB), and whether the pattern is a
  // monochrome bitmap (its 0 bits take the text colour, 1 bits the background).
  LOGBRUSH brush;
  const Surface* pattern = nullptr;
  bool monochromePattern = false;

  // OBJ_FONT: the logical font, height and width in logical units as created.
  const LOGFONTW* font = nullptr;

  // OBJ_BITMAP: the bitmap's pixels. OBJ_REGION: its box (device units).
  const Surface* bitmap = nullptr;
  RECT region;
};

enum class ArcKind { Arc, ArcTo, Pie, Chord };

class GdiRecorder {
 public:
  virtual ~GdiRecorder() = default;

  // Objects.
  virtual void onSelectObject(const GdiObjectInfo& obj) {}
  virtual void onDeleteObject(HGDIOBJ handle) {}  // every recorder hears every deletion

  // State.
  virtual void onSetMapMode(int mode) {}
  virtual void onSetWindowOrg(int x, int y) {}
  virtual void onSetWindowExt(int cx, int cy) {}
  virtual void onSetViewportOrg(int x, int y) {}
  virtual void onSetViewportExt(int cx, int cy) {}
  virtual void onSetGraphicsMode(int mode) {}
  virtual void onSetWorldTransform(const XFORM& xf) {}
  virtual void onModifyWorldTransform(const XFORM& xf, DWORD mode) {}
  virtual void onSetTextColor(COLORREF color) {}
  virtual void onSetBkColor(COLORREF color) {}
  virtual void onSetBkMode(int mode) {}
  virtual void onSetTextAlign(UINT align) {}
  virtual void onSetROP2(int rop2) {}
  virtual void onSetStretchBltMode(int mode) {}
  virtual void onSetPolyFillMode(int mode) {}
  virtual void onSetArcDirection(int dir) {}
  virtual void onSetBrushOrg(int x, int y) {}
  virtual void onSetTextCharacterExtra(int extra) {}
  virtual void onSaveDC() {}
  virtual void onRestoreDC(int level) {}  // as passed (negative: relative)

  // Clipping. onSelectClipRgn: box in device units, null to remove the clip.
  virtual void onIntersectClipRect(const RECT& r) {}
  virtual void onSelectClipRgn(const RECT* deviceBox, int mode) {}
  virtual void onOffsetClipRgn(int dx, int dy) {}

  // Drawing.
  virtual void onMoveTo(int x, int y) {}
  virtual void onLineTo(int x, int y) {}
  // LineSegments: pairs of points, each a move to the first and a line to the
  // second (2 * segments points). By default those two calls for each pair.
  virtual void onLineSegments(const POINT* pts, size_t segments) {
    for (size_t i = 0; i < segments; ++i) {
      onMoveTo(pts[2 * i].x, pts[2 * i].y);
      onLineTo(pts[2 * i + 1].x, pts[2 * i + 1].y);
    }
  }
  virtual void onPolyline(const POINT* pts, int count) {}
  virtual void onPolylineTo(const POINT* pts, int count) {}
  virtual void onPolyPolyline(const POINT* pts, const DWORD* counts, int polys) {}
  virtual void onPolygon(const POINT* pts, int count) {}
  virtual void onPolyPolygon(const POINT* pts, const INT* counts, int polys) {}
  virtual void onRectangle(int left, int top, int right, int bottom) {}
  virtual void onRoundRect(int left, int top, int right, int bottom, int w, int h) {}
  virtual void onEllipse(int left, int top, int right, int bottom) {}
  virtual void onArc(ArcKind kind, int left, int top, int right, int bottom, int xStart,
                     int yStart, int xEnd, int yEnd) {}
  virtual void onSetPixel(int x, int y, COLORREF color) {}
  // FillRect / FrameRect with a brush that need not be selected.
  virtual void onFillRect(const RECT& r, const GdiObjectInfo& brush) {}
  virtual void onFrameRect(const RECT& r, const GdiObjectInfo& brush) {}
  virtual void onInvertRect(const RECT& r) {}
  virtual void onPatBlt(int x, int y, int w, int h, DWORD rop) {}
  virtual void onFloodFill(int x, int y, COLORREF color, UINT type) {}
  // Text in UTF-16 (TextOutA/ExtTextOutA arrive converted). rect may be null;
  // dx (count entries, or 2*count with ETO_PDY) may be null.
  virtual void onTextOutW(int x, int y, UINT options, const RECT* rect, std::u16string_view text,
                          const INT* dx) {}
  // BitBlt / StretchBlt: src null for operations without a source; else the
  // source pixels and the source rectangle in source DEVICE pixels.
  virtual void onStretchBlt(int x, int y, int w, int h, const Surface* src, int xSrc, int ySrc,
                            int wSrc, int hSrc, DWORD rop) {}
  // StretchDIBits / SetDIBitsToDevice: the DIB exactly as given (info of
  // infoSize bytes including the colour table, bits of bitsSize bytes).
  virtual void onStretchDIBits(int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                               int wSrc, int hSrc, const BITMAPINFO* info, size_t infoSize,
                               const void* bits, size_t bitsSize, UINT usage, DWORD rop) {}
};

}  // namespace w32
