// The drawing view: what it shows is the kernel's surface, and the mouse
// reaches the kernel's gestures.
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "app/view/kdFrameView.h"
#include "main_test_util.h"
#include "platform/user/user.h"

namespace {

using mtest::mouse;
using mtest::settle;

struct DrawingView : mtest::HostFixture {
  TkdFrameView view;
  DrawingView() {
    view.resize(600, 400);
    view.show();
    view.Frame().SetJWCFileName(mtest::samplePath().toStdString());
    view.Frame().OpenJWC();
    settle();
  }
  TkdFrame& f() { return view.Frame(); }

  // Every pixel of the widget as Qt shows it equals the kernel's surface.
  void expectShowsSurface() {
    const w32::Surface* s = f().Surface();
    ASSERT_NE(s, nullptr);
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.width(), s->width);
    ASSERT_EQ(shown.height(), s->height);
    int differ = 0;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x)
        if ((shown.pixel(x, y) & 0xFFFFFFu) != s->at(x, y)) ++differ;
    EXPECT_EQ(differ, 0);
  }
};

TEST_F(DrawingView, ShowsTheKernelsPixelsAtEverySize) {
  EXPECT_EQ(f().Width(), 600);
  EXPECT_EQ(f().Height(), 400);
  expectShowsSurface();
  // The drawing is there: more than one colour on the surface.
  const w32::Surface* s = f().Surface();
  int other = 0;
  for (w32::Pixel p : s->pixels) other += p != s->pixels[0];
  EXPECT_GT(other, 500);

  view.resize(450, 300);  // refits
  settle();
  EXPECT_EQ(f().Width(), 450);
  expectShowsSurface();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DrawingView, TwoButtonDragToLowerRightZoomsToTheWindow) {
  const float s0 = f().GetViewScale();
  ASSERT_GT(s0, 0);
  const float leftMm = f().DispToRealX(100), bottomMm = f().DispToRealY(200);
  mouse(&view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {100, 100});
  mouse(&view, QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton, {100, 100});
  mouse(&view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton | Qt::RightButton, {250, 160});
  mouse(&view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton | Qt::RightButton, {300, 200});
  mouse(&view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::RightButton, {300, 200});
  mouse(&view, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {300, 200});
  settle();
  // sx = 600 / 200 * s, sy = 400 / 100 * s: the smaller one.
  EXPECT_NEAR(f().GetViewScale(), 3 * s0, 1e-3 * s0);
  // The window's corner is the press point's x and the release point's y.
  EXPECT_NEAR(f().DispToRealX(0), leftMm, 0.5);
  EXPECT_NEAR(f().DispToRealY(400), bottomMm, 0.5);
  expectShowsSurface();  // the zoom rectangle is gone, the new view shown
}

TEST_F(DrawingView, TwoButtonClickPansThePointToTheCentre) {
  const float s0 = f().GetViewScale();
  const float xMm = f().DispToRealX(150), yMm = f().DispToRealY(120);
  mouse(&view, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {150, 120});
  mouse(&view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton | Qt::RightButton, {150, 120});
  mouse(&view, QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, {150, 120});
  mouse(&view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {151, 121});
  settle();  // the pan only invalidates: the queued paint shows it
  EXPECT_FLOAT_EQ(f().GetViewScale(), s0);
  EXPECT_NEAR(f().DispToRealX(300), xMm, 0.5);
  EXPECT_NEAR(f().DispToRealY(200), yMm, 0.5);
  expectShowsSurface();
}

TEST_F(DrawingView, PositionsOutsideTheClientAreaAreClamped) {
  std::vector<int32_t> seen;
  f().OnkdLDragMove = [&](TkdFrame&, TMessage& m) { seen.push_back(m.LParam); };
  mouse(&view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
  mouse(&view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {-40, 900});
  mouse(&view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {-40, 900});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(w32::GET_X_LPARAM(seen[0]), 0);
  EXPECT_EQ(w32::GET_Y_LPARAM(seen[0]), 399);
}

TEST_F(DrawingView, RubberBandMovesCopyOnlyTheRectanglesPixels) {
  f().SelectExec();
  mouse(&view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {50, 50});
  mouse(&view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {50, 50});
  ASSERT_EQ(f().SelectStat(), 2);
  mouse(&view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {150, 120});
  view.TakeCopiedPixels();
  mouse(&view, QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {160, 130});
  const int64_t copied = view.TakeCopiedPixels();
  // Two outlines of about 2 x (100 + 70) pixels each; XOR leaves pixels of
  // the drawing's own colour where they cross it, so at most that many.
  EXPECT_GT(copied, 0);
  EXPECT_LE(copied, 2 * 2 * (110 + 80) + 8);
  settle();
  expectShowsSurface();
}

TEST_F(DrawingView, AKernelBoxHoldsBackPaintsAndReleasesTheButtonAfterwards) {
  // A box opened while the left button is held: its release goes to the box.
  int clicks = 0, boxesShown = 0;
  f().OnkdLDragMove = [&](TkdFrame&, TMessage&) {
    if (boxesShown++ == 0) w32::MessageBoxA(f().Handle(), "x", "y", w32::MB_OK);
  };
  f().OnFrameLClick = [&](TkdFrame&, TMessage&) { ++clicks; };
  bool heldBack = false;
  host.messageBoxHook = [&](const QString&, const QString&, w32::UINT) {
    f().Invalidate();
    QApplication::processEvents();  // the queued paint waits for the box
    w32::RECT r;
    heldBack = w32::GetUpdateRect(f().Handle(), &r, w32::FALSE) && host.ModalDepth() > 0;
    return w32::IDOK;
  };
  mouse(&view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {20, 20});
  mouse(&view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {25, 25});
  EXPECT_TRUE(heldBack);
  settle();
  // The kernel heard the release that went to the box (a click at the last
  // position), and the held-back paint ran.
  EXPECT_EQ(clicks, 1);
  w32::RECT r;
  EXPECT_FALSE(w32::GetUpdateRect(f().Handle(), &r, w32::FALSE));
  expectShowsSurface();
  // A release that Qt delivers later is not passed on twice.
  mouse(&view, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {25, 25});
  EXPECT_EQ(clicks, 1);
}

TEST_F(DrawingView, KernelDialogsShowAsQtDialogsAndEndByTheirButtons) {
  QString caption, versionText;
  int buttons = 0, pictures = 0;
  host.dialogHook = [&](QDialog& d, w32::HWND) {
    caption = d.windowTitle();
    for (QLabel* l : d.findChildren<QLabel*>()) {
      if (!l->pixmap().isNull()) ++pictures;
      if (l->text().startsWith("ru/REZ version")) versionText = l->text();
    }
    const auto pushes = d.findChildren<QPushButton*>();
    buttons = int(pushes.size());
    if (!pushes.isEmpty()) pushes.first()->click();  // OK ends it
    EXPECT_EQ(d.result(), 1);
  };
  f().ShowVersion();
  EXPECT_FALSE(caption.isEmpty());
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(pictures, 2);
  // The text the dialog procedure set at WM_INITDIALOG, not the template's
  // ("include ru/REZ ...").
  EXPECT_FALSE(versionText.isEmpty());
  EXPECT_EQ(host.ModalDepth(), 0);

  // A hook that leaves the dialog open: it is cancelled, never left running.
  host.dialogHook = [](QDialog&, w32::HWND) {};
  f().ShowVersion();
  EXPECT_EQ(host.ModalDepth(), 0);
}

}  // namespace
