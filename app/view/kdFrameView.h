// The drawing view: a Qt widget around the toolkit-free TkdFrame.
//
// The widget owns the frame and its window. Mouse presses, releases and moves
// go to the frame's handlers in client pixels with the MK_ key state, clamped
// to the client area (the kernel reads coordinates as unsigned 16-bit
// values, and the clamp stands in for confining the cursor); Qt's implicit
// grab keeps the moves coming while a button is held, in place of the
// kernel's capture. A resize tells the frame its new size, so the kernel
// refits the drawing.
//
// What the kernel drew is copied into a shadow image (opaque RGB32, one image
// pixel per logical pixel); Qt's paint events draw that image only, unscaled
// apart from a whole-number device pixel ratio, without smoothing. The kernel
// paints when it asked for it (an invalidation), once per trip through the
// event loop. This needs the TQtHost (qt_host.h) installed.
//
// The frame's window and kernel instance are made when the view first gets
// its size (SyncSize), so that the kernel's first view fits the real window.
#pragma once
#include <QImage>
#include <QPoint>
#include <QWidget>
#include <memory>

#include "app/core/kdFrame.h"

class TQtHost;

class TkdFrameView : public QWidget {
  Q_OBJECT
 public:
  explicit TkdFrameView(QWidget* parent = nullptr,
                        std::shared_ptr<const KernelApi> api = nullptr);
  ~TkdFrameView() override;

  TkdFrame& Frame() { return frame_; }
  const TkdFrame& Frame() const { return frame_; }
  const QImage& ShadowImage() const { return shadow_; }

  // Tells the frame the widget's size now, also while the widget is hidden
  // (Qt delivers a hidden widget's resize only when it is shown), and
  // creates the frame's window and kernel instance at that size the first
  // time, as the first show or resize also does. Call it before using the
  // kernel of a view that has not been shown yet.
  void SyncSize();
  // Paints the invalid part through the kernel now, if any (the queued paint
  // does the same when the event loop comes back).
  void PaintNow();

  // ---- From the host ----
  // The surface changed inside `area`: copy it into the shadow image and
  // update the pixels that differ. Gives how many pixels were copied.
  int64_t SurfaceChanged(const QRect& area);
  void SchedulePaint();
  // After a modal box: the buttons the kernel saw held but are now up get
  // their release; a paint held back meanwhile runs.
  void ResyncAfterModal();

  // Pixels copied into the shadow image since the last call (benchmarks).
  int64_t TakeCopiedPixels();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;

 private:
  void runQueuedPaint();
  QPoint clamp(const QPointF& p) const;
  static uint32_t keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods);

  TkdFrame frame_;
  QImage shadow_;
  bool paintQueued_ = false;
  bool paintHeld_ = false;  // a paint came while a modal box was open
  bool leftSent_ = false, rightSent_ = false;
  QPoint lastPos_;
  int64_t copied_ = 0;
};
