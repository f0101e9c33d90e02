// The output and settings commands of the main window: each reaches its unit
// with the window's own fields (the drawing view's selection and text styles,
// the paint view's bitmap, the last kind) and the drawing view's outputs end
// the area selection. The units' modal dialogs are answered through their hooks.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QXmlStreamReader>

#include "app/forms/DAbout.h"
#include "app/forms/DColor.h"
#include "app/forms/DCopyTo.h"
#include "app/forms/DMain.h"
#include "app/forms/DPrint.h"
#include "app/forms/DSaveAs.h"
#include "app/forms/DSetting.h"
#include "app/forms/DToPaint.h"
#include "app/view/kdFrameView.h"
#include "app/core/picture_output.h"
#include "app/core/settings_store.h"
#include "main_test_util.h"
#include "platform/image/image.h"
#include "platform/metafile/metafile.h"

namespace {

using mtest::mouse;
using mtest::settle;

// Returns the clipboard's current data; the copy tests read it after each command, and it may be
// null when nothing has been put there.
const QMimeData* Clip() { return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard); }

// An unreadable or missing file gives an empty array, so a save that wrote nothing fails the later
// content checks instead of stopping the test.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes copies of the global copy and print modal hooks when the fixture is built, so each test
// may replace them freely.
struct MainCommands : mtest::HostFixture {
  std::unique_ptr<TfrmMain> w;
  TCopyModals copySaved = CopyModals();
  TPrintModals printSaved = PrintModals();

  // The window is destroyed before the saved hooks are put back and the modal runner is cleared,
  // so the next test starts with the hooks as they stood before this one.
  ~MainCommands() override {
    w.reset();
    CopyModals() = copySaved;
    PrintModals() = printSaved;
    SetModalRunner({});
  }
  // By default opens the sample drawing; settle then lets the first paints and layout updates run
  // before any click.
  void start(const QStringList& args = {mtest::samplePath()}) {
    w = std::make_unique<TfrmMain>(args, nullptr, ini());
    w->show();
    settle();
  }
  // Looks the child up by object name; a wrong name gives null, and the calling test crashes on
  // it.
  QAction* act(const char* name) { return w->findChild<QAction*>(name); }
  QToolButton* btn(const char* name) { return w->findChild<QToolButton*>(name); }
  // Area selection on, and the whole view selected with two right clicks.
  void selectAll() {
    // The tool button turns area selection on; the two right clicks, one pixel inside opposite
    // corners, span the whole view, after which SelectStat reads 3.
    btn("tbnSelect")->click();
    TkdFrameView& v = w->DrawingView();
    for (QPoint p : {QPoint(1, 1), QPoint(v.width() - 2, v.height() - 2)}) {
      mouse(&v, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, p);
      mouse(&v, QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, p);
    }
    // ASSERT inside a void helper returns only from the helper, and the calling test carries on
    // after a failure.
    ASSERT_EQ(w->Frame().SelectStat(), 3);
  }
  // The selection ended as every output command of the drawing view leaves it.
  void expectSelectionEnded() {
    EXPECT_EQ(w->Frame().SelectStat(), 0);
    EXPECT_FALSE(btn("tbnSelect")->isChecked());
    for (const char* off : {"tbnSaveAs", "tbnCopyTo", "tbnPrint"}) EXPECT_FALSE(btn(off)->isEnabled()) << off;
  }
  // The selection converted into the paint view at 1:`scale`.
  void toPaintView(int scale) {
    selectAll();
    // The window's dialog hook types the scale into the combo and accepts, so the conversion runs
    // at 1:scale without a real modal loop.
    w->execDialog = [scale](QDialog& d) {
      d.findChild<QComboBox*>("cmbScale")->setEditText(QString::number(scale));
      d.accept();
      return d.result();
    };
    btn("tbnChange")->click();
    ASSERT_EQ(w->ViewState(), 2);
  }
  // The builder's picture of the last selection at 1:scale, from the records
  // the last output took.
  w32::Metafile lastBuild(int scale) {
    // Rebuilds from the line, circle and text records with their counts, the window's text styles,
    // the global settings and the frame's current scale, so its bytes can be compared with what a
    // command produced.
    w32::Metafile mf;
    const ox::TExportStreams& st = ox::ExportStreams();
    ox::BuildMetafileFromRecords({st.Lines.Memory(), st.Lines.Count(), st.Circles.Memory(),
                                  st.Circles.Count(), st.Texts.Memory(), st.Texts.Count()},
                                 w->TextStyles(), ox::ConvertSettings(),
                                 int(w->Frame().NowScale()), scale, mf);
    return mf;
  }
};

TEST_F(MainCommands, CopyInTheDrawingViewPutsTheSelectionsMetafileOnTheClipboard) {
  start();
  // A kind other than the metafile one is left here to show that the copy dialog still opens on
  // EMF and that an accepted copy resets the kind to 0.
  w->LastExportKind = 3;  // JPEG, left by a Save As
  selectAll();
  int shown = 0, shownScale = 0;
  CopyModals().CopyDialog = [&](TfrmCopyTo& d) {
    ++shown;
    d.show();
    // The scale combo starts at the frame's current scale; 50 is then entered to make the output
    // differ from the default.
    shownScale = d.findChild<QComboBox*>("cmbScale")->currentText().toInt();
    EXPECT_TRUE(d.findChild<QRadioButton*>("radEMF")->isChecked());
    d.findChild<QComboBox*>("cmbScale")->setEditText("50");
    d.accept();
    return d.result();
  };
  // Cleared first so that finding the EMF type afterwards proves this command put it there.
  QGuiApplication::clipboard()->clear();
  btn("tbnCopyTo")->click();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(shownScale, int(w->Frame().NowScale()));
  EXPECT_EQ(w->LastExportKind, 0);
  expectSelectionEnded();
  EXPECT_TRUE(boxes.empty());

  // The selection's picture at 1:50, under the EMF type.
  const QMimeData* md = Clip();
  ASSERT_NE(md, nullptr);
  ASSERT_TRUE(md->hasFormat(QString::fromLatin1(kEmfMime)));
  const QByteArray emf = md->data(QString::fromLatin1(kEmfMime));
  const w32::Metafile expected = lastBuild(50);
  // Byte equality with a fresh build at 1:50 shows that the clipboard holds the selection at the
  // chosen scale; the record count check keeps two empty pictures from passing as equal.
  EXPECT_EQ(std::vector<uint8_t>(emf.begin(), emf.end()), expected.SaveToEmfBytes());
  EXPECT_GT(expected.RecordCount(), 20u);

  // Cancelled: the kind stays, nothing new on the clipboard, the selection ends all the same.
  w->LastExportKind = 2;
  selectAll();
  CopyModals().CopyDialog = [](TfrmCopyTo& d) {
    d.reject();
    return d.result();
  };
  act("mnuECopyTo")->trigger();
  EXPECT_EQ(w->LastExportKind, 2);
  EXPECT_EQ(Clip()->data(QString::fromLatin1(kEmfMime)), emf);
  expectSelectionEnded();
}

TEST_F(MainCommands, CopyInThePaintViewTakesItsBitmapWithoutADialog) {
  start();
  toPaintView(100);
  int shown = 0;
  // The hook only counts calls: in the paint view no dialog may open, so shown must stay 0.
  CopyModals().CopyDialog = [&](TfrmCopyTo& d) {
    ++shown;
    d.reject();
    return d.result();
  };
  QGuiApplication::clipboard()->clear();
  act("mnuECopyTo")->trigger();
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(w->ViewState(), 2);
  const QMimeData* md = Clip();
  ASSERT_NE(md, nullptr);
  ASSERT_TRUE(md->hasFormat("image/png"));
  const QByteArray png = md->data("image/png");
  // The PNG is decoded again and compared pixel by pixel with the paint view's bitmap, so any
  // scaling or conversion on the way would show.
  w32::ImageResult img = w32::ReadImage(reinterpret_cast<const uint8_t*>(png.data()), png.size());
  ASSERT_TRUE(img.ok()) << img.error;
  EXPECT_EQ(img.surface.width, w->PaintBitmap().width);
  EXPECT_EQ(img.surface.height, w->PaintBitmap().height);
  EXPECT_EQ(img.surface.pixels, w->PaintBitmap().pixels);
}

TEST_F(MainCommands, PrintFromThePaintViewGoesToAPdfFileTheUserNames) {
  // A 64×48 white bitmap with a horizontal line in row 24 from x 8 to 55; opening it goes straight
  // to the paint view, and its width, 64, is the natural width the print dialog should report.
  w32::Surface pic(64, 48, 0x00FFFFFF);
  for (int x = 8; x < 56; ++x) pic.at(x, 24) = 0x000000FF;
  const QString bmp = file("picture.bmp"), pdf = file("printout.pdf");
  ASSERT_TRUE(w32::WriteBmp24(bmp.toStdString(), pic).ok());
  start({bmp});
  ASSERT_EQ(w->ViewState(), 2);
  ASSERT_TRUE(btn("tbnPrint")->isEnabled());
  int32_t natural = 0;
  int asked = 0;
  // Printing from the paint view must not ask for a scale, so any call here fails the test.
  PrintModals().ScaleDialog = [](TfrmToPaint& d) {
    ADD_FAILURE() << "the paint view asks for no scale";
    d.reject();
    return d.result();
  };
  PrintModals().PdfFileName = [&](QWidget*, const QString&) {
    ++asked;
    return pdf;
  };
  PrintModals().PrintDialog = [&](TfrmPrint& d) {
    d.show();
    natural = d.naturalWidth();
    // As on a machine without a printer: a PDF file not named yet.
    d.printer().setOutputFormat(QPrinter::PdfFormat);
    d.printer().setOutputFileName(QString());
    QTest::mouseClick(d.findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    return d.result();
  };
  btn("tbnPrint")->click();
  EXPECT_EQ(natural, 64);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(boxes.empty());
  const QByteArray bytes = ReadAll(pdf);
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
  // Counting "/Type /Page" only when a newline or space follows keeps "/Type /Pages" out, so the
  // sum is the page count.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1) << "one page";
}

TEST_F(MainCommands, PrintInTheDrawingViewAsksTheScaleAndEndsTheSelection) {
  start();
  selectAll();
  int scaleShown = 0, printShown = 0;
  // Rejecting the scale dialog must keep the print dialog from opening, and the selection still
  // ends.
  PrintModals().ScaleDialog = [&](TfrmToPaint& d) {
    scaleShown = d.scale();
    d.reject();
    return d.result();
  };
  PrintModals().PrintDialog = [&](TfrmPrint& d) {
    ++printShown;
    d.reject();
    return d.result();
  };
  act("mnuFPrint")->trigger();
  EXPECT_EQ(scaleShown, int(w->Frame().NowScale()));
  EXPECT_EQ(printShown, 0);
  expectSelectionEnded();
}

TEST_F(MainCommands, SettingsFromTheIconApplyTheViewColoursAndTheToolBarOnOk) {
  start();
  ox::TConvertSettings& s = ox::ConvertSettings();
  ASSERT_TRUE(s.ViewButtonName);
  const int32_t before = s.ScreenColor[0];
  // The starting screen colour must not already be white, or picking white would show no change.
  ASSERT_NE(before, 0xFFFFFF);
  int settingRuns = 0;
  bool ok = true;
  // One runner answers every modal dialog by its type: the colour dialog picks entry 15 and
  // accepts; the settings dialog clicks the back colour label, which opens the colour dialog
  // nested inside it, toggles the caption box, and then accepts or rejects according to ok.
  SetModalRunner([&](QDialog& d) {
    d.show();
    if (auto* c = qobject_cast<TfrmColor*>(&d)) {
      c->selectColor(15);  // white
      c->accept();
    } else if (qobject_cast<TfrmSetting*>(&d)) {
      ++settingRuns;
      QTest::mouseClick(d.findChild<QLabel*>("stcBackColor"), Qt::LeftButton, {}, QPoint(5, 5));
      d.findChild<QCheckBox*>("chkToolCaption")->click();
      if (ok) d.accept();
      else d.reject();
    } else {
      d.reject();
    }
    return d.result();
  });

  // Cancel: nothing changes.
  ok = false;
  act("mnuVSetting")->trigger();
  EXPECT_EQ(settingRuns, 1);
  EXPECT_EQ(s.ScreenColor[0], before);
  EXPECT_EQ(w->Frame().BackColor(), TColor(before));
  EXPECT_TRUE(w->findChild<QFrame*>("pnlIcon")->isVisibleTo(w.get()));

  // OK, from a left click on the program icon: white behind the drawing, and
  // the buttons without their captions (and without the icon).
  ok = true;
  // A left click on the program icon opens the same settings dialog as the menu item, so
  // settingRuns counts 2.
  QTest::mouseClick(w->findChild<QLabel*>("imgIcon"), Qt::LeftButton);
  EXPECT_EQ(settingRuns, 2);
  EXPECT_EQ(s.ScreenColor[0], 0xFFFFFF);
  EXPECT_EQ(w->Frame().BackColor(), TColor(0xFFFFFF));
  EXPECT_FALSE(s.ViewButtonName);
  EXPECT_FALSE(w->findChild<QFrame*>("pnlIcon")->isVisibleTo(w.get()));
  EXPECT_EQ(w->findChild<QToolBar*>("tolMain")->toolButtonStyle(), Qt::ToolButtonIconOnly);
  settle();
  const QImage shown = w->DrawingView().grab().toImage();
  // The grabbed pixel is masked to its RGB bits so that the alpha byte does not affect the
  // comparison.
  EXPECT_EQ(shown.pixel(2, 2) & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(w->Frame().Surface()->at(2, 2), w32::toPixel(0xFFFFFF));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainCommands, RightClickOnTheIconShowsTheAboutBox) {
  start();
  int about = 0;
  // Only the first of the three About hooks is set; it rejects the box after counting it.
  ScopedAboutHooks hooks({[&](TfrmAbout& d) {
                            ++about;
                            d.reject();
                            return d.result();
                          },
                          {},
                          {}});
  QTest::mouseClick(w->findChild<QLabel*>("imgIcon"), Qt::RightButton);
  EXPECT_EQ(about, 1);
  EXPECT_FALSE(w->windowIcon().isNull());
  EXPECT_FALSE(w->findChild<QLabel*>("imgIcon")->pixmap().isNull());
}

// The page box of a PDF as cairo writes it ("/MediaBox [ 0 0 w h ]").
QString MediaBox(const QByteArray& pdf) {
  // Captures the text between the brackets and collapses its whitespace, so "/MediaBox [0  0 612
  // 792]" gives "0 0 612 792"; with no match the result is empty.
  const QRegularExpressionMatch m =
      QRegularExpression(R"(/MediaBox\s*\[([^\]]*)\])").match(QString::fromLatin1(pdf));
  return m.hasMatch() ? m.captured(1).simplified() : QString();
}

// The root element of an SVG document and its size; empty when it does not parse.
QString SvgRoot(const QByteArray& svg) {
  // Keeps the first start element's name with its width and height, but reads to the end, so an
  // error anywhere later still gives an empty result; <svg width="10" height="20"> gives "svg 10
  // 20".
  QXmlStreamReader r(svg);
  QString root;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartElement() && root.isEmpty())
      root = r.name().toString() + " " + r.attributes().value("width").toString() + " " +
             r.attributes().value("height").toString();
  }
  return r.hasError() ? QString() : root;
}

TEST_F(MainCommands, SaveAsOffersPdfAndSvgBesideTheFourKinds) {
  start();
  struct Case {
    const char* radio;
    uint8_t kind;
    const char* ext;
  };
  // Kind 5 is the PDF radio and kind 6 the SVG one; the name is typed with .emf, and the saved
  // name expected afterwards carries the extension of the chosen kind.
  for (const Case& c : {Case{"radPDF", 5, ".pdf"}, Case{"radSVG", 6, ".svg"}}) {
    SCOPED_TRACE(c.radio);
    selectAll();
    QStringList radios;
    ScopedSaveAsHooks hooks({[&](TfrmSaveAs& d) {
                               d.show();
                               for (QRadioButton* r : d.findChildren<QRadioButton*>())
                                 radios << r->objectName();
                               d.findChild<QLineEdit*>("edtFileName")->setText(file("plan.emf"));
                               d.findChild<QRadioButton*>(c.radio)->click();
                               d.findChild<QComboBox*>("cmbScale")->setEditText("200");
                               d.accept();
                               return d.result();
                             },
                             {}});
    btn("tbnSaveAs")->click();
    // The dialog must offer exactly these six radios, in this order.
    EXPECT_EQ(radios, QStringList({"radEMF", "radWMF", "radBMP", "radJPEG", "radPDF", "radSVG"}));
    EXPECT_EQ(w->LastExportKind, c.kind);
    const QString saved = file(QString("plan") + c.ext);
    EXPECT_EQ(w->LastSaveName, saved);
    expectSelectionEnded();

    // The same picture written directly: the page has its size.
    w32::Metafile mf = lastBuild(200);
    // The reference file is written straight from the rebuilt picture; only the page size or root
    // element is compared, not the whole bytes.
    const std::string ref = file(QString("ref") + c.ext).toStdString();
    std::string err;
    ASSERT_TRUE(ox::SavePicture(mf, ox::TExportKind(c.kind), ref, 80).report(&err)) << err;
    const QByteArray bytes = ReadAll(saved), expected = ReadAll(QString::fromStdString(ref));
    if (c.kind == 5) {
      EXPECT_TRUE(bytes.startsWith("%PDF-"));
      EXPECT_FALSE(MediaBox(bytes).isEmpty());
      EXPECT_EQ(MediaBox(bytes), MediaBox(expected));
    } else {
      EXPECT_TRUE(SvgRoot(bytes).startsWith("svg ")) << SvgRoot(bytes).toStdString();
      EXPECT_EQ(SvgRoot(bytes), SvgRoot(expected));
    }
  }
  EXPECT_TRUE(boxes.empty());

  // The copy dialog shows the metafile kind after a PDF save.
  selectAll();
  // 99 is a sentinel that fails the check if the hook never runs; after the loop's last save, of
  // kind 6, the dialog must still open on kind 0.
  uint8_t shownKind = 99;
  CopyModals().CopyDialog = [&](TfrmCopyTo& d) {
    d.show();
    shownKind = d.kind();
    d.reject();
    return d.result();
  };
  btn("tbnCopyTo")->click();
  EXPECT_EQ(shownKind, 0);
}

}  // namespace
