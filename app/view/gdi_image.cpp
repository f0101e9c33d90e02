/*
 * Shows a w32::Surface in a widget by converting it to a QImage at each paint. Left presses and,
 * once rows are set, Up, Down, Enter and Space keys become mouseDown signals in surface pixels.
 * focusRow_ is kept within 0..rows-1 by the press and key handlers, and setKeyRows resets it to 0.
 */
#include "app/view/gdi_image.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

QImage ToQImage(const w32::Surface& s) {
  QImage img(s.width, s.height, QImage::Format_RGB32);
  for (int y = 0; y < s.height; ++y) {
    const w32::Pixel* src = s.row(y);
    auto* dst = reinterpret_cast<uint32_t*>(img.scanLine(y));
    // The top byte is forced to 0xFF so that the image is opaque, whatever the surface holds in
    // that byte.
    for (int x = 0; x < s.width; ++x) dst[x] = 0xFF000000u | src[x];
  }
  return img;
}

TGdiImage::TGdiImage(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background first; paintEvent draws the image from the top-left corner.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGdiImage::setImageSize(int width, int height) {
  surface_.resize(width, height);
  // The widget is sized from the surface after the resize, so it matches whatever size the surface
  // actually took.
  setFixedSize(surface_.width, surface_.height);
  update();
}

void TGdiImage::setKeyRows(int rows, int rowHeight, int keyX) {
  rows_ = rows;
  rowHeight_ = rowHeight;
  keyX_ = keyX;
  focusRow_ = 0;
  setFocusPolicy(rows > 0 ? Qt::StrongFocus : Qt::NoFocus);
}

QSize TGdiImage::sizeHint() const { return QSize(surface_.width, surface_.height); }

void TGdiImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, ToQImage(surface_));
  if (rows_ > 0 && hasFocus()) {
    // The focus row is marked over the picture, never drawn into it.
    p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
    // The rectangle is inset so that the dotted line lies inside its row. With a row height of 20,
    // row 2 is drawn at y 41 with a height of 17.
    p.drawRect(1, focusRow_ * rowHeight_ + 1, surface_.width - 3, rowHeight_ - 3);
  }
}

void TGdiImage::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint at = event->position().toPoint();
  if (rows_ > 0 && rowHeight_ > 0 && at.y() >= 0)
    focusRow_ = std::min(rows_ - 1, at.y() / rowHeight_);
  emit mouseDown(at.x(), at.y());
}

void TGdiImage::keyPressEvent(QKeyEvent* event) {
  if (rows_ <= 0) return QWidget::keyPressEvent(event);
  switch (event->key()) {
    case Qt::Key_Up:
      focusRow_ = std::max(0, focusRow_ - 1);
      update();
      break;
    case Qt::Key_Down:
      focusRow_ = std::min(rows_ - 1, focusRow_ + 1);
      update();
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // The press lands at the vertical centre of the focus row: row 2 with a row height of 20
      // gives y 50.
      emit mouseDown(keyX_, focusRow_ * rowHeight_ + rowHeight_ / 2);
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}
