// Unit DPaint: the paint view, where a converted or opened picture is touched
// up before it is saved, copied or printed.
//
// Left, the tool panel pnlTool: the magnification, the tools (undo, colour
// picker, pen, fill), the palette with the brush preview and the custom
// colour, the patterns with the tile bitmap. Right, the scroll box sbxEmf with
// the paint box pbxBmp, which shows PaintBitmap stretched by 1, 2, 4 or 8.
// Each mouse button has its own brush; a click on the picture paints with the
// button's brush at the pixel under the pointer.
//
// The main window owns one view and hands it each new picture:
//
//   paint->SetPicture(bitmap);           // undo emptied, magnification 1, scrolled to 0,0
//   SavePaintAs(this, paint->PaintBitmap());
//
// The colour and file dialogs go through replaceable calls, so tests drive
// the whole panel without a nested loop.
#pragma once
#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

#include "app/core/paint_model.h"
#include "platform/gdi/surface.h"

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolBar;

class TPaintBox;
class TPaintImage;

class TPaintView : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintView(QWidget* parent = nullptr);

  // A new picture: the undo list is emptied, the magnification becomes 1 and
  // the view scrolls to 0,0.
  void SetPicture(const w32::Surface& bitmap);
  // What save, copy and print use.
  const w32::Surface& PaintBitmap() const { return picture_.PaintBitmap(); }
  const w32::Surface& BaseBitmap() const { return picture_.BaseBitmap(); }
  const ox::TPaintUndo& Undo() const { return picture_.Undo(); }
  bool HasPicture() const { return !picture_.Empty(); }

  // 1, 2, 4 or 8 (anything else is ignored): the paint box becomes the
  // picture's size times m, and the combo box shows it.
  void SetMagnification(int m);
  int Magnification() const { return magnification_; }

  // PaintBitmap := BaseBitmap with every listed operation applied again.
  void Rebuild();

  // Paint state, readable for the main window and the tests.
  uint8_t PaintTool() const { return paintTool_; }
  const ox::TPaintBrush& LeftBrush() const { return left_; }
  const ox::TPaintBrush& RightBrush() const { return right_; }
  w32::COLORREF CustomColor() const { return customColor_; }
  const std::string& TileFile() const { return tileFile_; }

  // The colour dialog: starts at `color`; true and the choice in `color` on OK.
  using ColorDialog = std::function<bool(QWidget* parent, w32::COLORREF& color)>;
  // The picture open dialog: starts at `file` (UTF-8); true and the choice on OK.
  using PictureDialog = std::function<bool(QWidget* parent, std::string& file)>;
  void SetColorDialog(ColorDialog dlg) { colorDialog_ = std::move(dlg); }
  void SetPictureDialog(PictureDialog dlg) { pictureDialog_ = std::move(dlg); }

 signals:
  void PictureChanged();

 public slots:
  void tbnUndoClick();  // the newest operation is taken back

 private slots:
  void cmbMagnifChange(int index);
  void tbnSyringeClick();
  void tbnPenClick();
  void tbnPaintClick();
  void btnColorClick();
  void btnBitmapClick();

 private:
  friend class TPaintBox;
  void createToolPanel();
  void drawToolImages();
  void pbxBmpMouseDown(Qt::MouseButton button, QPoint pos);
  void imgColorMouseDown(Qt::MouseButton button, QPoint pos);
  void imgStyleMouseDown(Qt::MouseButton button, QPoint pos);
  void imgCustomMouseDown(Qt::MouseButton button);
  void imgBitmapMouseDown(Qt::MouseButton button);
  void drawBrush();
  void drawCustom();
  ox::TPaintBrush* brushOf(Qt::MouseButton button);
  void showError(const std::string& err);
  void refreshShadow();
  void refreshShadowPixel(int x, int y);
  void resizePaintBox();

  // Tool panel.
  QWidget* pnlTool;
  QLabel* lblMagnif;
  QComboBox* cmbMagnif;
  QToolBar* tolTool;
  QAction *tbnUndo, *tbnSyringe, *tbnPen, *tbnPaint;
  QActionGroup* tools_;
  QGroupBox* grpPallet;
  QFrame *panColor, *pnlBrush, *pnlCustom;
  TPaintImage *imgColor, *imgBrush, *imgCustom;
  QPushButton* btnColor;
  QGroupBox* grpStyle;
  QFrame *pnlStyle, *pnlBitmap;
  TPaintImage *imgStyle, *imgBitmap;
  QPushButton* btnBitmap;
  // The picture.
  QScrollArea* sbxEmf;
  TPaintBox* pbxBmp;

  ox::TPaintPicture picture_;
  QImage shadow_;  // PaintBitmap as the screen takes it
  uint8_t paintTool_ = ox::kPaintNone;
  ox::TPaintBrush left_ = ox::TPaintBrush(0x000000), right_ = ox::TPaintBrush(0xFFFFFF);
  w32::COLORREF customColor_ = 0xC0C0C0;
  std::string tileFile_;
  ox::TTileBitmap tileBitmap_;  // the pixels of tileFile_
  int magnification_ = 1;
  int cellWidth_ = 15;
  ColorDialog colorDialog_;
  PictureDialog pictureDialog_;
};
