/*
 * Hosts a kernel frame in a widget. The kernel draws into its own surface; SurfaceChanged copies
 * the pixels that changed into a shadow QImage and asks Qt to repaint only those runs, and
 * paintEvent draws the shadow with an overlay on top. Mouse, wheel and key events become kernel
 * mouse calls, pans and zooms. leftSent_ and rightSent_ record which presses the kernel saw, so
 * that drags and releases stay paired, and ResyncAfterModal sends releases that a modal box took.
 * Kernel paints are queued, and they are held while a box is open. Measuring mode keeps presses
 * from the kernel and snaps clicks to line ends, midpoints and circle centres to report a distance
 * and an angle.
 */
#include "app/view/kdFrameView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/view/qt_host.h"
#include "platform/user/host.h"
#include "platform/user/user.h"

namespace {

// The result is null when the installed host is not a TQtHost; callers then skip attaching,
// detaching and the modal check.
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
  // Releases the same handle that SyncSize attached.
  if (TQtHost* host = qtHost()) host->Detach(frame_.Handle());
}

void TkdFrameView::SyncSize() {
  if (frame_.Width() != width() || frame_.Height() != height()) {
    const int oldW = frame_.Width(), oldH = frame_.Height();
    // The drawing point at the centre stays there, at the same scale.
    TkdFrame::TView v;
    // The view is read before Resize, so that the centre is computed from the old size.
    const bool keep = frame_.HandleAllocated() && frame_.GetView(v) && v.Scale > 0;
    frame_.Resize(width(), height());
    if (keep) {
      // Example: an old width of 800 at Scale 2 with OriginX 10 puts the centre at x 210. After a
      // resize to width 1000, the new OriginX is 210 - 250 = -40, so x 210 is again at the centre.
      const double cx = oldW / 2.0 / v.Scale + v.OriginX, cy = oldH / 2.0 / v.Scale + v.OriginY;
      frame_.SetView(v.Scale, float(cx - frame_.Width() / 2.0 / v.Scale),
                     float(cy - frame_.Height() / 2.0 / v.Scale));
    }
  }
  // The steps below run only once, at the first resize or show while the handle does not yet
  // exist.
  if (frame_.HandleAllocated()) return;
  // The window, and with it the kernel instance, at the view's real size:
  // the kernel's first view fits the paper into it.
  frame_.CreateHandle();
  if (TQtHost* host = qtHost()) host->Attach(frame_.Handle(), this);
  // The shadow is still empty here, so this first copy takes the whole surface.
  if (w32::Surface* s = frame_.Surface()) SurfaceChanged(QRect(0, 0, s->width, s->height));
  SchedulePaint();
}

void TkdFrameView::PaintNow() { frame_.Paint(); }

void TkdFrameView::SchedulePaint() {
  // paintQueued_ folds any number of requests made before the event loop runs into a single
  // frame_.Paint.
  if (paintQueued_) return;
  paintQueued_ = true;
  QMetaObject::invokeMethod(this, &TkdFrameView::runQueuedPaint, Qt::QueuedConnection);
}

void TkdFrameView::runQueuedPaint() {
  paintQueued_ = false;
  TQtHost* host = qtHost();
  // While a modal box is open, the paint is only noted; ResyncAfterModal schedules it again.
  if (host && host->ModalDepth() > 0) {
    paintHeld_ = true;  // runs when the box has closed
    return;
  }
  frame_.Paint();
}

void TkdFrameView::ResyncAfterModal() {
  const Qt::MouseButtons held = QGuiApplication::mouseButtons();
  // A button whose press the kernel saw, but whose release went to the box, gets a MouseUp at the
  // last known position. The key state names the other button only if it is still counted as held.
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
  // Returns the count of pixels copied since the last call and resets it to zero.
  int64_t n = copied_;
  copied_ = 0;
  return n;
}

int64_t TkdFrameView::SurfaceChanged(const QRect& changed) {
  const w32::Surface* s = frame_.Surface();
  if (!s) return 0;
  // After a size change every pixel is copied, the whole widget is updated, and the count is the
  // full area.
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
  // The changed area is clipped to the surface; an empty intersection copies nothing.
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
      // Each differing run is copied into the shadow as it is scanned.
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
        // Once the list passes kMaxUpdateRects runs it stops growing. The bounding box is still
        // tracked, so the fallback update covers every run.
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
  // The shadow is drawn pixel for pixel, without smoothing.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const QRect r = e->rect();
  const QRect inImage = r & shadow_.rect();
  if (!inImage.isEmpty()) p.drawImage(inImage, shadow_, inImage);
  // Outside the surface (for a moment during a resize): white, as a new surface is.
  QRegion rest = QRegion(r) - QRegion(inImage);
  for (const QRect& x : rest) p.fillRect(x, Qt::white);
  paintOverlay(p);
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
  // The position is truncated to int and clamped inside the frame; with a zero-sized frame both
  // coordinates stay 0.
  const int x = std::clamp(int(p.x()), 0, std::max(frame_.Width() - 1, 0));
  const int y = std::clamp(int(p.y()), 0, std::max(frame_.Height() - 1, 0));
  return {x, y};
}

// Maps Qt buttons and modifiers to the w32 MK_ flags that the kernel's mouse calls take.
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
  if (e->button() == Qt::MiddleButton) {
    // The middle button only pans and never reaches the kernel.
    panning_ = true;
    panFrom_ = e->position();
    setCursor(Qt::ClosedHandCursor);
    return;
  }
  const bool left = e->button() == Qt::LeftButton;
  if (!left && e->button() != Qt::RightButton) return;
  if (measuring_) {
    // The drawing is only looked at: no press reaches the kernel.
    if (left) measureClick(clamp(e->position()));
    else {
      // In measuring mode, a right press clears the measure.
      measure_ = {};
      update();
    }
    return;
  }
  lastPos_ = clamp(e->position());
  (left ? leftSent_ : rightSent_) = true;
  frame_.MouseDown(left ? TMouseButton::mbLeft : TMouseButton::mbRight, lastPos_.x(),
                   lastPos_.y(), keyState(e->buttons(), e->modifiers()));
}

void TkdFrameView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::MiddleButton) {
    panning_ = false;
    unsetCursor();
    // After a pan, the cross cursor comes back if measuring mode is on.
    if (measuring_) setCursor(Qt::CrossCursor);
    return;
  }
  const bool left = e->button() == Qt::LeftButton;
  if (!left && e->button() != Qt::RightButton) return;
  bool& sent = left ? leftSent_ : rightSent_;
  if (!sent) return;  // its press went elsewhere (a box was open, or measuring)
  sent = false;
  lastPos_ = clamp(e->position());
  frame_.MouseUp(left ? TMouseButton::mbLeft : TMouseButton::mbRight, lastPos_.x(), lastPos_.y(),
                 keyState(e->buttons(), e->modifiers()));
}

void TkdFrameView::mouseMoveEvent(QMouseEvent* e) {
  if (panning_) {
    const QPointF d = e->position() - panFrom_;
    panFrom_ = e->position();
    // The pan is given as the mouse movement in widget pixels since the last move.
    if (!d.isNull()) frame_.PanBy(float(d.x()), float(d.y()));
    return;
  }
  if (measuring_) {
    hover_ = SnapPoint(clamp(e->position()));
    hoverShown_ = true;
    update();
    return;
  }
  lastPos_ = clamp(e->position());
  Qt::MouseButtons held = e->buttons();
  // Only the buttons whose press the kernel saw count as held.
  if (!leftSent_) held &= ~Qt::LeftButton;
  if (!rightSent_) held &= ~Qt::RightButton;
  uint32_t keys = keyState(held, e->modifiers());
  frame_.MouseMove(lastPos_.x(), lastPos_.y(), keys);
}

// ---- Navigation -----------------------------------------------------------------------------

void TkdFrameView::wheelEvent(QWheelEvent* e) {
  e->accept();
  const QPoint pixels = e->pixelDelta(), angle = e->angleDelta();
  // A sideways wheel, or any wheel with Shift held, pans; otherwise the wheel zooms.
  const bool pan = (e->modifiers() & Qt::ShiftModifier) || angle.x() != 0 || pixels.x() != 0;
  if (pan) {
    // Shift turns the vertical wheel sideways (some systems already give it as x).
    QPointF d;
    if (!pixels.isNull()) {
      d = QPointF(pixels);
    } else {
      wheelPanX_ += angle.x();
      wheelPanY_ += angle.y();
      // A notch (120) moves a twelfth of the window.
      d = QPointF(wheelPanX_ * width() / 1440.0, wheelPanY_ * height() / 1440.0);
      wheelPanX_ = wheelPanY_ = 0;
    }
    // With Shift held and no sideways amount, the vertical amount is used sideways.
    if (e->modifiers() & Qt::ShiftModifier && d.x() == 0) d = QPointF(d.y(), 0);
    if (!d.isNull()) frame_.PanBy(float(d.x()), float(d.y()));
    return;
  }
  double notches = 0;
  if (!pixels.isNull()) {
    // A pixel delta of 60 gives half a notch, that is, a factor of kZoomStep to the power 0.5.
    notches = pixels.y() / 120.0;  // a touchpad: in proportion
  } else {
    // Whole notches at once; a high-resolution wheel's parts add up to them.
    wheelAngle_ += angle.y();
    // Events of 50 each add up to 50, 100 and 150; the third event gives one notch and leaves 30.
    // Truncation toward zero treats negative turns the same way: -150 gives -1 and leaves -30.
    const int whole = wheelAngle_ / 120;
    wheelAngle_ -= whole * 120;
    notches = whole;
  }
  if (notches == 0) return;
  const QPoint at = clamp(e->position());
  frame_.ZoomAt(float(at.x()), float(at.y()), float(std::pow(kZoomStep, notches)));
}

void TkdFrameView::keyPressEvent(QKeyEvent* e) {
  // An arrow moves an eighth of the window, and at least one pixel.
  const int stepX = std::max(width() / 8, 1), stepY = std::max(height() / 8, 1);
  switch (e->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      ZoomIn();
      break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      ZoomOut();
      break;
    case Qt::Key_Home:
      ZoomAll();
      break;
    // An arrow shows more of the drawing on its side.
    case Qt::Key_Left:
      frame_.PanBy(float(stepX), 0);
      break;
    case Qt::Key_Right:
      frame_.PanBy(float(-stepX), 0);
      break;
    case Qt::Key_Up:
      frame_.PanBy(0, float(stepY));
      break;
    case Qt::Key_Down:
      frame_.PanBy(0, float(-stepY));
      break;
    case Qt::Key_Escape:
      // Escape only leaves measuring mode; in any other case the key goes on to QWidget.
      if (measuring_) {
        SetMeasureMode(false);
        break;
      }
      [[fallthrough]];
    default:
      QWidget::keyPressEvent(e);
      return;
  }
  e->accept();
}

void TkdFrameView::ZoomIn() { frame_.ZoomAt(width() / 2.0f, height() / 2.0f, float(kZoomStep)); }
// The reciprocal step makes ZoomOut undo ZoomIn.
void TkdFrameView::ZoomOut() { frame_.ZoomAt(width() / 2.0f, height() / 2.0f, float(1 / kZoomStep)); }
void TkdFrameView::ZoomAll() { frame_.FitView(); }

void TkdFrameView::ZoomTo(const QRectF& mm) {
  // The area is centred first, then zoomed about the centre until it fills a third of the window
  // in its tighter direction. For example, 100 x 50 pixels in a 900 x 600 window gives min(3, 4) =
  // 3. Both sides are floored at one pixel so the factor stays finite.
  const QPointF c = ToPixel(mm.center());
  frame_.PanBy(float(width() / 2.0 - c.x()), float(height() / 2.0 - c.y()));
  const QPointF a = ToPixel(mm.topLeft()), b = ToPixel(mm.bottomRight());
  const double w = std::max(std::abs(b.x() - a.x()), 1.0), h = std::max(std::abs(b.y() - a.y()), 1.0);
  const double factor = std::min(width() / 3.0 / w, height() / 3.0 / h);
  if (std::isfinite(factor) && factor > 0) frame_.ZoomAt(width() / 2.0f, height() / 2.0f, float(factor));
}

// ---- Highlight and measuring ------------------------------------------------------------------

QPointF TkdFrameView::ToPixel(const QPointF& mm) {
  return {frame_.RealToDispX(float(mm.x())), frame_.RealToDispY(float(mm.y()))};
}

QPointF TkdFrameView::ToMm(const QPointF& pixel) {
  return {frame_.DispToRealX(float(pixel.x())), frame_.DispToRealY(float(pixel.y()))};
}

// A null rectangle hides the highlight, because paintOverlay skips it.
void TkdFrameView::SetHighlight(const QRectF& mm) {
  highlight_ = mm;
  update();
}

void TkdFrameView::SetMeasureMode(bool on) {
  if (measuring_ == on) return;
  measuring_ = on;
  measure_ = {};
  hoverShown_ = false;
  if (on) {
    // The snap points are taken from the lines and circles at the moment the mode starts, and they
    // are cleared again when it ends.
    loadSnapPoints();
    setCursor(Qt::CrossCursor);
    setFocus();
  } else {
    snaps_.clear();
    unsetCursor();
  }
  update();
  emit measureModeChanged(on);
}

void TkdFrameView::loadSnapPoints() {
  snaps_.clear();
  for (const kd::LineX& l : frame_.AllLines()) {
    // The group is bits 4 to 7 of the layer.
    const int g = (l.layer >> 4) & 15;
    snaps_.push_back({l.x1, l.y1, g});
    snaps_.push_back({l.x2, l.y2, g});
    // Each line gives three snap points: both ends and the midpoint.
    snaps_.push_back({(l.x1 + l.x2) / 2, (l.y1 + l.y2) / 2, g});
  }
  for (const kd::CircleX& c : frame_.AllCircles()) snaps_.push_back({c.cx, c.cy, (c.layer >> 4) & 15});
}

QPointF TkdFrameView::SnapPoint(const QPoint& pixel, int* group) {
  if (group) *group = -1;
  // The view is linear: two points give the whole map from millimetres to pixels.
  const QPointF o = ToPixel({0, 0}), u = ToPixel({1000, 1000});
  const double ax = (u.x() - o.x()) / 1000, ay = (u.y() - o.y()) / 1000;
  // Only a point within kSnapPixels pixels can win; the tiny margin admits a point exactly that
  // far away. Because the comparison is strict, the first of two equally near points is kept.
  double best = double(kSnapPixels) * kSnapPixels + 1e-9;
  const TSnap* hit = nullptr;
  for (const TSnap& s : snaps_) {
    const double dx = o.x() + ax * s.x - pixel.x(), dy = o.y() + ay * s.y - pixel.y();
    const double d = dx * dx + dy * dy;
    if (d < best) {
      best = d;
      hit = &s;
    }
  }
  // With no snap point near, the click is used unsnapped, converted to millimetres.
  if (!hit) return ToMm(pixel);
  if (group) *group = hit->group;
  return {hit->x, hit->y};
}

void TkdFrameView::measureClick(const QPoint& pixel) {
  if (snaps_.empty()) loadSnapPoints();
  int group = -1;
  const QPointF at = SnapPoint(pixel, &group);
  // Any state other than one point starts a new measure, so a third click begins again.
  if (measure_.Points != 1) {
    measure_ = {};
    measure_.Points = 1;
    measure_.P1 = at;
    measure_.Group = group;
  } else {
    measure_.Points = 2;
    measure_.P2 = at;
    if (measure_.Group < 0) measure_.Group = group;
    // The group comes from the first point, then from the second, then from the write group.
    if (measure_.Group < 0) measure_.Group = frame_.WriteGroupe() & 15;
    // The streams' millimetres are at the write group's scale; another
    // group's distances are in proportion to its own.
    const double now = frame_.NowScale(), own = frame_.GroupeScale(measure_.Group);
    // The measured length is multiplied by GroupeScale(group) / NowScale(): with NowScale 100 and
    // GroupeScale 50 it is halved. If either value is not positive, the ratio is 1.
    const double ratio = now > 0 && own > 0 ? own / now : 1.0;
    const double dx = measure_.P2.x() - measure_.P1.x(), dy = measure_.P2.y() - measure_.P1.y();
    measure_.Distance = std::hypot(dx, dy) * ratio;
    // The angle is in degrees, moved into 0..360: dx 0 and dy -1 give -90, which becomes 270.
    double a = std::atan2(dy, dx) * 180.0 / M_PI;
    if (a < 0) a += 360.0;
    // Two equal points give an angle of 0.
    if (dx == 0 && dy == 0) a = 0;
    measure_.Angle = a;
    emit measured(measure_.Distance, measure_.Angle);
  }
  update();
}

void TkdFrameView::paintOverlay(QPainter& p) {
  if (!highlight_.isNull()) {
    // The highlight is mapped from millimetres to pixels, normalized in case an axis is flipped,
    // and then widened by 4 pixels on each side.
    const QRectF r = QRectF(ToPixel(highlight_.topLeft()), ToPixel(highlight_.bottomRight())).normalized();
    p.setPen(QPen(QColor(255, 0, 128), 2));
    p.setBrush(QColor(255, 0, 128, 48));
    p.drawRect(r.adjusted(-4, -4, 4, 4));
  }
  if (!measuring_) return;
  p.setRenderHint(QPainter::Antialiasing, false);
  const QPen mark(QColor(220, 0, 0), 1);
  auto cross = [&](const QPointF& mm) {
    const QPointF c = ToPixel(mm);
    p.setPen(mark);
    p.setBrush(Qt::NoBrush);
    // The mark is a square reaching kSnapPixels from the point in each direction, the same reach
    // that snapping uses.
    p.drawRect(QRectF(c.x() - kSnapPixels, c.y() - kSnapPixels, 2 * kSnapPixels, 2 * kSnapPixels));
  };
  if (measure_.Points >= 1) cross(measure_.P1);
  if (measure_.Points == 2) {
    cross(measure_.P2);
    p.setPen(QPen(QColor(220, 0, 0), 1, Qt::DashLine));
    p.drawLine(ToPixel(measure_.P1), ToPixel(measure_.P2));
  } else if (measure_.Points == 1 && hoverShown_) {
    p.setPen(QPen(QColor(220, 0, 0), 1, Qt::DashLine));
    p.drawLine(ToPixel(measure_.P1), ToPixel(hover_));
  }
  if (hoverShown_) cross(hover_);
}
