/*
 * Tests the paint model without widgets: the undo list, painting and undoing on TPaintPicture, and
 * the helpers that draw the palette, pattern strip and brush preview and map points back to cells.
 * Pen and Fill build operation records, and fills start from a pen and then change kind, pattern
 * and tile. Fill results are checked against ExpectedFill from the shared fixtures, and undo
 * results against Rebuild, which replays the base bitmap plus the kept records. SetPicture comes
 * before Paint, which refuses ops when there is no picture.
 */
#include "app/core/paint_model.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "paint_test_util.h"
#include "platform/image/image.h"

using namespace ptest;

namespace {

// Sets only position, kind and colour; every other field keeps its default.
ox::TPaintOp Pen(int x, int y, w32::COLORREF c) {
  ox::TPaintOp op;
  op.X = x;
  op.Y = y;
  op.Kind = ox::kPaintPen;
  op.Color = c;
  return op;
}

// Built from a pen op so position and colour are shared; an empty tile name means the fill uses
// colour and pattern.
ox::TPaintOp Fill(int x, int y, w32::COLORREF c, uint8_t style, std::string tile = {}) {
  ox::TPaintOp op = Pen(x, y, c);
  op.Kind = ox::kPaintFill;
  op.Pattern = style;
  op.Tile = std::move(tile);
  return op;
}

}  // namespace

TEST(PaintUndo, HoldsSixteenAndHandsBackTheOldest) {
  ox::TPaintUndo undo;
  // While the list has room, Push returns an op of kind none, meaning nothing was pushed out.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(undo.Push(Pen(i, 0, 0)).Kind, ox::kPaintNone);
  EXPECT_EQ(undo.Count(), 16);
  // The seventeenth push drops the oldest op (X = 0) and returns it, leaving X = 1 .. 16 in slots
  // 0 .. 15.
  ox::TPaintOp out = undo.Push(Pen(16, 0, 0));
  EXPECT_EQ(out.Kind, ox::kPaintPen);
  EXPECT_EQ(out.X, 0);
  EXPECT_EQ(undo.Count(), 16);
  EXPECT_EQ(undo.Get(0).X, 1);
  EXPECT_EQ(undo.Get(15).X, 16);
  // Pop takes the newest op, so slot Count() - 1 now holds X = 15.
  undo.Pop();
  EXPECT_EQ(undo.Get(undo.Count() - 1).X, 15);
  undo.Clear();
  // Pop on an empty list leaves the count at zero.
  undo.Pop();  // nothing to remove
  EXPECT_EQ(undo.Count(), 0);
}

TEST(PaintPicture, SeventeenPenClicksSixteenUndosLeaveTheFirstPixel) {
  ox::TPaintPicture pic;
  pic.SetPicture(w32::Surface(20, 4, kWhite));
  // The op's COLORREF 0x0000FF lands in the bitmap as pixel 0xFF0000, because the two forms hold
  // red and blue in swapped places.
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(pic.Paint(Pen(i, 1, 0x0000FF)));
  EXPECT_EQ(pic.BaseBitmap().at(0, 1), 0xFF0000u);  // the first click went into the base
  // Sixteen undos empty the list; pixel (0, 1) stays because it now belongs to the base bitmap.
  for (int i = 0; i < 16; ++i) pic.UndoLast();
  w32::Surface expected(20, 4, kWhite);
  expected.at(0, 1) = 0xFF0000;
  EXPECT_TRUE(SamePixels(pic.PaintBitmap(), expected));
  pic.UndoLast();  // the 17th changes nothing
  EXPECT_TRUE(SamePixels(pic.PaintBitmap(), expected));
}

TEST(PaintPicture, PaintingAsYouGoEqualsARebuild) {
  ox::TPaintPicture pic;
  pic.SetPicture(Room());
  for (int i = 0; i < 20; ++i)
    pic.Paint(i % 3 ? Pen(5 + i, 8 + i % 5, 0x00FF00) : Fill(6 + i, 20, 0x0000FF * (i + 1), uint8_t(i % 8)));
  w32::Surface live = pic.PaintBitmap();
  // Rebuild starts from the base and replays the list, and it must match what painting op by op
  // produced.
  pic.Rebuild();
  EXPECT_TRUE(SamePixels(pic.PaintBitmap(), live));
}

TEST(PaintPicture, EveryUndoEqualsARebuildOfWhatIsLeft) {
  // The newest record is taken back from what it covered, the ones before it
  // by replaying: both must give the rebuild's pixels, past the 16th record too.
  ox::TPaintPicture pic;
  pic.SetPicture(Room());
  for (int i = 0; i < 18; ++i)
    pic.Paint(i % 3 == 2 ? Pen(5 + i, 9, 0x00FF00) : Fill(10, 10, i % 2 ? 0xFF0000 : 0x0000FF, uint8_t(i % 8)));
  // Eighteen ops leave two in the base and sixteen in the list, so the seventeenth undo runs on an
  // empty list.
  for (int i = 0; i < 17; ++i) {
    pic.UndoLast();
    const w32::Surface shown = pic.PaintBitmap();
    pic.Rebuild();
    ASSERT_TRUE(SamePixels(shown, pic.PaintBitmap())) << "undo " << i;
  }
  ox::TPaintPicture again;  // a fill, an undo, another fill and its undo
  again.SetPicture(Room());
  // A second fill undone after the first must not bring back pixels that the first one covered.
  again.Paint(Fill(10, 10, 0x0000FF, 0));
  again.UndoLast();
  again.Paint(Fill(40, 2, 0x00FF00, 0));
  again.UndoLast();
  EXPECT_TRUE(SamePixels(again.PaintBitmap(), Room()));
}

TEST(PaintFill, EachBrushFillsExactlyTheClickedRegion) {
  const std::filesystem::path dir = TestDir("fill");
  const w32::Surface tile = Tile();
  const std::string tileFile = (dir / "tile.bmp").string();
  ASSERT_TRUE(w32::WriteBmp24(tileFile, tile).ok());
  const w32::COLORREF red = 0x0000FF;
  // From inside the room, and from outside it (the area around the walls).
  for (auto [x, y] : {std::pair{10, 10}, std::pair{40, 2}}) {
    // Runs every brush style and then one extra pass, index kBrushStyleCount, which fills with the
    // tile instead.
    for (int style = 0; style < ox::kBrushStyleCount + 1; ++style) {
      const bool useTile = style == ox::kBrushStyleCount;
      ox::TPaintPicture pic;
      pic.SetPicture(Room());
      ASSERT_TRUE(pic.Paint(Fill(x, y, red, useTile ? 0 : uint8_t(style), useTile ? tileFile : "")));
      const w32::Surface expected = ExpectedFill(Room(), x, y, red, useTile ? 0 : style,
                                                 useTile ? &tile : nullptr);
      EXPECT_TRUE(SamePixels(pic.PaintBitmap(), expected)) << "style " << style << " at " << x;
      EXPECT_EQ(pic.Undo().Count(), 1);  // the clear style takes a slot too
    }
  }
}

TEST(PaintFill, FillOnAColouredAreaStaysInsideIt) {
  // A fill of the black walls reaches the walls only, not the post.
  ox::TPaintPicture pic;
  pic.SetPicture(Room());
  // (4, 10) is on the left wall, so the region is the black walls; the post inside the room is not
  // joined to them and stays black at (16, 16).
  ASSERT_TRUE(pic.Paint(Fill(4, 10, 0x00FF00, ox::kStyleSolid)));
  EXPECT_TRUE(SamePixels(pic.PaintBitmap(), ExpectedFill(Room(), 4, 10, 0x00FF00, 0, nullptr)));
  EXPECT_EQ(pic.PaintBitmap().at(16, 16), kBlack);
}

TEST(PaintFill, UnreadableTileChangesNothingAndTakesNoSlot) {
  ox::TPaintPicture pic;
  pic.SetPicture(Room());
  std::string err;
  // A missing tile file makes Paint return false with the file name in the error, and neither a
  // record nor a pixel is added.
  EXPECT_FALSE(pic.Paint(Fill(10, 10, 0, 0, "/nonexistent/ox-tile.bmp"), &err));
  EXPECT_NE(err.find("ox-tile.bmp"), std::string::npos);
  EXPECT_EQ(pic.Undo().Count(), 0);
  EXPECT_TRUE(SamePixels(pic.PaintBitmap(), Room()));
}

TEST(PaintFill, TiledFillReplaysWithThePixelsItWasMadeWith) {
  const std::filesystem::path dir = TestDir("replay");
  const w32::Surface tile = Tile();
  const std::string tileFile = (dir / "tile.bmp").string();
  ASSERT_TRUE(w32::WriteBmp24(tileFile, tile).ok());
  ox::TPaintPicture pic;
  pic.SetPicture(Room());
  ASSERT_TRUE(pic.Paint(Fill(10, 10, 0, 0, tileFile)));
  ASSERT_TRUE(pic.Paint(Pen(40, 2, 0x00FF00)));
  std::filesystem::remove(tileFile);
  // The tile file was removed after the fill, so undoing the pen replays the fill with the tile
  // pixels kept in its record.
  pic.UndoLast();  // rebuild replays the fill without the file
  EXPECT_TRUE(SamePixels(pic.PaintBitmap(), ExpectedFill(Room(), 10, 10, 0, 0, &tile)));
}

TEST(PaintPicture, RefusesWhatCannotBePainted) {
  ox::TPaintPicture pic;
  // Paint refuses with no picture, with a point one past the right edge (x = 4 on a 4-wide
  // picture), with a negative y and with the picker kind.
  EXPECT_FALSE(pic.Paint(Pen(0, 0, 0)));  // no picture
  pic.SetPicture(w32::Surface(4, 4, kWhite));
  EXPECT_FALSE(pic.Paint(Pen(4, 0, 0)));
  EXPECT_FALSE(pic.Paint(Pen(0, -1, 0)));
  ox::TPaintOp picker = Pen(1, 1, 0);
  picker.Kind = ox::kPaintPicker;
  EXPECT_FALSE(pic.Paint(picker));
  EXPECT_EQ(pic.Undo().Count(), 0);
  pic.UndoLast();  // empty list: rebuilt unchanged
  EXPECT_TRUE(SamePixels(pic.PaintBitmap(), w32::Surface(4, 4, kWhite)));
}

TEST(PaintPanel, PaletteCellsShowTheirColoursAndMapBack) {
  // 8 x 7 cells of 15 x 13 pixels, with two pixels over on each axis: 122 x 93.
  w32::Surface s(8 * 15 + 2, 7 * 13 + 2);
  ox::DrawPaletteImage(s);
  for (int i = 0; i < 56; ++i) {
    const int col = i % 8, row = i / 8;
    // Cell centres: cell 10 is column 2, row 1, centred at (37, 19).
    const int cx = col * 15 + 7, cy = row * 13 + 6;
    EXPECT_EQ(w32::toColorRef(s.at(cx, cy)), ox::kPalette[i]) << i;
    EXPECT_EQ(ox::PaletteIndexAt(s, cx, cy), i);
    EXPECT_EQ(ox::PaletteIndexAt(s, col * 15, row * 13), i);  // on the grid line: that cell
  }
  EXPECT_EQ(w32::toColorRef(s.at(15, 5)), 0u);  // grid
  EXPECT_EQ(ox::kPalette[10], 0x800000u);
  EXPECT_EQ(ox::kPalette[55], 0x333333u);
  // The two pixels past the grid belong to no cell.
  EXPECT_EQ(ox::PaletteIndexAt(s, 121, 10), -1);
  EXPECT_EQ(ox::PaletteIndexAt(s, 10, 92), -1);
  EXPECT_EQ(ox::PaletteIndexAt(s, -1, 10), -1);
}

TEST(PaintPanel, PatternStripAndPreviewPaintAsFillsDo) {
  w32::Surface strip(8 * 15 + 2, 22);
  // Pattern cells are 15 wide here, so cell k's centre is x = 15k + 7.
  ox::DrawPatternStrip(strip, 15);
  EXPECT_EQ(strip.at(7, 11), kBlack);        // solid
  EXPECT_EQ(strip.at(15 + 7, 11), kWhite);   // clear
  EXPECT_EQ(strip.at(2 * 15 + 7, 11), kBlack);  // horizontal line on row 11 (11 & 7 == 3)
  EXPECT_EQ(strip.at(2 * 15 + 7, 12), kWhite);
  // x = 119 is the last pixel of cell 7, and x = 120 lies past the eighth cell.
  EXPECT_EQ(ox::PatternIndexAt(7 * 15 + 14, 15), 7);
  EXPECT_EQ(ox::PatternIndexAt(8 * 15, 15), -1);

  w32::Surface preview(64, 32);
  // The right brush has pattern 3, the vertical hatch, so only columns with x & 7 == 4 take its
  // colour: 52 & 7 == 4 is coloured, while 51 stays white.
  ASSERT_TRUE(ox::DrawBrushPreview(preview, ox::TPaintBrush(0x0000FF), ox::TPaintBrush(0x00FF00, 3)));
  EXPECT_EQ(w32::toColorRef(preview.at(16, 16)), 0x0000FFu);
  EXPECT_EQ(w32::toColorRef(preview.at(52, 16)), 0x00FF00u);  // vertical line at x & 7 == 4
  EXPECT_EQ(preview.at(51, 16), kWhite);
  EXPECT_EQ(preview.at(31, 16), kBlack);  // frames
  EXPECT_EQ(preview.at(32, 16), kBlack);
  std::string err;
  // A brush whose tile cannot be read makes the call return false with a message, yet the other
  // brush's half is still drawn.
  EXPECT_FALSE(ox::DrawBrushPreview(preview, ox::TPaintBrush(0, 0, "/nonexistent/t.bmp"),
                                    ox::TPaintBrush(0x00FF00), &err));
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(w32::toColorRef(preview.at(52, 16)), 0x00FF00u);  // the other half is drawn
}
