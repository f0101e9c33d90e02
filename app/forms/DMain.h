// Unit DMain: the main window.
//
// TfrmMain hosts the drawing view (a TkdFrameView named "kd" inside pnlMain)
// and the paint view (pnlPaint) in the same client area, one shown at a time
// as ViewState says: 0 no document, 1 drawing view, 2 paint view. It opens
// drawings and pictures (open dialog, command line, drop, the four recent
// files), switches between the views, turns the area selected in the drawing
// view into the paint view's picture at a chosen scale, shows and changes the
// layers and groups in the grid dgrLayer, and routes the output commands to
// their units. Every output command ends the area selection (EndSelection).
//
// The constructor does the form's creation and its first show: it reads the
// settings; the first of `args` opens when the window has come onto the
// screen (a message about it then has the window behind it). The destructor
// writes the settings.
//
// The caption names the document ("plan.jwc — ox"). Every way a file opens
// (the open dialog, the command line, a drop, the recent files) enters it
// into the recent files once it has opened; a recent file that is gone is
// taken off the list with a message. Ctrl+W closes the drawing, F11 fills
// the screen, Ctrl+F finds texts (DFind), Ctrl+M measures (TkdFrameView).
// Building a picture shows its progress with a Cancel (long_work.h).
//
// Tests drive it without a nested event loop: execDialog runs a modal form
// (the scale dialog), chooseOpenFile answers the open dialog.
//
//   TfrmMain w({"examples/sample.jwc"}, nullptr, iniPath);
//   w.execDialog = [](QDialog& d) { d.show(); d.accept(); return d.result(); };
#pragma once
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/core/metafile_builder.h"
#include "platform/gdi/surface.h"

class QAction;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QToolBar;
class QWidget;
class TkdFrame;
class TkdFrameView;
class TPaintView;
class TfrmFind;
class QKeyEvent;

// A grid of cells drawn by its owner (the VCL's draw grid): column widths and
// row heights, one-pixel grid lines, no fixed cells, no scroll bars.
class TDrawGrid : public QWidget {
  Q_OBJECT
 public:
  TDrawGrid(int cols, int rows, QWidget* parent = nullptr);
  void setDefaultSizes(int colWidth, int rowHeight);
  void setColWidth(int col, int w);
  int colWidth(int col) const { return colWidths_[size_t(col)]; }
  int rowHeight(int row) const { return rowHeights_[size_t(row)]; }
  QRect cellRect(int col, int row) const;
  // The cell under a point; false between or outside the cells.
  bool cellAt(const QPoint& p, int* col, int* row) const;

  std::function<void(QPainter& p, int col, int row, const QRect& cell)> onDrawCell;
  std::function<void(Qt::MouseButton button, int col, int row)> onMouseDown;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  void fitSize();
  std::vector<int> colWidths_, rowHeights_;
};

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  // args: the command line after the program's name; settingsPath: the INI
  // file (empty: ox.ini where the settings store puts it).
  explicit TfrmMain(const QStringList& args = {}, QWidget* parent = nullptr,
                    const std::string& settingsPath = {});
  ~TfrmMain() override;

  // ---- Operations ----
  // True when the file opened (and entered the recent files).
  bool OpenFile(const QString& path);
  void CloseDrawing();
  void ApplyViewState();
  void PushHistory(const std::string& path);  // a path as the history keeps it (UTF-8)
  void ShowHistory();
  void ApplyToolbarOptions();
  void ApplyViewColours();
  void EndSelection();

  // ---- State ----
  uint8_t ViewState() const { return viewState_; }
  bool GroupMode() const { return groupMode_; }
  TkdFrameView& DrawingView() { return *kd_; }
  TkdFrame& Frame();
  TPaintView& PaintView() { return *pnlPaint_; }
  TfrmFind* FindDialog() { return frmFind_; }
  QString DocumentName() const { return documentName_; }
  const w32::Surface& PaintBitmap() const;
  const ox::TTextStyles& TextStyles() const { return textStyles_; }
  QString LastSaveName;        // proposed by Save As
  uint8_t LastExportKind = 0;  // 0 EMF, 1 WMF, 2 BMP, 3 JPEG, 5 PDF, 6 SVG

  // ---- Replaceable for tests ----
  // Runs a modal form and gives its result (default: exec()).
  std::function<int(QDialog& dialog)> execDialog;
  // The open dialog: folder, filter and filter index (1-based); gives the
  // chosen file or an empty string (default: QFileDialog).
  std::function<QString(const QString& dir, const QString& filter, int filterIndex)> chooseOpenFile;

 public slots:
  void mnuFOpenClick();
  void mnuFSaveMetaClick();
  void mnuFPrintClick();
  void mnuFDelregClick();
  void mnuFExitClick();
  void mnuFCloseClick();
  void mnuEFindClick();
  void mnuEMeasureClick();
  void mnuVFullScreenClick();
  void mnuFHistoryClick(int tag);
  void mnuESelectClick();
  void mnuECopyToClick();
  void tbnChangeClick();
  void mnuVKdRunClick();
  void mnuVJwRunClick();
  void mnuVSettingClick();
  void mnuHHelpClick();
  void mnuHKdvclClick();
  void mnuHAboutClick();
  void dgrLayerMouseDown(Qt::MouseButton button, int col, int row);

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void createControls();
  void createActions();
  void createLayerGrid();
  void readSettings(const QStringList& args);
  void writeSettings();
  void dgrLayerDrawCell(QPainter& p, int col, int row, const QRect& cell);
  int entryState(int index);
  void setEntryState(int index, int state);
  int writeEntry();
  void setSelectionButton(bool down);
  void showPicture(const w32::Surface& bitmap);
  bool convertSelection();
  void openFailed(const QString& path, const std::string& why);
  bool openDrawing(const QString& path);
  void setDocument(const QString& path);
  void updateTitle();
  void applyOutputStates();
  void measured(double distance, double angle);

  // Controls, by their design names.
  QWidget* colMain;
  QToolBar *tolMain, *tolLayer;
  QWidget* pnlLayer;
  TDrawGrid* dgrLayer;
  QFrame* pnlIcon;
  QLabel* imgIcon;
  QFrame* pnlMain;
  TkdFrameView* kd_;
  TPaintView* pnlPaint_;
  QMenu *mnuFile, *mnuEdit, *mnuView, *mnuHelp;
  QAction *mnuFClose, *mnuEFind, *mnuEMeasure;
  QAction *mnuVZoomIn, *mnuVZoomOut, *mnuVZoomAll, *mnuVFullScreen;
  QAction *mnuFOpen, *mnuFSaveMeta, *mnuFPrint, *mnuFDelreg, *mnuFExit, *mnuFHistoryN;
  std::array<QAction*, 4> mnuFHistory{};
  QAction *mnuESelect, *mnuECopyTo;
  QAction *mnuVJwc, *mnuVPaint, *mnuVKdRun, *mnuVJwRun, *mnuVSetting;
  QAction *mnuHHelp, *mnuHKdvcl, *mnuHAbout;
  QAction *tbnChange, *tbnSelect;

  std::string settingsPath_;
  QString documentName_;  // the file shown, its name in the caption
  QString drawingPath_, picturePath_;  // what each view shows
  TfrmFind* frmFind_ = nullptr;
  QString commandLineFile_;  // opened when the window is first shown
  uint8_t viewState_ = 0;
  bool groupMode_ = false;
  ox::TTextStyles textStyles_{};
};
