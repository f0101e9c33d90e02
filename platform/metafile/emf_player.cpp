// The EMF player: reads each drawing record once, against its own size, and
// drives a back end with its fields (see emf_player.h for what is skipped).
//
// Every record type the player knows is named in one case below, and this
// file is the only one that reads a record's fields: tests/platform_metafile
// checks that no back end includes a record type or reads an EmfRecord.
#include "platform/metafile/emf_player.h"

#include <cmath>
#include <string>
#include <vector>

#include "platform/metafile/metafile.h"

namespace w32 {

namespace {

// The high bit that marks a stock object in an EMR_SELECTOBJECT index; selectObject tests it and
// masks it off.
constexpr uint32_t kStock = ENHMETA_STOCK_OBJECT;
// Upper bound on a text record's character count, 0x100000 (2^20); larger counts skip the whole
// record before anything is copied.
constexpr uint32_t kMaxTextChars = 0x100000;

// Reads six consecutive 32-bit floats (24 bytes) as an XFORM; callers check the record holds
// offset plus 24, e.g. has(0, 32) for offset 8.
XFORM readXform(const EmfRecord& r, size_t off) {
  XFORM x;
  x.eM11 = r.f32(off);
  x.eM12 = r.f32(off + 4);
  x.eM21 = r.f32(off + 8);
  x.eM22 = r.f32(off + 12);
  x.eDx = r.f32(off + 16);
  x.eDy = r.f32(off + 20);
  return x;
}

// count points at offset, 16-bit (small) or 32-bit pairs; false when they do
// not all lie inside the record.
bool readPoints(const EmfRecord& r, size_t offset, uint32_t count, bool small,
                std::vector<EmfPoint>& out) {
  // Each point is two int16 (4 bytes) or two int32 (8 bytes).
  size_t each = small ? 4 : 8;
  // The product is taken in size_t so a huge count cannot wrap in 32 bits; a count of 0 always
  // passes and yields an empty list.
  if (!r.has(offset, size_t(count) * each)) return false;
  out.resize(count);
  // The cursor walks the record's bytes directly; the has() check above guarantees every read
  // stays inside.
  const uint8_t* p = r.data + offset;
  for (uint32_t i = 0; i < count; ++i, p += each) {
    if (small) out[i] = EmfPoint{double(rdI16(p)), double(rdI16(p + 2))};
    else out[i] = EmfPoint{double(rdI32(p)), double(rdI32(p + 4))};
  }
  return true;
}

// The rectangles of an RGNDATA block of cb bytes at offset; false when the
// block or its count of rectangles does not fit.
bool readRegion(const EmfRecord& r, size_t offset, uint32_t cb, std::vector<RECT>& out) {
  // An RGNDATA header is 32 bytes, so anything smaller cannot hold even an empty region; the
  // rectangle count sits at byte 8 of it.
  if (cb < 32 || !r.has(offset, cb)) return false;
  uint32_t n = r.u32(offset + 8);
  // Dividing instead of multiplying keeps the check free of overflow: for cb = 80 at most (80 -
  // 32) / 16 = 3 rectangles of 16 bytes fit.
  if (n > (cb - 32) / 16) return false;
  // The shared buffer is cleared only once the block is known to fit, so a failed read leaves the
  // old rectangles untouched.
  out.clear();
  for (uint32_t i = 0; i < n; ++i) out.push_back(r.rect(offset + 32 + size_t(i) * 16));
  return true;
}

// A DIB at the given offsets and sizes of the record; false when its header
// is under 12 bytes or either part runs past the end.
bool readDib(const EmfRecord& r, uint32_t offInfo, uint32_t cbInfo, uint32_t offBits,
             uint32_t cbBits, uint32_t usage, EmfDib& out) {
  // Both the header and the bits must lie wholly inside the record; the DIB keeps pointers into
  // the record, not copies.
  if (cbInfo < 12 || !r.has(offInfo, cbInfo) || !r.has(offBits, cbBits)) return false;
  out = EmfDib{r.data + offInfo, cbInfo, r.data + offBits, cbBits, usage};
  return true;
}

bool createdIndexOk(uint32_t ih) { return ih != 0 && ih < kEmfMaxObjects; }  // 0: the metafile

bool readPen(const EmfRecord& r, EmfPen& out) {
  // Resetting first clears the dashes and extended fields left by the previous pen, since pen_ is
  // reused for every pen record.
  out = EmfPen{};
  if (r.type == EMR_CREATEPEN) {
    // EMR_CREATEPEN: index at 8, style at 12, width at 16, colour at 24, 28 bytes in all.
    if (!r.has(0, 28)) return false;
    out.index = r.u32(8);
    out.style = r.u32(12);
    out.width = r.i32(16);
    // The top byte of the stored colour is dropped so only the RGB bytes reach the back end.
    out.color = r.u32(24) & 0x00FFFFFF;
    return true;
  }
  // EMR_EXTCREATEPEN's fixed part runs to byte 52, where the user-style dash entries begin.
  if (!r.has(0, 52)) return false;
  out.index = r.u32(8);
  out.extended = true;
  out.style = r.u32(28);
  // Widths above 0x7FFFFFFF become 0, and cosmetic pens lose their width altogether.
  out.width = r.u32(32) > 0x7FFFFFFF ? 0 : double(r.u32(32));
  if ((out.style & PS_TYPE_MASK) != PS_GEOMETRIC) out.width = 0;
  out.brushStyle = r.u32(36);
  out.color = r.u32(40) & 0x00FFFFFF;
  // Dash count at 48; dashes are read only for PS_USERSTYLE, at most 16 of them, and only when all
  // lie in the record, otherwise the pen has none.
  uint32_t ns = r.u32(48);
  if ((out.style & PS_STYLE_MASK) == PS_USERSTYLE && ns <= 16 && r.has(52, size_t(ns) * 4))
    for (uint32_t i = 0; i < ns; ++i) out.dashes.push_back(r.u32(52 + size_t(i) * 4));
  return true;
}

bool readFont(const EmfRecord& r, uint32_t& index, LOGFONTW& lf) {
  // 104 bytes cover the index at 8 plus a 92-byte LOGFONTW starting at 12.
  if (!r.has(0, 104)) return false;
  index = r.u32(8);
  lf = LOGFONTW{};
  lf.lfHeight = r.i32(12);
  lf.lfWidth = r.i32(16);
  lf.lfEscapement = r.i32(20);
  lf.lfOrientation = r.i32(24);
  lf.lfWeight = r.i32(28);
  lf.lfItalic = r.data[32];
  lf.lfUnderline = r.data[33];
  lf.lfStrikeOut = r.data[34];
  lf.lfCharSet = r.data[35];
  lf.lfOutPrecision = r.data[36];
  lf.lfClipPrecision = r.data[37];
  lf.lfQuality = r.data[38];
  lf.lfPitchAndFamily = r.data[39];
  // The face name is 32 UTF-16 units starting at byte 40; the last one is forced to 0 so the name
  // always ends inside the array.
  for (int i = 0; i < 32; ++i) lf.lfFaceName[i] = char16_t(rdU16(r.data + 40 + 2 * i));
  lf.lfFaceName[31] = 0;
  return true;
}

// EMR_RECTANGLE, EMR_ELLIPSE, EMR_ROUNDRECT, EMR_ARC, EMR_ARCTO, EMR_CHORD
// and EMR_PIE (the record's cases name them; here only their layouts).
bool readShape(const EmfRecord& r, EmfShapeFields& out) {
  // Starting from defaults leaves start, end and corner zero for kinds that do not store them.
  out = EmfShapeFields{};
  const uint32_t t = r.type;
  if (t == EMR_RECTANGLE || t == EMR_ELLIPSE) {
    if (!r.has(0, 24)) return false;
    out.kind = t == EMR_RECTANGLE ? EmfShape::Rect : EmfShape::Ellipse;
  } else if (t == EMR_ROUNDRECT) {
    if (!r.has(0, 32)) return false;
    out.kind = EmfShape::RoundRect;
    out.corner = SIZE{r.i32(24), r.i32(28)};
  } else {
    // The arc family stores the box and then the start and end radial points at 24 and 32, needing
    // 40 bytes.
    if (!r.has(0, 40)) return false;
    out.kind = t == EMR_ARC     ? EmfShape::Arc
               : t == EMR_ARCTO ? EmfShape::ArcTo
               : t == EMR_CHORD ? EmfShape::Chord
                                : EmfShape::Pie;
    out.start = EmfPoint{double(r.i32(24)), double(r.i32(28))};
    out.end = EmfPoint{double(r.i32(32)), double(r.i32(36))};
  }
  // Every branch has checked at least 24 bytes, so the box at 8 to 24 is always inside.
  out.box = r.rect(8);
  return true;
}

class Player {
 public:
  // Reference pixels per millimetre come from the header before any record, because setMapMode's
  // metric extents read them.
  Player(const Metafile& mf, EmfBackEnd& out) : mf_(mf), out_(out) {
    EmfReferencePixelsPerMm(mf.Header(), &map_.pxPerMmX, &map_.pxPerMmY);
  }

  void play() {
    // Back ends get the identity-derived transform before the first record, even if the stream
    // never touches the mapping.
    out_.setTransform(map_.toDevice());
    for (EmfRecord r : mf_) {
      // Records after EMR_EOF are never read.
      if (r.type == EMR_EOF) break;
      record(r);
    }
  }

 private:
  void record(const EmfRecord& r) {
    switch (r.type) {
      // ---- mapping: the player's own state ----
      case EMR_SETMAPMODE:
        // The comma operator ties mapped() to the size check, so a transform goes out after every
        // readable mapping record even when the setter ignored the value.
        if (r.has(0, 12)) map_.setMapMode(r.i32(8)), mapped();
        break;
      case EMR_SETWINDOWEXTEX:
        if (r.has(0, 16)) map_.setWindowExt(r.i32(8), r.i32(12)), mapped();
        break;
      case EMR_SETWINDOWORGEX:
        if (r.has(0, 16)) map_.wox = r.i32(8), map_.woy = r.i32(12), mapped();
        break;
      case EMR_SETVIEWPORTEXTEX:
        if (r.has(0, 16)) map_.setViewportExt(r.i32(8), r.i32(12)), mapped();
        break;
      case EMR_SETVIEWPORTORGEX:
        if (r.has(0, 16)) map_.vox = r.i32(8), map_.voy = r.i32(12), mapped();
        break;
      case EMR_SCALEVIEWPORTEXTEX:
        if (r.has(0, 24)) map_.scaleViewportExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20)), mapped();
        break;
      case EMR_SCALEWINDOWEXTEX:
        if (r.has(0, 24)) map_.scaleWindowExt(r.i32(8), r.i32(12), r.i32(16), r.i32(20)), mapped();
        break;
      case EMR_SETWORLDTRANSFORM:
        if (r.has(0, 32)) map_.setWorld(readXform(r, 8)), mapped();
        break;
      case EMR_MODIFYWORLDTRANSFORM:
        // The modify mode follows the 24-byte XFORM at offset 32.
        if (r.has(0, 36)) map_.modifyWorld(readXform(r, 8), r.u32(32)), mapped();
        break;

      // ---- attributes ----
      case EMR_SETTEXTCOLOR:
        if (r.has(0, 12)) out_.setTextColor(r.u32(8) & 0x00FFFFFF);
        break;
      case EMR_SETBKCOLOR:
        if (r.has(0, 12)) out_.setBkColor(r.u32(8) & 0x00FFFFFF);
        break;
      case EMR_SETBKMODE:
        if (r.has(0, 12) && (r.i32(8) == TRANSPARENT || r.i32(8) == OPAQUE)) out_.setBkMode(r.i32(8));
        break;
      case EMR_SETTEXTALIGN:
        if (r.has(0, 12)) out_.setTextAlign(r.u32(8) & TA_MASK);
        break;
      case EMR_SETROP2:
        if (r.has(0, 12) && r.i32(8) >= R2_BLACK && r.i32(8) <= R2_WHITE) out_.setROP2(r.i32(8));
        break;
      case EMR_SETPOLYFILLMODE:
        if (r.has(0, 12) && (r.i32(8) == ALTERNATE || r.i32(8) == WINDING))
          out_.setPolyFillMode(r.i32(8));
        break;
      case EMR_SETARCDIRECTION:
        if (r.has(0, 12) && (r.i32(8) == AD_CLOCKWISE || r.i32(8) == AD_COUNTERCLOCKWISE))
          out_.setArcDirection(r.i32(8));
        break;
      case EMR_SETSTRETCHBLTMODE:
        if (r.has(0, 12) && r.i32(8) >= BLACKONWHITE && r.i32(8) <= HALFTONE)
          out_.setStretchBltMode(r.i32(8));
        break;
      case EMR_SETBRUSHORGEX:
        if (r.has(0, 16)) out_.setBrushOrg(point(r, 8));
        break;
      case EMR_SAVEDC:
        // The mapping is pushed beside the back end's save so both stacks stay the same depth;
        // past kEmfMaxSaveDepth neither grows.
        if (saved_.size() < kEmfMaxSaveDepth) {
          saved_.push_back(map_);
          out_.saveDC();
        }
        break;
      case EMR_RESTOREDC:
        if (r.has(0, 12)) restoreDC(r.i32(8));
        break;

      // ---- objects ----
      case EMR_CREATEPEN:
      case EMR_EXTCREATEPEN:
        // The pen is only handed on when it decoded and its index is usable; pen_ is a member so
        // its dash vector is reused.
        if (readPen(r, pen_) && createdIndexOk(pen_.index)) out_.createPen(pen_);
        break;
      case EMR_CREATEBRUSHINDIRECT:
        if (r.has(0, 24) && createdIndexOk(r.u32(8)))
          out_.createBrush(EmfBrush{r.u32(8), r.u32(12), r.u32(16) & 0x00FFFFFF, r.u32(20)});
        break;
      case EMR_CREATEDIBPATTERNBRUSHPT:
      case EMR_CREATEMONOBRUSH:
        // The if-initializer scopes b to this statement; the usage field at 12 travels with the
        // DIB.
        if (EmfPatternBrush b; r.has(0, 32) && createdIndexOk(r.u32(8)) &&
                               readDib(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), r.u32(12), b.dib)) {
          b.index = r.u32(8);
          b.monochrome = r.type == EMR_CREATEMONOBRUSH;
          out_.createPatternBrush(b);
        }
        break;
      case EMR_EXTCREATEFONTINDIRECTW:
        // ih stays 0 if the font does not decode, which createdIndexOk also rejects.
        if (uint32_t ih = 0; readFont(r, ih, font_) && createdIndexOk(ih)) out_.createFont(ih, font_);
        break;
      case EMR_CREATEPALETTE:
        if (r.has(0, 12) && createdIndexOk(r.u32(8))) out_.createPalette(r.u32(8));
        break;
      case EMR_SELECTOBJECT:
        if (r.has(0, 12)) selectObject(r.u32(8));
        break;
      case EMR_DELETEOBJECT:
        if (r.has(0, 12)) out_.deleteObject(r.u32(8));
        break;

      // ---- clipping ----
      case EMR_INTERSECTCLIPRECT:
        if (r.has(0, 24)) out_.intersectClipRect(r.rect(8));
        break;
      case EMR_EXCLUDECLIPRECT:
        if (r.has(0, 24)) out_.excludeClipRect(r.rect(8));
        break;
      case EMR_EXTSELECTCLIPRGN:
        // Region byte count at 8, combine mode at 12, the region itself from 16.
        if (r.has(0, 16)) selectClipRegion(r, r.u32(8), r.i32(12));
        break;
      case EMR_OFFSETCLIPRGN:
        if (r.has(0, 16)) out_.offsetClipRegion(r.i32(8), r.i32(12));
        break;
      case EMR_SELECTCLIPPATH:
        if (r.has(0, 12)) out_.selectClipPath(r.i32(8));
        break;

      // ---- paths ----
      case EMR_BEGINPATH: out_.beginPath(); break;
      case EMR_ENDPATH: out_.endPath(); break;
      case EMR_CLOSEFIGURE: out_.closeFigure(); break;
      case EMR_ABORTPATH: out_.abortPath(); break;
      case EMR_FILLPATH: out_.drawPath(false, true); break;
      case EMR_STROKEPATH: out_.drawPath(true, false); break;
      case EMR_STROKEANDFILLPATH: out_.drawPath(true, true); break;

      // ---- lines, curves and shapes ----
      case EMR_MOVETOEX:
        if (r.has(0, 16)) out_.moveTo(point(r, 8));
        break;
      case EMR_LINETO:
        if (r.has(0, 16)) out_.lineTo(point(r, 8));
        break;
      case EMR_POLYLINE: poly(r, false, EmfPoly::Polyline); break;
      case EMR_POLYGON: poly(r, false, EmfPoly::Polygon); break;
      case EMR_POLYLINETO: poly(r, false, EmfPoly::PolylineTo); break;
      case EMR_POLYBEZIER: poly(r, false, EmfPoly::PolyBezier); break;
      case EMR_POLYBEZIERTO: poly(r, false, EmfPoly::PolyBezierTo); break;
      case EMR_POLYLINE16: poly(r, true, EmfPoly::Polyline); break;
      case EMR_POLYGON16: poly(r, true, EmfPoly::Polygon); break;
      case EMR_POLYLINETO16: poly(r, true, EmfPoly::PolylineTo); break;
      case EMR_POLYBEZIER16: poly(r, true, EmfPoly::PolyBezier); break;
      case EMR_POLYBEZIERTO16: poly(r, true, EmfPoly::PolyBezierTo); break;
      case EMR_POLYPOLYLINE: polyPoly(r, false, false); break;
      case EMR_POLYPOLYGON: polyPoly(r, false, true); break;
      case EMR_POLYPOLYLINE16: polyPoly(r, true, false); break;
      case EMR_POLYPOLYGON16: polyPoly(r, true, true); break;
      case EMR_POLYDRAW: polyDraw(r, false); break;
      case EMR_POLYDRAW16: polyDraw(r, true); break;
      case EMR_RECTANGLE:
      case EMR_ELLIPSE:
      case EMR_ROUNDRECT:
      case EMR_ARC:
      case EMR_ARCTO:
      case EMR_CHORD:
      case EMR_PIE:
        if (EmfShapeFields f; readShape(r, f)) out_.shape(f);
        break;
      case EMR_ANGLEARC:
        if (r.has(0, 28) && std::isfinite(r.f32(20)) && std::isfinite(r.f32(24)))
          out_.angleArc(point(r, 8), r.u32(16), r.f32(20), r.f32(24));
        break;

      // ---- pixels and areas ----
      case EMR_SETPIXELV:
        if (r.has(0, 20)) out_.setPixel(point(r, 8), r.u32(16) & 0x00FFFFFF);
        break;
      case EMR_EXTFLOODFILL:
        // Any mode other than FLOODFILLSURFACE is passed on as FLOODFILLBORDER.
        if (r.has(0, 24))
          out_.floodFill(point(r, 8), r.u32(16) & 0x00FFFFFF,
                         r.u32(20) == FLOODFILLSURFACE ? FLOODFILLSURFACE : FLOODFILLBORDER);
        break;
      case EMR_FILLRGN:
        // EMR_FILLRGN: region size at 24, brush index at 28, region at 32; EMR_PAINTRGN has no
        // brush field, so its region starts at 28.
        if (r.has(0, 32) && readRegion(r, 32, r.u32(24), rects_)) out_.fillRegion(rects_, r.u32(28));
        break;
      case EMR_PAINTRGN:
        if (r.has(0, 28) && readRegion(r, 28, r.u32(24), rects_)) out_.paintRegion(rects_);
        break;

      // ---- text and bitmaps ----
      case EMR_EXTTEXTOUTW: text(r, true); break;
      case EMR_EXTTEXTOUTA: text(r, false); break;
      case EMR_STRETCHDIBITS:
        if (EmfBitmap b; r.has(0, 80) &&
                         readDib(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), r.u32(64), b.dib)) {
          // Destination origin at 24 and 28 but its size at 72 and 76, after the DIB offsets and
          // the raster operation at 68.
          b.x = r.i32(24), b.y = r.i32(28), b.w = r.i32(72), b.h = r.i32(76);
          b.xSrc = r.i32(32), b.ySrc = r.i32(36), b.wSrc = r.i32(40), b.hSrc = r.i32(44);
          b.rop = r.u32(68);
          out_.bitmap(b);
        }
        break;
      case EMR_SETDIBITSTODEVICE:  // the source's size is the destination's
        if (EmfBitmap b; r.has(0, 76) &&
                         readDib(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), r.u32(64), b.dib)) {
          // This record stores no separate destination size, so the source width and height at 40
          // and 44 fill both.
          b.x = r.i32(24), b.y = r.i32(28), b.w = r.i32(40), b.h = r.i32(44);
          b.xSrc = r.i32(32), b.ySrc = r.i32(36), b.wSrc = r.i32(40), b.hSrc = r.i32(44);
          b.rop = SRCCOPY;
          out_.bitmap(b);
        }
        break;
      case EMR_BITBLT: blt(r, false); break;
      case EMR_STRETCHBLT: blt(r, true); break;

      // Comments (and EMF+ in them), palettes, colour management, layout and
      // the rest: nothing any output draws.
      default: break;
    }
  }

  // Callers have checked the eight bytes at and at + 4.
  static EmfPoint point(const EmfRecord& r, size_t at) {
    return EmfPoint{double(r.i32(at)), double(r.i32(at + 4))};
  }

  // Recomputes page after world from the whole current mapping, not just the part that changed.
  void mapped() { out_.setTransform(map_.toDevice()); }

  void restoreDC(int32_t rel) {
    // Example with three saved levels: rel = -1 gives 1 level, so map_ becomes saved_[2] and two
    // remain; rel = 2 gives 3 - 2 + 1 = 2, restoring saved_[1] and leaving one.
    size_t levels = EmfRestoreLevels(rel, saved_.size());
    if (levels == 0) return;
    map_ = saved_[saved_.size() - levels];
    saved_.resize(saved_.size() - levels);
    out_.restoreDC(levels);
    mapped();
  }

  void selectObject(uint32_t ih) {
    // Plain indexes go through unchecked; the back end owns what they refer to.
    if (!(ih & kStock)) {
      out_.selectObject(ih);
      return;
    }
    uint32_t idx = ih & 0x7FFFFFFF;
    if (idx == DC_BRUSH) idx = WHITE_BRUSH;
    if (idx == DC_PEN) idx = BLACK_PEN;
    // This relies on the stock brushes and pens being numbered from 0 up to NULL_PEN.
    bool brushOrPen = idx <= NULL_PEN;  // WHITE_BRUSH .. NULL_BRUSH, WHITE_PEN .. NULL_PEN
    // DEFAULT_PALETTE falls inside the stock font range and is excluded, so a stock palette is
    // never selected.
    bool font = idx >= OEM_FIXED_FONT && idx <= DEFAULT_GUI_FONT && idx != DEFAULT_PALETTE;
    if (brushOrPen || font) out_.selectObject(kStock | idx);
  }

  void selectClipRegion(const EmfRecord& r, uint32_t cb, int mode) {
    if (mode < RGN_AND || mode > RGN_COPY) return;
    // An empty region only means something for RGN_COPY, where it resets the clip; other modes
    // with no region are dropped.
    if (cb == 0) {
      if (mode == RGN_COPY) out_.resetClip();
      return;
    }
    if (readRegion(r, 16, cb, rects_)) out_.selectClipRegion(mode, rects_);
  }

  void poly(const EmfRecord& r, bool small, EmfPoly kind) {
    // Count at 24, points from 28, after the 16-byte bounds rectangle.
    if (r.has(0, 28) && readPoints(r, 28, r.u32(24), small, pts_)) out_.poly(kind, pts_);
  }

  void polyPoly(const EmfRecord& r, bool small, bool closed) {
    if (!r.has(0, 32)) return;
    uint32_t polys = r.u32(24), total = r.u32(28);
    // The per-polygon counts come first, then all points; both arrays must fit before anything is
    // read.
    if (!r.has(32, size_t(polys) * 4)) return;
    if (!readPoints(r, 32 + size_t(polys) * 4, total, small, pts_)) return;
    counts_.resize(polys);
    uint64_t sum = 0;
    // The sum is 64-bit so thousands of large counts cannot wrap; e.g. counts 3 and 4 with total 6
    // give 7 > 6 and the record is dropped.
    for (uint32_t i = 0; i < polys; ++i) sum += counts_[i] = r.u32(32 + size_t(i) * 4);
    if (sum > total) return;
    out_.polyPoly(closed, pts_, counts_);
  }

  void polyDraw(const EmfRecord& r, bool small) {
    if (!r.has(0, 28)) return;
    uint32_t n = r.u32(24);
    if (!readPoints(r, 28, n, small, pts_)) return;
    // One type byte per point follows the points directly.
    size_t typesOff = 28 + size_t(n) * (small ? 4 : 8);
    if (!r.has(typesOff, n)) return;
    out_.polyDraw(pts_, std::span<const uint8_t>(r.data + typesOff, n));
  }

  void text(const EmfRecord& r, bool wide) {
    if (!r.has(0, 76)) return;
    EmfText t;
    t.ref = point(r, 36);
    t.count = r.u32(44);
    uint32_t offString = r.u32(48);
    t.options = r.u32(52);
    t.clip = r.rect(56);
    uint32_t offDx = r.u32(72);
    t.wide = wide;
    // Count, string offset, options, clip rectangle and dx offset are all read before validating,
    // since the 76-byte check covers them.
    if (t.count == 0 || t.count > kMaxTextChars) return;
    if (t.options & ETO_GLYPH_INDEX) return;  // glyph indexes of a font we do not have
    if (!r.has(offString, size_t(t.count) * (wide ? 2 : 1))) return;
    if (wide) {
      // Wide text is copied into chars_, which outlives the call to out_.text and is overwritten
      // by the next text record.
      chars_.resize(t.count);
      for (uint32_t i = 0; i < t.count; ++i) chars_[i] = char16_t(rdU16(r.data + offString + 2 * size_t(i)));
      t.chars = chars_;
    } else {
      // ANSI bytes are viewed in place, so they are valid only while the record is.
      t.bytes = std::string_view(reinterpret_cast<const char*>(r.data + offString), t.count);
    }
    // With ETO_PDY each character has an x and a y advance: 5 characters need 10 values, 40 bytes
    // at offDx.
    size_t dxCount = size_t(t.count) * ((t.options & ETO_PDY) ? 2 : 1);
    // A zero offset or advances past the end leave t.dx empty while the text is still drawn.
    if (offDx != 0 && r.has(offDx, dxCount * 4)) {
      dx_.resize(dxCount);
      for (size_t i = 0; i < dxCount; ++i) dx_[i] = r.i32(offDx + i * 4);
      t.dx = dx_;
    }
    out_.text(t);
  }

  void blt(const EmfRecord& r, bool stretch) {
    // EMR_STRETCHBLT adds the source width and height at 100 and 104 to the 100-byte EMR_BITBLT
    // layout.
    if (!r.has(0, stretch ? 108 : 100)) return;
    int xd = r.i32(24), yd = r.i32(28), wd = r.i32(32), hd = r.i32(36);
    DWORD rop = r.u32(40);
    // The source header size at 88 being 0 means no source bitmap, so only the brush and raster
    // operation apply.
    if (r.u32(88) == 0) {  // no source bitmap
      out_.patBlt(xd, yd, wd, hd, rop);
      return;
    }
    EmfBitmap b;
    if (!readDib(r, r.u32(84), r.u32(88), r.u32(92), r.u32(96), r.u32(80), b.dib)) return;
    b.x = xd, b.y = yd, b.w = wd, b.h = hd;
    b.xSrc = r.i32(44), b.ySrc = r.i32(48);
    // EMR_BITBLT copies without scaling, so its source size is the destination's.
    b.wSrc = stretch ? r.i32(100) : wd, b.hSrc = stretch ? r.i32(104) : hd;
    b.rop = rop;
    out_.bitmap(b);
  }

  const Metafile& mf_;
  EmfBackEnd& out_;
  EmfMapping map_;
  // Mapping states pushed by EMR_SAVEDC, parallel to the back end's own saved levels.
  std::vector<EmfMapping> saved_;
  // Kept for the whole playback, so that records do not allocate.
  std::vector<EmfPoint> pts_;
  std::vector<uint32_t> counts_;
  std::vector<RECT> rects_;
  std::u16string chars_;
  std::vector<int32_t> dx_;
  EmfPen pen_;
  LOGFONTW font_;
};

}  // namespace

void EmfReferencePixelsPerMm(const EmfHeader& h, double* x, double* y) {
  // Micrometre sizes win; without them the millimetre size is scaled to micrometres.
  double umX = h.micrometers.cx > 0 ? h.micrometers.cx : h.millimeters.cx * 1000.0;
  double umY = h.micrometers.cy > 0 ? h.micrometers.cy : h.millimeters.cy * 1000.0;
  *x = h.device.cx > 0 && umX > 0 ? h.device.cx * 1000.0 / umX : 96 / 25.4;
  *y = h.device.cy > 0 && umY > 0 ? h.device.cy * 1000.0 / umY : 96 / 25.4;
}

size_t EmfRestoreLevels(int32_t rel, size_t depth) {
  size_t levels = 0;
  // Widening to int64 before negating keeps the most negative rel from overflowing.
  if (rel < 0) levels = size_t(-int64_t(rel));
  else if (rel > 0 && size_t(rel) <= depth) levels = depth - size_t(rel) + 1;
  // A request deeper than what is saved, or rel = 0, gives 0; e.g. rel = -5 with depth 3.
  return levels > depth ? 0 : levels;
}

void PlayEmfRecords(const Metafile& mf, EmfBackEnd& out) {
  // The temporary Player and its scratch buffers live for exactly one playback.
  Player(mf, out).play();
}

}  // namespace w32
