/*
 * Builds the paint view's widgets and turns mouse clicks into paint operations, brush changes and
 * dialog calls on the paint model `picture_`. Data flows one way: the model's PaintBitmap is
 * copied by copyToImage into `shadow_`, and TPaintBox stretches that copy by `magnification_`.
 * Every change to the model is therefore followed by refreshShadow or refreshShadowPixel, a
 * repaint and PictureChanged. TPaintImage holds a surface that the `ox` drawing routines paint
 * into, and the screen shows it only after changed(). The constructor builds the tool panel before
 * the scroll box and draws the tool images last, because drawing needs the image widgets to exist.
 */
#include "app/forms/DPaint.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/view/qt_text.h"
#include "platform/system/messagebox.h"

namespace {

// Sizes of the tool panel's pictures. The palette's cells are 14 x 13, the
// pattern strip uses the same cell width.
constexpr int kToolPanelWidth = 145;
constexpr int kPaletteWidth = 112, kPaletteHeight = 91;
constexpr int kStyleHeight = 22;
constexpr int kBrushWidth = 64, kBrushHeight = 32;
constexpr int kWellSize = 32;

// Surface pixels (0x00RRGGBB) as the screen takes them (opaque RGB32).
void copyToImage(const w32::Surface& s, QImage& image) {
  // An empty surface gives a null image, and both TPaintBox::paintEvent and refreshShadowPixel
  // return early on a null image.
  if (s.width <= 0 || s.height <= 0) {
    image = QImage();
    return;
  }
  // The buffer is reallocated only when the size or format differs, so refreshing a picture of the
  // same size reuses it.
  if (image.width() != s.width || image.height() != s.height || image.format() != QImage::Format_RGB32)
    image = QImage(s.width, s.height, QImage::Format_RGB32);
  for (int y = 0; y < s.height; ++y) {
    const w32::Pixel* src = s.row(y);
    auto* dst = reinterpret_cast<uint32_t*>(image.scanLine(y));
    // The top byte is forced to FF so the pixel is opaque, e.g. 0x00FF8000 becomes 0xFFFF8000.
    for (int x = 0; x < s.width; ++x) dst[x] = 0xFF000000u | src[x];
  }
}

// The pointer's pixel: positions truncated toward zero, as the picture's
// pixels are counted (a fractional position on a scaled screen stays in its pixel).
QPoint pixelOf(const QMouseEvent* e) {
  // E.g. a position of 12.7 gives pixel 12.
  return QPoint(int(e->position().x()), int(e->position().y()));
}

}  // namespace

// The paint box: the shadow image stretched by the magnification over the
// whole client rectangle, drawn pixel for pixel (no smoothing), only where
// exposed. A mouse button pressed on it goes to the view.
class TPaintBox : public QWidget {
 public:
  // The parent stays null because QScrollArea::setWidget reparents the box.
  explicit TPaintBox(TPaintView* view) : QWidget(nullptr), view_(view) {
    // Qt does not clear the background first; the box is sized to exactly the image times m, so
    // the drawn pixels cover every exposed point.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);  // pixels are picked one by one
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    const QImage& image = view_->shadow_;
    if (image.isNull()) return;
    const int m = view_->magnification_;
    const QRect r = e->rect();
    // Whole picture pixels covering the exposed area.
    QRect src(QPoint(r.left() / m, r.top() / m), QPoint(r.right() / m, r.bottom() / m));
    // Clipping keeps the source inside the image when the exposed area reaches past the picture's
    // last pixel.
    src &= image.rect();
    if (src.isEmpty()) return;
    QPainter p(this);
    // Without smoothing, each picture pixel becomes a sharp m by m block.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(src.x() * m, src.y() * m, src.width() * m, src.height() * m), image, src);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // The position is in magnified box pixels; pbxBmpMouseDown divides it by the magnification.
    view_->pbxBmpMouseDown(e->button(), pixelOf(e));
  }

 private:
  TPaintView* view_;
};

// A small picture of the tool panel, drawn on a surface by GDI calls; a
// mouse button pressed on it reports the pixel.
class TPaintImage : public QWidget {
 public:
  using Handler = std::function<void(Qt::MouseButton, QPoint)>;
  TPaintImage(int w, int h, QWidget* parent) : QWidget(parent), surface(w, h) {
    setFixedSize(w, h);
  }
  // The widget size follows the surface so the whole picture shows and click positions match
  // surface pixels.
  void resizeSurface(int w, int h) {
    surface.resize(w, h);
    setFixedSize(w, h);
  }
  // Takes the surface's pixels onto the screen.
  void changed() {
    // This must follow any drawing on `surface`, or the screen keeps the old pixels.
    copyToImage(surface, image_);
    update();
  }
  void clear() {
    surface.resize(surface.width, surface.height);
    // Dropping the image makes paintEvent draw nothing until the next changed().
    image_ = QImage();
    update();
  }
  const QImage& image() const { return image_; }

  w32::Surface surface;
  Handler onMouseDown;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (image_.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, image_);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Only images whose owner set a handler react to clicks.
    if (onMouseDown) onMouseDown(e->button(), pixelOf(e));
  }

 private:
  QImage image_;
};

namespace {

// A sunken panel holding one picture.
QFrame* pictureFrame(const char* name, QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  f->setLineWidth(1);
  auto* l = new QHBoxLayout(f);
  // One-pixel margins keep the picture inside the sunken border.
  l->setContentsMargins(1, 1, 1, 1);
  l->setSpacing(0);
  return f;
}

// The tool bar's pictures (ours): 0 undo, 1 colour picker, 2 pen, 3 fill.
QIcon toolIcon(int kind) {
  // The icons are drawn at 16 x 16, the icon size tolTool is given.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor ink(40, 40, 40);
  switch (kind) {
    case 0: {  // a bent arrow going back
      p.setPen(QPen(QColor(30, 90, 170), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      QPainterPath path(QPointF(13, 13));
      path.cubicTo(QPointF(14, 6), QPointF(9, 4), QPointF(4, 6));
      p.drawPath(path);
      p.setBrush(QColor(30, 90, 170));
      p.setPen(Qt::NoPen);
      p.drawPolygon(QPolygonF({QPointF(1, 6), QPointF(6, 2), QPointF(6, 10)}));
      break;
    }
    case 1: {  // a dropper: bulb and glass tube
      p.setPen(QPen(ink, 1));
      p.setBrush(QColor(200, 60, 60));
      p.drawEllipse(QRectF(10, 1, 5, 5));
      p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(11, 5), QPointF(3, 13));
      p.setPen(QPen(QColor(120, 170, 220), 1));
      p.drawLine(QPointF(2, 14), QPointF(1, 15));
      break;
    }
    case 2: {  // a pencil
      p.setPen(QPen(ink, 1));
      p.setBrush(QColor(240, 190, 60));
      p.drawPolygon(QPolygonF({QPointF(11, 1), QPointF(15, 5), QPointF(5, 15), QPointF(1, 15),
                               QPointF(1, 11)}));
      p.setBrush(ink);
      p.drawPolygon(QPolygonF({QPointF(1, 15), QPointF(1, 12.5), QPointF(3.5, 15)}));
      break;
    }
    // Kind 3 and any other kind get the bucket.
    default: {  // a tipped bucket pouring paint
      p.setPen(QPen(ink, 1));
      p.setBrush(QColor(230, 230, 230));
      p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(8, 1), QPointF(14, 7), QPointF(8, 13)}));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 120, 220));
      p.drawEllipse(QRectF(11, 9, 4, 6));
      break;
    }
  }
  return QIcon(pm);
}

}  // namespace

TPaintView::TPaintView(QWidget* parent) : QWidget(parent) {
  createToolPanel();

  sbxEmf = new QScrollArea(this);
  sbxEmf->setObjectName("sbxEmf");
  sbxEmf->setBackgroundRole(QPalette::Dark);
  sbxEmf->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Without resizing, the scroll area keeps the box at the magnified picture size and scrolls it.
  sbxEmf->setWidgetResizable(false);
  pbxBmp = new TPaintBox(this);
  pbxBmp->setObjectName("pbxBmp");
  // The box stays empty until SetPicture gives it a size.
  pbxBmp->resize(0, 0);
  sbxEmf->setWidget(pbxBmp);

  // A Cancel (invalid colour) returns false and leaves `color` unchanged.
  colorDialog_ = [](QWidget* parent, w32::COLORREF& color) {
    const QColor start(w32::GetRValue(color), w32::GetGValue(color), w32::GetBValue(color));
    const QColor c = QColorDialog::getColor(start, parent);
    if (!c.isValid()) return false;
    color = w32::RGB(c.red(), c.green(), c.blue());
    return true;
  };
  pictureDialog_ = [](QWidget* parent, std::string& file) {
    const QString start = FromLocalPath(file);
    const QString f = QFileDialog::getOpenFileName(parent, QString(), start,
                                                   tr("ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp)"));
    // A cancelled dialog gives an empty name, so false is returned and `file` is left as it was.
    if (f.isEmpty()) return false;
    file = ToLocalPath(f);
    return true;
  };

  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  top->addWidget(pnlTool);
  // The stretch gives the scroll area all extra width; the tool panel keeps its fixed width.
  top->addWidget(sbxEmf, 1);
  setObjectName("pnlPaint");

  drawToolImages();
}

void TPaintView::createToolPanel() {
  pnlTool = new QWidget(this);
  pnlTool->setObjectName("pnlTool");
  pnlTool->setFixedWidth(kToolPanelWidth);

  lblMagnif = new QLabel(tr("表示倍率(&M)"), pnlTool);
  cmbMagnif = new QComboBox(pnlTool);
  cmbMagnif->setObjectName("cmbMagnif");
  // The item order is what SetMagnification's table and cmbMagnifChange's 1 << index rely on:
  // index 2 means 4.
  cmbMagnif->addItems({tr("１倍"), tr("２倍"), tr("４倍"),
                       tr("８倍")});
  lblMagnif->setBuddy(cmbMagnif);

  tolTool = new QToolBar(pnlTool);
  tolTool->setObjectName("tolTool");
  tolTool->setIconSize(QSize(16, 16));
  tolTool->setFloatable(false);
  tolTool->setMovable(false);
  tbnUndo = tolTool->addAction(toolIcon(0), tr("元に戻す"));
  tbnUndo->setObjectName("tbnUndo");
  // The tool button gets the action's object name as well, so a lookup by that name finds the
  // button.
  tolTool->widgetForAction(tbnUndo)->setObjectName("tbnUndo");
  tolTool->addSeparator();
  // Only the three tools join the exclusive group, so at most one is checked; undo stays a plain
  // button.
  tools_ = new QActionGroup(this);
  tools_->setExclusive(true);
  struct ToolDef {
    QAction** action;
    const char* name;
    const char* hint;
    int icon;
  };
  // The hints are only marked here and are translated by tr when each action is made.
  for (const ToolDef& t : {ToolDef{&tbnSyringe, "tbnSyringe", QT_TR_NOOP("スポイト"), 1},
                           ToolDef{&tbnPen, "tbnPen", QT_TR_NOOP("ペン"), 2},
                           ToolDef{&tbnPaint, "tbnPaint", QT_TR_NOOP("塗り潰し"), 3}}) {
    QAction* a = tolTool->addAction(toolIcon(t.icon), tr(t.hint));
    a->setObjectName(t.name);
    a->setCheckable(true);
    tools_->addAction(a);
    tolTool->widgetForAction(a)->setObjectName(t.name);
    *t.action = a;
  }

  grpPallet = new QGroupBox(tr("パレット(&P)"), pnlTool);
  grpPallet->setObjectName("grpPallet");
  panColor = pictureFrame("panColor", grpPallet);
  imgColor = new TPaintImage(kPaletteWidth, kPaletteHeight, panColor);
  imgColor->setObjectName("imgColor");
  panColor->layout()->addWidget(imgColor);
  pnlBrush = pictureFrame("pnlBrush", grpPallet);
  imgBrush = new TPaintImage(kBrushWidth, kBrushHeight, pnlBrush);
  imgBrush->setObjectName("imgBrush");
  pnlBrush->layout()->addWidget(imgBrush);
  pnlCustom = pictureFrame("pnlCustom", grpPallet);
  imgCustom = new TPaintImage(kWellSize, kWellSize, pnlCustom);
  imgCustom->setObjectName("imgCustom");
  pnlCustom->layout()->addWidget(imgCustom);
  btnColor = new QPushButton(tr("カスタム(&C)..."), grpPallet);
  btnColor->setObjectName("btnColor");

  grpStyle = new QGroupBox(tr("模様(&S)"), pnlTool);
  grpStyle->setObjectName("grpStyle");
  pnlStyle = pictureFrame("pnlStyle", grpStyle);
  imgStyle = new TPaintImage(kPaletteWidth, kStyleHeight, pnlStyle);
  imgStyle->setObjectName("imgStyle");
  pnlStyle->layout()->addWidget(imgStyle);
  pnlBitmap = pictureFrame("pnlBitmap", grpStyle);
  imgBitmap = new TPaintImage(kWellSize, kWellSize, pnlBitmap);
  imgBitmap->setObjectName("imgBitmap");
  pnlBitmap->layout()->addWidget(imgBitmap);
  btnBitmap = new QPushButton(tr("ビットマップ(&B)..."), grpStyle);
  btnBitmap->setObjectName("btnBitmap");

  connect(cmbMagnif, &QComboBox::currentIndexChanged, this, &TPaintView::cmbMagnifChange);
  connect(tbnUndo, &QAction::triggered, this, &TPaintView::tbnUndoClick);
  connect(tbnSyringe, &QAction::triggered, this, &TPaintView::tbnSyringeClick);
  connect(tbnPen, &QAction::triggered, this, &TPaintView::tbnPenClick);
  connect(tbnPaint, &QAction::triggered, this, &TPaintView::tbnPaintClick);
  connect(btnColor, &QPushButton::clicked, this, &TPaintView::btnColorClick);
  connect(btnBitmap, &QPushButton::clicked, this, &TPaintView::btnBitmapClick);
  imgColor->onMouseDown = [this](Qt::MouseButton b, QPoint p) { imgColorMouseDown(b, p); };
  imgStyle->onMouseDown = [this](Qt::MouseButton b, QPoint p) { imgStyleMouseDown(b, p); };
  // The custom colour and tile wells ignore the position: any click on them counts.
  imgCustom->onMouseDown = [this](Qt::MouseButton b, QPoint) { imgCustomMouseDown(b); };
  imgBitmap->onMouseDown = [this](Qt::MouseButton b, QPoint) { imgBitmapMouseDown(b); };

  auto* pallet = new QGridLayout(grpPallet);
  pallet->setContentsMargins(4, 4, 4, 4);
  pallet->setSpacing(4);
  // The palette spans both columns; the brush preview sits left and the custom well right.
  pallet->addWidget(panColor, 0, 0, 1, 2, Qt::AlignLeft);
  pallet->addWidget(pnlBrush, 1, 0, Qt::AlignLeft);
  pallet->addWidget(pnlCustom, 1, 1, Qt::AlignRight);
  pallet->addWidget(btnColor, 2, 0, 1, 2);
  auto* style = new QGridLayout(grpStyle);
  style->setContentsMargins(4, 4, 4, 4);
  style->setSpacing(4);
  style->addWidget(pnlStyle, 0, 0, 1, 2, Qt::AlignLeft);
  style->addWidget(pnlBitmap, 1, 0, Qt::AlignLeft);
  style->addWidget(btnBitmap, 2, 0, 1, 2);
  auto* panel = new QVBoxLayout(pnlTool);
  panel->setContentsMargins(4, 4, 4, 4);
  panel->setSpacing(4);
  panel->addWidget(lblMagnif);
  panel->addWidget(cmbMagnif);
  panel->addWidget(tolTool);
  panel->addWidget(grpPallet);
  panel->addWidget(grpStyle);
  panel->addStretch(1);
}

// The palette is laid out so that the image is exactly 8 cells plus 2 by 7
// cells plus 2, and the pattern strip 8 cells plus 2 wide, then everything
// is drawn once.
void TPaintView::drawToolImages() {
  const int cw = kPaletteWidth / ox::kPaletteColumns, ch = kPaletteHeight / ox::kPaletteRows;
  // The cell width is stored because imgStyleMouseDown maps clicks through it; the default of 15
  // is overwritten here.
  cellWidth_ = cw;
  imgColor->resizeSurface(cw * ox::kPaletteColumns + 2, ch * ox::kPaletteRows + 2);
  ox::DrawPaletteImage(imgColor->surface);
  imgColor->changed();
  // The strip uses the palette's cell width, so pattern cells line up with colour cells.
  imgStyle->resizeSurface(cw * ox::kBrushStyleCount + 2, kStyleHeight);
  ox::DrawPatternStrip(imgStyle->surface, cellWidth_);
  imgStyle->changed();
  imgBitmap->clear();  // blank until a tile bitmap is chosen
  // The wells and preview are drawn last so the starting custom colour and both brushes show at
  // once.
  drawCustom();
  drawBrush();
}

// ---- The picture -----------------------------------------------------------------------------

void TPaintView::SetPicture(const w32::Surface& bitmap) {
  // The model takes the bitmap first, because the shadow, the box size and the repaint all read
  // from it.
  picture_.SetPicture(bitmap);
  refreshShadow();
  // This also resizes the box, since 1 is always in the magnification table.
  SetMagnification(1);
  resizePaintBox();
  // Scrolling to 0,0 shows the top left of the new picture.
  sbxEmf->horizontalScrollBar()->setValue(0);
  sbxEmf->verticalScrollBar()->setValue(0);
  pbxBmp->update();
  emit PictureChanged();
}

void TPaintView::SetMagnification(int m) {
  // A value not in the table matches no entry and changes nothing, e.g. 3.
  static constexpr int kItems[] = {1, 2, 4, 8};
  for (int i = 0; i < 4; ++i) {
    if (kItems[i] != m) continue;
    magnification_ = m;
    if (cmbMagnif->currentIndex() != i) {
      // The blocker stops setCurrentIndex from calling cmbMagnifChange back into this method.
      const QSignalBlocker block(cmbMagnif);
      cmbMagnif->setCurrentIndex(i);
    }
    resizePaintBox();
    pbxBmp->update();
  }
}

void TPaintView::cmbMagnifChange(int index) {
  // Index -1 (no item) is ignored; index 3 gives 1 << 3 = 8.
  if (index >= 0 && index < 4) SetMagnification(1 << index);
}

void TPaintView::resizePaintBox() {
  const w32::Surface& s = picture_.PaintBitmap();
  // E.g. a 300 x 200 picture at 4 gives a 1200 x 800 box.
  pbxBmp->resize(s.width * magnification_, s.height * magnification_);
}

void TPaintView::refreshShadow() {
  copyToImage(picture_.PaintBitmap(), shadow_);
}

void TPaintView::refreshShadowPixel(int x, int y) {
  const w32::Surface& s = picture_.PaintBitmap();
  // This guards both a missing shadow and a pixel outside the picture.
  if (shadow_.isNull() || !s.contains(x, y)) return;
  reinterpret_cast<uint32_t*>(shadow_.scanLine(y))[x] = 0xFF000000u | s.at(x, y);
  const int m = magnification_;
  // Only that pixel's block is repainted, e.g. pixel (5,3) at m = 2 gives the rectangle 10,6 of
  // size 2 x 2.
  pbxBmp->update(x * m, y * m, m, m);
}

ox::TPaintBrush* TPaintView::brushOf(Qt::MouseButton button) {
  // Only the left and right buttons have brushes; other buttons get null and every caller returns.
  if (button == Qt::LeftButton) return &left_;
  if (button == Qt::RightButton) return &right_;
  return nullptr;
}

void TPaintView::pbxBmpMouseDown(Qt::MouseButton button, QPoint pos) {
  ox::TPaintBrush* brush = brushOf(button);
  // Negative positions are rejected before dividing, because integer division truncates toward
  // zero: -3 / 4 would otherwise land on pixel 0.
  if (!brush || !HasPicture() || pos.x() < 0 || pos.y() < 0) return;
  // E.g. pos (37,10) at magnification 4 gives pixel (9,2).
  const int x = pos.x() / magnification_, y = pos.y() / magnification_;
  if (!picture_.PaintBitmap().contains(x, y)) return;
  switch (paintTool_) {
    case ox::kPaintPen:
    case ox::kPaintFill: {
      ox::TPaintOp op;
      op.X = x;
      op.Y = y;
      op.Kind = paintTool_;
      op.Color = brush->Color;
      op.Pattern = brush->Pattern;
      op.Tile = brush->Tile;
      op.TileBitmap = brush->TileBitmap;
      std::string err;
      // On failure the shadow is left unrefreshed and no signal is sent; a message appears only if
      // the model gave a reason.
      if (!picture_.Paint(std::move(op), &err)) {
        if (!err.empty()) showError(err);
        return;
      }
      // The pen changes one pixel, so only that pixel is copied; a fill can change any number of
      // pixels, so the whole shadow is copied again.
      if (paintTool_ == ox::kPaintPen) {
        refreshShadowPixel(x, y);
      } else {
        refreshShadow();
        pbxBmp->update();
      }
      emit PictureChanged();
      break;
    }
    case ox::kPaintPicker:
      // The picker takes the pixel's colour and drops the tile, so the brush paints with a colour
      // again; its pattern is kept.
      brush->Color = w32::toColorRef(picture_.PaintBitmap().at(x, y));
      brush->Tile.clear();
      brush->TileBitmap.reset();
      drawBrush();
      break;
    default:
      break;
  }
}

void TPaintView::Rebuild() {
  // The model rebuilds first, then the whole shadow is copied, since any pixel may have changed.
  picture_.Rebuild();
  refreshShadow();
  pbxBmp->update();
  emit PictureChanged();
}

void TPaintView::tbnUndoClick() {
  // The whole shadow is refreshed after an undo, because the changed pixels are not known here.
  picture_.UndoLast();
  refreshShadow();
  pbxBmp->update();
  emit PictureChanged();
}

// ---- Tools ------------------------------------------------------------------------------------

void TPaintView::tbnSyringeClick() { paintTool_ = ox::kPaintPicker; }

void TPaintView::tbnPenClick() {
  paintTool_ = ox::kPaintPen;
  // The pen hides the pattern group; only the fill shows it.
  grpStyle->setVisible(false);
}

void TPaintView::tbnPaintClick() {
  paintTool_ = ox::kPaintFill;
  grpStyle->setVisible(true);
}

// ---- Palette, patterns, custom colour, tile bitmap --------------------------------------------

void TPaintView::imgColorMouseDown(Qt::MouseButton button, QPoint pos) {
  ox::TPaintBrush* brush = brushOf(button);
  // The index is computed before the brush check; a negative index means the point is on no colour
  // cell.
  const int i = ox::PaletteIndexAt(imgColor->surface, pos.x(), pos.y());
  if (!brush || i < 0) return;
  brush->Color = ox::kPalette[i];
  brush->Tile.clear();
  brush->TileBitmap.reset();
  drawBrush();
}

void TPaintView::imgStyleMouseDown(Qt::MouseButton button, QPoint pos) {
  ox::TPaintBrush* brush = brushOf(button);
  const int i = ox::PatternIndexAt(pos.x(), cellWidth_);
  if (!brush || i < 0) return;
  brush->Pattern = uint8_t(i);
  // Choosing a pattern drops the tile, so the brush paints its colour with the pattern again.
  brush->Tile.clear();
  brush->TileBitmap.reset();
  drawBrush();
}

void TPaintView::imgCustomMouseDown(Qt::MouseButton button) {
  ox::TPaintBrush* brush = brushOf(button);
  if (!brush) return;
  // Only the colour changes; the brush keeps its pattern.
  brush->Color = customColor_;
  brush->Tile.clear();
  brush->TileBitmap.reset();
  drawBrush();
}

void TPaintView::imgBitmapMouseDown(Qt::MouseButton button) {
  ox::TPaintBrush* brush = brushOf(button);
  if (!brush) return;
  brush->Tile = tileFile_;
  // With no tile file chosen, the brush's tile bitmap becomes null, and clicking the well clears
  // the brush's tile.
  brush->TileBitmap = tileFile_.empty() ? nullptr : tileBitmap_;
  drawBrush();
}

void TPaintView::btnColorClick() {
  // The dialog works on a copy, so a Cancel leaves `customColor_` intact.
  w32::COLORREF c = customColor_;
  if (!colorDialog_ || !colorDialog_(this, c)) return;
  customColor_ = c;
  drawCustom();
}

void TPaintView::btnBitmapClick() {
  std::string file = tileFile_;
  if (!pictureDialog_ || !pictureDialog_(this, file)) return;
  ox::TTileBitmap tile;
  // A dialog that answers true with an empty name skips loading and clears the tile choice.
  if (!file.empty()) {
    std::string err;
    tile = ox::LoadTileBitmap(file, &err);
    if (!tile) {
      // The choice is not taken: the well and the brushes keep what they had.
      showError(err);
      return;
    }
  }
  tileFile_ = file;
  tileBitmap_ = tile;
  // Brushes that already hold the old tile keep it until the well is clicked again.
  ox::DrawTileWell(imgBitmap->surface, tileBitmap_);
  imgBitmap->changed();
}

void TPaintView::drawBrush() {
  std::string err;
  const bool ok = ox::DrawBrushPreview(imgBrush->surface, left_, right_, &err);
  // The preview is put on screen even when drawing failed, before the message appears.
  imgBrush->changed();
  if (!ok) showError(err);
}

void TPaintView::drawCustom() {
  // Resizing to the same size with the colour as fill paints the whole well in the custom colour.
  imgCustom->surface.resize(imgCustom->surface.width, imgCustom->surface.height,
                            w32::toPixel(customColor_));
  imgCustom->changed();
}

void TPaintView::showError(const std::string& err) {
  const QString text = tr("ビットマップを読み込めません。\n") + QString::fromUtf8(err.c_str());
  // The text goes through ToSjis because the message box call takes a narrow string; an owner of 0
  // leaves the box without an owner window.
  w32::MessageBoxA(0, ToSjis(text).c_str(), "ox", w32::MB_OK | w32::MB_ICONHAND);
}
