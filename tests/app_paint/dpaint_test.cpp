/*
 * Drives a shown TPaintView through its child widgets, found by object name, with simulated
 * clicks, then checks the painted bitmap, the brushes, the undo list and what the widgets grab on
 * screen. View wraps one view on a picture and looks its children up; Messages swaps in a
 * message-box handler for the length of one test. Tests pick a tool button before clicking the
 * paint box, because with no tool a click paints nothing. The colour and picture dialogs are
 * replaced through the view's setters, so no real window opens and each test chooses the answer.
 */
#include "app/forms/DPaint.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include <gtest/gtest.h>

#include "paint_test_util.h"
#include "platform/image/image.h"
#include "platform/system/messagebox.h"

using namespace ptest;

namespace {

// The paint view on a picture, shown, with its controls at hand.
struct View {
  TPaintView view;
  // Shown at once because isVisible on a child stays false while its window is hidden, and the
  // tests read the pattern group's visibility.
  explicit View(const w32::Surface& picture) {
    // A 600 x 400 view is smaller than the 500 x 700 picture of the magnification test, so its
    // scroll area gets a vertical range to check.
    view.resize(600, 400);
    view.SetPicture(picture);
    view.show();
  }
  template <class T = QWidget>
  T* child(const char* name) {
    T* w = view.findChild<T*>(name);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; a missing child is reported by its name and null is returned to the caller.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The box's size is the picture's size times the magnification, so points in it are picture
  // pixels scaled up: at magnification 4, point (9, 13) is pixel (2, 3).
  QWidget* box() { return child("pbxBmp"); }
  void tool(const char* name) { QTest::mouseClick(child<QToolButton>(name), Qt::LeftButton); }
  void click(const char* name, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
    // Clicks a named child at a point in the child's own coordinates, which is how the palette,
    // pattern and well images map points to cells.
    QTest::mouseClick(child(name), b, {}, at);
  }
  // A reference to the view's current bitmap; the tests read it after each click.
  const w32::Surface& bitmap() { return view.PaintBitmap(); }
};

// Records message boxes for one test.
struct Messages {
  std::vector<std::string> texts;
  Messages() {
    // Stores each message text and answers OK, so a refused tile opens no real box and the test
    // can count the messages.
    w32::SetMessageBoxHandler([this](w32::HWND, const std::string& text, const std::string&, w32::UINT) {
      texts.push_back(text);
      return w32::IDOK;
    });
  }
  // Puts the default handler back, so boxes shown in later tests are not recorded into a destroyed
  // object.
  ~Messages() { w32::SetMessageBoxHandler({}); }
};

}  // namespace

TEST(PaintView, ClicksAtMagnificationFourReachThePixelUnderThePointer) {
  View v(w32::Surface(20, 20, 0x808080));
  v.tool("tbnPen");
  auto* cmb = v.child<QComboBox>("cmbMagnif");
  // Index 2 means magnification 4 (1 << 2), so the 20 x 20 picture gives an 80 x 80 box and clicks
  // are divided by 4 before they reach the bitmap: (79, 79) lands on pixel (19, 19).
  cmb->setCurrentIndex(2);
  EXPECT_EQ(v.view.Magnification(), 4);
  EXPECT_EQ(v.box()->size(), QSize(80, 80));
  QTest::mouseClick(v.box(), Qt::LeftButton, {}, QPoint(9, 13));
  EXPECT_EQ(v.bitmap().at(2, 3), kBlack);
  QTest::mouseClick(v.box(), Qt::RightButton, {}, QPoint(79, 79));
  EXPECT_EQ(v.bitmap().at(19, 19), kWhite);  // the right button's own brush
  QTest::mouseClick(v.box(), Qt::MiddleButton, {}, QPoint(0, 0));
  EXPECT_EQ(v.bitmap().at(0, 0), 0x808080u);  // other buttons paint nothing
  // Only the left and right clicks painted, so two records sit in the undo list.
  EXPECT_EQ(v.view.Undo().Count(), 2);

  // The screen shows the picture stretched, pixel for pixel.
  const QImage shown = v.box()->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(80, 80));
  // Each screen point maps back by integer division: (8, 12) and (11, 15) both show pixel (2, 3),
  // which is black, while (12, 12) shows the grey pixel (3, 3). The mask drops the alpha byte that
  // QImage::pixel returns.
  for (auto [x, y] : {std::pair{8, 12}, std::pair{11, 15}, std::pair{12, 12}, std::pair{79, 79}})
    EXPECT_EQ(shown.pixel(x, y) & 0xFFFFFF, v.bitmap().at(x / 4, y / 4)) << x << "," << y;
}

TEST(PaintView, MagnificationsResizeThePaintBoxAndANewPictureResetsIt) {
  View v(w32::Surface(30, 20));
  auto* cmb = v.child<QComboBox>("cmbMagnif");
  ASSERT_EQ(cmb->count(), 4);
  EXPECT_EQ(cmb->itemText(3), QString::fromUtf8("８倍"));
  for (int i = 0; i < 4; ++i) {
    cmb->setCurrentIndex(i);
    // Index i scales both sides by 1 << i: at index 3 the 30 x 20 picture becomes 240 x 160.
    EXPECT_EQ(v.box()->size(), QSize(30 << i, 20 << i));
  }
  v.tool("tbnPen");
  QTest::mouseClick(v.box(), Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_EQ(v.view.Undo().Count(), 1);
  // A new picture drops the undo records and returns the magnification to 1, so the box takes the
  // new picture's plain size.
  v.view.SetPicture(w32::Surface(500, 700));
  EXPECT_EQ(cmb->currentIndex(), 0);
  EXPECT_EQ(v.box()->size(), QSize(500, 700));
  EXPECT_EQ(v.view.Undo().Count(), 0);
  auto* sbx = v.child<QScrollArea>("sbxEmf");
  EXPECT_EQ(sbx->verticalScrollBar()->value(), 0);
  // 700 rows do not fit the 400-high view, so the scroll bar has a range and starts at its top.
  EXPECT_GT(sbx->verticalScrollBar()->maximum(), 0);
}

TEST(PaintView, SeventeenPenClicksAndSixteenUndosLeaveTheFirstPixel) {
  View v(w32::Surface(40, 10, kWhite));
  v.tool("tbnPen");
  QSignalSpy changed(&v.view, &TPaintView::PictureChanged);
  // Clicks at x = 0, 2, ..., 32 on row 5 paint one pixel each, and each one emits PictureChanged.
  for (int i = 0; i < 17; ++i) QTest::mouseClick(v.box(), Qt::LeftButton, {}, QPoint(2 * i, 5));
  EXPECT_EQ(changed.count(), 17);
  // Sixteen undos take back every click but the first, which has left the sixteen-slot list and
  // can no longer be undone.
  for (int i = 0; i < 16; ++i) v.tool("tbnUndo");
  w32::Surface expected(40, 10, kWhite);
  expected.at(0, 5) = kBlack;
  EXPECT_TRUE(SamePixels(v.bitmap(), expected));
  // The seventeenth undo finds nothing more and leaves the picture as it is.
  v.tool("tbnUndo");
  EXPECT_TRUE(SamePixels(v.bitmap(), expected));
  // The screen follows the bitmap at magnification 1: the kept first pixel is black and the undone
  // second one is white.
  EXPECT_EQ(v.box()->grab().toImage().pixel(0, 5) & 0xFFFFFF, kBlack);
  EXPECT_EQ(v.box()->grab().toImage().pixel(2, 5) & 0xFFFFFF, kWhite);
}

TEST(PaintView, FillWithPaletteColourPatternAndTile) {
  const std::filesystem::path dir = TestDir("view_fill");
  const w32::Surface tile = Tile();
  const std::string tileFile = (dir / "タイル.bmp").string();
  ASSERT_TRUE(w32::WriteBmp24(tileFile, tile).ok());

  View v(Room());
  v.tool("tbnPaint");
  // Palette row 0 column 2 is red (0000FF); pattern cell 6 is the cross.
  v.click("imgColor", QPoint(2 * 14 + 7, 6));
  v.click("imgStyle", QPoint(6 * 14 + 7, 10));
  EXPECT_EQ(v.view.LeftBrush().Color, 0x0000FFu);
  EXPECT_EQ(v.view.LeftBrush().Pattern, 6);
  QTest::mouseClick(v.box(), Qt::LeftButton, {}, QPoint(10, 10));
  w32::Surface expected = ExpectedFill(Room(), 10, 10, 0x0000FF, 6, nullptr);
  EXPECT_TRUE(SamePixels(v.bitmap(), expected));

  // The right button gets the tile from the well; the fill outside the room tiles it.
  v.view.SetPictureDialog([&](QWidget*, std::string& file) {
    file = tileFile;
    return true;
  });
  // The button runs the replaced picture dialog, which names the tile file; the view then holds
  // that file as its tile.
  QTest::mouseClick(v.child<QPushButton>("btnBitmap"), Qt::LeftButton);
  EXPECT_EQ(v.view.TileFile(), tileFile);
  // A right click on the tile well gives the tile to the right brush only.
  v.click("imgBitmap", QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(v.view.RightBrush().Tile, tileFile);
  QTest::mouseClick(v.box(), Qt::RightButton, {}, QPoint(40, 2));
  // The expected picture builds on the first fill's result, and the tiled fill ignores colour and
  // pattern.
  expected = ExpectedFill(expected, 40, 2, 0, 0, &tile);
  EXPECT_TRUE(SamePixels(v.bitmap(), expected));

  // Clear pattern: nothing painted, one more undo slot.
  v.click("imgStyle", QPoint(14 + 3, 10));
  QTest::mouseClick(v.box(), Qt::LeftButton, {}, QPoint(20, 25));
  EXPECT_TRUE(SamePixels(v.bitmap(), expected));
  EXPECT_EQ(v.view.Undo().Count(), 3);
}

TEST(PaintView, PickerTakesTheColourUnderThePointerForTheButtonUsed) {
  w32::Surface pic(10, 10, kWhite);
  pic.at(1, 1) = 0x123456;
  pic.at(2, 2) = 0xABCDEF;
  View v(pic);
  // Give the left button a tile first: the picker must clear it.
  const std::filesystem::path dir = TestDir("picker");
  const std::string tileFile = (dir / "t.bmp").string();
  ASSERT_TRUE(w32::WriteBmp24(tileFile, Tile()).ok());
  v.view.SetPictureDialog([&](QWidget*, std::string& file) { file = tileFile; return true; });
  // The tile is given to the left brush before the picker runs, so the test can see the picker
  // take it away.
  QTest::mouseClick(v.child<QPushButton>("btnBitmap"), Qt::LeftButton);
  v.click("imgBitmap", QPoint(5, 5));
  ASSERT_FALSE(v.view.LeftBrush().Tile.empty());

  v.tool("tbnSyringe");
  QTest::mouseClick(v.box(), Qt::LeftButton, {}, QPoint(1, 1));
  // The bitmap pixel 0x123456 becomes a brush colour through toColorRef, because brushes hold
  // COLORREFs and the bitmap holds pixels.
  EXPECT_EQ(v.view.LeftBrush().Color, w32::toColorRef(0x123456));
  EXPECT_TRUE(v.view.LeftBrush().Tile.empty());
  // The right brush starts white, and a left pick leaves it alone.
  EXPECT_EQ(v.view.RightBrush().Color, 0xFFFFFFu);
  QTest::mouseClick(v.box(), Qt::RightButton, {}, QPoint(2, 2));
  EXPECT_EQ(v.view.RightBrush().Color, w32::toColorRef(0xABCDEF));
  EXPECT_EQ(v.view.LeftBrush().Color, w32::toColorRef(0x123456));
  EXPECT_EQ(v.view.Undo().Count(), 0);  // picking is no paint operation

  // The next fill with the left button uses the picked colour, not the tile.
  v.tool("tbnPaint");
  QTest::mouseClick(v.box(), Qt::LeftButton, {}, QPoint(8, 8));
  // The picked colour round-trips: the fill writes back the same pixel value it was read from.
  EXPECT_EQ(v.bitmap().at(8, 8), 0x123456u);
  // The preview shows both brushes.
  const QImage brush = v.child("imgBrush")->grab().toImage();
  // The preview is split into halves, with the left brush shown around x = 16 and the right brush
  // around x = 48.
  EXPECT_EQ(brush.pixel(16, 16) & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(brush.pixel(48, 16) & 0xFFFFFF, 0xABCDEFu);
}

TEST(PaintView, CustomColourGoesToTheWellAndFromItToAButton) {
  View v(w32::Surface(10, 10, kWhite));
  // The custom colour starts at 0xC0C0C0, and that is the value offered to the colour dialog.
  EXPECT_EQ(v.view.CustomColor(), 0xC0C0C0u);
  w32::COLORREF offered = 0;
  v.view.SetColorDialog([&](QWidget*, w32::COLORREF& c) {
    offered = c;
    c = 0x00A0B0;
    return true;
  });
  // The replaced dialog sees the current custom colour and writes a new one; returning true means
  // it was accepted.
  QTest::mouseClick(v.child<QPushButton>("btnColor"), Qt::LeftButton);
  EXPECT_EQ(offered, 0xC0C0C0u);
  EXPECT_EQ(v.view.CustomColor(), 0x00A0B0u);
  EXPECT_EQ(v.child("imgCustom")->grab().toImage().pixel(5, 5) & 0xFFFFFF, w32::toPixel(0x00A0B0));
  // A right click on the custom well sets the right brush, and the left brush keeps its starting
  // colour 0.
  v.click("imgCustom", QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(v.view.RightBrush().Color, 0x00A0B0u);
  EXPECT_EQ(v.view.LeftBrush().Color, 0u);

  // Returning false counts as Cancel, so the colour written into c is discarded.
  v.view.SetColorDialog([](QWidget*, w32::COLORREF& c) { c = 0x111111; return false; });  // Cancel
  QTest::mouseClick(v.child<QPushButton>("btnColor"), Qt::LeftButton);
  EXPECT_EQ(v.view.CustomColor(), 0x00A0B0u);
}

TEST(PaintView, ToolsStartRaisedAndThePenHidesThePatterns) {
  View v(w32::Surface(10, 10, kWhite));
  // The view starts with no tool, and a click on the box then paints nothing.
  EXPECT_EQ(v.view.PaintTool(), ox::kPaintNone);
  for (const char* name : {"tbnSyringe", "tbnPen", "tbnPaint"})
    EXPECT_FALSE(v.child<QToolButton>(name)->isChecked()) << name;
  QTest::mouseClick(v.box(), Qt::LeftButton, {}, QPoint(1, 1));  // no tool: nothing
  EXPECT_EQ(v.bitmap().at(1, 1), kWhite);
  auto* grpStyle = v.child<QGroupBox>("grpStyle");
  v.tool("tbnPen");
  // The pen and the picker both hide the pattern group; of the three tools, only the fill tool
  // shows it.
  EXPECT_FALSE(grpStyle->isVisible());
  v.tool("tbnSyringe");
  EXPECT_FALSE(grpStyle->isVisible());
  EXPECT_EQ(v.view.PaintTool(), ox::kPaintPicker);
  v.tool("tbnPaint");
  EXPECT_TRUE(grpStyle->isVisible());
  // The tool buttons are exclusive: checking the fill tool unchecks the pen.
  EXPECT_TRUE(v.child<QToolButton>("tbnPaint")->isChecked());
  EXPECT_FALSE(v.child<QToolButton>("tbnPen")->isChecked());
  EXPECT_EQ(v.child<QToolButton>("tbnUndo")->toolTip(), QString::fromUtf8("元に戻す"));
  EXPECT_EQ(v.child<QToolButton>("tbnSyringe")->toolTip(), QString::fromUtf8("スポイト"));
  EXPECT_EQ(v.child("pnlTool")->width(), 145);
}

TEST(PaintView, AnUnreadableTileIsRefusedWithAMessage) {
  // The handler is in place before the dialog runs, so the refusal's message is counted and
  // answered.
  Messages messages;
  const std::filesystem::path dir = TestDir("bad_tile");
  const std::string bad = (dir / "bad.bmp").string();
  { FILE* f = fopen(bad.c_str(), "wb"); fputs("BM not really", f); fclose(f); }
  View v(Room());
  v.view.SetPictureDialog([&](QWidget*, std::string& file) { file = bad; return true; });
  QTest::mouseClick(v.child<QPushButton>("btnBitmap"), Qt::LeftButton);
  // A file that starts like a bitmap but cannot be read gives exactly one message and is not kept
  // as the tile.
  EXPECT_EQ(messages.texts.size(), 1u);
  EXPECT_TRUE(v.view.TileFile().empty());
  v.click("imgBitmap", QPoint(5, 5));
  EXPECT_TRUE(v.view.LeftBrush().Tile.empty());  // still the colour brush
}

TEST(PaintView, NoPictureNoPainting) {
  // A view with no SetPicture call: tool and undo clicks must create neither a picture nor an undo
  // record.
  TPaintView view;
  view.show();
  EXPECT_FALSE(view.HasPicture());
  QToolButton* pen = view.findChild<QToolButton*>("tbnPen");
  QTest::mouseClick(pen, Qt::LeftButton);
  QTest::mouseClick(view.findChild<QWidget*>("tbnUndo"), Qt::LeftButton);
  EXPECT_FALSE(view.HasPicture());
  EXPECT_EQ(view.Undo().Count(), 0);
}
