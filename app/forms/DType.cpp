/*
 * Picks one of six pen styles; each sample's tag is its style. A click, or an arrow key caught by
 * the dialog's event filter on each image, goes through selectImage. selectImage sets style_ and
 * selected_ and repaints the dialog, and paintEvent then draws the 2-pixel frame around the chosen
 * sample. showEvent maps the style from setStyle to an image, so setStyle must come before the
 * dialog is shown.
 */
#include "app/forms/DType.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/view/gdi_image.h"
#include "platform/gdi/gdi.h"

namespace {
constexpr int kSampleWidth = 120, kSampleHeight = 24;
}  // namespace

// Width 0 gives a one-pixel pen. On a 120 x 24 image the line runs from (3, 12) to (117, 12). The
// pen is deselected before it is deleted.
void DrawPenStyleSample(TGdiImage& img, int style) {
  w32::Surface& s = img.surface();
  w32::HDC dc = w32::CreateSurfaceDC(&s);
  w32::PatBlt(dc, 0, 0, s.width, s.height, w32::WHITENESS);
  w32::HPEN pen = w32::CreatePen(style, 0, 0x000000);
  w32::HGDIOBJ old = w32::SelectObject(dc, pen);
  w32::MoveToEx(dc, 3, s.height / 2, nullptr);
  w32::LineTo(dc, s.width - 3, s.height / 2);
  w32::SelectObject(dc, old);
  w32::DeleteObject(pen);
  w32::DeleteDC(dc);
  img.update();
}

TfrmType::TfrmType(QWidget* parent) : QDialog(parent) {
  // Two columns of three: solid, dash, dot on the left; dash-dot,
  // dash-dot-dot, none on the right.
  auto* samples = new QGridLayout;
  samples->setSpacing(10);
  for (int tag = 0; tag < 6; ++tag) {
    QFrame* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    auto* inFrame = new QVBoxLayout(frame);
    inFrame->setContentsMargins(1, 1, 1, 1);
    TGdiImage* img = new TGdiImage(frame);
    img->setObjectName(QString("img%1").arg(tag));
    img->setProperty("tag", tag);
    img->setImageSize(kSampleWidth, kSampleHeight);
    img->setCursor(Qt::PointingHandCursor);
    img->setFocusPolicy(Qt::StrongFocus);  // the arrow keys move the choice
    img->installEventFilter(this);
    DrawPenStyleSample(*img, tag);
    inFrame->addWidget(img);
    frames_[size_t(tag)] = frame;
    images_[size_t(tag)] = img;
    // Row is tag % 3 and column is tag / 3. Tag 4, dash-dot-dot, goes to row 1, column 1.
    samples->addWidget(frame, tag % 3, tag / 3);
  }
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("キャンセル"), this);
  btnCancel->setObjectName("btnCancel");

  for (TGdiImage* img : images_) connect(img, &TGdiImage::mouseDown, this, &TfrmType::imgMouseDown);
  connect(btnOK, &QPushButton::clicked, this, &TfrmType::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmType::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(12, 12, 12, 12);
  top->addLayout(samples);
  top->addSpacing(6);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);

  setObjectName("frmType");
  setWindowTitle(tr("線種"));
  setModal(true);
}

void TfrmType::selectImage(int tag) {
  // A tag outside 0 to 5 leaves style and frame as they were.
  if (tag < 0 || tag > 5) return;
  style_ = uint8_t(tag);
  selected_ = tag;
  update();  // the old frame goes with the repaint of the client area
}

void TfrmType::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the programmatic show reads style_ again; a spontaneous one does not. Style 7, for
  // example, selects image 0 and so becomes 0.
  if (event->spontaneous()) return;
  selectImage(imageOf(style_));
  images_[size_t(selected_)]->setFocus();
}

void TfrmType::imgMouseDown() {
  if (auto* img = qobject_cast<TGdiImage*>(sender())) selectImage(img->property("tag").toInt());
}

bool TfrmType::eventFilter(QObject* watched, QEvent* event) {
  // Before the first show nothing is selected, so keys pass through untouched.
  if (event->type() != QEvent::KeyPress || selected_ < 0) return QDialog::eventFilter(watched, event);
  int next = selected_;
  switch (static_cast<QKeyEvent*>(event)->key()) {
    // Up and Down move within a column of three, while Left and Right jump by 3 between the
    // columns. At an edge the choice stays, yet the key is still consumed. Example: from 2, Right
    // gives 5 and Down keeps 2.
    case Qt::Key_Up: next = selected_ % 3 > 0 ? selected_ - 1 : selected_; break;
    case Qt::Key_Down: next = selected_ % 3 < 2 ? selected_ + 1 : selected_; break;
    case Qt::Key_Left: next = selected_ >= 3 ? selected_ - 3 : selected_; break;
    case Qt::Key_Right: next = selected_ < 3 ? selected_ + 3 : selected_; break;
    default: return QDialog::eventFilter(watched, event);
  }
  selectImage(next);
  images_[size_t(next)]->setFocus();
  return true;
}

void TfrmType::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (selected_ < 0) return;
  QPainter p(this);
  p.setPen(QPen(palette().color(QPalette::WindowText), 2));
  p.setBrush(Qt::NoBrush);
  // Two pixels outside the frame; the 2-pixel pen is centred on the path.
  const QRect r = frames_[size_t(selected_)]->geometry().adjusted(-2, -2, 2, 2);
  p.drawRect(QRectF(r).adjusted(-0.5, -0.5, 0.5, 0.5));
}
