// The paint editor's picture without any toolkit: the operations a user makes
// on it (a pixel with the pen, a surface fill with a brush), the undo list of
// the last 16 of them, and the picture they were made on.
//
// PaintBitmap is always BaseBitmap with the listed operations applied, oldest
// first. When a 17th operation is pushed, the oldest leaves the list and is
// painted into BaseBitmap for good:
//
//   ox::TPaintPicture pic;
//   pic.SetPicture(bitmap);
//   pic.Paint(ox::TPaintOp{.X = 2, .Y = 3, .Kind = ox::kPaintPen, .Color = 0xFF});
//   pic.UndoLast();          // Pop, then Rebuild: BaseBitmap plus what is left
//
// Everything paints through platform/gdi on the bitmap's surface, with the
// same flood fill and hatch brushes as every other output.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "platform/gdi/surface.h"
#include "platform/system/w32types.h"

namespace ox {

// Tools of the paint view (PaintTool) and kinds of operation records.
constexpr uint8_t kPaintNone = 0;
constexpr uint8_t kPaintPen = 1;
constexpr uint8_t kPaintFill = 2;
constexpr uint8_t kPaintPicker = 3;

// Brush styles, the platform's hatch brushes in their order: 0 solid, 1 clear
// (nothing painted), 2 horizontal, 3 vertical, 4 forward diagonal, 5 backward
// diagonal, 6 cross, 7 diagonal cross.
constexpr uint8_t kStyleSolid = 0;
constexpr uint8_t kStyleClear = 1;
constexpr int kBrushStyleCount = 8;

// A tile bitmap as read from its file. Shared by the brushes and operations
// that use it, so the pixels a fill was made with are the pixels it replays
// with, whatever happens to the file later.
using TTileBitmap = std::shared_ptr<const w32::Surface>;

// Reads a tile bitmap file; null with the reason in *err when it cannot be read.
TTileBitmap LoadTileBitmap(const std::string& path, std::string* err = nullptr);

// A brush of a mouse button: a tile bitmap when Tile is not empty, else a
// colour with a style.
struct TPaintBrush {
  TPaintBrush() = default;
  explicit TPaintBrush(w32::COLORREF color, uint8_t pattern = 0, std::string tile = {},
                       TTileBitmap tileBitmap = nullptr)
      : Color(color), Pattern(pattern), Tile(std::move(tile)), TileBitmap(std::move(tileBitmap)) {}

  w32::COLORREF Color = 0;
  uint8_t Pattern = kStyleSolid;
  std::string Tile;         // file name of the tile bitmap; empty for none
  TTileBitmap TileBitmap;   // its pixels; read from Tile when null
};

// Surface fill from (x, y) over the connected area of that pixel's colour.
// Clear brushes paint nothing; hatches paint their lines only (the gaps keep
// the area's colour). False when (x, y) is outside the surface or a tile file
// cannot be read (*err says why); then nothing is painted.
bool FloodFillBrush(w32::Surface& s, int x, int y, const TPaintBrush& brush,
                    std::string* err = nullptr);

// One paint operation, copied by value. Kind 0 marks an empty record.
struct TPaintOp {
  int32_t X = 0, Y = 0;         // pixel of the picture
  uint8_t Kind = kPaintNone;    // kPaintPen or kPaintFill
  w32::COLORREF Color = 0;      // pen colour or fill colour
  uint8_t Pattern = kStyleSolid;  // brush style of a fill
  std::string Tile;             // tile bitmap file of a fill; empty for none
  TTileBitmap TileBitmap;       // the tile's pixels when the fill was made
};

// Draws one record on a surface: the pen sets one pixel, the fill floods.
bool ApplyPaintOp(w32::Surface& s, const TPaintOp& op, std::string* err = nullptr);

// The undo list: at most 16 records, oldest first.
class TPaintUndo {
 public:
  static constexpr int kCapacity = 16;

  // Appends a copy of op. When the list was full, the oldest record leaves
  // it and is returned; otherwise an empty record (Kind 0).
  TPaintOp Push(const TPaintOp& op);
  // Removes the newest record, if any.
  void Pop();
  int Count() const { return int(ops_.size()); }
  // Copy of record i, 0 the oldest; i must be below Count().
  TPaintOp Get(int i) const { return ops_[size_t(i)]; }
  void Clear() { ops_.clear(); }

 private:
  std::deque<TPaintOp> ops_;
};

// The paint view's picture: BaseBitmap, the undo list, and PaintBitmap.
class TPaintPicture {
 public:
  // A new picture: base and paint bitmap both become it; the list is emptied.
  void SetPicture(const w32::Surface& picture);
  void SetPicture(w32::Surface&& picture);

  const w32::Surface& PaintBitmap() const { return paint_; }
  const w32::Surface& BaseBitmap() const { return base_; }
  const TPaintUndo& Undo() const { return undo_; }
  bool Empty() const { return paint_.width <= 0 || paint_.height <= 0; }

  // A pen or fill record at a pixel of the picture. The record is pushed,
  // a record that leaves the list is painted into BaseBitmap, and
  // PaintBitmap shows the new state. A fill's tile is read here, once; a
  // record that cannot be applied (no picture, pixel outside it, unreadable
  // tile, other kinds) changes nothing and returns false (*err says why when
  // there is something to say).
  bool Paint(TPaintOp op, std::string* err = nullptr);
  // Removes the newest record and rebuilds. With an empty list the picture
  // is rebuilt unchanged. Taking back the record painted last puts back the
  // picture as it was before it, without replaying the others.
  void UndoLast();
  // PaintBitmap := BaseBitmap with every listed record applied, oldest first.
  void Rebuild();

 private:
  w32::Surface base_, paint_;
  TPaintUndo undo_;
  // PaintBitmap before the newest record, while it is still the newest: the
  // pixel under a pen, the whole picture before a fill.
  struct Before {
    bool valid = false;
    bool pen = false;
    int x = 0, y = 0;
    w32::Pixel pixel = 0;
    w32::Surface picture;
  } before_;
};

// ---- The tool panel's pictures -----------------------------------------------------------
// Drawn on surfaces through the same GDI calls, so what a well or the preview
// shows is what a fill with that brush paints.

constexpr int kPaletteColumns = 8;
constexpr int kPaletteRows = 7;
// The 56 colours of the palette, row by row, as 0x00BBGGRR.
extern const w32::COLORREF kPalette[kPaletteColumns * kPaletteRows];

// Palette image: white, a black grid of 8 x 7 cells of cw x ch pixels (cw =
// width / 8, ch = height / 7), each cell flooded from its centre with its colour.
void DrawPaletteImage(w32::Surface& s);
// Palette index under (x, y) of an image of that size; -1 outside the grid.
int PaletteIndexAt(const w32::Surface& s, int x, int y);

// Pattern strip: white, 8 black-framed cells cw wide across the full height,
// cell i flooded from its centre with a black brush of style i.
void DrawPatternStrip(w32::Surface& s, int cellWidth);
// Style under x; -1 outside the cells.
int PatternIndexAt(int x, int cellWidth);

// Brush preview: white, both halves framed, the left half flooded with the
// left brush, the right half with the right one. False when a tile file
// cannot be read (*err); the other half is still drawn.
bool DrawBrushPreview(w32::Surface& s, const TPaintBrush& left, const TPaintBrush& right,
                      std::string* err = nullptr);
// Tile well: white, flooded from its centre with the tile (silver without one).
void DrawTileWell(w32::Surface& s, const TTileBitmap& tile);

}  // namespace ox
