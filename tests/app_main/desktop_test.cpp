// The main window as a desktop program: its caption, the wheel, keys and
// middle button on the drawing, resizing, the recent files, the standard
// shortcuts, the paint view's outputs, finding texts, measuring and the
// progress of long work.
#include <QDir>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>

#include "app/core/settings_store.h"
#include "app/forms/DFind.h"
#include "app/forms/DMain.h"
#include "app/forms/DPaint.h"
#include "app/forms/DPrint.h"
#include "app/forms/DSaveAs.h"
#include "app/forms/long_work.h"
#include "app/view/kdFrameView.h"
#include "app/view/qt_text.h"
#include "main_test_util.h"
#include "platform/image/image.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace {

using mtest::mouse;
using mtest::settle;

// Fixture that owns the main window but builds it only when a test calls start(). Its helpers send
// synthetic events straight to the drawing view and then settle, so each assertion sees the state
// after the event and its queued work.
struct Desktop : mtest::HostFixture {
  std::unique_ptr<TfrmMain> w;

  // With no argument the window opens the sample drawing. Passing an empty list starts it with no
  // document. The fixed 800x600 size and the settle() after show() let layout and the first paint
  // finish before any test measures pixels or scales.
  void start(const QStringList& args = {mtest::samplePath()}) {
    w = std::make_unique<TfrmMain>(args, nullptr, ini());
    w->resize(800, 600);
    w->show();
    settle();
  }
  // The step hook is cleared before the window goes, so a lambda that captured one test's locals
  // is not left in the global hook for the next test.
  ~Desktop() override {
    TLongWork::StepHook() = nullptr;
    w.reset();
  }
  // Looks up a child action by its object name. Tests dereference the result at once, so every
  // name they pass must exist on the window.
  QAction* act(const char* name) { return w->findChild<QAction*>(name); }
  TkdFrameView& v() { return w->DrawingView(); }
  TkdFrame& f() { return w->Frame(); }
  // The angle delta is in eighths of a degree, so 120 is one notch. Pixels stay empty unless a
  // touchpad is being imitated. The event is sent synchronously with its global position mapped
  // from view coordinates.
  void wheel(QPoint at, QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWheelEvent e(QPointF(at), v().mapToGlobal(QPointF(at)), pixels, angle, Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v(), &e);
    settle();
  }
  // Sends only a key press; no release follows.
  void key(int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&v(), &press);
    settle();
  }
  // Converts a view pixel to drawing millimetres. Tests compare these before and after an action
  // to see which point of the drawing stayed put.
  QPointF mmAt(QPointF px) { return v().ToMm(px); }
  // The view shows the kernel's surface, whole, at the widget's size.
  void expectFilled() {
    // Alpha is masked off on both sides by the 0xFFFFFF compares, so only the colour has to agree.
    const QImage shown = v().grab().toImage().convertToFormat(QImage::Format_RGB32);
    const w32::Surface* s = f().Surface();
    ASSERT_EQ(s->width, v().width());
    ASSERT_EQ(s->height, v().height());
    // Counting mismatches instead of failing at the first pixel keeps a bad frame down to one
    // reported failure.
    int differ = 0;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x)
        differ += (shown.pixel(x, y) & 0xFFFFFF) != (s->row(y)[x] & 0xFFFFFF);
    EXPECT_EQ(differ, 0);
  }
};

TEST_F(Desktop, CaptionNamesTheDocumentOfEachView) {
  start();
  EXPECT_EQ(w->windowTitle(), U("sample.jwc — ox"));
  const QString bmp = file("picture.bmp");
  // A 40x30 surface saved as a 24-bit BMP gives a picture document, and opening it moves the
  // caption to the picture's name.
  w32::Surface s(40, 30);
  ASSERT_TRUE(w32::WriteBmp24(bmp.toStdString(), s).ok());
  w->OpenFile(bmp);
  EXPECT_EQ(w->windowTitle(), U("picture.bmp — ox"));
  // Switching back to the drawing view restores its name: the caption follows the view shown, not
  // the last file opened.
  act("mnuVJwc")->trigger();
  EXPECT_EQ(w->windowTitle(), U("sample.jwc — ox"));
  // Closing leaves view state 0, a bare caption and the close action disabled.
  act("mnuFClose")->trigger();
  EXPECT_EQ(w->ViewState(), 0);
  EXPECT_EQ(w->windowTitle(), "ox");
  EXPECT_FALSE(act("mnuFClose")->isEnabled());
}

TEST_F(Desktop, StandardShortcuts) {
  start();
  // Each row pairs an action name with a key sequence. contains() allows an action to carry
  // further shortcuts besides this one.
  const struct { const char* action; QKeySequence keys; } cases[] = {
      {"mnuFOpen", QKeySequence("Ctrl+O")},   {"mnuFExit", QKeySequence("Ctrl+Q")},
      {"mnuFClose", QKeySequence("Ctrl+W")},  {"mnuVFullScreen", QKeySequence(Qt::Key_F11)},
      {"mnuEFind", QKeySequence("Ctrl+F")},   {"mnuEMeasure", QKeySequence("Ctrl+M")}};
  for (const auto& c : cases) EXPECT_TRUE(act(c.action)->shortcuts().contains(c.keys)) << c.action;
}

TEST_F(Desktop, WheelZoomsAboutTheMouseAndPans) {
  start();
  const QPoint at(200, 150);
  const float s0 = f().GetViewScale();
  const QPointF under = mmAt(at);
  // A notch: one step, the point under the mouse stays.
  wheel(at, {0, 120});
  EXPECT_NEAR(f().GetViewScale(), s0 * TkdFrameView::kZoomStep, 1e-3 * s0);
  EXPECT_NEAR(mmAt(at).x(), under.x(), 0.5);
  EXPECT_NEAR(mmAt(at).y(), under.y(), 0.5);
  // Half notches of a fine wheel add up to one step; back out again.
  wheel(at, {0, -60});
  EXPECT_NEAR(f().GetViewScale(), s0 * TkdFrameView::kZoomStep, 1e-3 * s0);
  wheel(at, {0, -60});
  EXPECT_NEAR(f().GetViewScale(), s0, 1e-3 * s0);
  // A touchpad's pixels zoom in proportion.
  wheel(at, {0, 12}, {0, 60});
  EXPECT_NEAR(f().GetViewScale(), s0 * std::pow(TkdFrameView::kZoomStep, 0.5), 1e-3 * s0);
  EXPECT_NEAR(mmAt(at).x(), under.x(), 0.5);
  // Shift+wheel pans sideways at the same scale.
  const float s1 = f().GetViewScale();
  const QPointF left = mmAt({100, 100});
  // Shift turns the notch into a sideways pan. The scale is exactly unchanged, x at (100,100)
  // moves, and y stays within 0.5 mm.
  wheel(at, {0, 120}, {}, Qt::ShiftModifier);
  EXPECT_FLOAT_EQ(f().GetViewScale(), s1);
  EXPECT_NE(mmAt({100, 100}).x(), left.x());
  EXPECT_NEAR(mmAt({100, 100}).y(), left.y(), 0.5);
  expectFilled();
}

TEST_F(Desktop, MiddleButtonAndKeysMoveTheViewThroughTheKernel) {
  start();
  const float s0 = f().GetViewScale();
  const QPointF p = mmAt({300, 200});
  // A middle drag from (300,200) to (340,230). The millimetre point that was under the press must
  // end under the release, that is, moved 40 pixels right and 30 down.
  mouse(&v(), QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, {300, 200});
  mouse(&v(), QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, {340, 230});
  mouse(&v(), QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, {340, 230});
  settle();
  EXPECT_FLOAT_EQ(f().GetViewScale(), s0);
  EXPECT_NEAR(mmAt({340, 230}).x(), p.x(), 0.5);  // the drawing followed the mouse
  EXPECT_NEAR(mmAt({340, 230}).y(), p.y(), 0.5);
  // The drag must not start a selection in the kernel.
  EXPECT_EQ(f().SelectStat(), 0);

  // One Plus is one step in. Two Minus then leave the scale one step below s0.
  key(Qt::Key_Plus);
  EXPECT_NEAR(f().GetViewScale(), s0 * TkdFrameView::kZoomStep, 1e-3 * s0);
  key(Qt::Key_Minus);
  key(Qt::Key_Minus);
  EXPECT_NEAR(f().GetViewScale(), s0 / TkdFrameView::kZoomStep, 1e-3 * s0);
  const QPointF before = mmAt({10, 10});
  key(Qt::Key_Right);  // more of the drawing on the right
  EXPECT_GT(mmAt({10, 10}).x(), before.x());
  // Home is checked against a fresh open of the same file. Scale and top-left corner must match,
  // so both use the same fit.
  key(Qt::Key_Home);  // the whole paper, as the kernel fits it when it opens a drawing
  const float whole = f().GetViewScale();
  const QPointF corner = mmAt({0, 0});
  w->OpenFile(mtest::samplePath());
  settle();
  EXPECT_NEAR(f().GetViewScale(), whole, 1e-3 * whole);
  EXPECT_NEAR(mmAt({0, 0}).x(), corner.x(), 0.5);
  EXPECT_NEAR(mmAt({0, 0}).y(), corner.y(), 0.5);
  expectFilled();
}

TEST_F(Desktop, ResizeKeepsTheCentreAndFillsTheWindow) {
  start();
  // 240 is two notches in at (100,100), so the view is not at its fitted scale when resized.
  wheel({100, 100}, {0, 240});
  const float s = f().GetViewScale();
  const QPointF centre = mmAt({v().width() / 2.0, v().height() / 2.0});
  // The window is grown, then shrunk. Each time the scale stays exact, the millimetre point at the
  // view's centre moves less than 1 mm, and the surface matches the new size.
  for (QSize size : {QSize(1000, 760), QSize(500, 380)}) {
    w->resize(size);
    settle();
    EXPECT_FLOAT_EQ(f().GetViewScale(), s);
    EXPECT_NEAR(mmAt({v().width() / 2.0, v().height() / 2.0}).x(), centre.x(), 1.0);
    EXPECT_NEAR(mmAt({v().width() / 2.0, v().height() / 2.0}).y(), centre.y(), 1.0);
    expectFilled();
  }
}

TEST_F(Desktop, EveryWayInEntersTheRecentFilesAndAGoneOneLeavesThem) {
  const QString a = file("a.jwc"), b = file("b.jwc");
  // Copies, so removing one later leaves the shared sample untouched.
  QFile::copy(mtest::samplePath(), a);
  QFile::copy(mtest::samplePath(), b);
  start({a});  // the command line (as a file manager starts the program)
  EXPECT_EQ(ox::ConvertSettings().History1, a.toStdString());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(b)});
  // Enter and drop are both sent with the same URL list. The drop pushes b to the top of the
  // history and a down to entry 2.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.get(), &enter);
  QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w.get(), &dropped);
  EXPECT_EQ(ox::ConvertSettings().History1, b.toStdString());
  EXPECT_EQ(ox::ConvertSettings().History2, a.toStdString());
  EXPECT_TRUE(w->findChild<QAction*>("mnuFHistory2")->isVisible());

  // With a deleted, choosing entry 2 must raise exactly one box naming the path. It drops the
  // entry, hides its menu item and keeps b on screen.
  QFile::remove(a);
  boxes.clear();
  w->mnuFHistoryClick(2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.contains(a)) << boxes[0].text.toStdString();
  EXPECT_EQ(ox::ConvertSettings().History1, b.toStdString());
  EXPECT_TRUE(ox::ConvertSettings().History2.empty());
  EXPECT_FALSE(w->findChild<QAction*>("mnuFHistory2")->isVisible());
  EXPECT_EQ(w->Frame().JWCFileName(), b.toStdString());  // the drawing shown stays
}

TEST_F(Desktop, DrawingCutInsideItsEntitiesSaysWhereAndDoesNotEnterTheHistory) {
  start({});
  // Cut a little way into the lines: line A's counts need more than the file has.
  const std::vector<uint8_t> good = jwcfix::build(jwcfix::sampleDrawing());
  // The sample is opened only to learn where its line records start, from the kernel's last read.
  w->OpenFile(mtest::samplePath());
  const int64_t linesAt = w->Frame().LastRead().linesAt;
  ASSERT_GT(linesAt, 0);
  act("mnuFClose")->trigger();
  // History is emptied so the final check shows the failed open added nothing.
  ox::ConvertSettings().History1.clear();
  boxes.clear();
  // The file is cut 100 bytes past the start of the lines. If linesAt were 5000, the file would
  // hold 5100 bytes, and that size must appear in the message.
  const std::vector<uint8_t> cut(good.begin(), good.begin() + linesAt + 100);
  ASSERT_TRUE(jwcfix::writeFile(file("cut.jwc").toStdString(), cut));
  EXPECT_FALSE(w->OpenFile(file("cut.jwc")));
  ASSERT_EQ(boxes.size(), 1u);
  const QString t = boxes[0].text;
  EXPECT_TRUE(t.contains("cut.jwc")) << t.toStdString();
  EXPECT_TRUE(t.contains(U("A 行"))) << t.toStdString();
  EXPECT_TRUE(t.contains(QString::number(cut.size()))) << t.toStdString();
  EXPECT_FALSE(t.contains("Illegal File"));
  EXPECT_TRUE(ox::ConvertSettings().History1.empty());
  EXPECT_EQ(w->windowTitle(), "ox");
}

TEST_F(Desktop, PaintViewOutputsAreOffWithoutAPictureAndSaveWritesTheKindTheNameSays) {
  start({});
  act("mnuVPaint")->trigger();
  // 2 is the view state the paint view reports here.
  ASSERT_EQ(w->ViewState(), 2);
  for (const char* off : {"mnuFSaveMeta", "mnuFPrint", "mnuECopyTo"}) EXPECT_FALSE(act(off)->isEnabled()) << off;

  w32::Surface s(64, 48);
  const QString bmp = file("in.bmp");
  ASSERT_TRUE(w32::WriteBmp24(bmp.toStdString(), s).ok());
  w->OpenFile(bmp);
  for (const char* on : {"mnuFSaveMeta", "mnuFPrint", "mnuECopyTo"}) EXPECT_TRUE(act(on)->isEnabled()) << on;
  // The file's first bytes: the kind the name says, PNG for a name without one.
  const struct { const char* name; const char* written; const char* magic; } cases[] = {
      {"out.png", "out.png", "\x89PNG"}, {"out.jpg", "out.jpg", "\xFF\xD8\xFF"},
      {"out.BMP", "out.BMP", "BM"},      {"noext", "noext.png", "\x89PNG"}};
  for (const auto& c : cases) {
    // The hook answers the save request with this case's name instead of showing a file dialog.
    ScopedSaveAsHooks hooks({nullptr, [&](QWidget*, const TSaveFileRequest&) { return file(c.name); }});
    act("mnuFSaveMeta")->trigger();
    QFile out(file(c.written));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << c.written;
    EXPECT_TRUE(out.read(4).startsWith(c.magic)) << c.name;
  }
  // None of the saves may raise a message box.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Desktop, PdfDialogStartsBesideTheDocument) {
  start();
  // The default PDF name sits beside the open document. With nothing open it falls back to ox.pdf.
  EXPECT_EQ(PdfStartName(), QFileInfo(mtest::samplePath()).absolutePath() + "/sample.pdf");
  act("mnuFClose")->trigger();
  EXPECT_TRUE(PdfStartName().endsWith("/ox.pdf"));
}

TEST_F(Desktop, FindListsMatchingTextsAndZoomsToEach) {
  start();
  // The search term is up to the first two characters of the first text with control codes
  // stripped, so at least that text must match.
  const std::vector<TkdStreamText> texts = f().AllTexts();
  ASSERT_FALSE(texts.empty());
  const QString first = PlainText(FromSjis(texts[0].Text));
  ASSERT_FALSE(first.isEmpty());
  const QString part = first.left(std::min<qsizetype>(first.size(), 2));
  act("mnuEFind")->trigger();
  TfrmFind* find = w->FindDialog();
  ASSERT_NE(find, nullptr);
  find->Search(part);
  ASSERT_FALSE(find->Found().empty());
  for (const TFoundText& t : find->Found()) EXPECT_TRUE(t.Text.contains(part, Qt::CaseInsensitive));
  EXPECT_EQ(find->findChild<QListWidget*>("lstFound")->count(), int(find->Found().size()));
  // The first one is in the middle of the view, framed.
  settle();
  // The first match's box centre lands within 2 pixels of the view's centre, and a highlight is
  // set.
  const QPointF c = v().ToPixel(find->Found()[0].Box.center());
  EXPECT_NEAR(c.x(), v().width() / 2.0, 2);
  EXPECT_NEAR(c.y(), v().height() / 2.0, 2);
  EXPECT_FALSE(v().Highlight().isNull());
  find->Next();
  // Next moves to index 1, or stays at 0 when there is only one match.
  EXPECT_EQ(find->Current(), find->Found().size() > 1 ? 1 : 0);

  // A string absent from the drawing empties the list, shows the not-found label and clears the
  // highlight.
  find->Search(U("どこにもない文字列"));
  EXPECT_TRUE(find->Found().empty());
  EXPECT_TRUE(find->findChild<QLabel*>("lblFound")->text().contains(U("見つかりませんでした")));
  EXPECT_TRUE(v().Highlight().isNull());
}

// Per the cases, ^u, ^d, ^m and ^5 are dropped along with their caret. ^c is dropped but its
// following digit kept. An unknown ^y is left as written.
TEST(FindText, ControlCodesAreLeftOut) {
  const struct { const char* in; const char* out; } cases[] = {
      {"^u2^d3", "23"}, {"abc^m", "abc"}, {"寸法^c1", "寸法1"}, {"中央^5", "中央"}, {"x^y", "x^y"}};
  for (const auto& c : cases) EXPECT_EQ(PlainText(U(c.in)), U(c.out)) << c.in;
}

TEST_F(Desktop, MeasureSnapsToEndsAndLeavesTheDrawingAlone) {
  start();
  // A line across the middle of the view, in the write group.
  const QPointF a = v().ToMm({250, 380}), b = v().ToMm({560, 170});
  f().AddLineDraw(0, 0, float(a.x()), float(a.y()), float(b.x()), float(b.y()));
  settle();
  const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
  ASSERT_GT(length, 0);
  // The line count is kept to prove that measuring adds no entity.
  const int lines = f().LineCount();
  act("mnuEMeasure")->trigger();
  ASSERT_TRUE(v().MeasureMode());
  // Clicks a few pixels off the ends land on them.
  const QPoint pa = (v().ToPixel(a) + QPointF(3, -2)).toPoint(), pb = (v().ToPixel(b) + QPointF(-2, 3)).toPoint();
  for (QPoint p : {pa, pb}) {
    mouse(&v(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, p);
    mouse(&v(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, p);
  }
  const TkdFrameView::TMeasure& m = v().Measure();
  ASSERT_EQ(m.Points, 2);
  EXPECT_NEAR(m.Distance, length, 1e-4 * length);
  // atan2 in degrees, moved into [0,360): for example, -30 becomes 330.
  double angle = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / M_PI;
  if (angle < 0) angle += 360;
  EXPECT_NEAR(m.Angle, angle, 1e-2);
  // The status bar must show the distance with two decimals.
  EXPECT_TRUE(w->statusBar()->currentMessage().contains(QString::number(m.Distance, 'f', 2)))
      << w->statusBar()->currentMessage().toStdString();
  EXPECT_EQ(f().LineCount(), lines);
  EXPECT_EQ(f().SelectStat(), 0);
  // Escape ends measuring and unchecks the menu action.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&v(), &esc);
  EXPECT_FALSE(v().MeasureMode());
  EXPECT_FALSE(act("mnuEMeasure")->isChecked());
}

TEST_F(Desktop, CancelStopsLongWorkAndWritesNothing) {
  start();
  // In select mode, right clicks at opposite corners of the view enclose everything, which the
  // kernel reports as state 3.
  act("mnuESelect")->trigger();
  for (QPoint p : {QPoint(1, 1), QPoint(v().width() - 2, v().height() - 2)}) {
    mouse(&v(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, p);
    mouse(&v(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, p);
  }
  ASSERT_EQ(f().SelectStat(), 3);
  int steps = 0;
  // The hook runs on every progress step and cancels on the first.
  TLongWork::StepHook() = [&](QProgressDialog& d) {
    if (++steps == 1) d.cancel();
  };
  const QString out = file("cancelled.emf");
  // This hook receives the save-as dialog, types the output path and accepts it. No file-request
  // hook is set.
  ScopedSaveAsHooks hooks({[&](TfrmSaveAs& d) {
                             d.show();
                             d.findChild<QLineEdit*>("edtFileName")->setText(out);
                             d.accept();
                             return d.result();
                           },
                           nullptr});
  act("mnuFSaveMeta")->trigger();
  // At least one step ran, so the cancel came during the work and not before it.
  EXPECT_GE(steps, 1);
  EXPECT_FALSE(QFileInfo::exists(out));
  EXPECT_TRUE(boxes.empty());
  // No file whose name contains "cancelled", hidden ones included, may be left in the directory.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("cancelled").size(), 0);
}

}  // namespace
