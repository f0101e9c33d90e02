// The main window as a user drives it: opening, the views and their menu
// states, the layer grid, the recent files and the conversion.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QToolBar>
#include <QToolButton>

#include "app/forms/DMain.h"
#include "app/forms/DSaveAs.h"
#include "app/forms/DToPaint.h"
#include "app/view/kdFrameView.h"
#include "app/core/settings_store.h"
#include "main_test_util.h"
#include "platform/image/image.h"
#include "platform/metafile/metafile.h"
#include "platform/system/messagebox.h"
#include "platform/system/registry.h"
#include "app/view/qt_text.h"
#include "tools/jwcfixture/jwcfixture.h"

namespace {

using mtest::mouse;
using mtest::settle;

struct MainWindow : mtest::HostFixture {
  std::unique_ptr<TfrmMain> w;

  void start(const QStringList& args = {}) {
    w = std::make_unique<TfrmMain>(args, nullptr, ini());
    w->show();
    settle();
  }
  ~MainWindow() override { w.reset(); }

  QAction* act(const char* name) { return w->findChild<QAction*>(name); }
  QToolButton* btn(const char* name) { return w->findChild<QToolButton*>(name); }
  bool shown(const char* name) { return w->findChild<QWidget*>(name)->isVisibleTo(w.get()); }
  QString copyOfSample(const QString& name) {
    const QString p = file(name);
    QFile::copy(mtest::samplePath(), p);
    return p;
  }
  // Left or right click on a cell of the layer grid.
  void gridClick(Qt::MouseButton b, int col, int row) {
    auto* grid = w->findChild<TDrawGrid*>("dgrLayer");
    mouse(grid, QEvent::MouseButtonPress, b, b, grid->cellRect(col, row).center());
    mouse(grid, QEvent::MouseButtonRelease, b, Qt::NoButton, grid->cellRect(col, row).center());
  }
  // Drags files onto the window and drops them there; false when the drag
  // was not taken.
  bool drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = w->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &dropped);
    return enter.isAccepted();
  }
  // Selects the whole view with two right clicks (texts included).
  void selectAll() {
    act("mnuESelect")->trigger();
    TkdFrameView& v = w->DrawingView();
    for (QPoint p : {QPoint(1, 1), QPoint(v.width() - 2, v.height() - 2)}) {
      mouse(&v, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, p);
      mouse(&v, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, p);
    }
  }
};

TEST_F(MainWindow, StartsWithoutADocument) {
  start();
  EXPECT_EQ(w->ViewState(), 0);
  EXPECT_EQ(w->windowTitle(), "ox");
  for (const char* off : {"mnuFSaveMeta", "mnuFPrint", "mnuECopyTo", "mnuESelect", "mnuVKdRun", "mnuVJwRun"})
    EXPECT_FALSE(act(off)->isEnabled()) << off;
  for (const char* off : {"tbnSaveAs", "tbnPrint", "tbnCopyTo", "tbnSelect"})
    EXPECT_FALSE(btn(off)->isEnabled()) << off;
  EXPECT_TRUE(btn("tbnOpen")->isEnabled());
  EXPECT_EQ(btn("tbnOpen")->text(), U("開く"));
  EXPECT_EQ(btn("tbnOpen")->toolTip(), U("ファイルを開く"));
  EXPECT_EQ(act("mnuFOpen")->text(), U("開く(&O)..."));
  EXPECT_EQ(act("mnuFOpen")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(act("mnuVJwc")->shortcut(), QKeySequence(Qt::Key_F7));
  EXPECT_EQ(act("mnuHHelp")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_FALSE(shown("tolLayer"));
  EXPECT_TRUE(shown("pnlMain"));
}

TEST_F(MainWindow, DrawingOnTheCommandLineOpensInTheDrawingView) {
  start({mtest::samplePath()});
  EXPECT_EQ(w->ViewState(), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(w->Frame().JWCFileName(), mtest::samplePath().toStdString());
  EXPECT_GT(w->Frame().LineCount(), 0);
  EXPECT_TRUE(shown("pnlMain"));
  EXPECT_FALSE(shown("pnlPaint"));
  EXPECT_TRUE(shown("tolLayer"));
  EXPECT_TRUE(act("mnuESelect")->isEnabled());
  EXPECT_TRUE(btn("tbnSelect")->isEnabled());
  EXPECT_FALSE(btn("tbnSelect")->isChecked());
  for (const char* off : {"mnuFSaveMeta", "mnuFPrint", "mnuECopyTo"}) EXPECT_FALSE(act(off)->isEnabled()) << off;
  EXPECT_TRUE(act("mnuVJwc")->isChecked());
  EXPECT_FALSE(act("mnuVPaint")->isChecked());
  EXPECT_TRUE(act("mnuVKdRun")->isEnabled());
  EXPECT_TRUE(act("mnuVJwRun")->isEnabled());
  EXPECT_EQ(btn("tbnChange")->text(), U("ペイント"));
  EXPECT_TRUE(w->LastSaveName.endsWith("/sample.emf"));
  EXPECT_GT(w->TextStyles()[1].Height, 0.0f);

  // The area selection toggle enables the outputs while it is on.
  btn("tbnSelect")->click();
  EXPECT_NE(w->Frame().SelectStat(), 0);
  EXPECT_TRUE(btn("tbnSelect")->isChecked());
  EXPECT_TRUE(act("mnuFSaveMeta")->isEnabled());
  w->EndSelection();
  EXPECT_EQ(w->Frame().SelectStat(), 0);
  EXPECT_FALSE(btn("tbnSelect")->isChecked());
  EXPECT_FALSE(act("mnuECopyTo")->isEnabled());
}

TEST_F(MainWindow, LayerGridClicksFollowTheirRules) {
  start({mtest::samplePath()});
  TkdFrame& f = w->Frame();
  const int write = f.WriteLayer();
  const int entry = write == 3 ? 4 : 3;
  const int col = entry % 8 + 1, row = entry / 8;
  f.SetLayerState(entry, 2);
  // Left: 2 -> 1 -> 0 -> 2.
  for (int expected : {1, 0, 2}) {
    gridClick(Qt::LeftButton, col, row);
    EXPECT_EQ(f.GetLayerState(entry), expected);
  }
  // Left on the write layer: nothing.
  const int writeState = f.GetLayerState(write);
  gridClick(Qt::LeftButton, write % 8 + 1, write / 8);
  EXPECT_EQ(f.GetLayerState(write), writeState);
  // Right on a hidden layer: shown and editable, and the write layer.
  f.SetLayerState(entry, 0);
  gridClick(Qt::RightButton, col, row);
  EXPECT_EQ(f.GetLayerState(entry), 2);
  EXPECT_EQ(f.WriteLayer(), entry);
  // Right on column 0: nothing.
  gridClick(Qt::RightButton, 0, 1);
  EXPECT_EQ(f.WriteLayer(), entry);
  // "All": entry 0's next state for every entry but the write one.
  f.SetLayerState(0, 1);
  gridClick(Qt::LeftButton, 0, 1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(f.GetLayerState(i), i == entry ? 2 : 0) << i;
  // The header switches to groups; a right click makes the write group.
  gridClick(Qt::LeftButton, 0, 0);
  EXPECT_TRUE(w->GroupMode());
  gridClick(Qt::RightButton, 2 % 8 + 1, 0);
  EXPECT_EQ(f.WriteGroupe(), 2);
  EXPECT_EQ(f.GetGroupeState(2), 2);
  gridClick(Qt::LeftButton, 0, 0);
  EXPECT_FALSE(w->GroupMode());
}

TEST_F(MainWindow, OpenDialogKeepsTheLastFourFilesNewestFirst) {
  QStringList files;
  for (const char* n : {"a.jwc", "b.jwc", "c.jwc", "d.jwc", "e.jwc"}) files << copyOfSample(n);
  start();
  QString next;
  int filterIndex = 0;
  w->chooseOpenFile = [&](const QString&, const QString&, int index) {
    filterIndex = index;
    return next;
  };
  for (const QString& f : files) {
    next = f;
    act("mnuFOpen")->trigger();
  }
  EXPECT_EQ(filterIndex, 1);
  const ox::TConvertSettings& s = ox::ConvertSettings();
  auto local = [](const QString& q) { return q.toStdString(); };
  EXPECT_EQ(s.History1, local(files[4]));
  EXPECT_EQ(s.History2, local(files[3]));
  EXPECT_EQ(s.History3, local(files[2]));
  EXPECT_EQ(s.History4, local(files[1]));
  EXPECT_EQ(act("mnuFHistory1")->text(), "&1 " + files[4]);
  EXPECT_TRUE(act("mnuFHistory4")->isVisible());
  EXPECT_TRUE(act("mnuFHistoryN")->isVisible());
  // The second entry through the dialog again: to the top, no duplicate.
  next = files[3];
  act("mnuFOpen")->trigger();
  EXPECT_EQ(s.History1, local(files[3]));
  EXPECT_EQ(s.History2, local(files[4]));
  EXPECT_EQ(s.History3, local(files[2]));
  EXPECT_EQ(s.History4, local(files[1]));
  // From the history menu: opened, and to the top as every file that opens.
  act("mnuFHistory3")->trigger();
  EXPECT_EQ(w->Frame().JWCFileName(), local(files[2]));
  EXPECT_EQ(s.History1, local(files[2]));
  EXPECT_EQ(s.History2, local(files[3]));
  EXPECT_EQ(s.CurrentDir, local(mtest::HostFixture::dir.path()));
  // A cancelled dialog changes nothing.
  next.clear();
  act("mnuFOpen")->trigger();
  EXPECT_EQ(s.History1, local(files[2]));
}

TEST_F(MainWindow, ViewSwitchWithASelectionConvertsAtTheChosenScale) {
  start({mtest::samplePath()});
  selectAll();
  ASSERT_EQ(w->Frame().SelectStat(), 3);
  int shownScale = 0;
  w->execDialog = [&](QDialog& d) {
    auto* cmb = d.findChild<QComboBox*>("cmbScale");
    shownScale = cmb->currentText().toInt();
    cmb->setEditText("50");
    d.accept();
    return d.result();
  };
  btn("tbnChange")->click();
  EXPECT_EQ(shownScale, int(w->Frame().NowScale()));
  EXPECT_EQ(w->ViewState(), 2);
  EXPECT_TRUE(boxes.empty());
  // The builder's picture, drawn into the paint view.
  w32::Metafile mf;
  ox::TBuildInfo info = ox::BuildMetafileFromRecords(
      {ox::ExportStreams().Lines.Memory(), ox::ExportStreams().Lines.Count(),
       ox::ExportStreams().Circles.Memory(), ox::ExportStreams().Circles.Count(),
       ox::ExportStreams().Texts.Memory(), ox::ExportStreams().Texts.Count()},
      w->TextStyles(), ox::ConvertSettings(), int(w->Frame().NowScale()), 50, mf);
  ASSERT_TRUE(info.Built());
  EXPECT_GT(info.NL, 0);
  EXPECT_EQ(w->PaintBitmap().width, mf.Width());
  EXPECT_EQ(w->PaintBitmap().height, mf.Height());
  // The selection has ended; the paint view's states.
  EXPECT_EQ(w->Frame().SelectStat(), 0);
  EXPECT_TRUE(shown("pnlPaint"));
  EXPECT_FALSE(shown("pnlMain"));
  EXPECT_FALSE(shown("tolLayer"));
  EXPECT_TRUE(act("mnuFSaveMeta")->isEnabled());
  EXPECT_FALSE(act("mnuESelect")->isEnabled());
  EXPECT_TRUE(act("mnuVPaint")->isChecked());
  EXPECT_EQ(btn("tbnChange")->text(), "ru/REZ");
  // F7 goes back to the drawing.
  act("mnuVJwc")->trigger();
  EXPECT_EQ(w->ViewState(), 1);
}

TEST_F(MainWindow, CancelledConversionStaysInTheDrawingView) {
  start({mtest::samplePath()});
  selectAll();
  w->execDialog = [](QDialog& d) {
    d.reject();
    return d.result();
  };
  act("mnuVPaint")->trigger();
  EXPECT_EQ(w->ViewState(), 1);
  EXPECT_EQ(w->Frame().SelectStat(), 0);
  EXPECT_FALSE(btn("tbnSelect")->isChecked());
  // Without a selection the switch just changes the view.
  act("mnuVPaint")->trigger();
  EXPECT_EQ(w->ViewState(), 2);
}

TEST_F(MainWindow, PicturesOpenInThePaintView) {
  // A picture of each kind, made by our own writers.
  w32::Surface pic(40, 30, 0x00FF0000);
  for (int x = 0; x < 40; ++x) pic.at(x, 10) = 0x000000FF;
  const QString bmp = file("p.bmp"), jpg = file("p.JPG"), emf = file("p.emf");
  ASSERT_TRUE(w32::WriteBmp24(bmp.toStdString(), pic).ok());
  ASSERT_TRUE(w32::WriteJpeg(jpg.toStdString(), pic, 90).ok());
  {
    start({mtest::samplePath()});
    selectAll();
    w32::Metafile mf;
    ox::BuildMetafile(w->Frame(), w->TextStyles(), ox::ConvertSettings(), 1, 100, mf);
    mf.SetEnhanced(true);
    mf.SaveToFile(emf.toStdString());
    w->EndSelection();
  }
  struct Case { QString path; int width, height; };
  for (const Case& c : {Case{bmp, 40, 30}, Case{jpg, 40, 30}, Case{emf, -1, -1}}) {
    w->OpenFile(mtest::samplePath());
    ASSERT_EQ(w->ViewState(), 1);
    w->OpenFile(c.path);
    EXPECT_EQ(w->ViewState(), 2) << c.path.toStdString();
    EXPECT_TRUE(shown("pnlPaint"));
    if (c.width > 0) {
      EXPECT_EQ(w->PaintBitmap().width, c.width);
      EXPECT_EQ(w->PaintBitmap().height, c.height);
      EXPECT_EQ(w->PaintBitmap().at(5, 20) & 0xF0F0F0, 0xF00000u);
    } else {
      EXPECT_GT(w->PaintBitmap().width, 10);
    }
  }
  EXPECT_TRUE(boxes.empty());
  // Back from the paint view: the drawing view holds its file.
  btn("tbnChange")->click();
  EXPECT_EQ(w->ViewState(), 1);
}

TEST_F(MainWindow, UnknownOrBrokenFilesChangeNothing) {
  start({mtest::samplePath()});
  const QString txt = file("notes.txt");
  QFile t(txt);
  ASSERT_TRUE(t.open(QIODevice::WriteOnly));
  t.write("hello");
  t.close();
  w->OpenFile(txt);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, U("このファイルを開くことはできません"));
  EXPECT_EQ(w->ViewState(), 1);
  EXPECT_EQ(w->Frame().JWCFileName(), mtest::samplePath().toStdString());

  // A damaged picture: the reader's message, the view stays.
  QFile::copy(txt, file("bad.bmp"));
  boxes.clear();
  w->OpenFile(file("bad.bmp"));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(w->ViewState(), 1);
}

TEST_F(MainWindow, DamagedDrawingSaysWhatIsWrong) {
  start();
  const std::vector<uint8_t> good = jwcfix::build(jwcfix::sampleDrawing());
  // A damaged identifier, a file cut inside its header, one cut in its tables.
  std::vector<uint8_t> badId = good, cutHeader(good.begin(), good.begin() + 100),
                       cutTables(good.begin(), good.begin() + good.size() / 2);
  badId[3] = 'X';
  // Not a drawing at all: the kernel's message; a drawing cut short: ours,
  // naming the file and where it ends.
  struct Case { const char* name; std::vector<uint8_t> bytes; const char* text; const char* caption; };
  for (const Case& c : {Case{"id.jwc", badId, "Illegal File", "Open Error"},
                        Case{"head.jwc", cutHeader, "head.jwc", "ox"},
                        Case{"tables.jwc", cutTables, nullptr, nullptr}}) {
    boxes.clear();
    ASSERT_TRUE(jwcfix::writeFile(file(c.name).toStdString(), c.bytes));
    w->OpenFile(file(c.name));
    if (c.text) {
      ASSERT_EQ(boxes.size(), 1u) << c.name;
      EXPECT_TRUE(boxes[0].text.contains(c.text)) << boxes[0].text.toStdString();
      EXPECT_EQ(boxes[0].caption, c.caption);
    }
    EXPECT_EQ(w->ViewState(), 1);  // the window enters the drawing view all the same
    settle();
  }
  // And it still works: another drawing opens.
  boxes.clear();
  w->OpenFile(mtest::samplePath());
  EXPECT_TRUE(boxes.empty());
  EXPECT_GT(w->Frame().LineCount(), 0);
}

TEST_F(MainWindow, ADroppedFileOpensAndEntersTheHistory) {
  start();
  const QString dropped = copyOfSample("dropped.jwc");
  EXPECT_TRUE(drop({QUrl::fromLocalFile(dropped), QUrl::fromLocalFile(mtest::samplePath())}));
  EXPECT_EQ(w->ViewState(), 1);
  EXPECT_EQ(w->Frame().JWCFileName(), dropped.toStdString());
  EXPECT_EQ(ox::ConvertSettings().History1, dropped.toStdString());
}

// A JWW drawing takes every way in that a JWC one takes: the command line (an
// upper-case extension too), a drop, the open dialog's own filter and the
// recent files.
TEST_F(MainWindow, JwwDrawingsOpenWhereverJwcOnesDo) {
  const QString real = mtest::jwwSamplePath();
  ASSERT_FALSE(real.isEmpty()) << "no real JWW drawing in tests/data/jww or ../shared/jww";
  const QString upper = file("PLAN.JWW"), dropped = file("dropped.jww"), chosen = file("chosen.jww");
  for (const QString& copy : {upper, dropped, chosen}) ASSERT_TRUE(QFile::copy(real, copy));

  start({upper});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(w->ViewState(), 1);
  EXPECT_EQ(w->Frame().JWCFileName(), upper.toStdString());
  EXPECT_GT(w->Frame().LineCount(), 100);
  EXPECT_TRUE(shown("tolLayer"));
  EXPECT_EQ(w->windowTitle(), U("PLAN.JWW — ox"));
  EXPECT_TRUE(w->LastSaveName.endsWith("/PLAN.emf"));

  EXPECT_TRUE(drop({QUrl::fromLocalFile(dropped)}));
  EXPECT_EQ(w->Frame().JWCFileName(), dropped.toStdString());
  EXPECT_TRUE(boxes.empty());

  QString filter;
  int filterIndex = 0;
  w->chooseOpenFile = [&](const QString&, const QString& f, int index) {
    filter = f;
    filterIndex = index;
    return chosen;
  };
  act("mnuFOpen")->trigger();
  // The dialog starts on the filter that shows both formats.
  const QStringList filters = filter.split(";;");
  ASSERT_GE(filterIndex, 1);
  const QString first = filters.value(filterIndex - 1);
  for (const char* pattern : {"*.jwc", "*.jww", "*.JWW"}) EXPECT_TRUE(first.contains(pattern)) << first.toStdString();
  EXPECT_EQ(filters.filter("*.jww").size(), 2) << filter.toStdString();  // both formats, and JWW alone
  EXPECT_EQ(w->Frame().JWCFileName(), chosen.toStdString());
  EXPECT_EQ(ox::ConvertSettings().History1, chosen.toStdString());
  EXPECT_EQ(act("mnuFHistory1")->text(), "&1 " + chosen);

  // Reopened from the recent files after another drawing.
  w->OpenFile(mtest::samplePath());
  act("mnuFHistory2")->trigger();
  EXPECT_EQ(w->Frame().JWCFileName(), chosen.toStdString());
  EXPECT_GT(w->Frame().LineCount(), 100);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindow, SaveAsFromBothViewsWritesAndEndsTheSelection) {
  start({mtest::samplePath()});
  selectAll();
  const QString jpg = file("drawing.jpg"), bmp = file("picture.bmp");
  QString proposed;
  ScopedSaveAsHooks hooks({[&](TfrmSaveAs& d) {
                             d.show();
                             proposed = d.findChild<QLineEdit*>("edtFileName")->text();
                             d.findChild<QRadioButton*>("radJPEG")->click();
                             d.findChild<QLineEdit*>("edtFileName")->setText(jpg);
                             d.accept();
                             return d.result();
                           },
                           [&](QWidget*, const TSaveFileRequest&) { return bmp; }});
  btn("tbnSaveAs")->click();
  EXPECT_TRUE(proposed.endsWith("sample.emf"));
  EXPECT_EQ(w->LastExportKind, 3);
  EXPECT_EQ(w->LastSaveName, jpg);
  EXPECT_EQ(w->Frame().SelectStat(), 0);  // EndSelection
  EXPECT_FALSE(btn("tbnSaveAs")->isEnabled());
  w32::ImageResult drawn = w32::ReadImageFile(jpg.toStdString());
  ASSERT_TRUE(drawn.ok()) << drawn.error;
  EXPECT_GT(drawn.surface.width, 100);

  // The paint view saves its bitmap.
  w->OpenFile(jpg);
  ASSERT_EQ(w->ViewState(), 2);
  act("mnuFSaveMeta")->trigger();
  w32::ImageResult saved = w32::ReadImageFile(bmp.toStdString());
  ASSERT_TRUE(saved.ok()) << saved.error;
  EXPECT_EQ(saved.surface.width, drawn.surface.width);
  EXPECT_TRUE(boxes.empty());
}


TEST_F(MainWindow, RegistryInformationIsOfferedOnlyWhileItExistsAndDeletedOnYes) {
  // The store of this test lives in its own folder.
  const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
  w32::HKEY key = 0;
  ASSERT_EQ(w32::RegCreateKeyExA(w32::HKEY_CURRENT_USER, "Software\\Quillworks\\ox", &key), 0);
  w32::RegCloseKey(key);
  start();
  EXPECT_TRUE(act("mnuFDelreg")->isVisible());

  host.messageBoxHook = [this](const QString& text, const QString& caption, w32::UINT) {
    boxes.push_back({text, caption});
    return w32::IDYES;
  };
  act("mnuFDelreg")->trigger();
  EXPECT_FALSE(act("mnuFDelreg")->isVisible());
  EXPECT_NE(w32::RegOpenKeyExA(w32::HKEY_CURRENT_USER, "Software\\Quillworks\\ox", &key), 0);
  ASSERT_EQ(boxes.size(), 2u);  // the question, then the outcome
  EXPECT_EQ(boxes[1].text, U("oxのレジストリ情報を削除しました"));
  if (oldXdg.isNull()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", oldXdg);
}

}  // namespace
