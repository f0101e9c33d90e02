// Unit DSaveAs: Save As of the drawing view and of the paint view.
//
// Drawing view: the dialog TfrmSaveAs asks for the kind, the file name and
// the output scale; the selected entities are built into a metafile
// (BuildMetafile) and written as EMF, placeable WMF, BMP or JPEG, or as a
// PDF or SVG document. The file
// name and the kind carry over from one use to the next through the caller's
// lastSaveName and lastExportKind, also after Cancel; the scale restarts at
// the drawing's own.
//
//   SaveDrawingAs(this, *kd, textStyles, lastSaveName, lastExportKind);
//   EndSelection();
//
// Paint view: a save dialog for BMP or JPEG; a name ending in .bmp (any case)
// is written as BMP, any other name as JPEG at the JpegComp quality.
//
//   SavePaintAs(this, paint->PaintBitmap());
//
// An existing file is only replaced after the user said yes to the overwrite
// question; every file is written beside its target and renamed over it when
// complete. A failed save shows why and leaves the old file as it was.
//
// Every modal of the unit runs through SaveAsHooks(), so that tests can drive
// the dialogs without a nested event loop (ScopedSaveAsHooks restores them).
#pragma once
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/core/metafile_builder.h"
#include "platform/gdi/surface.h"
#include "platform/metafile/metafile.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TkdFrame;

// ---- The kinds -------------------------------------------------------------------------------

// One kind of file the drawing view saves. Another output adds its row to
// SaveAsKinds() before the dialog is created and gets a radio button of its
// own, its extension rule and its writer.
struct TSaveAsKind {
  uint8_t Kind = 0;        // the value kept in lastExportKind
  QString RadioName;       // object name of the radio button, "radEMF"
  QString Caption;         // "拡張メタファイル(&EMF)"
  std::string Extension;   // ".emf"
  QString Filter;          // of the Find button's save dialog: "拡張メタファイル(*.emf)|*.emf"
  QString DefaultExt;      // "emf"
  // Writes the built picture to path (UTF-8); ok, or why not.
  std::function<w32::Status(w32::Metafile& mf, const std::string& path, int jpegQuality)> Save;
};

// EMF (0), WMF (1), BMP (2), JPEG (3), then PDF (5) and SVG (6), in the order
// of their radio buttons (the numbers are those of ox::TExportKind).
std::vector<TSaveAsKind>& SaveAsKinds();
// The row of a kind; the first row (EMF) for a kind that has none.
const TSaveAsKind& SaveAsKindOf(uint8_t kind);

// ---- Rules of the dialog (on UTF-8 names) -------------------------------------------------

// The name with its extension made that of the kind: replaced, or added when
// it has none; left as it is when its file part, in lower case, is exactly
// the extension.
std::string NameWithKindExtension(const std::string& name, const std::string& ext);
// True when the file part of the name, in lower case, is exactly the
// extension (".bmp" alone): such a name is refused. An empty name is not.
bool NameIsOnlyExtension(const std::string& name, const std::string& ext);
// The picture kind a paint view's file name says by its extension (any case):
// .bmp, .jpg/.jpeg/.jpe, .png; None for another or no extension.
enum class TPaintKind { None, Bmp, Jpeg, Png };
TPaintKind PaintKindOfName(const std::string& name);
// True when the name's extension, in upper case, is ".BMP".
bool PaintNameIsBmp(const std::string& name);
// The drawing's scale as the dialog starts with it: truncated, 0 when it is
// not a number or out of range.
int32_t TruncScale(float nowScale);

// ---- The dialog ----------------------------------------------------------------------------

class TfrmSaveAs : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSaveAs(QWidget* parent = nullptr);

  // Fields: set before showing, read back afterwards.
  void setScale(int32_t n) { scale_ = n; }
  int32_t scale() const { return scale_; }
  void setFileName(const QString& name) { fileName_ = name; }
  QString fileName() const { return fileName_; }
  void setKind(uint8_t kind) { kind_ = kind; }
  uint8_t kind() const { return kind_; }

 public slots:
  // The name from the edit; refused when it is only the extension, or when
  // the scale is 0 or less, or when the file exists and the user does not
  // want it replaced. The dialog stays open then.
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private slots:
  void radClick(int row);
  void sbnFindClick();
  void cmbScaleChange(const QString& text);

 private:
  void formShow();

  QGroupBox* grpFileType;
  std::vector<QRadioButton*> radKinds;  // one per row of SaveAsKinds()
  QGroupBox* grpFileName;
  QLineEdit* edtFileName;
  QToolButton* sbnFind;
  QGroupBox* grpScale;
  QLabel* lblScale;
  QComboBox* cmbScale;
  QPushButton *btnOK, *btnCancel;

  int32_t scale_ = 100;
  QString fileName_;
  uint8_t kind_ = 0;
};

// ---- Commands ------------------------------------------------------------------------------

// Save As of the drawing view (its area selection on). lastSaveName and
// lastExportKind are the main window's: read as the dialog's start, written
// back when it closes, whether confirmed or cancelled. The caller ends the
// area selection afterwards.
void SaveDrawingAs(QWidget* parent, TkdFrame& frame, const ox::TTextStyles& styles,
                   QString& lastSaveName, uint8_t& lastExportKind);
// Save As of the paint view's bitmap: BMP or JPEG by the chosen name.
void SavePaintAs(QWidget* parent, const w32::Surface& bitmap);

// ---- Seams ---------------------------------------------------------------------------------

// What a save dialog is asked: its caption, the name it starts with, the
// filter in "description|pattern|description|pattern" form and the extension
// added to a name typed without one (empty: none).
struct TSaveFileRequest {
  QString Caption;
  QString FileName;
  QString Filter;
  QString DefaultExt;
};

struct TSaveAsHooks {
  // Runs the Save As dialog modally; QDialog::Accepted or Rejected.
  std::function<int(TfrmSaveAs& dialog)> RunDialog;
  // A save dialog; the chosen name, or empty when cancelled.
  std::function<QString(QWidget* parent, const TSaveFileRequest& request)> AskFileName;
};
// The hooks in use; by default the dialogs are shown with exec().
TSaveAsHooks& SaveAsHooks();

// Replaces the hooks for a scope (an empty member keeps the one in use).
class ScopedSaveAsHooks {
 public:
  explicit ScopedSaveAsHooks(TSaveAsHooks hooks);
  ~ScopedSaveAsHooks();
  ScopedSaveAsHooks(const ScopedSaveAsHooks&) = delete;
  ScopedSaveAsHooks& operator=(const ScopedSaveAsHooks&) = delete;

 private:
  TSaveAsHooks saved_;
};

// A "description|pattern|..." filter as Qt's name filters.
QStringList NameFiltersFromVcl(const QString& filter);
