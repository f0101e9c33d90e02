/*
 * The Copy command and the clipboard data it produces. CopyDrawing reads the view's scale and runs
 * TfrmCopyTo through the CopyModals hook. It then builds a metafile under a TLongWork progress and
 * either rasterises it and hands a TBitmapMimeData to the clipboard, or hands over a
 * TMetafileMimeData. Both data classes keep their own copy of the picture and encode each format
 * on first request, caching the result in mutable byte arrays. The dialog keeps kind_ and scale_
 * in step with its radio buttons and scale combo, and accept refuses a scale of zero or less.
 */
#include "app/forms/DCopyTo.h"
#include "app/forms/long_work.h"

#include <QCoreApplication>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "app/forms/DToPaint.h"
#include "app/core/kdFrame.h"
#include "app/core/picture_output.h"
#include "app/view/qt_text.h"
#include "platform/image/image.h"
#include "platform/system/messagebox.h"

const char* const kEmfMime = "image/x-emf";
const char* const kOfficeEmfMime = "application/x-openoffice-emf;windows_formatname=\"Image EMF\"";

namespace {

const QString kPngMime = QStringLiteral("image/png");
const QString kBmpMime = QStringLiteral("image/bmp");
const QString kQtImageMime = QStringLiteral("application/x-qt-image");

// Copies the bytes into a QByteArray that owns them.
QByteArray toByteArray(const std::vector<uint8_t>& v) {
  return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// A surface's pixels (0x00RRGGBB) are those of an RGB32 image; the copy
// keeps the image independent of the surface.
QImage toImage(const w32::Surface& s) {
  // An empty surface gives a null QImage. The row stride is width * 4 because pixels are 32-bit
  // with no row padding.
  if (s.width <= 0 || s.height <= 0) return {};
  return QImage(reinterpret_cast<const uchar*>(s.pixels.data()), s.width, s.height,
                qsizetype(s.width) * 4, QImage::Format_RGB32)
      .copy();
}

void message(const QString& text) {
  // The text goes to MessageBoxA in Shift-JIS.
  w32::MessageBoxA(0, ToSjis(text).c_str(), "ox", w32::MB_OK | w32::MB_ICONHAND);
}

// The drawing view's scale as the dialogs take it (NowScale truncated).
int32_t truncatedScale(float s) {
  // Values that are not finite, or whose magnitude is 2e9 or more, give 0 rather than an
  // out-of-range conversion. Otherwise the value is truncated toward zero: 99.9 gives 99 and -3.5
  // gives -3. A 0 passed to the dialog is refused by accept until the user changes the scale.
  return std::isfinite(s) && std::fabs(s) < 2.0e9f ? int32_t(s) : 0;
}

}  // namespace

// ---- clipboard data -------------------------------------------------------------

TMetafileMimeData::TMetafileMimeData(const w32::Metafile& mf) : mf_(mf) {
  // The member copy is switched to enhanced form, and its EMF bytes are encoded once, here.
  mf_.SetEnhanced(true);
  emf_ = toByteArray(mf_.SaveToEmfBytes());
}

QStringList TMetafileMimeData::formats() const {
  return {QString::fromLatin1(kEmfMime), QString::fromLatin1(kOfficeEmfMime), kPngMime};
}

bool TMetafileMimeData::hasFormat(const QString& mimeType) const {
  return formats().contains(mimeType);
}

QVariant TMetafileMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  // Both EMF types return the same bytes.
  if (mimeType == QLatin1String(kEmfMime) || mimeType == QLatin1String(kOfficeEmfMime)) return emf_;
  if (mimeType != kPngMime) return {};
  // When drawing fails, png_ stays empty and the next request tries again; pngRenderings_ counts
  // successful drawings only.
  if (png_.isEmpty()) {
    // Drawn at the picture's size in screen pixels, as the bitmap copy is.
    w32::Surface bitmap;
    if (!ox::DrawMetafileToBitmap(mf_, bitmap).ok()) return {};
    png_ = toByteArray(w32::EncodePng(bitmap));
    ++pngRenderings_;
  }
  (void)type;
  return png_;
}

TBitmapMimeData::TBitmapMimeData(const w32::Surface& bitmap) : bitmap_(bitmap) {}

QStringList TBitmapMimeData::formats() const { return {kPngMime, kBmpMime, kQtImageMime}; }

bool TBitmapMimeData::hasFormat(const QString& mimeType) const {
  return formats().contains(mimeType);
}

// Each encoding is made once, on first request, and then cached.
QVariant TBitmapMimeData::retrieveData(const QString& mimeType, QMetaType type) const {
  if (mimeType == kPngMime) {
    if (png_.isEmpty()) png_ = toByteArray(w32::EncodePng(bitmap_));
    return png_;
  }
  if (mimeType == kBmpMime) {
    if (bmp_.isEmpty()) bmp_ = toByteArray(w32::EncodeBmp24(bitmap_));
    return bmp_;
  }
  if (mimeType == kQtImageMime) {
    // Qt programs ask for the image itself; others get it encoded as PNG.
    if (type.id() == QMetaType::QImage || type.id() == QMetaType::UnknownType) return toImage(bitmap_);
    if (png_.isEmpty()) png_ = toByteArray(w32::EncodePng(bitmap_));
    return png_;
  }
  return {};
}

bool CopyMetafile(const w32::Metafile& mf) {
  // An empty metafile, or one without records, leaves the clipboard as it was.
  if (mf.Empty() || mf.RecordCount() == 0) return false;
  // The clipboard takes ownership of the mime data object.
  QGuiApplication::clipboard()->setMimeData(new TMetafileMimeData(mf), QClipboard::Clipboard);
  return true;
}

void CopyBitmap(const w32::Surface& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return;
  QGuiApplication::clipboard()->setMimeData(new TBitmapMimeData(bitmap), QClipboard::Clipboard);
}

// ---- the command ------------------------------------------------------------------

TCopyModals& CopyModals() {
  static TCopyModals modals{[](TfrmCopyTo& dlg) { return dlg.exec(); }};
  return modals;
}

void CopyDrawing(QWidget* parent, TkdFrame& frame, const ox::TTextStyles& styles,
                 uint8_t& LastExportKind) {
  // The view's scale serves as the drawing scale of the build and as the dialog's starting output
  // scale; dlg.scale() is the output scale the user chose.
  const int32_t drawingScale = truncatedScale(frame.NowScale());
  TfrmCopyTo dlg(parent);
  dlg.setScale(drawingScale);
  // Kinds 1 and 3 from Save As start as the EMF button, because FormShow turns any kind other than
  // 2 into 0.
  dlg.setKind(LastExportKind);
  if (CopyModals().CopyDialog(dlg) != QDialog::Accepted) return;
  // Stored on OK, before the build, so the chosen kind is remembered even when the build fails.
  LastExportKind = dlg.kind();

  w32::Metafile mf;
  TLongWork work(parent, QCoreApplication::translate("TfrmCopyTo", "コピーしています..."));
  const ox::TBuildInfo info = ox::BuildMetafile(frame, styles, ox::ConvertSettings(), drawingScale,
                                                dlg.scale(), mf, ox::ExportStreams(), work.Callback());
  if (work.Cancelled()) return;  // the clipboard keeps what it held
  if (!info.Built()) {
    // Nothing is put on the clipboard: what it held stays there.
    message(info.Status.ok()  // nothing selected
                ? QCoreApplication::translate("TfrmCopyTo", "コピーする図形が選択されていません。")
                : QCoreApplication::translate("TfrmCopyTo", "選択した範囲は、この縮尺では図にできません。縮尺を大きくしてください。"));
    return;
  }
  if (dlg.kind() == 2) {
    w32::Surface bitmap;
    if (const w32::Status drawn = ox::DrawMetafileToBitmap(mf, bitmap); !drawn.ok())
      return message(QString::fromStdString(drawn.text()));
    CopyBitmap(bitmap);
  } else {
    // The build succeeded, so the metafile holds records; the returned flag is not needed.
    CopyMetafile(mf);
  }
}

// ---- the dialog ---------------------------------------------------------------------

TfrmCopyTo::TfrmCopyTo(QWidget* parent) : QDialog(parent) {
  grpImage = new QGroupBox(tr("イメージ(&I)"), this);
  grpImage->setObjectName("grpImage");
  radEMF = new QRadioButton(tr("拡張メタファイル形式(&M)"), grpImage);
  radEMF->setObjectName("radEMF");
  radEMF->setChecked(true);
  radBMP = new QRadioButton(tr("ビットマップ形式(&B)"), grpImage);
  radBMP->setObjectName("radBMP");
  radios = new QButtonGroup(this);
  // Ids 3 and 4 reach radClick, which maps 4 to kind 2 and any other id to 0.
  radios->addButton(radEMF, 3);  // the buttons' tags
  radios->addButton(radBMP, 4);

  grpScale = new QGroupBox(tr("縮尺(&S)"), this);
  grpScale->setObjectName("grpScale");
  lblScale = new QLabel(tr("縮尺 1/"), grpScale);
  cmbScale = CreateScaleCombo(grpScale);
  lblScale->setBuddy(cmbScale);

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("キャンセル"), this);
  btnCancel->setObjectName("btnCancel");

  connect(radios, &QButtonGroup::idClicked, this, &TfrmCopyTo::radClick);
  connect(cmbScale, &QComboBox::editTextChanged, this, &TfrmCopyTo::cmbScaleChange);
  connect(btnOK, &QPushButton::clicked, this, &TfrmCopyTo::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmCopyTo::reject);

  auto* imageColumn = new QVBoxLayout(grpImage);
  imageColumn->addWidget(radEMF);
  imageColumn->addWidget(radBMP);
  auto* scaleRow = new QHBoxLayout(grpScale);
  scaleRow->addWidget(lblScale);
  scaleRow->addWidget(cmbScale, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* top = new QVBoxLayout(this);
  top->addWidget(grpImage);
  top->addWidget(grpScale);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);

  setObjectName("frmCopyTo");
  setWindowTitle(tr("クリップボードにコピー"));
  setModal(true);
}

void TfrmCopyTo::FormShow() {
  // setEditText emits editTextChanged, so cmbScaleChange overwrites scale_ with the value parsed
  // from the text; restoring the saved value keeps the exact number.
  const int32_t scale = scale_;  // the combo's change below must not alter it
  cmbScale->setEditText(QString::number(scale));
  scale_ = scale;
  if (kind_ == 2) {
    // Checking a button in code does not emit idClicked, so kind_ is normalised here directly.
    radBMP->setChecked(true);
  } else {
    radEMF->setChecked(true);
    kind_ = 0;
  }
}

void TfrmCopyTo::showEvent(QShowEvent* event) {
  // Runs on every show event, before the base class shows the dialog.
  FormShow();
  QDialog::showEvent(event);
  // Centred on the screen.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TfrmCopyTo::radClick(int tag) { kind_ = tag == 4 ? 2 : 0; }

// scale_ follows every edit of the text; accept checks the result.
void TfrmCopyTo::cmbScaleChange(const QString& text) { scale_ = ScaleFromText(text); }

void TfrmCopyTo::accept() {
  // The message has no icon, and the dialog stays open.
  if (scale_ <= 0) {
    w32::MessageBoxA(0, ToSjis(tr("縮尺に 0 以下を指定することはできません。")).c_str(),
                     "ox", w32::MB_OK);
    return;
  }
  QDialog::accept();
}
