#include "app/view/kdFrameView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <vector>

#include "app/view/qt_host.h"
#include "platform/user/host.h"
#include "platform/user/user.h"

namespace {

TQtHost* qtHost() { return dynamic_cast<TQtHost*>(&w32::GetHost()); }

// More runs than this in one change: update their bounding box instead.
constexpr size_t kMaxUpdateRects = 256;

}  // namespace

TkdFrameView::TkdFrameView(QWidget* parent, std::shared_ptr<const KernelApi> api)
    : QWidget(parent), frame_(std::move(api)) {
  setObjectName("kd");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);  // moves without a button feed the selection rubber band
  setFocusPolicy(Qt::StrongFocus);
}

TkdFrameView::~TkdFrameView() {
  if (TQtHost* host = qtHost()) host->Detach(frame_.Handle());
}

void TkdFrameView::SyncSize() {
  if (frame_.Width() != width() || frame_.Height() != height()) frame_.Resize(width(), height());
  if (frame_.HandleAllocated()) return;
  // The window, and with it the kernel instance, at the view's real size:
  // the kernel's first view fits the paper into it.
  frame_.CreateHandle();
  if (TQtHost* host = qtHost()) host->Attach(frame_.Handle(), this);
  if (w32::Surface* s = frame_.Surface()) SurfaceChanged(QRect(0, 0, s->width, s->height));
  SchedulePaint();
}

void TkdFrameView::PaintNow() { frame_.Paint(); }

void TkdFrameView::SchedulePaint() {
  if (paintQueued_) return;
  paintQueued_ = true;
  QMetaObject::invokeMethod(this, &TkdFrameView::runQueuedPaint, Qt::QueuedConnection);
}

void TkdFrameView::runQueuedPaint() {
  paintQueued_ = false;
  TQtHost* host = qtHost();
  if (host && host->ModalDepth() > 0) {
    paintHeld_ = true;  // runs when the box has closed
    return;
  }
  frame_.Paint();
}

void TkdFrameView::ResyncAfterModal() {
  const Qt::MouseButtons held = QGuiApplication::mouseButtons();
  if (leftSent_ && !(held & Qt::LeftButton)) {
    leftSent_ = false;
    frame_.MouseUp(TMouseButton::mbLeft, lastPos_.x(), lastPos_.y(),
                   rightSent_ ? uint32_t(w32::MK_RBUTTON) : 0u);
  }
  if (rightSent_ && !(held & Qt::RightButton)) {
    rightSent_ = false;
    frame_.MouseUp(TMouseButton::mbRight, lastPos_.x(), lastPos_.y(),
                   leftSent_ ? uint32_t(w32::MK_LBUTTON) : 0u);
  }
  if (paintHeld_) {
    paintHeld_ = false;
    SchedulePaint();
  }
}

int64_t TkdFrameView::TakeCopiedPixels() {
  int64_t n = copied_;
  copied_ = 0;
  return n;
}

int64_t TkdFrameView::SurfaceChanged(const QRect& changed) {
  const w32::Surface* s = frame_.Surface();
  if (!s) return 0;
  if (shadow_.width() != s->width || shadow_.height() != s->height) {
    // A new size: the whole image is new.
    shadow_ = QImage(s->width, s->height, QImage::Format_RGB32);
    for (int y = 0; y < s->height; ++y) {
      auto* dst = reinterpret_cast<uint32_t*>(shadow_.scanLine(y));
      const w32::Pixel* src = s->row(y);
      for (int x = 0; x < s->width; ++x) dst[x] = src[x] | 0xFF000000u;
    }
    const int64_t n = int64_t(s->width) * s->height;
    copied_ += n;
    update();
    return n;
  }
  const QRect area = changed & QRect(0, 0, s->width, s->height);
  if (area.isEmpty()) return 0;

  // Copy the runs of pixels that differ; update those runs, or their bounding
  // box when there are many (a full redraw).
  std::vector<QRect> runs;
  bool many = false;
  int minX = area.right() + 1, maxX = -1, minY = area.bottom() + 1, maxY = -1;
  int64_t n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(shadow_.scanLine(y));
    const w32::Pixel* src = s->row(y);
    int x = area.left();
    const int end = area.right() + 1;
    while (x < end) {
      while (x < end && dst[x] == (src[x] | 0xFF000000u)) ++x;
      if (x == end) break;
      const int start = x;
      while (x < end && dst[x] != (src[x] | 0xFF000000u)) {
        dst[x] = src[x] | 0xFF000000u;
        ++x;
      }
      n += x - start;
      minX = std::min(minX, start);
      maxX = std::max(maxX, x - 1);
      minY = std::min(minY, y);
      maxY = y;
      if (!many) {
        runs.emplace_back(start, y, x - start, 1);
        many = runs.size() > kMaxUpdateRects;
      }
    }
  }
  copied_ += n;
  if (n == 0) return 0;
  if (many) {
    update(QRect(QPoint(minX, minY), QPoint(maxX, maxY)));
  } else {
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    update(region);
  }
  return n;
}

void TkdFrameView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect r = e->rect();
  const QRect inImage = r & shadow_.rect();
  if (!inImage.isEmpty()) p.drawImage(inImage, shadow_, inImage);
  // Outside the surface (for a moment during a resize): white, as a new surface is.
  QRegion rest = QRegion(r) - QRegion(inImage);
  for (const QRect& x : rest) p.fillRect(x, Qt::white);
}

void TkdFrameView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  SyncSize();
}

void TkdFrameView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  SyncSize();
}

QPoint TkdFrameView::clamp(const QPointF& p) const {
  const int x = std::clamp(int(p.x()), 0, std::max(frame_.Width() - 1, 0));
  const int y = std::clamp(int(p.y()), 0, std::max(frame_.Height() - 1, 0));
  return {x, y};
}

uint32_t TkdFrameView::keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uint32_t k = 0;
  if (buttons & Qt::LeftButton) k |= w32::MK_LBUTTON;
  if (buttons & Qt::RightButton) k |= w32::MK_RBUTTON;
  if (buttons & Qt::MiddleButton) k |= w32::MK_MBUTTON;
  if (mods & Qt::ShiftModifier) k |= w32::MK_SHIFT;
  if (mods & Qt::ControlModifier) k |= w32::MK_CONTROL;
  return k;
}

void TkdFrameView::mousePressEvent(QMouseEvent* e) {
  const bool left = e->button() == Qt::LeftButton;
  if (!left && e->button() != Qt::RightButton) return;
  lastPos_ = clamp(e->position());
  (left ? leftSent_ : rightSent_) = true;
  frame_.MouseDown(left ? TMouseButton::mbLeft : TMouseButton::mbRight, lastPos_.x(),
                   lastPos_.y(), keyState(e->buttons(), e->modifiers()));
}

void TkdFrameView::mouseReleaseEvent(QMouseEvent* e) {
  const bool left = e->button() == Qt::LeftButton;
  if (!left && e->button() != Qt::RightButton) return;
  bool& sent = left ? leftSent_ : rightSent_;
  if (!sent) return;  // its press went elsewhere (a box was open)
  sent = false;
  lastPos_ = clamp(e->position());
  frame_.MouseUp(left ? TMouseButton::mbLeft : TMouseButton::mbRight, lastPos_.x(), lastPos_.y(),
                 keyState(e->buttons(), e->modifiers()));
}

void TkdFrameView::mouseMoveEvent(QMouseEvent* e) {
  lastPos_ = clamp(e->position());
  Qt::MouseButtons held = e->buttons();
  // Only the buttons whose press the kernel saw count as held.
  if (!leftSent_) held &= ~Qt::LeftButton;
  if (!rightSent_) held &= ~Qt::RightButton;
  uint32_t keys = keyState(held, e->modifiers());
  frame_.MouseMove(lastPos_.x(), lastPos_.y(), keys);
}
