// Device contexts, GDI objects and the raster back end.
//
// Every handle (DC, pen, brush, font, bitmap, region) is a 32-bit number
// indexing a table of the layer; 0 is never valid. Drawing is aliased, as
// GDI draws: LineTo leaves out its last pixel, boxes exclude their right and
// bottom edges, and every primitive touches each pixel at most once so that
// R2_XORPEN / R2_NOTXORPEN drawn twice give back the pixels exactly.
//
// A DC draws on a w32::Surface (the caller's for CreateSurfaceDC, a bitmap's
// for memory DCs) or only records (CreateRecordingDC): then every state change
// and drawing call goes, in logical coordinates, to a GdiRecorder.
//
// Pixel rules: device coordinates are pixel centres; a cosmetic pen (width 0
// or 1, or a geometric width below 2 device pixels) draws one-pixel lines, and
// its styles (PS_DASH 18/6, PS_DOT 3/3, PS_DASHDOT 9/6/3/6, PS_DASHDOTDOT
// 9/3/3/3/3/3 pixels) run on across the segments of a polyline and across
// LineTo calls until the next MoveToEx; gaps take the background colour in
// OPAQUE mode. Wider pens are geometric: round caps and joins for CreatePen,
// the ExtCreatePen caps/joins/user dashes otherwise. Without a pen, Rectangle,
// Ellipse and RoundRect fill a box one pixel smaller to the right and bottom,
// as GDI does. Hatch brushes are 8x8 tiles aligned to the device origin plus
// the brush origin. Everything runs on one thread: nothing here locks.
//
// Font structures (LOGFONTA/W, TEXTMETRICW...) live in font.h; they are only
// declared here so this header stays light.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/gdi/surface.h"
#include "platform/system/w32types.h"

namespace w32 {

struct LOGFONTA;
struct LOGFONTW;
struct TEXTMETRICW;
struct TEXTMETRICA;
class GdiRecorder;

using INT = int32_t;
using ULONG_PTR = uintptr_t;

// ---- Object types (GetObjectType) ------------------------------------------
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_METADC = 4;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_METAFILE = 9;
constexpr DWORD OBJ_MEMDC = 10;
constexpr DWORD OBJ_EXTPEN = 11;
constexpr DWORD OBJ_ENHMETADC = 12;
constexpr DWORD OBJ_ENHMETAFILE = 13;

// ---- Pens -------------------------------------------------------------------
constexpr UINT PS_SOLID = 0;
constexpr UINT PS_DASH = 1;        // 18 on, 6 off
constexpr UINT PS_DOT = 2;         // 3 on, 3 off
constexpr UINT PS_DASHDOT = 3;     // 9 on, 6 off, 3 on, 6 off
constexpr UINT PS_DASHDOTDOT = 4;  // 9 on, 3 off, 3 on, 3 off, 3 on, 3 off
constexpr UINT PS_NULL = 5;
constexpr UINT PS_INSIDEFRAME = 6;
constexpr UINT PS_USERSTYLE = 7;
constexpr UINT PS_ALTERNATE = 8;
constexpr UINT PS_STYLE_MASK = 0x0000000F;
constexpr UINT PS_ENDCAP_ROUND = 0x00000000;
constexpr UINT PS_ENDCAP_SQUARE = 0x00000100;
constexpr UINT PS_ENDCAP_FLAT = 0x00000200;
constexpr UINT PS_ENDCAP_MASK = 0x00000F00;
constexpr UINT PS_JOIN_ROUND = 0x00000000;
constexpr UINT PS_JOIN_BEVEL = 0x00001000;
constexpr UINT PS_JOIN_MITER = 0x00002000;
constexpr UINT PS_JOIN_MASK = 0x0000F000;
constexpr UINT PS_COSMETIC = 0x00000000;
constexpr UINT PS_GEOMETRIC = 0x00010000;
constexpr UINT PS_TYPE_MASK = 0x000F0000;

struct LOGPEN {
  UINT lopnStyle = PS_SOLID;
  POINT lopnWidth;  // only x is used
  COLORREF lopnColor = 0;
};

// ---- Brushes ----------------------------------------------------------------
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = 1;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;
constexpr UINT BS_DIBPATTERN = 5;
constexpr UINT BS_DIBPATTERNPT = 6;

constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;  // top-left to bottom-right
constexpr int HS_BDIAGONAL = 3;  // bottom-left to top-right
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

struct LOGBRUSH {
  UINT lbStyle = BS_SOLID;
  COLORREF lbColor = 0;
  ULONG_PTR lbHatch = 0;  // HS_* for BS_HATCHED, the HBITMAP for BS_PATTERN
};

// Geometric / extended pen (ExtCreatePen). Style entries only for PS_USERSTYLE.
struct EXTLOGPEN {
  DWORD elpPenStyle = PS_SOLID;
  DWORD elpWidth = 0;
  UINT elpBrushStyle = BS_SOLID;
  COLORREF elpColor = 0;
  ULONG_PTR elpHatch = 0;
  DWORD elpNumEntries = 0;
  DWORD elpStyleEntry[1] = {0};
};

// ---- Stock objects ----------------------------------------------------------
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int DEFAULT_PALETTE = 15;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;
constexpr int DC_BRUSH = 18;
constexpr int DC_PEN = 19;

// ---- Drawing modes (SetROP2) -------------------------------------------------
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// ---- Background, text alignment, text output ---------------------------------
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT TA_RTLREADING = 256;
constexpr UINT TA_MASK = TA_BASELINE + TA_CENTER + TA_UPDATECP + TA_RTLREADING;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;
constexpr UINT ETO_GLYPH_INDEX = 0x0010;
constexpr UINT ETO_PDY = 0x2000;

// ---- Mapping modes, graphics mode -------------------------------------------------
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;

constexpr DWORD MWT_IDENTITY = 1;
constexpr DWORD MWT_LEFTMULTIPLY = 2;
constexpr DWORD MWT_RIGHTMULTIPLY = 3;

struct XFORM {
  float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
};

// ---- Fill modes, arcs, flood fill -----------------------------------------------
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;

constexpr UINT FLOODFILLBORDER = 0;
constexpr UINT FLOODFILLSURFACE = 1;

// ---- Raster operations (BitBlt, StretchBlt, PatBlt, StretchDIBits) ---------------
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

// ---- Regions and clipping (rectangles only) -------------------------------------
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// ---- Device capabilities ------------------------------------------------------------
constexpr int DRIVERVERSION = 0;
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;   // millimetres
constexpr int VERTSIZE = 6;   // millimetres
constexpr int HORZRES = 8;    // pixels
constexpr int VERTRES = 10;   // pixels
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMBRUSHES = 16;
constexpr int NUMPENS = 18;
constexpr int NUMFONTS = 22;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int ASPECTX = 40;
constexpr int ASPECTY = 42;
constexpr int ASPECTXY = 44;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

constexpr int DT_PLOTTER = 0;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_METAFILE = 5;

// What GetDeviceCaps answers for one DC. Surface and recording DCs start with
// the default (a 96 dpi 1920x1080 screen unless SetDefaultDeviceCaps changed it).
struct DeviceCaps {
  int horzRes = 1920;
  int vertRes = 1080;
  int logPixelsX = 96;
  int logPixelsY = 96;
  int horzSizeMm = 508;  // horzRes / logPixelsX * 25.4, rounded
  int vertSizeMm = 286;
  int technology = DT_RASDISPLAY;
  int bitsPixel = 32;
  int physicalOffsetX = 0;  // printers: printable area offset in pixels
  int physicalOffsetY = 0;
  int physicalWidth = 0;    // printers: whole page in pixels (0: same as res)
  int physicalHeight = 0;
};

// ---- Bitmaps and DIBs ----------------------------------------------------------------
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 32;
  void* bmBits = nullptr;
};

struct BITMAPINFOHEADER {
  DWORD biSize = 40;
  LONG biWidth = 0;
  LONG biHeight = 0;  // > 0 bottom-up, < 0 top-down
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = BI_RGB;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// Bytes of one DIB row: width * bits rounded up to 32 bits.
constexpr size_t DibRowBytes(int width, int bitCount) {
  return ((size_t(width < 0 ? 0 : width) * size_t(bitCount) + 31) / 32) * 4;
}
// Number of colour table entries a header implies (0 for 16/24/32 bpp BI_RGB;
// 3 masks for BI_BITFIELDS are counted separately).
int DibColorCount(const BITMAPINFOHEADER& h);

// Decodes an in-memory DIB (header + colour table + bits, 1/4/8/16/24/32 bpp,
// BI_RGB or BI_BITFIELDS, RLE4/RLE8, top-down or bottom-up) into a top-down
// surface. infoSize and bitsSize bound what is read; false on damaged input.
bool DecodeDib(const BITMAPINFO* info, size_t infoSize, const void* bits, size_t bitsSize,
               Surface& out);
// A packed DIB (header, colours, then bits in one block).
bool DecodePackedDib(const void* packed, size_t size, Surface& out);

// ---- Device contexts ---------------------------------------------------------------------
HDC CreateSurfaceDC(Surface* s);  // draws on s; the caller keeps s alive until DeleteDC
HDC CreateCompatibleDC(HDC hdc);  // memory DC with a 1x1 bitmap selected (hdc may be 0)
// A DC that records everything to `recorder` and rasterises nothing. It answers
// GetDeviceCaps like `reference` (or the default screen when 0).
HDC CreateRecordingDC(std::shared_ptr<GdiRecorder> recorder, HDC reference = 0);
BOOL DeleteDC(HDC hdc);

// Our helpers around DCs.
Surface* GetDCSurface(HDC hdc);           // null for recording DCs and bad handles
GdiRecorder* GetDCRecorder(HDC hdc);      // null when the DC does not record
BOOL SetDCRecorder(HDC hdc, std::shared_ptr<GdiRecorder> recorder);  // also record (null: stop)
BOOL SetDCDeviceCaps(HDC hdc, const DeviceCaps& caps);
BOOL GetDCDeviceCaps(HDC hdc, DeviceCaps* caps);
void SetDefaultDeviceCaps(const DeviceCaps& caps);
DeviceCaps GetDefaultDeviceCaps();
BOOL ResetDC(HDC hdc);  // back to the default state (objects, modes, mapping, clip)

int GetDeviceCaps(HDC hdc, int index);
int SaveDC(HDC hdc);                 // returns the new save level, 0 on failure
BOOL RestoreDC(HDC hdc, int level);  // level > 0 absolute, < 0 relative

// ---- Objects ---------------------------------------------------------------------------------
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD styleCount,
                  const DWORD* styleEntries);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);  // copies the bitmap's pixels
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HBRUSH CreateDIBPatternBrushPt(const void* packedDib, UINT usage);  // header+colours+bits
// Bounded form of CreateDIBPatternBrushPt for outside input.
HBRUSH CreateDIBPatternBrushFromData(const void* packedDib, size_t size, UINT usage);
HFONT CreateFontIndirectA(const LOGFONTA* lf);
HFONT CreateFontIndirectW(const LOGFONTW* lf);
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);  // previous object of that kind (regions: region type)
BOOL DeleteObject(HGDIOBJ obj);              // FALSE for bad handles; stock objects stay
DWORD GetObjectType(HGDIOBJ obj);            // 0 for bad handles
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
// Pens -> LOGPEN (EXTLOGPEN for ExtCreatePen pens), brushes -> LOGBRUSH,
// bitmaps -> BITMAP, fonts -> LOGFONTW (GetObjectA: LOGFONTA). With out null,
// returns the size needed.
int GetObjectW(HGDIOBJ obj, int size, void* out);
int GetObjectA(HGDIOBJ obj, int size, void* out);
inline int GetObject(HGDIOBJ obj, int size, void* out) { return GetObjectW(obj, size, out); }

// Our helpers for the description of an object (fonts, patterns).
const LOGFONTW* GetFontLogFont(HFONT font);           // null for bad handles
const Surface* GetBrushPattern(HBRUSH brush);          // BS_PATTERN / BS_DIBPATTERN pixels

// ---- Bitmaps -----------------------------------------------------------------------------------
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);  // white-filled 32-bit
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
HBITMAP CreateBitmapFromSurface(Surface s);
Surface* GetBitmapSurface(HBITMAP bitmap);  // null for bad handles; valid until DeleteObject
// Rows of a bitmap as a DIB (24 or 32 bpp; bottom-up unless biHeight < 0). With
// bits null only fills the header. Returns the number of lines copied.
int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* bmi,
              UINT usage);

// ---- Regions and clipping (rectangular) ------------------------------------------------------------
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* r);
int GetRgnBox(HRGN rgn, RECT* r);
int SelectClipRgn(HDC hdc, HRGN rgn);  // rgn in device units; 0 removes the clip
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);  // logical
int OffsetClipRgn(HDC hdc, int dx, int dy);                                // logical
int GetClipBox(HDC hdc, RECT* r);                                          // logical

// ---- Attributes --------------------------------------------------------------------------------------
COLORREF SetTextColor(HDC hdc, COLORREF color);  // returns the previous (CLR_INVALID on error)
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);  // GDI_ERROR on error
UINT GetTextAlign(HDC hdc);
int SetROP2(HDC hdc, int rop2);
int GetROP2(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);
int SetPolyFillMode(HDC hdc, int mode);
int GetPolyFillMode(HDC hdc);
int SetArcDirection(HDC hdc, int dir);
int GetArcDirection(HDC hdc);
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC hdc, POINT* org);
int SetTextCharacterExtra(HDC hdc, int extra);
int GetTextCharacterExtra(HDC hdc);
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ---- Coordinates -------------------------------------------------------------------------------------------
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC hdc, POINT* org);
BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL GetWindowExtEx(HDC hdc, SIZE* ext);
BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC hdc, POINT* org);
BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old);
BOOL GetViewportExtEx(HDC hdc, SIZE* ext);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, POINT* old);
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old);
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, SIZE* old);
int SetGraphicsMode(HDC hdc, int mode);
int GetGraphicsMode(HDC hdc);
BOOL SetWorldTransform(HDC hdc, const XFORM* xf);  // needs GM_ADVANCED
BOOL ModifyWorldTransform(HDC hdc, const XFORM* xf, DWORD mode);
BOOL GetWorldTransform(HDC hdc, XFORM* xf);
BOOL LPtoDP(HDC hdc, POINT* pts, int count);
BOOL DPtoLP(HDC hdc, POINT* pts, int count);

// ---- Lines and shapes -----------------------------------------------------------------------------------------
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL GetCurrentPositionEx(HDC hdc, POINT* pos);
BOOL LineTo(HDC hdc, int x, int y);
// Separate straight lines of the selected pen: for each of the segments pairs
// of points in pts, a MoveToEx to the first and a LineTo to the second, with
// the same result (a recording DC takes them in one call: the metafile
// builder's path). The current position ends at the last point.
// DrawLineSegments below is the redraw's batch, with pens and pixels.
BOOL LineSegments(HDC hdc, const POINT* pts, int segments);
BOOL Polyline(HDC hdc, const POINT* pts, int count);
BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count);
BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys);
BOOL Polygon(HDC hdc, const POINT* pts, int count);
BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys);
// Many separate lines in one call, for redraws of whole drawings. Each entry
// is SelectObject(select) when select is not 0, then MoveToEx(x1, y1) and
// LineTo(x2, y2), or SetPixel(x1, y1, pixel) when pixel is not CLR_INVALID.
// The pixels, the DC's state afterwards and what a recording DC records are
// those of the calls one by one; for solid pens of width 0 the pen, the
// drawing mode and the clip are worked out once per pen change, not per line.
struct LineSegment {
  int x1, y1, x2, y2;
  HPEN select;     // 0: the selected pen stays
  COLORREF pixel;  // CLR_INVALID (0xFFFFFFFF): a line
};
BOOL DrawLineSegments(HDC hdc, const LineSegment* segs, size_t count);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd);
BOOL ArcTo(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd);
BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
         int yEnd);
BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
           int yEnd);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);  // the colour set, CLR_INVALID (-1) outside
BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);                   // CLR_INVALID outside the clip
int FillRect(HDC hdc, const RECT* r, HBRUSH brush);        // brush may be a stock object
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush);
BOOL InvertRect(HDC hdc, const RECT* r);
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
BOOL FloodFill(HDC hdc, int x, int y, COLORREF border);
BOOL ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type);

// ---- Text ---------------------------------------------------------------------------------------------------------
BOOL TextOutA(HDC hdc, int x, int y, const char* sjis, int count);  // Shift-JIS bytes
BOOL TextOutW(HDC hdc, int x, int y, const char16_t* text, int count);
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, const char* sjis,
                 UINT count, const INT* dx);
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, const char16_t* text,
                 UINT count, const INT* dx);
BOOL GetTextExtentPoint32A(HDC hdc, const char* sjis, int count, SIZE* size);
BOOL GetTextExtentPoint32W(HDC hdc, const char16_t* text, int count, SIZE* size);
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* tm);
BOOL GetTextMetricsA(HDC hdc, TEXTMETRICA* tm);

// ---- Bit blocks --------------------------------------------------------------------------------------------------------
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                int wSrc, int hSrc, DWORD rop);
// Returns the number of scan lines drawn (0 on failure). Reads at most what the
// header says; use StretchDIBitsChecked for bits of a known size.
int StretchDIBits(HDC hdc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc, int wSrc,
                  int hSrc, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int StretchDIBitsChecked(HDC hdc, int xDst, int yDst, int wDst, int hDst, int xSrc, int ySrc,
                         int wSrc, int hSrc, const void* bits, size_t bitsSize,
                         const BITMAPINFO* info, size_t infoSize, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDst, int yDst, DWORD w, DWORD h, int xSrc, int ySrc,
                      UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
                      UINT usage);
// Draws a surface's pixels [xSrc,ySrc,wSrc,hSrc] to a logical rectangle (our helper).
BOOL StretchSurface(HDC hdc, int xDst, int yDst, int wDst, int hDst, const Surface& src, int xSrc,
                    int ySrc, int wSrc, int hSrc, DWORD rop);

}  // namespace w32
