/*
 * Shows a picture in a scroll area, top-left aligned. SetPicture copies the surface, rebuilds an
 * opaque RGB32 shadow image from it, sizes the paint box to the picture, scrolls back to 0,0 and
 * emits PictureChanged. The paint box draws that shadow through a pointer into the view.
 */
#include "app/DPaint.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

// The paint box: draws the shadow image over its whole client rectangle.
class TPaintBox : public QWidget {
 public:
  // The image is not owned: it is the view's shadow_, and it outlives the box because the box is a
  // child inside the view.
  TPaintBox(const QImage* image, QWidget* parent) : QWidget(parent), image_(image) {}

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    if (image_->isNull()) return;
    // The box is resized to the picture in SetPicture, so this draws the image at 1:1 rather than
    // stretched.
    p.drawImage(rect(), *image_);
    (void)e;
  }

 private:
  const QImage* image_;
};

TPaintView::TPaintView(QWidget* parent) : QWidget(parent) {
  sbxEmf = new QScrollArea(this);
  sbxEmf->setObjectName("sbxEmf");
  // The box holds the address of shadow_, so each later reassignment in refreshShadow is what the
  // next paint draws.
  pbxBmp = new TPaintBox(&shadow_, sbxEmf);
  pbxBmp->setObjectName("pbxBmp");
  sbxEmf->setWidget(pbxBmp);
  // The box keeps the picture's size, and the scroll bars appear once it is larger than the view.
  sbxEmf->setWidgetResizable(false);
  sbxEmf->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(sbxEmf, 1);
  setObjectName("pnlPaint");
}

void TPaintView::SetPicture(const w32::Surface& bitmap) {
  paintBitmap_ = bitmap;
  refreshShadow();
  pbxBmp->resize(paintBitmap_.width, paintBitmap_.height);
  sbxEmf->horizontalScrollBar()->setValue(0);
  sbxEmf->verticalScrollBar()->setValue(0);
  pbxBmp->update();
  emit PictureChanged();
}

void TPaintView::refreshShadow() {
  if (!HasPicture()) {
    shadow_ = QImage();
    return;
  }
  shadow_ = QImage(paintBitmap_.width, paintBitmap_.height, QImage::Format_RGB32);
  for (int y = 0; y < paintBitmap_.height; ++y) {
    const w32::Pixel* src = paintBitmap_.row(y);
    auto* dst = reinterpret_cast<uint32_t*>(shadow_.scanLine(y));
    // Setting the top byte to FF makes each pixel opaque, as Format_RGB32 expects.
    for (int x = 0; x < paintBitmap_.width; ++x) dst[x] = 0xFF000000u | src[x];
  }
}
