/*
 * Runs the Print command for the drawing view and for the paint view, and provides the dialog that
 * places the picture on the page. PrintDrawing asks for the output scale first, then TfrmPrint's
 * FormShow builds the metafile or takes the bitmap and fills in the natural size before the dialog
 * opens. The OK button parses the two factors, redirects PDF output to a temporary file beside the
 * target, and draws through PlacePicture (banded for metafiles, one stretched image for bitmaps).
 * Every modal step goes through the replaceable PrintModals table.
 */
#include "app/forms/DPrint.h"
#include "app/forms/long_work.h"

#include <QCoreApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QTemporaryFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "app/forms/DToPaint.h"
#include "app/core/kdFrame.h"
#include "app/core/print_layout.h"
#include "app/view/qt_text.h"
#include "platform/gdi/gdi.h"
#include "platform/system/messagebox.h"

const char* const kEmfPrintTitle = QT_TRANSLATE_NOOP("TfrmPrint", "ox - EMF印刷");
const char* const kBmpPrintTitle = QT_TRANSLATE_NOOP("TfrmPrint", "ox - BMP印刷");

namespace {

void message(const QString& text) {
  // The text is converted to Shift-JIS because the message box is the ANSI variant; the box always
  // shows the program's caption and a stop icon.
  w32::MessageBoxA(0, ToSjis(text).c_str(), "ox", w32::MB_OK | w32::MB_ICONHAND);
}

// Drops the fraction toward zero, and gives 0 for NaN, infinities or magnitudes of 2e9 and more,
// so the int conversion never overflows. For example, 250.7 gives 250 and -3.9 gives -3.
int32_t truncatedScale(float s) {
  return std::isfinite(s) && std::fabs(s) < 2.0e9f ? int32_t(s) : 0;
}

// Pixels of a surface region as an RGB32 image over the surface's memory
// (0x00RRGGBB is RGB32's layout); valid while the surface is.
QImage imageOver(const w32::Surface& s, const w32::RECT& r) {
  // The stride is the whole surface's row width (width × 4 bytes), so a sub-rectangle shares the
  // surface's memory. For example, on a 100-pixel-wide surface with r.left 10 and r.top 5, the
  // image starts at pixel 10 of row 5 and steps 400 bytes per line.
  return QImage(reinterpret_cast<const uchar*>(s.row(r.top) + r.left), r.right - r.left,
                r.bottom - r.top, qsizetype(s.width) * 4, QImage::Format_RGB32);
}

QRadioButton* radio(const char* name, const char* text, QWidget* parent) {
  // The caption is translated in the TfrmPrint context, which matches the QT_TR_NOOP markers the
  // constructor passes in.
  auto* r = new QRadioButton(QCoreApplication::translate("TfrmPrint", text), parent);
  r->setObjectName(name);
  return r;
}

QLineEdit* factorEdit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  // Only digits and the decimal point pass (backspace still works).
  e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9.]*"), e));
  return e;
}

}  // namespace

// A function-local static returned by reference, so the main window can assign the path and
// PdfStartName can read it.
QString& PrintDocumentPath() {
  static QString path;
  return path;
}

QString PdfStartName() {
  const QString doc = PrintDocumentPath();
  if (doc.isEmpty()) return QDir::homePath() + "/ox.pdf";
  const QFileInfo info(doc);
  // completeBaseName keeps every dot but the last. For example, "/work/plan.v2.kd" becomes
  // "/work/plan.v2.pdf".
  return info.absolutePath() + "/" + info.completeBaseName() + ".pdf";
}

TPrintModals& PrintModals() {
  // The defaults show each dialog modally. The table is returned by reference, so tests can
  // overwrite single members with functions that answer at once.
  static TPrintModals modals{
      [](TfrmToPaint& dlg) { return dlg.exec(); },
      [](TfrmPrint& dlg) { return dlg.exec(); },
      [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dlg(&printer, parent);
        return dlg.exec() == QDialog::Accepted;
      },
      [](QWidget* parent, const QString& caption) {
        return QFileDialog::getSaveFileName(parent, caption, PdfStartName(),
                                            QCoreApplication::translate("TfrmPrint", "PDF ファイル (*.pdf)"));
      },
  };
  return modals;
}

// ---- the command ------------------------------------------------------------------

void PrintDrawing(QWidget* parent, TkdFrame& frame, const ox::TTextStyles& styles) {
  // The drawing's current scale without its fraction; 0 when it is not finite or too large for an
  // int.
  const int32_t drawingScale = truncatedScale(frame.NowScale());
  int32_t outputScale = 0;
  {
    // The scale dialog lives in its own block so it is destroyed before TfrmPrint is created. A
    // rejected scale dialog ends the command with nothing printed.
    TfrmToPaint scaleDlg(parent);
    scaleDlg.setPrintForm(true);
    scaleDlg.setScale(drawingScale);
    if (PrintModals().ScaleDialog(scaleDlg) != QDialog::Accepted) return;
    outputScale = scaleDlg.scale();
  }
  TfrmPrint dlg(parent);
  dlg.setDrawingSource(frame, styles, drawingScale, outputScale);
  // FormShow is called before the dialog opens, so a build failure or a cancelled build stops the
  // command without the dialog ever appearing. The showEvent's own call then only returns the
  // cached result.
  if (!dlg.FormShow()) return;
  PrintModals().PrintDialog(dlg);
}

void PrintBitmap(QWidget* parent, const w32::Surface& bitmap) {
  // An empty bitmap ends the command silently, without a message.
  if (bitmap.width <= 0 || bitmap.height <= 0) return;
  TfrmPrint dlg(parent);
  dlg.setBitmapSource(bitmap);
  if (!dlg.FormShow()) return;
  PrintModals().PrintDialog(dlg);
}

// ---- the dialog ---------------------------------------------------------------------

TfrmPrint::TfrmPrint(QWidget* parent)
    : QDialog(parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  btnOk = new QPushButton(tr("印刷(&P)"), this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(tr("キャンセル"), this);
  btnCancel->setObjectName("btnCancel");
  btnSetPrinter = new QPushButton(tr("設定(&T)..."), this);
  btnSetPrinter->setObjectName("btnSetPrinter");

  grpHori = new QGroupBox(tr("水平位置(&H)"), this);
  grpHori->setObjectName("grpHori");
  radHLeft = radio("radHLeft", QT_TR_NOOP("左端あわせ"), grpHori);
  radHCenter = radio("radHCenter", QT_TR_NOOP("中央あわせ"), grpHori);
  radHRight = radio("radHRight", QT_TR_NOOP("右端あわせ"), grpHori);
  radHLeft->setChecked(true);
  // Each button's id is an ox alignment value; idClicked hands that id to radHoriClick, which
  // stores it in horzAlign_.
  horiGroup = new QButtonGroup(this);
  horiGroup->addButton(radHLeft, ox::haLeft);
  horiGroup->addButton(radHCenter, ox::haCenter);
  horiGroup->addButton(radHRight, ox::haRight);

  grpVert = new QGroupBox(tr("鉛直位置(&V)"), this);
  grpVert->setObjectName("grpVert");
  radVTop = radio("radVTop", QT_TR_NOOP("上端あわせ"), grpVert);
  radVCenter = radio("radVCenter", QT_TR_NOOP("中央あわせ"), grpVert);
  radVBottom = radio("radVBottom", QT_TR_NOOP("下端あわせ"), grpVert);
  radVTop->setChecked(true);
  vertGroup = new QButtonGroup(this);
  vertGroup->addButton(radVTop, ox::vaTop);
  vertGroup->addButton(radVCenter, ox::vaCenter);
  vertGroup->addButton(radVBottom, ox::vaBottom);

  grpSize = new QGroupBox(tr("画像サイズ(&S)"), this);
  grpSize->setObjectName("grpSize");
  lblNatural = new QLabel(tr("原形のサイズ"), grpSize);
  lblFactor = new QLabel(tr("倍率"), grpSize);
  lblWidth = new QLabel(tr("幅"), grpSize);
  lblHeight = new QLabel(tr("高さ"), grpSize);
  stcWidth = new QLabel(tr("幅"), grpSize);
  stcWidth->setObjectName("stcWidth");
  stcHeight = new QLabel(tr("高さ"), grpSize);
  stcHeight->setObjectName("stcHeight");
  edtWidth = factorEdit("edtWidth", grpSize);
  edtHeight = factorEdit("edtHeight", grpSize);
  lblWidth->setBuddy(edtWidth);
  lblHeight->setBuddy(edtHeight);
  // The sizes line up in columns.
  QFont fixed("monospace");
  fixed.setStyleHint(QFont::TypeWriter);
  stcWidth->setFont(fixed);
  stcHeight->setFont(fixed);

  connect(btnOk, &QPushButton::clicked, this, &TfrmPrint::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmPrint::reject);
  connect(btnSetPrinter, &QPushButton::clicked, this, &TfrmPrint::btnSetPrinterClick);
  connect(horiGroup, &QButtonGroup::idClicked, this, &TfrmPrint::radHoriClick);
  connect(vertGroup, &QButtonGroup::idClicked, this, &TfrmPrint::radVertClick);

  auto* hori = new QVBoxLayout(grpHori);
  for (QRadioButton* r : {radHLeft, radHCenter, radHRight}) hori->addWidget(r);
  auto* vert = new QVBoxLayout(grpVert);
  for (QRadioButton* r : {radVTop, radVCenter, radVBottom}) vert->addWidget(r);
  auto* size = new QGridLayout(grpSize);
  size->addWidget(lblNatural, 0, 1);
  size->addWidget(lblFactor, 0, 2);
  size->addWidget(lblWidth, 1, 0);
  size->addWidget(stcWidth, 1, 1);
  size->addWidget(edtWidth, 1, 2);
  size->addWidget(lblHeight, 2, 0);
  size->addWidget(stcHeight, 2, 1);
  size->addWidget(edtHeight, 2, 2);
  auto* groups = new QVBoxLayout;
  auto* alignRow = new QHBoxLayout;
  alignRow->addWidget(grpHori);
  alignRow->addWidget(grpVert);
  groups->addLayout(alignRow);
  groups->addWidget(grpSize);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  buttons->addSpacing(12);
  buttons->addWidget(btnSetPrinter);
  buttons->addStretch(1);
  auto* top = new QHBoxLayout(this);
  top->addLayout(groups, 1);
  top->addLayout(buttons);
  // SetFixedSize makes the dialog take its layout's size hint and keeps the user from resizing it.
  top->setSizeConstraint(QLayout::SetFixedSize);

  setObjectName("frmPrint");
  setWindowTitle(tr("印刷"));
  setModal(true);
}

TfrmPrint::~TfrmPrint() = default;

void TfrmPrint::setDrawingSource(TkdFrame& frame, const ox::TTextStyles& styles,
                                 int32_t drawingScale, int32_t outputScale) {
  // Any value other than 1 selects the bitmap path in FormShow and btnOkClick, so 1 here means the
  // drawing.
  source_ = 1;
  frame_ = &frame;
  styles_ = &styles;
  drawingScale_ = drawingScale;
  outputScale_ = outputScale;
}

void TfrmPrint::setBitmapSource(const w32::Surface& bitmap) {
  source_ = 2;
  sourceBitmap_ = &bitmap;
}

bool TfrmPrint::FormShow() {
  // Only the first call does the work. Later calls, such as the one from showEvent after
  // PrintDrawing already called it, return the earlier outcome.
  if (shown_) return ready_;
  shown_ = true;
  // The resolution of a screen-compatible device context.
  if (w32::HDC dc = w32::CreateCompatibleDC(0)) {
    // Clamped to at least 1 because these values are used as the screen resolution for the
    // centimetre texts and for PlacePicture. If the device context cannot be created, the defaults
    // of 96 remain.
    screenDpiX_ = std::max(1, w32::GetDeviceCaps(dc, w32::LOGPIXELSX));
    screenDpiY_ = std::max(1, w32::GetDeviceCaps(dc, w32::LOGPIXELSY));
    w32::DeleteDC(dc);
  }
  if (source_ == 1) {
    if (!frame_ || !styles_) return false;
    TLongWork work(parentWidget(), tr("印刷の準備をしています..."));
    // The build runs under a progress window whose callback can cancel it. A cancel returns false
    // without any message.
    const ox::TBuildInfo info = ox::BuildMetafile(*frame_, *styles_, ox::ConvertSettings(), drawingScale_,
                                                  outputScale_, mf_, ox::ExportStreams(), work.Callback());
    if (work.Cancelled()) return false;
    if (!info.Built()) {
      // An ok status without a picture means nothing was selected; any other status means the
      // selection cannot be drawn at this scale.
      message(info.Status.ok()  // nothing selected
                  ? tr("印刷する図形が選択されていません。")
                  : tr("選択した範囲は、この縮尺では図にできません。縮尺を大きくしてください。"));
      return false;
    }
    w0_ = mf_.Width();
    h0_ = mf_.Height();
  } else {
    if (!sourceBitmap_ || sourceBitmap_->width <= 0 || sourceBitmap_->height <= 0) return false;
    // The dialog prints from its own member bitmap_, not through the caller's pointer.
    bitmap_ = *sourceBitmap_;
    w0_ = bitmap_.width;
    h0_ = bitmap_.height;
  }
  // The natural size is shown in centimetres, derived from the picture's pixel size and the screen
  // resolution.
  stcWidth->setText(QString::fromStdString(ox::CentimetreText(w0_, screenDpiX_)));
  stcHeight->setText(QString::fromStdString(ox::CentimetreText(h0_, screenDpiY_)));
  edtWidth->setText(QString::fromStdString(ox::FactorText(widthFactor_)));
  edtHeight->setText(QString::fromStdString(ox::FactorText(heightFactor_)));
  // ready_ is set only here, after a successful build or bitmap check, so btnOkClick does nothing
  // for a dialog whose FormShow failed.
  ready_ = true;
  return true;
}

void TfrmPrint::showEvent(QShowEvent* event) {
  // FormShow runs before the base show event, so the size labels are filled in before the dialog
  // is first painted.
  FormShow();
  QDialog::showEvent(event);
  // Centred on the screen.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmPrint::btnSetPrinterClick() { PrintModals().PrinterSetup(*printer_, this); }

void TfrmPrint::btnOkClick() {
  if (!ready_) return;
  for (QLineEdit* edt : {edtWidth, edtHeight}) {
    float f = 0;
    // The fields are parsed in order, width first, and each valid factor is stored at once. If the
    // height fails, the new width factor is already kept. The failing field gets the focus with
    // its text selected.
    if (!ox::ParseFactor(edt->text().toStdString(), &f)) {
      message(tr("'%1' は正しい浮動小数点数ではありません。").arg(edt->text()));
      edt->setFocus();
      edt->selectAll();
      return;
    }
    (edt == edtWidth ? widthFactor_ : heightFactor_) = f;
  }

  // A PDF file is written beside its target and renamed over it when complete.
  const bool toPdf = printer_->outputFormat() == QPrinter::PdfFormat;
  // A PDF printer without a file name asks for one; cancelling that leaves the dialog open.
  if (toPdf && printer_->outputFileName().isEmpty() && !choosePdfFile()) return;
  const QString target = printer_->outputFileName();
  std::unique_ptr<QTemporaryFile> temp;
  if (toPdf) {
    const QFileInfo info(target);
    // The temporary file is created in the target's own folder, so the final rename stays within
    // one file system.
    temp = std::make_unique<QTemporaryFile>(info.absolutePath() + "/.ox-print-XXXXXX.pdf");
    if (!temp->open()) {
      message(tr("%1 に書き込めません。").arg(target));
      return;
    }
    // Opening the file creates it and fixes its unique name; it is closed so the printer can write
    // to that name.
    temp->close();
    // The permissions a newly created file gets, not the temporary file's own.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(temp->fileName()).constData(), 0666 & ~mask);
    printer_->setOutputFileName(temp->fileName());
    // Metafiles are drawn at the printer's resolution; a file takes a fixed one.
    if (printer_->resolution() > kPdfPrintDpi) printer_->setResolution(kPdfPrintDpi);
  }

  const bool printed = source_ == 1 ? printMetafile() : printBitmap();
  if (toPdf) {
    // The printer is pointed back at the user's name, so a later setup or print shows the target
    // rather than the temporary file.
    printer_->setOutputFileName(target);
    // If the rename fails, the temporary file stays set to auto-remove and is deleted when temp
    // goes out of scope.
    if (printed && std::rename(QFile::encodeName(temp->fileName()).constData(),
                               QFile::encodeName(target).constData()) != 0) {
      message(tr("%1 に書き込めません。").arg(target));
      return;
    }
    // After a successful rename the file lives under the target's name, so the temporary object
    // must not remove it.
    if (printed) temp->setAutoRemove(false);
  }
  if (!printed) {
    message(toPdf ? tr("%1 に書き込めません。").arg(target)
                  : tr("印刷できませんでした。"));
    return;
  }
  accept();
}

bool TfrmPrint::choosePdfFile() {
  QString name = PrintModals().PdfFileName(this, tr("PDF ファイルに印刷"));
  if (name.isEmpty()) return false;
  // A name with no suffix gets ".pdf"; "plan" becomes "plan.pdf", while "plan.PDF" is kept as it
  // is.
  if (QFileInfo(name).suffix().isEmpty()) name += ".pdf";
  printer_->setOutputFileName(name);
  return true;
}

bool TfrmPrint::printMetafile() {
  printer_->setDocName(tr(kEmfPrintTitle));
  QPainter painter;
  if (!painter.begin(printer_.get())) return false;
  painter.setRenderHint(QPainter::LosslessImageRendering, true);
  // The page size is in the printer's device pixels, the same units as the placement PlacePicture
  // returns.
  const ox::TPixelSize page{printer_->width(), printer_->height()};
  const ox::TPrintPlacement at = ox::PlacePicture(
      {w0_, h0_}, {screenDpiX_, screenDpiY_}, {printer_->logicalDpiX(), printer_->logicalDpiY()},
      page, widthFactor_, heightFactor_, horzAlign_, vertAlign_);
  // The metafile is rendered a band at a time, with at most bandPixels_ pixels per band. For each
  // band, the callback draws only the inked rectangle, offset by the band's origin (x, y) on the
  // page.
  ox::PrintMetafileBands(mf_, at, page,
                         [&](const w32::Surface& band, int32_t x, int32_t y, const w32::RECT& ink) {
                           painter.drawImage(QPoint(x + ink.left, y + ink.top),
                                             imageOver(band, ink));
                         },
                         bandPixels_);
  // The result of end() is what the caller reports as success or failure.
  return painter.end();
}

bool TfrmPrint::printBitmap() {
  printer_->setDocName(tr(kBmpPrintTitle));
  QPainter painter;
  if (!painter.begin(printer_.get())) return false;
  painter.setRenderHint(QPainter::LosslessImageRendering, true);
  // Turning smoothing off makes the stretched pixels stay sharp-edged.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const ox::TPixelSize page{printer_->width(), printer_->height()};
  const ox::TPrintPlacement at = ox::PlacePicture(
      {w0_, h0_}, {screenDpiX_, screenDpiY_}, {printer_->logicalDpiX(), printer_->logicalDpiY()},
      page, widthFactor_, heightFactor_, horzAlign_, vertAlign_);
  // The whole bitmap stretched onto the printed rectangle by the printer.
  if (at.W > 0 && at.H > 0)
    painter.drawImage(QRect(at.X, at.Y, at.W, at.H),
                      imageOver(bitmap_, w32::RECT{0, 0, bitmap_.width, bitmap_.height}));
  // A placement with no area still ends the painter, so the printout succeeds with nothing drawn
  // on it.
  return painter.end();
}
