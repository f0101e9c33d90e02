// A picture that our own drawing layer paints: a w32::Surface shown pixel for
// pixel (no smoothing), so that a pen style or a font on screen is the one the
// outputs draw. Left presses are reported in surface pixels; with rows set,
// the image also takes the keyboard: Up and Down move a focus row, Enter and
// Space press the row's key point, as a click there would.
//
//   TGdiImage* img = new TGdiImage(parent);
//   img->setImageSize(200, 120);
//   w32::HDC dc = w32::CreateSurfaceDC(&img->surface());
//   ... draw ...
//   w32::DeleteDC(dc);
//   img->update();
#pragma once
#include <QImage>
#include <QWidget>

#include "platform/gdi/surface.h"

// The surface as an opaque RGB32 image (a copy).
QImage ToQImage(const w32::Surface& s);

class TGdiImage : public QWidget {
  Q_OBJECT
 public:
  explicit TGdiImage(QWidget* parent = nullptr);

  w32::Surface& surface() { return surface_; }
  const w32::Surface& surface() const { return surface_; }
  // Resizes the surface (white) and fixes the widget to that size.
  void setImageSize(int width, int height);

  // Keyboard rows: `rows` rows of `rowHeight` pixels; Enter or Space presses
  // (keyX, centre of the focus row). rows 0: no keyboard.
  void setKeyRows(int rows, int rowHeight, int keyX);
  int focusRow() const { return focusRow_; }

  QSize sizeHint() const override;

 signals:
  void mouseDown(int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  w32::Surface surface_;
  int rows_ = 0, rowHeight_ = 0, keyX_ = 0, focusRow_ = 0;
};
