// Unit DCopyTo: the Copy command, and the clipboard's picture formats.
//
// In the drawing view the command asks for the picture kind and the output
// scale in TfrmCopyTo, builds the picture of the selected entities and puts it
// on the clipboard as an enhanced metafile or as a bitmap; in the paint view
// it puts the paint view's bitmap there at once.
//
//   CopyDrawing(this, frame, TextStyles, LastExportKind);  // drawing view
//   CopyBitmap(paintView->PaintBitmap());                  // paint view
//
// What other programs find on the clipboard:
// - a metafile: its EMF bytes as "image/x-emf" and as the office suite's EMF
//   type (kOfficeEmfMime), and a PNG picture of it ("image/png") that is
//   drawn only when a program asks for it;
// - a bitmap: "image/png" and "image/bmp" (24 bits), and the image itself for
//   Qt programs ("application/x-qt-image").
// The clipboard owns what is put there; nothing refers to the command's
// metafile or bitmap afterwards.
#pragma once
#include <QDialog>
#include <QMimeData>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/core/metafile_builder.h"
#include "platform/gdi/surface.h"
#include "platform/metafile/metafile.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TkdFrame;

// The clipboard types of a metafile.
extern const char* const kEmfMime;        // "image/x-emf"
extern const char* const kOfficeEmfMime;  // application/x-openoffice-emf;windows_formatname="Image EMF"

// A metafile on the clipboard: the EMF bytes under both EMF types, and a PNG
// drawn from the metafile the first time a program asks for "image/png".
class TMetafileMimeData : public QMimeData {
  Q_OBJECT
 public:
  explicit TMetafileMimeData(const w32::Metafile& mf);
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;
  // How many times the PNG has been drawn (0 until someone asks for it).
  int pngRenderings() const { return pngRenderings_; }

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  w32::Metafile mf_;
  QByteArray emf_;
  mutable QByteArray png_;
  mutable int pngRenderings_ = 0;
};

// A bitmap on the clipboard: PNG and BMP bytes, each encoded when first asked for.
class TBitmapMimeData : public QMimeData {
  Q_OBJECT
 public:
  explicit TBitmapMimeData(const w32::Surface& bitmap);
  QStringList formats() const override;
  bool hasFormat(const QString& mimeType) const override;

 protected:
  QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

 private:
  w32::Surface bitmap_;
  mutable QByteArray png_, bmp_;
};

// Puts the metafile on the clipboard (enhanced-metafile form). False, with
// nothing changed, for an empty picture.
bool CopyMetafile(const w32::Metafile& mf);

// The paint view's Copy: puts the bitmap on the clipboard. Nothing happens
// for an empty bitmap.
void CopyBitmap(const w32::Surface& bitmap);

// The drawing view's Copy. LastExportKind is the main window's last output
// kind (0 EMF, 1 WMF, 2 BMP, 3 JPEG), shared with Save As: the dialog starts
// with it and OK stores the kind chosen (0 or 2); Cancel leaves it. The
// caller ends the selection afterwards.
void CopyDrawing(QWidget* parent, TkdFrame& frame, const ox::TTextStyles& styles,
                 uint8_t& LastExportKind);

// The copy dialog: picture kind and output scale.
class TfrmCopyTo : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCopyTo(QWidget* parent = nullptr);
  void setScale(int32_t n) { scale_ = n; }
  int32_t scale() const { return scale_; }
  // 0 enhanced metafile, 2 bitmap; on show any kind but 2 becomes 0.
  void setKind(uint8_t kind) { kind_ = kind; }
  uint8_t kind() const { return kind_; }
  // What showing the dialog does (the tests call show()).
  void FormShow();

 public slots:
  void accept() override;  // scale <= 0: the message, stays open

 protected:
  void showEvent(QShowEvent* event) override;

 private slots:
  void radClick(int tag);
  void cmbScaleChange(const QString& text);

 private:
  QGroupBox* grpImage;
  QRadioButton *radEMF, *radBMP;
  QButtonGroup* radios;
  QGroupBox* grpScale;
  QLabel* lblScale;
  QComboBox* cmbScale;
  QPushButton *btnOK, *btnCancel;
  int32_t scale_ = 100;
  uint8_t kind_ = 0;
};

// The modal step of the command. The default shows the dialog with exec();
// tests put a function here that sets the controls and accepts or rejects.
struct TCopyModals {
  std::function<int(TfrmCopyTo&)> CopyDialog;
};
TCopyModals& CopyModals();
