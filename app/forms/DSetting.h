// Unit DSetting: the settings dialog "環境設定".
//
// Edits a working copy of the settings record: the drawing view's colours and
// tool bar options, the output colour and width of pens 1 to 6, the output
// pen style of line types 1 to 9, the face, colour and style of text styles
// 1 to 10, whether text sizes follow the drawing's own scale, and the JPEG
// quality. The copy is taken from the record each time the dialog is shown
// and written back only by OK; Cancel leaves the record as it was. Pens 7 and
// 8 and line type 10 have no row and pass through unchanged. The record goes
// to ox.ini with the main window's save when the program ends.
//
// The grids are pictures drawn by our own drawing layer, so that a pen width,
// a pen style or a font looks here as it will in the outputs. A click in a
// sample cell (or Enter on the focused row) opens TfrmColor, TfrmType or the
// font dialog for that row.
//
//   if (EditSettings(this)) { ApplyToolbarOptions(); ApplyViewColours(); }
//
// Every modal dialog of the unit runs through RunModal, so that tests drive
// them without a nested event loop:
//
//   SetModalRunner([](QDialog& d) { d.show(); ...; d.accept(); return d.result(); });
#pragma once
#include <QDialog>
#include <QSize>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "app/core/settings_store.h"
#include "platform/gdi/surface.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QComboBox;
class QPushButton;
class QSlider;
class QTabWidget;
class TGdiImage;

// Entry point of the main window: runs the dialog on ox::ConvertSettings();
// true when OK wrote the working copy back.
bool EditSettings(QWidget* parent);

// ---- Running modal dialogs ---------------------------------------------------
// Runs dlg modally and returns its result (QDialog::Accepted or Rejected):
// exec() unless a runner is installed.
using TModalRunner = std::function<int(QDialog&)>;
int RunModal(QDialog& dlg);
void SetModalRunner(TModalRunner runner);  // empty: exec() again

// ---- Rules, Qt-free ------------------------------------------------------------
// Text colour that reads on background c: white on the eight dark standard
// colours, black on every other.
int32_t ContrastColor(int32_t c);
// "80%": the JPEG quality as the label shows it (Format("%2d%%")).
QString QualityText(int32_t quality);
// The whole number of cells an image of `image` pixels holds: width and
// height cut down to multiples of the cell counts.
QSize SnapToCells(QSize image, int columns, int rows);

// The grids: each a table drawn on the surface (whose size is whole cells):
// white, black cell frames, label cells in the button face with their label
// centred, and a sample in each row's right-hand cell.
void DrawScreenColorGrid(w32::Surface& s, const ox::TConvertSettings& w);  // 2 x 6
void DrawLineColorGrid(w32::Surface& s, const ox::TConvertSettings& w);    // 2 x 6
void DrawLineTypeGrid(w32::Surface& s, const ox::TConvertSettings& w);     // 2 x 9
void DrawFontGrid(w32::Surface& s, const ox::TConvertSettings& w);         // 10 rows

// The text of the font samples.
extern const char* const kFontSampleText;  // "123ABCあいう" (UTF-8)

// The faces a text style can take: the Japanese system faces the program
// serves by alias ("ＭＳ ゴシック", ...), then the installed scalable faces
// with Japanese, by their Japanese name where they have one. Only names that
// have a Shift-JIS form of at most 31 bytes (they must fit a logical font).
QStringList JapaneseFontFaces();

// ---- The font dialog (dlgFont) -----------------------------------------------------
// Face, style and colour of one text style; the size is not asked for (the
// drawing gives it). A face or colour that is not in the lists is kept and
// shown as its own entry.
class TFontDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFontDialog(QWidget* parent = nullptr);

  void setFaceName(const QString& face);
  QString faceName() const;
  void setBold(bool on);
  bool bold() const { return bold_; }
  void setItalic(bool on);
  bool italic() const { return italic_; }
  void setColor(int32_t color);
  int32_t color() const { return color_; }

 private slots:
  void lstFaceChange();
  void lstStyleChange();
  void cmbColorChange(int index);

 private:
  void drawSample();

  QLabel *lblFace, *lblStyle, *lblColor;
  QListWidget* lstFace;
  QListWidget* lstStyle;
  QComboBox* cmbColor;
  QGroupBox* grpSample;
  TGdiImage* imgSample;
  QPushButton *btnOK, *btnCancel;
  QString face_;
  bool bold_ = false, italic_ = false;
  int32_t color_ = 0;
};

// ---- The pages of pagSetting ---------------------------------------------------------
class TScreenPage : public QWidget {  // tshScreen "画面"
 public:
  explicit TScreenPage(QWidget* parent);
  QGroupBox* grpKdColor;
  QLabel* stcBackColor;
  QFrame* panKdColor;
  TGdiImage* imgKdColor;
  QGroupBox* grpToolBar;
  QCheckBox* chkTool;
  QCheckBox* chkToolCaption;
};

class TLinePage : public QWidget {  // tshLine "線の変換"
 public:
  explicit TLinePage(QWidget* parent);
  QGroupBox* grpColor;
  QFrame* panLineColor;
  TGdiImage* imgLineColor;
  QLabel *lblNotSolid1, *lblNotSolid2;
  QGroupBox* grpType;
  QFrame* panLineType;
  TGdiImage* imgLineType;
};

class TMojiPage : public QWidget {  // tshMoji "文字の変換"
 public:
  explicit TMojiPage(QWidget* parent);
  QCheckBox* chkMojiScale;
  QGroupBox* grpFont;
  QFrame* panFont;
  TGdiImage* imgFont;
};

class TJpegPage : public QWidget {  // tshJpeg "画像変換"
 public:
  explicit TJpegPage(QWidget* parent);
  QGroupBox* grpJpeg;
  QLabel* lblComp;
  QSlider* trbComp;
  QLabel* labComp;
};

// ---- The dialog ------------------------------------------------------------------------
class TfrmSetting : public QDialog {
  Q_OBJECT
 public:
  // Edits `settings` (the program's record when null).
  explicit TfrmSetting(QWidget* parent = nullptr, ox::TConvertSettings* settings = nullptr);

  // The working copy and the three flags, as the controls left them.
  const ox::TConvertSettings& work() const { return work_; }
  bool toolBarFlag() const { return toolBar_; }
  bool buttonNameFlag() const { return buttonName_; }
  bool mojiScaleFlag() const { return mojiScale_; }

 public slots:
  void accept() override;  // the working copy back into the record, then OK

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void imgKdColorMouseDown(int x, int y);
  void imgLineColorMouseDown(int x, int y);
  void imgLineTypeMouseDown(int x, int y);
  void imgFontMouseDown(int x, int y);
  void stcBackColorClick();
  void chkMojiScaleClick(bool on);
  void chkToolClick(bool on);
  void chkToolCaptionClick(bool on);
  void trbCompChange(int position);

 private:
  void loadWorkingCopy();
  void drawScreenColors();
  void drawLineColors();
  void drawLineTypes();
  void drawFonts();
  void colorBackLabel();

  ox::TConvertSettings* settings_;
  ox::TConvertSettings work_;
  bool toolBar_ = false, buttonName_ = false, mojiScale_ = false;

  QTabWidget* pagSetting;
  TScreenPage* tshScreen;
  TLinePage* tshLine;
  TMojiPage* tshMoji;
  TJpegPage* tshJpeg;
  TFontDialog* dlgFont;
  QPushButton *btnOk, *btnCancel;
};
