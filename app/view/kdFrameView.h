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
// A later resize keeps the scale and the drawing point at the centre.
//
// Navigation beside the kernel's two-button gestures, all through the
// kernel's view (TkdFrame::ZoomAt, PanBy, FitView): the wheel zooms about the
// point under the mouse, a step a notch (high-resolution wheels and touchpads
// in proportion); Shift+wheel, a horizontal wheel and a middle-button drag
// pan; "+" and "-" zoom about the centre, Home shows the whole paper, the
// arrow keys pan by an eighth of the window.
//
// Measuring (SetMeasureMode): two left clicks give the distance and the
// angle between them, each click taken to the nearest end point, mid point
// or centre within kSnapPixels; the drawing and the selection are left as
// they are. Escape leaves the mode. A highlight (SetHighlight) frames an area
// of the drawing, given in the streams' millimetres, above the kernel's pixels.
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

  // ---- Navigation ----
  static constexpr double kZoomStep = 1.25;  // one wheel notch or key press
  void ZoomIn();
  void ZoomOut();
  void ZoomAll();
  // Shows the area (streams' millimetres) centred, about a third of the window wide.
  void ZoomTo(const QRectF& mm);

  // ---- Highlight and measuring ----
  void SetHighlight(const QRectF& mm);  // an empty rectangle: none
  QRectF Highlight() const { return highlight_; }
  static constexpr int kSnapPixels = 6;
  void SetMeasureMode(bool on);
  bool MeasureMode() const { return measuring_; }
  struct TMeasure {
    int Points = 0;          // 0, 1 or 2 clicks so far
    QPointF P1, P2;          // the clicks (streams' millimetres), snapped
    double Distance = 0;     // real millimetres at the group's scale
    double Angle = 0;        // degrees, anticlockwise from the x axis
    int Group = -1;          // whose scale counts (the snapped entity's, else the write group)
  };
  const TMeasure& Measure() const { return measure_; }
  // The snapped position of a pixel: the nearest end, mid point or centre
  // within kSnapPixels (its group in *group), else the pixel itself.
  QPointF SnapPoint(const QPoint& pixel, int* group = nullptr);
  // Pixels <-> the streams' millimetres at the current view.
  QPointF ToPixel(const QPointF& mm);
  QPointF ToMm(const QPointF& pixel);

 signals:
  void measureModeChanged(bool on);
  void measured(double distanceMm, double angleDeg);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void paintOverlay(QPainter& p);
  void measureClick(const QPoint& pixel);
  void loadSnapPoints();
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
  int wheelAngle_ = 0, wheelPanX_ = 0, wheelPanY_ = 0;  // parts of a notch still to come
  bool panning_ = false;  // a middle-button drag
  QPointF panFrom_;
  QRectF highlight_;
  bool measuring_ = false;
  TMeasure measure_;
  QPointF hover_;  // the snapped mouse position while measuring (millimetres)
  bool hoverShown_ = false;
  struct TSnap {
    float x, y;
    int group;
  };
  std::vector<TSnap> snaps_;
};
