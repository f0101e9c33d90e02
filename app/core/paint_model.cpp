/*
 * Paints on surfaces and keeps an undoable history of the painting. Brushes are built from a
 * colour, a hatch pattern or a tile picture, and a fill floods from a point over the pixels of
 * that point's colour. TPaintPicture keeps a base surface and the painted surface. Each Paint is
 * pushed onto a bounded undo list, and an op pushed out of the list is applied to the base, so the
 * base with the remaining ops always rebuilds the painted surface. The palette and pattern strip
 * helpers draw grids of framed cells filled with the same flood fill, and map a click back to its
 * cell.
 */
#include "app/core/paint_model.h"

#include <algorithm>
#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/image/image.h"

namespace ox {

// On failure gives nullptr and, when err is set, the reader's own error or the message for a
// picture with no pixels.
TTileBitmap LoadTileBitmap(const std::string& path, std::string* err) {
  w32::ImageResult r = w32::ReadImageFile(path);
  if (!r.ok()) {
    if (err) *err = r.error;
    return nullptr;
  }
  if (r.surface.width <= 0 || r.surface.height <= 0) {
    if (err) *err = path + ": the picture is empty";
    return nullptr;
  }
  return std::make_shared<const w32::Surface>(std::move(r.surface));
}

namespace {

// The platform's hatch index of brush styles 2 to 7.
int hatchOf(uint8_t style) {
  static constexpr int kHatch[] = {w32::HS_HORIZONTAL, w32::HS_VERTICAL, w32::HS_FDIAGONAL,
                                   w32::HS_BDIAGONAL,  w32::HS_CROSS,    w32::HS_DIAGCROSS};
  // Style 2 takes the table's first entry, style 7 its last; any other style reads outside the
  // table.
  return kHatch[style - 2];
}

// Creates the GDI brush of a paint brush (0 for the clear style). A tile
// without pixels is read from its file first.
w32::HBRUSH createBrush(const TPaintBrush& b, std::string* err, bool* failed) {
  *failed = false;
  // A tile wins over the pattern and the colour, and a tile already loaded wins over its file
  // path.
  if (!b.Tile.empty() || b.TileBitmap) {
    TTileBitmap tile = b.TileBitmap ? b.TileBitmap : LoadTileBitmap(b.Tile, err);
    if (!tile) {
      *failed = true;
      return 0;
    }
    w32::HBITMAP bm = w32::CreateBitmapFromSurface(*tile);
    w32::HBRUSH brush = w32::CreatePatternBrush(bm);  // copies the pixels
    w32::DeleteObject(bm);
    return brush;
  }
  if (b.Pattern == kStyleSolid) return w32::CreateSolidBrush(b.Color);
  // Gives 0 with failed left false, which FloodFillBrush takes as painting nothing and succeeding.
  if (b.Pattern == kStyleClear || b.Pattern >= kBrushStyleCount) return 0;
  return w32::CreateHatchBrush(hatchOf(b.Pattern), b.Color);
}

}  // namespace

bool FloodFillBrush(w32::Surface& s, int x, int y, const TPaintBrush& brush, std::string* err) {
  if (!s.contains(x, y)) return false;
  bool failed = false;
  w32::HBRUSH hb = createBrush(brush, err, &failed);
  if (failed) return false;
  if (!hb) return true;  // the clear style paints nothing
  w32::HDC dc = w32::CreateSurfaceDC(&s);
  // Hatches paint their lines only; the gaps keep the area's colour.
  w32::SetBkMode(dc, w32::TRANSPARENT);
  w32::SelectObject(dc, hb);
  // The fill replaces every pixel connected to (x, y) that has the colour (x, y) has now, so a
  // click inside a framed white cell stops at the frame.
  const w32::COLORREF c = w32::toColorRef(s.at(x, y));
  w32::ExtFloodFill(dc, x, y, c, w32::FLOODFILLSURFACE);
  // Puts a stock brush back into the DC before hb is deleted, so hb is not deleted while selected.
  w32::SelectObject(dc, w32::GetStockObject(w32::WHITE_BRUSH));
  w32::DeleteDC(dc);
  w32::DeleteObject(hb);
  return true;
}

bool ApplyPaintOp(w32::Surface& s, const TPaintOp& op, std::string* err) {
  if (!s.contains(op.X, op.Y)) return false;
  switch (op.Kind) {
    case kPaintPen: {
      w32::HDC dc = w32::CreateSurfaceDC(&s);
      w32::SetPixelV(dc, op.X, op.Y, op.Color);
      w32::DeleteDC(dc);
      return true;
    }
    case kPaintFill:
      return FloodFillBrush(s, op.X, op.Y, TPaintBrush(op.Color, op.Pattern, op.Tile, op.TileBitmap),
                            err);
    default:
      return false;
  }
}

// ---- TPaintUndo --------------------------------------------------------------------------

TPaintOp TPaintUndo::Push(const TPaintOp& op) {
  TPaintOp oldest;
  // With a full list the oldest op is taken off and given back, so the caller can apply it to the
  // base; otherwise a default op is given back.
  if (int(ops_.size()) >= kCapacity) {
    oldest = std::move(ops_.front());
    ops_.pop_front();
  }
  ops_.push_back(op);
  return oldest;
}

void TPaintUndo::Pop() {
  if (!ops_.empty()) ops_.pop_back();
}

// ---- TPaintPicture ------------------------------------------------------------------------

void TPaintPicture::SetPicture(const w32::Surface& picture) {
  base_ = picture;
  paint_ = picture;
  undo_.Clear();
  before_ = Before();
}

void TPaintPicture::SetPicture(w32::Surface&& picture) {
  base_ = std::move(picture);
  paint_ = base_;
  undo_.Clear();
  before_ = Before();
}

bool TPaintPicture::Paint(TPaintOp op, std::string* err) {
  if (Empty() || !paint_.contains(op.X, op.Y)) return false;
  if (op.Kind != kPaintPen && op.Kind != kPaintFill) return false;
  // Loads the tile once, so the op kept for undo, and any later rebuild, uses the loaded picture
  // and not the file.
  if (op.Kind == kPaintFill && !op.Tile.empty() && !op.TileBitmap) {
    op.TileBitmap = LoadTileBitmap(op.Tile, err);
    if (!op.TileBitmap) return false;
  }
  TPaintOp oldest = undo_.Push(op);
  // Applying the pushed-out op to the base keeps the base plus the ops still in the list equal to
  // the painted surface.
  if (oldest.Kind == kPaintPen || oldest.Kind == kPaintFill) ApplyPaintOp(base_, oldest);
  before_.valid = true;
  before_.pen = op.Kind == kPaintPen;
  // The snapshot is taken before the op is applied: a pen op needs only the one pixel, a fill
  // needs the whole surface.
  if (before_.pen) {
    before_.x = op.X;
    before_.y = op.Y;
    before_.pixel = paint_.at(op.X, op.Y);
    before_.picture = w32::Surface();
  } else {
    before_.picture = paint_;
  }
  // PaintBitmap already is the base with the earlier records applied, so
  // applying the new one gives what a rebuild would, without replaying.
  ApplyPaintOp(paint_, op);
  return true;
}

void TPaintPicture::UndoLast() {
  // Only the most recent op can be undone from the snapshot. Resetting before_ afterwards sends a
  // second undo through the rebuild below.
  if (undo_.Count() > 0 && before_.valid) {
    undo_.Pop();
    if (before_.pen)
      paint_.at(before_.x, before_.y) = before_.pixel;
    else
      std::swap(paint_, before_.picture);
    before_ = Before();
    return;
  }
  // With no snapshot the last op is dropped and the surface is replayed from the base with every
  // op that is left.
  undo_.Pop();
  Rebuild();
}

void TPaintPicture::Rebuild() {
  paint_ = base_;
  for (int i = 0; i < undo_.Count(); ++i) ApplyPaintOp(paint_, undo_.Get(i));
}

}  // namespace ox

namespace ox {

// Row-major: the colour of a cell is at row * kPaletteColumns + col, as DrawPaletteImage and
// PaletteIndexAt index it.
const w32::COLORREF kPalette[kPaletteColumns * kPaletteRows] = {
    0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00,  //
    0x000080, 0x008000, 0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080,  //
    0xFF9999, 0x663399, 0xCCFFFF, 0xFFFFCC, 0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC,  //
    0x800000, 0xFF00FF, 0x00FFFF, 0xFFFF00, 0x800080, 0x000080, 0x808000, 0xFF0000,  //
    0xFFCC00, 0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0x99CCFF,  //
    0xFF6633, 0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666, 0x969696,  //
    0x663300, 0x669933, 0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333,
};

namespace {

constexpr w32::COLORREF kBlack = 0x000000;
constexpr w32::COLORREF kWhite = 0xFFFFFF;
constexpr w32::COLORREF kSilver = 0xC0C0C0;

void fillWhite(w32::Surface& s) { std::fill(s.pixels.begin(), s.pixels.end(), w32::toPixel(kWhite)); }

// A black one-pixel frame of the box [l, r) x [t, b).
void frame(w32::Surface& s, int l, int t, int r, int b) {
  w32::HDC dc = w32::CreateSurfaceDC(&s);
  w32::HBRUSH black = w32::HBRUSH(w32::GetStockObject(w32::BLACK_BRUSH));
  w32::RECT box{l, t, r, b};
  w32::FrameRect(dc, &box, black);
  w32::DeleteDC(dc);
}

}  // namespace

void DrawPaletteImage(w32::Surface& s) {
  fillWhite(s);
  const int cw = s.width / kPaletteColumns, ch = s.height / kPaletteRows;
  // A cell 2 pixels wide or less has no inside between its frame lines.
  if (cw <= 2 || ch <= 2) return;
  for (int row = 0; row < kPaletteRows; ++row)
    for (int col = 0; col < kPaletteColumns; ++col)
      frame(s, col * cw, row * ch, col * cw + cw + 1, row * ch + ch + 1);
  // All frames come before any fill, so each fill from a cell's centre stops at its cell's frame.
  for (int row = 0; row < kPaletteRows; ++row)
    for (int col = 0; col < kPaletteColumns; ++col)
      FloodFillBrush(s, col * cw + cw / 2, row * ch + ch / 2,
                     TPaintBrush(kPalette[row * kPaletteColumns + col]));
}

int PaletteIndexAt(const w32::Surface& s, int x, int y) {
  const int cw = s.width / kPaletteColumns, ch = s.height / kPaletteRows;
  if (cw <= 0 || ch <= 0 || x < 0 || y < 0) return -1;
  // With cw = 20, x = 45 gives col 2.
  const int col = x / cw, row = y / ch;
  // The image is a little wider and taller than the grid: its last pixels
  // belong to no cell.
  if (col >= kPaletteColumns || row >= kPaletteRows) return -1;
  return row * kPaletteColumns + col;
}

void DrawPatternStrip(w32::Surface& s, int cellWidth) {
  fillWhite(s);
  if (cellWidth <= 2 || s.height <= 2) return;
  for (int i = 0; i < kBrushStyleCount; ++i) frame(s, i * cellWidth, 0, i * cellWidth + cellWidth + 1, s.height);
  for (int i = 0; i < kBrushStyleCount; ++i)
    FloodFillBrush(s, i * cellWidth + cellWidth / 2, s.height / 2, TPaintBrush(kBlack, uint8_t(i)));
}

int PatternIndexAt(int x, int cellWidth) {
  if (cellWidth <= 0 || x < 0) return -1;
  const int i = x / cellWidth;
  return i < kBrushStyleCount ? i : -1;
}

bool DrawBrushPreview(w32::Surface& s, const TPaintBrush& left, const TPaintBrush& right,
                      std::string* err) {
  fillWhite(s);
  const int half = s.width / 2;
  // Too small to draw: gives true with the surface left white.
  if (half <= 2 || s.height <= 2) return true;
  frame(s, 0, 0, half, s.height);
  frame(s, half, 0, s.width, s.height);
  const bool l = FloodFillBrush(s, half / 2, s.height / 2, left, err);
  // half * 1.5 is the centre of the right half. Both fills run even when the left one fails.
  const bool r = FloodFillBrush(s, int(half * 1.5), s.height / 2, right, err);
  return l && r;
}

void DrawTileWell(w32::Surface& s, const TTileBitmap& tile) {
  fillWhite(s);
  // When tile is null, createBrush falls back to b's colour and pattern. The fill from the centre
  // covers the whole white surface.
  TPaintBrush b(kSilver);
  b.TileBitmap = tile;
  FloodFillBrush(s, s.width / 2, s.height / 2, b);
}

}  // namespace ox
