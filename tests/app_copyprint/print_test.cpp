// The Print command: the dialog, and printouts to PDF files read back with
// poppler's pdfinfo and pdftoppm.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QPageLayout>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QComboBox>
#include <sys/stat.h>

#include "app/forms/DToPaint.h"
#include "app/core/picture_output.h"
#include "copyprint_test_util.h"
#include "metafile_test_util.h"
#include "platform/image/image.h"

namespace {

struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;  // right and bottom excluded
  bool empty() const { return right < left; }
};

// Pixels darker than almost white (thin lines come out grey at a lower resolution).
Box InkBox(const w32::Surface& s) {
  Box b{s.width, s.height, -1, -1};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const w32::Pixel p = s.at(x, y);
      if (((p >> 16) & 0xFF) >= 250 && ((p >> 8) & 0xFF) >= 250 && (p & 0xFF) >= 250) continue;
      b.left = std::min(b.left, x);
      b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1);
      b.bottom = std::max(b.bottom, y + 1);
    }
  return b;
}

std::string Run(const std::string& program, const QStringList& args, int* status) {
  QProcess p;
  p.start(QString::fromStdString(program), args);
  if (!p.waitForFinished(60000)) {
    *status = -1;
    return {};
  }
  *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return p.readAllStandardOutput().toStdString();
}

// pdfinfo's fields and the first page rasterised by pdftoppm at `dpi` (only
// the part of it that `crop` gives as -x -y -W -H, when given).
struct PdfPage {
  std::string info;
  w32::Surface pixels;
};
bool ReadPdf(const QString& pdf, int dpi, PdfPage* out, const QStringList& crop = {}) {
  const std::string pdfinfo = cptest::RequireProgram("pdfinfo");
  const std::string pdftoppm = cptest::RequireProgram("pdftoppm");
  if (pdfinfo.empty() || pdftoppm.empty()) return false;
  int status = 0;
  out->info = Run(pdfinfo, {pdf}, &status);
  EXPECT_EQ(status, 0) << out->info;
  const QString prefix = pdf + ".page";
  Run(pdftoppm, QStringList{"-png", "-r", QString::number(dpi)} + crop + QStringList{"-singlefile", pdf, prefix},
      &status);
  EXPECT_EQ(status, 0);
  w32::ImageResult img = w32::ReadImageFile((prefix + ".png").toStdString());
  EXPECT_TRUE(img.ok()) << img.error;
  out->pixels = std::move(img.surface);
  return img.ok();
}

void SetFactors(TfrmPrint& dlg, const char* w, const char* h) {
  dlg.findChild<QLineEdit*>("edtWidth")->setText(w);
  dlg.findChild<QLineEdit*>("edtHeight")->setText(h);
}
void Click(TfrmPrint& dlg, const char* name) {
  if (auto* r = dlg.findChild<QRadioButton*>(name)) QTest::mouseClick(r, Qt::LeftButton);
  else if (auto* b = dlg.findChild<QPushButton*>(name)) QTest::mouseClick(b, Qt::LeftButton);
  else ADD_FAILURE() << name;
}

// An A4 page with margins of 10 mm across and 15 mm down, printed to `pdf`.
void ToPdf(TfrmPrint& dlg, const QString& pdf) {
  QPrinter& p = dlg.printer();
  p.setOutputFormat(QPrinter::PdfFormat);
  p.setOutputFileName(pdf);
  p.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                              QMarginsF(10, 15, 10, 15), QPageLayout::Millimeter));
}

TEST(PrintDialog, NaturalSizeFactorsAndRefusedFactor) {
  w32::HeadlessHost host;
  w32::ScopedHost scope(&host);
  w32::Surface bitmap(960, 480);
  TfrmPrint dlg;
  dlg.setBitmapSource(bitmap);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("印刷"));
  EXPECT_EQ(dlg.findChild<QLabel*>("stcWidth")->text(), " 25.40(cm)");
  EXPECT_EQ(dlg.findChild<QLabel*>("stcHeight")->text(), " 12.70(cm)");
  EXPECT_EQ(dlg.findChild<QLineEdit*>("edtWidth")->text(), " 1.00");
  EXPECT_EQ(dlg.findChild<QLineEdit*>("edtHeight")->text(), " 1.00");
  EXPECT_TRUE(dlg.findChild<QRadioButton*>("radHLeft")->isChecked());
  EXPECT_TRUE(dlg.findChild<QRadioButton*>("radVTop")->isChecked());

  // Only digits and the point can be typed.
  auto* edt = dlg.findChild<QLineEdit*>("edtWidth");
  edt->clear();
  QTest::keyClicks(edt, "2a-,.5");
  EXPECT_EQ(edt->text(), "2.5");

  Click(dlg, "radHCenter");
  Click(dlg, "radVBottom");
  EXPECT_EQ(dlg.horzAlign(), 1);
  EXPECT_EQ(dlg.vertAlign(), 2);

  // A factor that is not a number: the message, nothing printed, still open.
  QTemporaryDir dir;
  const QString pdf = dir.filePath("never.pdf");
  ToPdf(dlg, pdf);
  SetFactors(dlg, "1.2.3", "1");
  Click(dlg, "btnOk");
  ASSERT_EQ(host.messageBoxes.size(), 1u);
  EXPECT_TRUE(FromSjis(host.messageBoxes[0].text).contains("1.2.3"));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_FALSE(QFile::exists(pdf));
}

TEST(PrintDialog, PrinterSetupAndPdfFileChoice) {
  w32::HeadlessHost host;
  w32::ScopedHost scope(&host);
  cptest::ModalsGuard guard;
  QTemporaryDir dir;
  w32::Surface bitmap(40, 30, 0x00000000);
  TfrmPrint dlg;
  dlg.setBitmapSource(bitmap);
  dlg.show();

  QPrinter* seen = nullptr;
  PrintModals().PrinterSetup = [&](QPrinter& p, QWidget*) {
    seen = &p;
    return true;
  };
  Click(dlg, "btnSetPrinter");
  EXPECT_EQ(seen, &dlg.printer());

  // No printer: the printout goes to a PDF file the user names; cancelling
  // the name prints nothing and leaves the dialog open.
  dlg.printer().setOutputFormat(QPrinter::PdfFormat);
  dlg.printer().setOutputFileName(QString());
  int asked = 0;
  QString answer;
  PrintModals().PdfFileName = [&](QWidget*, const QString&) {
    ++asked;
    return answer;
  };
  Click(dlg, "btnOk");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

  answer = dir.filePath("drawing");  // the extension is added
  Click(dlg, "btnOk");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"drawing.pdf"})
      << "no temporary file is left";
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("drawing.pdf")).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the mode of a new file";
  EXPECT_TRUE(host.messageBoxes.empty());
}

// Tolerance of the read-back positions: 2 pixels at the rasterised resolution
// (half a millimetre at 100 dpi), for the rounding of points in the PDF and
// of pdftoppm's pixel grid.
constexpr int kTolerance = 2;

TEST(PrintToPdf, BitmapAtItsMagnificationsAlignedRightAndBottom) {
  w32::HeadlessHost host;
  w32::ScopedHost scope(&host);
  QTemporaryDir dir;
  const QString pdf = dir.filePath("bitmap.pdf");
  // 2 x 1 inches at 96 pixels per inch, dark all over.
  w32::Surface bitmap(192, 96, 0x00203040);
  TfrmPrint dlg;
  dlg.setBitmapSource(bitmap);
  dlg.show();
  ToPdf(dlg, pdf);
  SetFactors(dlg, "1.5", "0.5");
  Click(dlg, "radHRight");
  Click(dlg, "radVBottom");
  Click(dlg, "btnOk");
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(host.messageBoxes.empty());

  PdfPage page;
  if (!ReadPdf(pdf, 100, &page)) OX_ORACLE_MISSING("poppler-utils missing");
  EXPECT_NE(page.info.find("Pages:           1\n"), std::string::npos) << page.info;
  EXPECT_NE(page.info.find("Title:           ox - BMP印刷\n"), std::string::npos) << page.info;
  // A4 at 100 dpi: 827 x 1169 pixels.
  EXPECT_NEAR(page.pixels.width, 827, 1);
  EXPECT_NEAR(page.pixels.height, 1169, 1);
  // 3 x 0.5 inches against the right margin (200 mm) and the bottom one (282 mm).
  const Box ink = InkBox(page.pixels);
  const double right = 200 / 25.4 * 100, bottom = 282 / 25.4 * 100;
  EXPECT_NEAR(ink.right, right, kTolerance);
  EXPECT_NEAR(ink.bottom, bottom, kTolerance);
  EXPECT_NEAR(ink.right - ink.left, 300, kTolerance);
  EXPECT_NEAR(ink.bottom - ink.top, 50, kTolerance);
  // The pixels keep their colour (no smoothing toward the page).
  const w32::Pixel mid = page.pixels.at((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
  EXPECT_NEAR(int((mid >> 16) & 0xFF), 0x20, 2);
  EXPECT_NEAR(int(mid & 0xFF), 0x40, 2);
}

TEST(PrintToPdf, DrawingAtTheChosenScaleMagnifiedAndCentred) {
  cptest::SelectedDrawing d;
  cptest::ModalsGuard guard;
  QTemporaryDir dir;
  const QString pdf = dir.filePath("drawing.pdf");
  int scaleShown = 0;
  PrintModals().ScaleDialog = [&](TfrmToPaint& dlg) {
    ++scaleShown;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("印刷"));
    dlg.findChild<QComboBox*>("cmbScale")->setEditText("100");
    dlg.accept();
    return dlg.result();
  };
  int32_t w0 = 0, h0 = 0, dpi = 0;
  w32::Metafile printed;
  QString target = pdf;
  uint64_t bandPixels = ox::kPrintBandPixels;
  PrintModals().PrintDialog = [&](TfrmPrint& dlg) {
    dlg.show();
    ToPdf(dlg, target);
    dlg.setBandPixels(bandPixels);
    SetFactors(dlg, "2", "1.5");
    Click(dlg, "radHCenter");
    Click(dlg, "radVCenter");
    Click(dlg, "btnOk");
    w0 = dlg.naturalWidth();
    h0 = dlg.naturalHeight();
    dpi = dlg.printer().resolution();
    printed = dlg.metafile();
    return dlg.result();
  };
  PrintDrawing(nullptr, d.frame(), d.styles);
  EXPECT_EQ(scaleShown, 1);
  ASSERT_GT(w0, 0);
  EXPECT_EQ(dpi, kPdfPrintDpi);
  EXPECT_TRUE(d.bench.host.messageBoxes.empty());

  // The picture at 1:100 and its ink, at its natural size.
  w32::Metafile expected;
  ox::TExportStreams streams;
  ox::BuildMetafile(d.frame(), d.styles, ox::ConvertSettings(), int(d.frame().NowScale()), 100,
                    expected, streams);
  EXPECT_EQ(w0, expected.Width());
  EXPECT_EQ(h0, expected.Height());
  EXPECT_EQ(printed.SaveToEmfBytes(), expected.SaveToEmfBytes());
  w32::Surface natural;
  ASSERT_TRUE(ox::DrawMetafileToBitmap(expected, natural).ok());
  const Box inkNatural = InkBox(natural);
  ASSERT_FALSE(inkNatural.empty());

  constexpr int kDpi = 150;
  PdfPage page;
  if (!ReadPdf(pdf, kDpi, &page)) OX_ORACLE_MISSING("poppler-utils missing");
  EXPECT_NE(page.info.find("Pages:           1\n"), std::string::npos) << page.info;
  EXPECT_NE(page.info.find("Title:           ox - EMF印刷\n"), std::string::npos) << page.info;

  // Where the picture goes, in inches: natural size x factors, centred in the
  // printable area (10 mm and 15 mm margins, 190 x 267 mm).
  const double wIn = w0 / 96.0 * 2, hIn = h0 / 96.0 * 1.5;
  const double xIn = 10 / 25.4 + (190 / 25.4 - wIn) / 2, yIn = 15 / 25.4 + (267 / 25.4 - hIn) / 2;
  const Box ink = InkBox(page.pixels);
  const double sx = wIn / w0 * kDpi, sy = hIn / h0 * kDpi;  // page pixels per natural pixel
  EXPECT_NEAR(ink.left, xIn * kDpi + inkNatural.left * sx, kTolerance + sx);
  EXPECT_NEAR(ink.right, xIn * kDpi + inkNatural.right * sx, kTolerance + sx);
  EXPECT_NEAR(ink.top, yIn * kDpi + inkNatural.top * sy, kTolerance + sy);
  EXPECT_NEAR(ink.bottom, yIn * kDpi + inkNatural.bottom * sy, kTolerance + sy);

  // Printed again in bands of a quarter million pixels (some twenty bands
  // here): the page is the same.
  target = dir.filePath("banded.pdf");
  bandPixels = 1 << 18;
  PrintDrawing(nullptr, d.frame(), d.styles);
  // Compared at the printout's own resolution, where no resampling blurs
  // the seams: the bands themselves are the picture pixel for pixel (see
  // print_layout_test.cpp); a PDF reader may put an image's edge a pixel
  // either way, so ink is matched within one pixel.
  const auto at576 = [&](int v, int pad) { return QString::number(v * kPdfPrintDpi / kDpi + pad); };
  const QStringList crop = {"-x", at576(ink.left, -8),  "-y", at576(ink.top, -8),
                            "-W", at576(ink.right - ink.left, 16), "-H", at576(ink.bottom - ink.top, 16)};
  PdfPage whole, banded;
  ASSERT_TRUE(ReadPdf(pdf, kPdfPrintDpi, &whole, crop));
  ASSERT_TRUE(ReadPdf(target, kPdfPrintDpi, &banded, crop));
  EXPECT_GT(InkBox(banded.pixels).right, 0);
  EXPECT_GT(mftest::InkAgreement(whole.pixels, banded.pixels, 1), 0.999);
  EXPECT_GT(mftest::InkAgreement(banded.pixels, whole.pixels, 1), 0.999);
}

TEST(PrintCommand, CancelledScaleDialogPrintsNothing) {
  cptest::SelectedDrawing d;
  cptest::ModalsGuard guard;
  PrintModals().ScaleDialog = [](TfrmToPaint& dlg) {
    dlg.show();
    dlg.reject();
    return dlg.result();
  };
  PrintModals().PrintDialog = [](TfrmPrint&) {
    ADD_FAILURE() << "no print dialog after a cancelled scale";
    return int(QDialog::Rejected);
  };
  PrintDrawing(nullptr, d.frame(), d.styles);

  // Nothing selected: a message instead of the dialog.
  cptest::SelectedDrawing none(true);
  PrintModals().ScaleDialog = [](TfrmToPaint& dlg) {
    dlg.show();
    dlg.accept();
    return dlg.result();
  };
  none.bench.host.messageBoxes.clear();
  PrintDrawing(nullptr, none.frame(), none.styles);
  EXPECT_EQ(none.bench.host.messageBoxes.size(), 1u);
  PrintBitmap(nullptr, w32::Surface());  // an empty bitmap: nothing at all
}

}  // namespace
