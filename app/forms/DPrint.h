// Unit DPrint: the Print command and its dialog TfrmPrint.
//
// In the drawing view the command asks for the output scale (TfrmToPaint in
// its print form), builds the picture of the selected entities and prints the
// metafile; in the paint view it prints the paint view's bitmap. TfrmPrint
// shows the picture's natural size, takes a horizontal and a vertical
// magnification and the alignment on the page, and opens the printer setup.
//
//   PrintDrawing(this, frame, TextStyles);           // drawing view
//   PrintBitmap(this, paintView->PaintBitmap());     // paint view
//
// A metafile prints at the printer's resolution, drawn a band at a time
// (print_layout.h) so that a page at 1200 pixels per inch never needs a
// surface of the whole page. A bitmap goes to the printer as it is, stretched
// by the printer to its printed size without smoothing. When the machine has
// no printer, the printout goes to a PDF file that the user names (at 576
// pixels per inch for metafiles); the printer setup can also pick a file.
//
// Every modal step (scale dialog, TfrmPrint, printer setup, PDF file name)
// goes through PrintModals(), which tests replace.
#pragma once
#include <QDialog>
#include <QPrinter>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/core/metafile_builder.h"
#include "app/core/print_layout.h"
#include "platform/gdi/surface.h"
#include "platform/metafile/metafile.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TfrmToPaint;
class TkdFrame;

// The drawing view's Print. The caller ends the selection afterwards (also
// when the scale dialog was cancelled).
void PrintDrawing(QWidget* parent, TkdFrame& frame, const ox::TTextStyles& styles);
// The paint view's Print. Nothing happens for an empty bitmap.
void PrintBitmap(QWidget* parent, const w32::Surface& bitmap);

// Document titles of the printouts.
extern const char* const kEmfPrintTitle;  // "ox - EMF印刷"
extern const char* const kBmpPrintTitle;  // "ox - BMP印刷"

// Resolution of a printout to a PDF file (pixels per inch): eight pixels to
// the point, so that every band's corner is an exact number in the file and
// neighbouring bands meet without a seam in any reader.
constexpr int kPdfPrintDpi = 576;

class TfrmPrint : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPrint(QWidget* parent = nullptr);
  ~TfrmPrint() override;

  // The source (ViewState): 1 prints the metafile built from the drawing
  // view at the two scales; any other value prints the bitmap.
  void setDrawingSource(TkdFrame& frame, const ox::TTextStyles& styles, int32_t drawingScale,
                        int32_t outputScale);
  void setBitmapSource(const w32::Surface& bitmap);
  uint8_t source() const { return source_; }

  int32_t horzAlign() const { return horzAlign_; }  // 0 left, 1 centre, 2 right
  int32_t vertAlign() const { return vertAlign_; }  // 0 top, 1 centre, 2 bottom
  float widthFactor() const { return widthFactor_; }
  float heightFactor() const { return heightFactor_; }
  void setFactors(float width, float height) {
    widthFactor_ = width;
    heightFactor_ = height;
  }

  // What showing the dialog does: takes the screen resolution, builds the
  // metafile or copies the bitmap, fills in the natural size and the
  // factors. False (after a message) when there is no picture to print; the
  // command then stops. Runs once; showing calls it when nobody did.
  bool FormShow();
  // The picture's natural size in screen pixels, and the screen resolution.
  int32_t naturalWidth() const { return w0_; }
  int32_t naturalHeight() const { return h0_; }
  const w32::Metafile& metafile() const { return mf_; }

  // The printer the dialog prints on; the setup changes it.
  QPrinter& printer() { return *printer_; }
  // Largest band of a metafile printout, in pixels (ox::kPrintBandPixels).
  void setBandPixels(uint64_t pixels) { bandPixels_ = pixels; }

 public slots:
  void btnOkClick();          // the factors, then the printout, then OK
  void btnSetPrinterClick();  // the printer setup

 protected:
  void showEvent(QShowEvent* event) override;

 private slots:
  void radHoriClick(int tag) { horzAlign_ = tag; }
  void radVertClick(int tag) { vertAlign_ = tag; }

 private:
  bool printMetafile();
  bool printBitmap();
  bool choosePdfFile();

  QPushButton *btnOk, *btnCancel, *btnSetPrinter;
  QGroupBox *grpHori, *grpVert, *grpSize;
  QRadioButton *radHLeft, *radHCenter, *radHRight;
  QRadioButton *radVTop, *radVCenter, *radVBottom;
  QButtonGroup *horiGroup, *vertGroup;
  QLabel *lblNatural, *lblFactor, *lblWidth, *lblHeight;
  QLabel *stcWidth, *stcHeight;
  QLineEdit *edtWidth, *edtHeight;

  std::unique_ptr<QPrinter> printer_;
  int32_t horzAlign_ = 0, vertAlign_ = 0;
  float widthFactor_ = 1.0f, heightFactor_ = 1.0f;
  uint8_t source_ = 2;
  TkdFrame* frame_ = nullptr;
  const ox::TTextStyles* styles_ = nullptr;
  int32_t drawingScale_ = 0, outputScale_ = 0;
  const w32::Surface* sourceBitmap_ = nullptr;
  w32::Metafile mf_;
  w32::Surface bitmap_;
  int32_t screenDpiX_ = 96, screenDpiY_ = 96;
  int32_t w0_ = 0, h0_ = 0;
  uint64_t bandPixels_ = ox::kPrintBandPixels;
  bool shown_ = false, ready_ = false;
};

// The modal steps of the command. Each default shows its dialog modally;
// tests put functions here that answer at once.
// The document being printed (the drawing, or the picture the paint view
// opened), set by the main window; empty for none.
QString& PrintDocumentPath();
// Where the PDF file dialog starts: the document's folder and name with
// ".pdf", or ox.pdf in the home folder without a document.
QString PdfStartName();

struct TPrintModals {
  std::function<int(TfrmToPaint&)> ScaleDialog;  // QDialog::Accepted or Rejected
  std::function<int(TfrmPrint&)> PrintDialog;
  // The printer setup on `printer`; true when it was confirmed.
  std::function<bool(QPrinter& printer, QWidget* parent)> PrinterSetup;
  // The name of the PDF file to print to; empty when cancelled.
  std::function<QString(QWidget* parent, const QString& caption)> PdfFileName;
};
TPrintModals& PrintModals();
