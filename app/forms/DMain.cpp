/*
 * Implements the program's main window and the small grid widget it uses to pick layers or groups.
 * The window holds a drawing view (kd_) and a paint view (pnlPaint_), and viewState_ says which
 * one is active: 0 for no document, 1 for a drawing, 2 for a picture. ApplyViewState turns that
 * state into visible panels and enabled menu items. Opening a file runs through OpenFile, then
 * openDrawing or a picture load, then setDocument, the four-entry history and ApplyViewState.
 * Settings are loaded in the constructor and the window geometry is saved in the destructor. The
 * history and folders are kept in the shared ox::ConvertSettings() object.
 */
#include "app/forms/DMain.h"

#include <QCoreApplication>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/forms/DFind.h"
#include "app/forms/DToPaint.h"
#include "app/forms/long_work.h"
#include "app/view/qt_host.h"
#include "app/view/kdFrameView.h"
#include "app/core/picture_output.h"
#include "app/view/qt_text.h"
#include "app/core/settings_store.h"
#include "app/forms/tool_icons.h"
#include "platform/image/image.h"
#include "platform/metafile/metafile.h"
#include "platform/system/messagebox.h"

#include "app/forms/DAbout.h"
#include "app/forms/DCopyTo.h"
#include "app/forms/DPaint.h"
#include "app/core/registry_info.h"
#include "app/forms/DPrint.h"
#include "app/forms/DSaveAs.h"
#include "app/forms/DSetting.h"

namespace {

// The open dialog's filter: JW_CAD drawings of both formats, each format
// alone, and enhanced metafiles. File names on Linux keep their case, so the
// upper-case forms are listed too.
const char* const kOpenFilter = QT_TRANSLATE_NOOP(
    "TfrmMain",
    "JW_CAD 図面(*.jwc *.JWC *.jww *.JWW);;JW_CAD for DOS(*.jwc *.JWC);;"
    "JW_CAD for Windows(*.jww *.JWW);;拡張メタファイル(*.emf *.EMF)");
// The filter the dialog starts on (1-based): drawings, or in the paint view metafiles.
constexpr int kDrawingFilter = 1, kMetafileFilter = 4;

// Background of the layer grid cell that is the current write layer or group, under white text.
const QColor kNavy(0x00, 0x00, 0x80);

// The application's own message boxes (the caption is the program's title).
void appMessage(const QString& text) {
  // The text goes through ToSjis because MessageBoxA takes a narrow byte string. Only an OK button
  // is offered, so the result is not read.
  w32::MessageBoxA(0, ToSjis(text).c_str(), "ox", w32::MB_OK);
}

// The folder of a path, as the settings keep it (UTF-8 bytes).
std::string folderOf(const QString& path) {
  // absolutePath resolves a relative name against the working directory, so "a/b.jww" gives the
  // full path of "a".
  return ToLocalPath(QFileInfo(path).absolutePath());
}

// "&" in a path would become a menu mnemonic.
QString menuText(const QString& s) {
  QString t = s;
  // For example, "R&D.jww" becomes "R&&D.jww", which the menu shows as "R&D.jww" with no
  // underlined key.
  return t.replace('&', "&&");
}

}  // namespace

// ---- TDrawGrid ----------------------------------------------------------------------------

TDrawGrid::TDrawGrid(int cols, int rows, QWidget* parent)
    : QWidget(parent), colWidths_(size_t(cols), 24), rowHeights_(size_t(rows), 24) {
  // Every cell starts 24 pixels square; fitSize fixes the widget to the matching size.
  fitSize();
}

// This overwrites every column, including one widened by setColWidth, so custom widths must be set
// after it, as createLayerGrid does.
void TDrawGrid::setDefaultSizes(int colWidth, int rowHeight) {
  std::fill(colWidths_.begin(), colWidths_.end(), colWidth);
  std::fill(rowHeights_.begin(), rowHeights_.end(), rowHeight);
  fitSize();
}

void TDrawGrid::setColWidth(int col, int w) {
  // There is no bounds check: col must be less than the column count given to the constructor.
  colWidths_[size_t(col)] = w;
  fitSize();
}

// With 9 columns and 2 rows of 24 pixels, the width is 1 + 9 × 25 = 226 and the height is 1 + 2 ×
// 25 = 51. The fixed size keeps the layout from stretching the cells.
void TDrawGrid::fitSize() {
  // Cells with a one-pixel line after each, and the outer border.
  int w = 1, h = 1;
  for (int c : colWidths_) w += c + 1;
  for (int r : rowHeights_) h += r + 1;
  setFixedSize(w, h);
  update();
}

// The left edge is the sum of the earlier columns plus one line each. With 24-pixel columns,
// column 2 starts at x = 1 + 25 + 25 = 51.
QRect TDrawGrid::cellRect(int col, int row) const {
  int x = 1, y = 1;
  for (int c = 0; c < col; ++c) x += colWidths_[size_t(c)] + 1;
  for (int r = 0; r < row; ++r) y += rowHeights_[size_t(r)] + 1;
  return QRect(x, y, colWidths_[size_t(col)], rowHeights_[size_t(row)]);
}

// This is a linear scan. A point on a grid line or on the border matches no cell, returns false
// and leaves *col and *row unchanged.
bool TDrawGrid::cellAt(const QPoint& p, int* col, int* row) const {
  for (int r = 0; r < int(rowHeights_.size()); ++r)
    for (int c = 0; c < int(colWidths_.size()); ++c)
      if (cellRect(c, r).contains(p)) {
        *col = c;
        *row = r;
        return true;
      }
  return false;
}

void TDrawGrid::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The Mid colour fills the whole widget, and the cells are painted over it, so what stays
  // visible between them forms the grid lines.
  p.fillRect(rect(), palette().color(QPalette::Mid));
  for (int r = 0; r < int(rowHeights_.size()); ++r)
    for (int c = 0; c < int(colWidths_.size()); ++c) {
      const QRect cell = cellRect(c, r);
      // save and restore bracket the clip, so each cell's callback starts from the same painter
      // state and clips do not pile up across cells.
      p.save();
      p.setClipRect(cell);
      if (onDrawCell) onDrawCell(p, c, r, cell);
      p.restore();
    }
}

void TDrawGrid::mousePressEvent(QMouseEvent* e) {
  int col = 0, row = 0;
  // Any button is passed on, but only when a handler is set and the press falls inside a cell.
  if (onMouseDown && cellAt(e->position().toPoint(), &col, &row)) onMouseDown(e->button(), col, row);
}

// ---- TfrmMain: creation --------------------------------------------------------------------

TfrmMain::TfrmMain(const QStringList& args, QWidget* parent, const std::string& settingsPath)
    : QMainWindow(parent), settingsPath_(settingsPath) {
  // FormCreate
  createControls();
  // The order matters. createControls makes kd_ and the toolbars, createActions connects menu
  // items to kd_ and fills tolMain, and the connect below needs mnuEMeasure from createActions.
  createActions();
  createLayerGrid();
  setAcceptDrops(true);
  connect(kd_, &TkdFrameView::measureModeChanged, mnuEMeasure, &QAction::setChecked);
  connect(kd_, &TkdFrameView::measured, this, &TfrmMain::measured);
  // FormShow
  readSettings(args);
}

// Saving here records the window's position and size as it was when closed.
TfrmMain::~TfrmMain() { writeSettings(); }

TkdFrame& TfrmMain::Frame() { return kd_->Frame(); }

const w32::Surface& TfrmMain::PaintBitmap() const { return pnlPaint_->PaintBitmap(); }

void TfrmMain::createControls() {
  setObjectName("frmMain");
  setWindowTitle("ox");
  setWindowIcon(ProgramWindowIcon());

  // colMain is the band at the top: the main toolbar, the layer toolbar, a stretch, then the
  // program icon.
  colMain = new QWidget(this);
  colMain->setObjectName("colMain");
  tolMain = new QToolBar(colMain);
  tolMain->setObjectName("tolMain");
  tolMain->setMovable(false);
  tolMain->setIconSize(QSize(24, 24));
  tolLayer = new QToolBar(colMain);
  tolLayer->setObjectName("tolLayer");
  tolLayer->setMovable(false);
  pnlLayer = new QWidget(tolLayer);
  pnlLayer->setObjectName("pnlLayer");
  dgrLayer = new TDrawGrid(9, 2, pnlLayer);
  dgrLayer->setObjectName("dgrLayer");
  dgrLayer->setToolTip(tr("表示レイアの変更"));
  pnlIcon = new QFrame(colMain);
  pnlIcon->setObjectName("pnlIcon");
  pnlIcon->setFixedWidth(36);
  imgIcon = new QLabel(pnlIcon);
  imgIcon->setObjectName("imgIcon");
  imgIcon->setAlignment(Qt::AlignCenter);
  // Clicks on the icon are handled in eventFilter.
  imgIcon->installEventFilter(this);

  pnlMain = new QFrame(this);
  pnlMain->setObjectName("pnlMain");
  pnlMain->setFrameStyle(QFrame::Box | QFrame::Plain);
  pnlMain->setLineWidth(1);
  kd_ = new TkdFrameView(pnlMain);
  kd_->setObjectName("kd");
  // Both views share the central column with stretch 1; only one is visible at a time, as
  // ApplyViewState decides.
  pnlPaint_ = new TPaintView(this);
  pnlPaint_->setObjectName("pnlPaint");

  auto* layerBox = new QHBoxLayout(pnlLayer);
  layerBox->setContentsMargins(2, 0, 2, 0);
  layerBox->addWidget(dgrLayer);
  tolLayer->addWidget(pnlLayer);
  auto* iconBox = new QVBoxLayout(pnlIcon);
  iconBox->setContentsMargins(0, 0, 0, 0);
  iconBox->addWidget(imgIcon);
  auto* bands = new QHBoxLayout(colMain);
  bands->setContentsMargins(2, 2, 2, 2);
  bands->setSpacing(6);
  bands->addWidget(tolMain);
  bands->addWidget(tolLayer);
  bands->addStretch(1);
  bands->addWidget(pnlIcon);
  auto* viewBox = new QVBoxLayout(pnlMain);
  viewBox->setContentsMargins(1, 1, 1, 1);
  viewBox->addWidget(kd_);

  auto* central = new QWidget(this);
  auto* top = new QVBoxLayout(central);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  top->addWidget(colMain);
  top->addWidget(pnlMain, 1);
  top->addWidget(pnlPaint_, 1);
  setCentralWidget(central);
  pnlPaint_->hide();
  // Starting size, used unless readSettings finds a stored width and height.
  resize(632, 434 + 60);
}

void TfrmMain::createActions() {
  // tr runs here, at build time, on strings that callers mark with QT_TR_NOOP.
  auto item = [this](QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(tr(caption));
    a->setObjectName(name);
    return a;
  };
  // The button is made from the same QAction as the menu item, so enabling or disabling one also
  // covers the other.
  auto button = [this](QAction* a, const char* name, const char* caption, const char* hint,
                       int image) {
    a->setIconText(tr(caption));
    a->setToolTip(tr(hint));
    a->setIcon(ToolIcon(image));
    tolMain->addAction(a);
    // widgetForAction only returns the button after addAction has made it.
    tolMain->widgetForAction(a)->setObjectName(name);
  };

  mnuFile = menuBar()->addMenu(tr("ファイル(&F)"));
  mnuFile->setObjectName("mnuFile");
  mnuFOpen = item(mnuFile, "mnuFOpen", QT_TR_NOOP("開く(&O)..."));
  mnuFOpen->setShortcut(QKeySequence("Ctrl+O"));
  connect(mnuFOpen, &QAction::triggered, this, &TfrmMain::mnuFOpenClick);
  mnuFClose = item(mnuFile, "mnuFClose", QT_TR_NOOP("閉じる(&C)"));
  mnuFClose->setShortcut(QKeySequence("Ctrl+W"));
  mnuFClose->setEnabled(false);
  connect(mnuFClose, &QAction::triggered, this, &TfrmMain::mnuFCloseClick);
  mnuFSaveMeta = item(mnuFile, "mnuFSaveMeta", QT_TR_NOOP("名前を付けて保存(&A)..."));
  mnuFSaveMeta->setShortcut(QKeySequence("Ctrl+S"));
  mnuFSaveMeta->setEnabled(false);
  connect(mnuFSaveMeta, &QAction::triggered, this, &TfrmMain::mnuFSaveMetaClick);
  mnuFPrint = item(mnuFile, "mnuFPrint", QT_TR_NOOP("印刷(&P)..."));
  mnuFPrint->setShortcut(QKeySequence("Ctrl+P"));
  mnuFPrint->setEnabled(false);  // its button starts off, and they share the action
  connect(mnuFPrint, &QAction::triggered, this, &TfrmMain::mnuFPrintClick);
  mnuFDelreg = item(mnuFile, "mnuFDelreg", QT_TR_NOOP("レジストリ情報の削除(&R)"));
  connect(mnuFDelreg, &QAction::triggered, this, &TfrmMain::mnuFDelregClick);
  mnuFile->addSeparator();
  mnuFExit = item(mnuFile, "mnuFExit", QT_TR_NOOP("終了(&X)"));
  mnuFExit->setShortcut(QKeySequence("Ctrl+Q"));
  connect(mnuFExit, &QAction::triggered, this, &TfrmMain::mnuFExitClick);
  // Separator above the recent files; ShowHistory shows it once History1 is set.
  mnuFHistoryN = mnuFile->addSeparator();
  mnuFHistoryN->setObjectName("mnuFHistoryN");
  mnuFHistoryN->setVisible(false);
  // Four recent-file items, tags 1 to 4, each passing its number to mnuFHistoryClick.
  for (int k = 1; k <= 4; ++k) {
    QAction* h = mnuFile->addAction(QString());
    h->setObjectName(QString("mnuFHistory%1").arg(k));
    h->setData(k);  // the tag
    h->setVisible(false);
    connect(h, &QAction::triggered, this, [this, k] { mnuFHistoryClick(k); });
    mnuFHistory[size_t(k - 1)] = h;
  }

  mnuEdit = menuBar()->addMenu(tr("編集(&E)"));
  mnuEdit->setObjectName("mnuEdit");
  mnuESelect = item(mnuEdit, "mnuESelect", QT_TR_NOOP("範囲選択(&S)"));
  mnuESelect->setEnabled(false);
  connect(mnuESelect, &QAction::triggered, this, &TfrmMain::mnuESelectClick);
  mnuECopyTo = item(mnuEdit, "mnuECopyTo", QT_TR_NOOP("コピー(&C)..."));
  mnuECopyTo->setShortcut(QKeySequence("Ctrl+C"));
  mnuECopyTo->setEnabled(false);
  connect(mnuECopyTo, &QAction::triggered, this, &TfrmMain::mnuECopyToClick);
  mnuEdit->addSeparator();
  mnuEFind = item(mnuEdit, "mnuEFind", QT_TR_NOOP("文字の検索(&F)..."));
  mnuEFind->setShortcut(QKeySequence("Ctrl+F"));
  mnuEFind->setEnabled(false);
  connect(mnuEFind, &QAction::triggered, this, &TfrmMain::mnuEFindClick);
  mnuEMeasure = item(mnuEdit, "mnuEMeasure", QT_TR_NOOP("距離の測定(&M)"));
  mnuEMeasure->setShortcut(QKeySequence("Ctrl+M"));
  mnuEMeasure->setCheckable(true);
  mnuEMeasure->setEnabled(false);
  connect(mnuEMeasure, &QAction::triggered, this, &TfrmMain::mnuEMeasureClick);

  mnuView = menuBar()->addMenu(tr("表示(&V)"));
  mnuView->setObjectName("mnuView");
  mnuVJwc = item(mnuView, "mnuVJwc", QT_TR_NOOP("JWC編集画面(&E)"));
  mnuVJwc->setShortcut(QKeySequence(Qt::Key_F7));
  mnuVJwc->setCheckable(true);
  connect(mnuVJwc, &QAction::triggered, this, &TfrmMain::tbnChangeClick);
  mnuVPaint = item(mnuView, "mnuVPaint", QT_TR_NOOP("ペイント編集画面(&P)"));
  mnuVPaint->setShortcut(QKeySequence(Qt::Key_F8));
  mnuVPaint->setCheckable(true);
  connect(mnuVPaint, &QAction::triggered, this, &TfrmMain::tbnChangeClick);
  mnuView->addSeparator();
  // The "\t+" only shows the key in the menu; no shortcut is set on these three items.
  mnuVZoomIn = item(mnuView, "mnuVZoomIn", QT_TR_NOOP("拡大(&I)\t+"));
  connect(mnuVZoomIn, &QAction::triggered, kd_, &TkdFrameView::ZoomIn);
  mnuVZoomOut = item(mnuView, "mnuVZoomOut", QT_TR_NOOP("縮小(&O)\t-"));
  connect(mnuVZoomOut, &QAction::triggered, kd_, &TkdFrameView::ZoomOut);
  mnuVZoomAll = item(mnuView, "mnuVZoomAll", QT_TR_NOOP("全体表示(&W)\tHome"));
  connect(mnuVZoomAll, &QAction::triggered, kd_, &TkdFrameView::ZoomAll);
  mnuVFullScreen = item(mnuView, "mnuVFullScreen", QT_TR_NOOP("全画面表示(&U)"));
  mnuVFullScreen->setShortcut(QKeySequence(Qt::Key_F11));
  mnuVFullScreen->setCheckable(true);
  connect(mnuVFullScreen, &QAction::triggered, this, &TfrmMain::mnuVFullScreenClick);
  mnuView->addSeparator();
  mnuVKdRun = item(mnuView, "mnuVKdRun", QT_TR_NOOP("&de/32 zir Iru の起動"));
  connect(mnuVKdRun, &QAction::triggered, this, &TfrmMain::mnuVKdRunClick);
  mnuVJwRun = item(mnuView, "mnuVJwRun", QT_TR_NOOP("&JW_CAD の起動"));
  connect(mnuVJwRun, &QAction::triggered, this, &TfrmMain::mnuVJwRunClick);
  mnuView->addSeparator();
  mnuVSetting = item(mnuView, "mnuVSetting", QT_TR_NOOP("環境設定(&S)..."));
  connect(mnuVSetting, &QAction::triggered, this, &TfrmMain::mnuVSettingClick);

  mnuHelp = menuBar()->addMenu(tr("ヘルプ(&H)"));
  mnuHelp->setObjectName("mnuHelp");
  mnuHHelp = item(mnuHelp, "mnuHHelp", QT_TR_NOOP("ox ヘルプ(&H)"));
  mnuHHelp->setShortcut(QKeySequence(Qt::Key_F1));
  connect(mnuHHelp, &QAction::triggered, this, &TfrmMain::mnuHHelpClick);
  mnuHKdvcl = item(mnuHelp, "mnuHKdvcl", QT_TR_NOOP("&Powered By ru/REZ..."));
  connect(mnuHKdvcl, &QAction::triggered, this, &TfrmMain::mnuHKdvclClick);
  mnuHelp->addSeparator();
  mnuHAbout = item(mnuHelp, "mnuHAbout", QT_TR_NOOP("バージョン情報(&A)..."));
  connect(mnuHAbout, &QAction::triggered, this, &TfrmMain::mnuHAboutClick);

  // The tool bar: one action serves a menu item and its button.
  button(mnuFOpen, "tbnOpen", QT_TR_NOOP("開く"), QT_TR_NOOP("ファイルを開く"), 0);
  button(mnuFSaveMeta, "tbnSaveAs", QT_TR_NOOP("保存"), QT_TR_NOOP("ファイルに保存"), 2);
  button(mnuFPrint, "tbnPrint", QT_TR_NOOP("印刷"), QT_TR_NOOP("印刷"), 13);
  button(mnuECopyTo, "tbnCopyTo", QT_TR_NOOP("コピー"), QT_TR_NOOP("クリップボードにコピー"), 3);
  // tbnChange has no menu item of its own; mnuVJwc and mnuVPaint call the same tbnChangeClick.
  tbnChange = new QAction(this);
  tbnChange->setObjectName("actChange");
  connect(tbnChange, &QAction::triggered, this, &TfrmMain::tbnChangeClick);
  button(tbnChange, "tbnChange", QT_TR_NOOP("ペイント"), QT_TR_NOOP("画面表示の切替え"), 8);
  tolMain->addSeparator()->setObjectName("tbnN0");
  // tbnSelect starts disabled and is checkable. Its checked state is set by setSelectionButton and
  // ApplyViewState, not only by clicks.
  tbnSelect = new QAction(this);
  tbnSelect->setObjectName("actSelect");
  tbnSelect->setCheckable(true);
  tbnSelect->setEnabled(false);
  connect(tbnSelect, &QAction::triggered, this, &TfrmMain::mnuESelectClick);
  button(tbnSelect, "tbnSelect", QT_TR_NOOP("範囲選択"), QT_TR_NOOP("範囲選択"), 1);
}

void TfrmMain::createLayerGrid() {
  // The design size of the grid gives its cells; column 0 is three wide.
  const int designWidth = 222, designHeight = 38;
  // (38 − 2) / 2 = 18 pixels per row.
  const int rowHeight = (designHeight - 2) / 2;
  // (222 − 2) / 11 − 1 = 19 pixels per column, so column 0 is 57 wide. The grid then measures 1 +
  // 58 + 8 × 20 = 219 by 1 + 2 × 19 = 39. The eight entry columns across two rows give entries 0
  // to 15.
  const int colWidth = (designWidth - 2) / 11 - 1;
  dgrLayer->setDefaultSizes(colWidth, rowHeight);
  dgrLayer->setColWidth(0, colWidth * 3);
  dgrLayer->onDrawCell = [this](QPainter& p, int col, int row, const QRect& cell) {
    dgrLayerDrawCell(p, col, row, cell);
  };
  dgrLayer->onMouseDown = [this](Qt::MouseButton b, int col, int row) {
    dgrLayerMouseDown(b, col, row);
  };
}

void TfrmMain::readSettings(const QStringList& args) {
  ox::TConvertSettings& s = ox::ConvertSettings();
  // ProgramDir is set before LoadSettings reads the file.
  s.ProgramDir = ox::ProgramDirectory();
  ox::LoadSettings(s, settingsPath_);
  ApplyToolbarOptions();
  ApplyViewColours();
  ShowHistory();
  mnuFDelreg->setVisible(RegistryInformationExists());
  // Without a primary screen, a 1024 × 768 area stands in for the bounds check below.
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
  QPoint pos = this->pos();
  // A stored coordinate at or beyond the screen's width or height is dropped, and Qt's default
  // position is kept for that axis.
  if (s.WindowLeft < screen.width()) pos.setX(s.WindowLeft);
  if (s.WindowTop < screen.height()) pos.setY(s.WindowTop);
  move(pos);
  // The size is applied only when both stored values are positive, so missing settings keep the
  // size from createControls.
  if (s.WindowWidth > 0 && s.WindowHeight > 0) resize(s.WindowWidth, s.WindowHeight);
  viewState_ = 0;
  // The drawing view takes its place in the window before a drawing fits into it.
  layout()->activate();
  centralWidget()->layout()->activate();
  pnlMain->layout()->activate();
  kd_->SyncSize();
  // The file named on the command line opens once the window is on the
  // screen, so that a message about it has the window behind it.
  if (!args.isEmpty()) commandLineFile_ = args.first();
  ApplyViewState();
}

void TfrmMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The lambda is queued, so OpenFile runs after the show has finished.
  if (commandLineFile_.isEmpty()) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The stored name is cleared before opening, so a later showEvent, for example after the
        // window is restored, does not open it again.
        const QString path = commandLineFile_;
        commandLineFile_.clear();
        if (!path.isEmpty()) OpenFile(path);
      },
      Qt::QueuedConnection);
}

void TfrmMain::writeSettings() {
  ox::TConvertSettings& s = ox::ConvertSettings();
  s.WindowLeft = x();
  s.WindowTop = y();
  s.WindowWidth = width();
  s.WindowHeight = height();
  std::string err;
  // A failed save is only printed to stderr, since the window is already closing.
  if (!ox::SaveSettings(s, settingsPath_).report(&err)) std::fprintf(stderr, "ox: %s\n", err.c_str());
}

// ---- Operations ------------------------------------------------------------------------------

bool TfrmMain::OpenFile(const QString& path) {
  // The suffix is compared in upper case, so "plan.Jww" counts as "JWW".
  const QString ext = QFileInfo(path).suffix().toUpper();
  const std::string local = ToLocalPath(path);
  // Both drawing formats go through the kernel's one read: the file's first
  // bytes tell a JWW drawing from a JWC one.
  if (ext == "JWC" || ext == "JWW") {
    if (!openDrawing(path)) return false;
  } else if (ext == "EMF" || ext == "JPG" || ext == "BMP") {
    w32::Surface bitmap;
    if (const w32::Status st = ox::LoadPictureFile(local, ext == "EMF", bitmap); !st.ok()) {
      openFailed(path, st.reason());
      return false;
    }
    showPicture(bitmap);
  } else {
    appMessage(tr("このファイルを開くことはできません"));
    return false;
  }
  // setDocument picks drawingPath_ or picturePath_ from the viewState_ that openDrawing or
  // showPicture has just set.
  setDocument(path);
  // The history keeps the local-path bytes, the same form the settings file stores.
  PushHistory(local);
  ShowHistory();
  ApplyViewState();
  return true;
}

namespace {

// A part of a drawing file as the user reads it.
QString partName(kd::FilePart p) {
  using P = kd::FilePart;
  switch (p) {
    case P::Header: return QCoreApplication::translate("TfrmMain", "ヘッダー");
    case P::GroupScales: return QCoreApplication::translate("TfrmMain", "グループの縮尺");
    case P::LayerBlock: return QCoreApplication::translate("TfrmMain", "レイヤーの設定");
    case P::LineA: return QCoreApplication::translate("TfrmMain", "ヘッダーの A 行");
    case P::LineB: return QCoreApplication::translate("TfrmMain", "ヘッダーの B 行");
    case P::LineC: return QCoreApplication::translate("TfrmMain", "ヘッダーの C 行");
    case P::Lines: return QCoreApplication::translate("TfrmMain", "線");
    case P::Circles: return QCoreApplication::translate("TfrmMain", "円・円弧");
    case P::Texts: return QCoreApplication::translate("TfrmMain", "文字");
    case P::Points: return QCoreApplication::translate("TfrmMain", "点");
    default: return QCoreApplication::translate("TfrmMain", "データ");
  }
}

// A JWC drawing the reader refused although it begins as one: where and why,
// as jwcinfo --check says it. Empty for a refusal the kernel's own message
// says well enough (no drawing at all, a file that cannot be opened).
QString damagedDrawingText(const QString& path, const kd::ReadReport& r) {
  // Only a report with signature 1 whose code is neither OK nor cannot-open gets a text of its
  // own; any other report gives empty.
  if (r.signature != 1 || r.code == kd::kReadOk || r.code == kd::kReadCannotOpen) return {};
  const QString name = QFileInfo(path).fileName();
  const QString head = QCoreApplication::translate("TfrmMain", "図面ファイル「%1」は壊れているため、開けません。\n").arg(name);
  // For the A line, the field names which count was wrong.
  if (r.code == kd::kReadNotDrawing && r.part == kd::FilePart::LineA) {
    const QString field = QString::fromLatin1(r.field, int(strnlen(r.field, sizeof r.field)));
    // "A1" is lines, "A2" circles and arcs, "A3" texts, and any other field is points.
    const QString what = field == "A1" ? QCoreApplication::translate("TfrmMain", "線") : field == "A2" ? QCoreApplication::translate("TfrmMain", "円・円弧") : field == "A3" ? QCoreApplication::translate("TfrmMain", "文字") : QCoreApplication::translate("TfrmMain", "点");
    // A negative count gets a short message; the remaining A-line case is a count that needs more
    // bytes than the file has.
    if (r.value < 0)
      return head + QCoreApplication::translate("TfrmMain", "ヘッダーの A 行 (%1 バイト目) の%2の数 (%3) が負の数です。").arg(r.offset).arg(what).arg(field);
    return head + QCoreApplication::translate("TfrmMain", "ヘッダーの A 行 (%1 バイト目) は%2を %3 個 (%4) としていますが、ファイルは %5 バイトで、"
                    "%2の部分の途中で終わっています (%6 バイトが必要、入るのは %7 個まで)。")
                      .arg(r.offset).arg(what).arg(r.value).arg(field).arg(r.fileSize).arg(r.needed).arg(r.limit);
  }
  if (r.code == kd::kReadTextBuffer)
    return head + QCoreApplication::translate("TfrmMain", "ヘッダーの C 行 (%1 バイト目) の文字バッファーの大きさ (%2 バイト) が範囲外です。")
                      .arg(r.offset).arg(r.value);
  if (r.code == kd::kReadTooShort)
    return head + QCoreApplication::translate("TfrmMain", "ファイルは %1 バイトで、%2 (%3 バイト目から) の途中で終わっています。")
                      .arg(r.fileSize).arg(partName(r.part)).arg(r.offset);
  // Other codes give empty, so openDrawing shows the kernel's own held boxes instead.
  return {};
}

}  // namespace

bool TfrmMain::openDrawing(const QString& path) {
  // The state is set first, so setDocument stores into drawingPath_ whether or not the read
  // succeeds.
  viewState_ = 1;
  ox::ConvertSettings().CurrentDir = folderOf(path);
  const QFileInfo fi(path);
  // The default save name swaps the extension: "/d/plan.jww" gives "/d/plan.emf". completeBaseName
  // keeps inner dots, so "a.b.jww" gives "a.b.emf".
  LastSaveName = fi.path() + "/" + fi.completeBaseName() + ".emf";
  // Measuring and the find dialog belong to the previous drawing, so they are ended before the new
  // one loads.
  kd_->SetMeasureMode(false);
  if (frmFind_) frmFind_->hide();
  Frame().SetJWCFileName(ToLocalPath(path));
  // The kernel's boxes wait: a damaged drawing is told in full by ours.
  std::vector<TQtHost::THeldBox> held;
  // When the host is not a TQtHost, the cast gives null, nothing is held, and the kernel's boxes
  // show as they happen.
  auto* host = dynamic_cast<TQtHost*>(&w32::GetHost());
  if (host) host->HoldMessageBoxes(&held);
  Frame().OpenJWC();
  // Passing nullptr stops the holding; this must come right after OpenJWC so later boxes are not
  // swallowed.
  if (host) host->HoldMessageBoxes(nullptr);
  const kd::ReadReport report = Frame().LastRead();
  const QString damaged = damagedDrawingText(path, report);
  // The user sees either our full explanation or the replayed kernel boxes, never both.
  if (!damaged.isEmpty()) appMessage(damaged);
  else
    for (const TQtHost::THeldBox& b : held) w32::MessageBoxA(0, b.Text.c_str(), b.Caption.c_str(), b.Type);
  // Styles 1 to 10 go into the slots of the same number; slot 0 is not written here.
  for (int i = 1; i <= 10; ++i) Frame().GetTextStyle(i, textStyles_[size_t(i)]);
  Frame().SelectCancel();
  // On failure the window stays in state 1 with no document. Returning false keeps OpenFile from
  // adding the file to the history.
  if (report.code != kd::kReadOk) {
    // The window is in the drawing view all the same, without a document.
    setDocument({});
    ApplyViewState();
    return false;
  }
  return true;
}

// The file the current view shows: the drawing, or the picture's own file
// (a converted selection goes by its drawing's name).
void TfrmMain::setDocument(const QString& path) {
  // An empty path stays empty, which clears the name; otherwise the path is made absolute.
  const QString full = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
  (viewState_ == 2 ? picturePath_ : drawingPath_) = full;
  updateTitle();
}

void TfrmMain::updateTitle() {
  // State 0 shows no name, even if drawingPath_ still holds one.
  const QString path = viewState_ == 2 ? picturePath_ : viewState_ == 1 ? drawingPath_ : QString();
  documentName_ = path.isEmpty() ? QString() : QFileInfo(path).fileName();
  // The print code reads the same path through PrintDocumentPath.
  PrintDocumentPath() = path;
  setWindowTitle(documentName_.isEmpty() ? QString("ox") : documentName_ + tr(" — ox"));
}

void TfrmMain::openFailed(const QString& path, const std::string& why) {
  QString text = tr("ファイル「%1」を開けませんでした。").arg(QFileInfo(path).fileName());
  // The reader's reason, if there is one, goes on a second line.
  if (!why.empty()) text += "\n" + QString::fromUtf8(why.c_str());
  appMessage(text);
}

void TfrmMain::showPicture(const w32::Surface& bitmap) {
  viewState_ = 2;
  // showPicture only loads the picture; ApplyViewState, called after it, makes the paint view
  // visible.
  pnlPaint_->SetPicture(bitmap);  // also the undo base, at magnification 1
  applyOutputStates();
}

void TfrmMain::ApplyViewState() {
  const uint8_t s = viewState_;
  pnlMain->setVisible(s != 2);
  pnlPaint_->setVisible(s == 2);
  tolLayer->setVisible(s == 1);
  // In state 0 the selection items keep whatever enabled state they had before.
  if (s == 1) {
    mnuESelect->setEnabled(true);
    tbnSelect->setEnabled(true);
    tbnSelect->setChecked(false);
  } else if (s == 2) {
    mnuESelect->setEnabled(false);
    tbnSelect->setEnabled(false);
  }
  // applyOutputStates runs before the rest. In the drawing view it turns the output actions off,
  // and only setSelectionButton turns them on again.
  applyOutputStates();
  updateTitle();
  mnuFClose->setEnabled(s != 0);
  mnuEFind->setEnabled(s == 1);
  mnuEMeasure->setEnabled(s == 1);
  for (QAction* a : {mnuVZoomIn, mnuVZoomOut, mnuVZoomAll}) a->setEnabled(s == 1);
  if (s != 1) {
    kd_->SetMeasureMode(false);
    if (frmFind_) frmFind_->hide();
  }
  mnuVJwc->setChecked(s == 1);
  mnuVPaint->setChecked(s == 2);
  mnuVKdRun->setEnabled(s == 1);
  mnuVJwRun->setEnabled(s == 1);
  // In the paint view the switch button shows the way back to the drawing view (text "ru/REZ",
  // icon 12); otherwise it shows the paint view (icon 8).
  tbnChange->setIconText(s == 2 ? "ru/REZ" : tr("ペイント"));
  tbnChange->setIcon(ToolIcon(s == 2 ? 12 : 8));
  if (s == 1) dgrLayer->update();
}

// Save, print and copy act on the paint view's picture, or on a selection of
// the drawing view (setSelectionButton); without either they are off.
void TfrmMain::applyOutputStates() {
  // The outputs need both the paint view and a loaded picture; an empty paint view leaves them
  // off.
  const bool outputs = viewState_ == 2 && pnlPaint_->HasPicture();
  mnuFSaveMeta->setEnabled(outputs);  // also tbnSaveAs
  mnuFPrint->setEnabled(outputs);     // also tbnPrint
  mnuECopyTo->setEnabled(outputs);    // also tbnCopyTo
}

// The new path goes first, earlier copies of it are dropped, and blank slots are kept. For
// example, [A, B, C, D] with C pushed becomes [C, A, B, D], and E pushed onto [A, B, "", ""] gives
// [E, A, B, ""].
void TfrmMain::PushHistory(const std::string& path) {
  ox::TConvertSettings& s = ox::ConvertSettings();
  std::vector<std::string> list{path};
  for (const std::string* h : {&s.History1, &s.History2, &s.History3, &s.History4})
    if (*h != path || h->empty()) list.push_back(*h);
  // Cutting the list back to four drops the oldest entry when a new path was added.
  list.resize(4);
  s.History1 = list[0];
  s.History2 = list[1];
  s.History3 = list[2];
  s.History4 = list[3];
}

void TfrmMain::ShowHistory() {
  const ox::TConvertSettings& s = ox::ConvertSettings();
  const std::string* entries[4] = {&s.History1, &s.History2, &s.History3, &s.History4};
  for (int k = 0; k < 4; ++k) {
    QAction* a = mnuFHistory[size_t(k)];
    if (entries[k]->empty()) {
      a->setVisible(false);
      continue;
    }
    // "&1 " makes the digit the item's key, and menuText doubles any "&" in the path.
    a->setText(QString("&%1 ").arg(k + 1) + menuText(FromLocalPath(*entries[k])));
    a->setVisible(true);
  }
  // Only History1 is checked, since entries fill from the top.
  mnuFHistoryN->setVisible(!s.History1.empty());
}

void TfrmMain::ApplyToolbarOptions() {
  const ox::TConvertSettings& s = ox::ConvertSettings();
  colMain->setVisible(s.ViewToolBar);
  if (s.ViewButtonName) {
    pnlIcon->show();
    pnlIcon->setFixedSize(36, 36);
    // The device pixel ratio is passed so the 32-pixel icon stays sharp on high-density screens.
    imgIcon->setPixmap(ProgramIcon(32, devicePixelRatioF()));
  } else {
    pnlIcon->hide();
  }
  tolMain->setToolButtonStyle(s.ViewButtonName ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void TfrmMain::ApplyViewColours() {
  const ox::TConvertSettings& s = ox::ConvertSettings();
  // ScreenColor[0] is the background; entries 1 to 6 are the pen colours.
  Frame().SetBackColor(s.ScreenColor[0]);
  for (int pen = 1; pen <= 6; ++pen) Frame().SetPenColor(pen, s.ScreenColor[size_t(pen)]);
}

void TfrmMain::EndSelection() {
  // As a click on mnuESelect, which is disabled outside the drawing view; a
  // selection that is no longer on is not started again, only its button raised.
  if (!mnuESelect->isEnabled()) return;
  // A live selection is ended the same way a click on the menu item ends it.
  if (Frame().SelectStat() != 0) mnuESelectClick();
  else if (tbnSelect->isChecked()) setSelectionButton(false);
}

// Turning the selection on also turns on save, copy and print, which then act on the selection in
// the drawing view.
void TfrmMain::setSelectionButton(bool down) {
  tbnSelect->setChecked(down);
  mnuFSaveMeta->setEnabled(down);
  mnuECopyTo->setEnabled(down);
  mnuFPrint->setEnabled(down);
}

// ---- Commands --------------------------------------------------------------------------------

void TfrmMain::mnuFOpenClick() {
  // The filter indexes are 1-based, matching kOpenFilter's order.
  const int index = viewState_ == 2 ? kMetafileFilter : kDrawingFilter;
  const QString dir = FromLocalPath(ox::ConvertSettings().CurrentDir);
  QString file;
  // When chooseOpenFile is set, it replaces the file dialog and gets the same folder, filter and
  // index.
  if (chooseOpenFile) {
    file = chooseOpenFile(dir, tr(kOpenFilter), index);
  } else {
    const QStringList filters = tr(kOpenFilter).split(";;");
    // value returns an empty string for an index outside the list.
    QString selected = filters.value(index - 1);
    file = QFileDialog::getOpenFileName(this, QString(), dir, tr(kOpenFilter), &selected);
  }
  if (file.isEmpty()) return;
  // The chosen folder is stored before opening, so the next dialog starts there even if the open
  // fails.
  ox::ConvertSettings().CurrentDir = folderOf(file);
  OpenFile(file);
}

void TfrmMain::mnuFHistoryClick(int tag) {
  const ox::TConvertSettings& s = ox::ConvertSettings();
  const std::string* entries[4] = {&s.History1, &s.History2, &s.History3, &s.History4};
  // A tag outside 1 to 4, or one naming an empty slot, does nothing.
  if (tag < 1 || tag > 4 || entries[tag - 1]->empty()) return;
  const std::string chosen = *entries[tag - 1];
  const QString path = FromLocalPath(chosen);
  if (!QFileInfo::exists(path)) {
    // Gone since: off the list, the others move up.
    ox::TConvertSettings& st = ox::ConvertSettings();
    // The missing file is removed and the others keep their order, with blanks at the end: [A, B,
    // C, D] without B becomes [A, C, D, ""].
    std::vector<std::string> list;
    for (const std::string* h : {&st.History1, &st.History2, &st.History3, &st.History4})
      if (!h->empty() && *h != chosen) list.push_back(*h);
    list.resize(4);
    st.History1 = list[0];
    st.History2 = list[1];
    st.History3 = list[2];
    st.History4 = list[3];
    ShowHistory();
    appMessage(tr("ファイル「%1」が見つかりません。\n最近使ったファイルの一覧から外しました。").arg(path));
    return;
  }
  OpenFile(path);
}

void TfrmMain::mnuFSaveMetaClick() {
  // In the drawing view, LastSaveName (set by openDrawing) and LastExportKind are passed with the
  // text styles.
  if (viewState_ == 2) SavePaintAs(this, pnlPaint_->PaintBitmap());
  else SaveDrawingAs(this, Frame(), textStyles_, LastSaveName, LastExportKind);
  // Each output command ends a drawing selection afterwards; in the paint view mnuESelect is
  // disabled, so nothing happens there.
  EndSelection();
}

void TfrmMain::mnuFPrintClick() {
  if (viewState_ == 2) PrintBitmap(this, pnlPaint_->PaintBitmap());
  else PrintDrawing(this, Frame(), textStyles_);
  EndSelection();
}

void TfrmMain::mnuECopyToClick() {
  // The paint view's picture goes at once; the drawing view asks first.
  if (viewState_ == 2) CopyBitmap(pnlPaint_->PaintBitmap());
  else CopyDrawing(this, Frame(), textStyles_, LastExportKind);
  EndSelection();
}

void TfrmMain::mnuFDelregClick() {
  DeleteRegistryInformation();
  // The item stays visible only if registry information still exists after the delete.
  mnuFDelreg->setVisible(RegistryInformationExists());
}

void TfrmMain::mnuFExitClick() { close(); }

void TfrmMain::mnuFCloseClick() { CloseDrawing(); }

// Measuring, find and selection are ended before the drawing is reset. Setting state 0 before
// setDocument makes the empty path clear drawingPath_.
void TfrmMain::CloseDrawing() {
  kd_->SetMeasureMode(false);
  if (frmFind_) frmFind_->hide();
  EndSelection();
  Frame().SetJWCFileName({});
  Frame().ResetDrawing();
  viewState_ = 0;
  setDocument({});
  ApplyViewState();
}

void TfrmMain::mnuEFindClick() {
  if (viewState_ != 1) return;
  // The find dialog is made once; its position is set only then, so later shows keep wherever the
  // user moved it.
  if (!frmFind_) {
    frmFind_ = new TfrmFind(this, *kd_);
    // Beside the drawing rather than over the middle, where the found text shows.
    const QPoint corner = kd_->mapToGlobal(QPoint(kd_->width() - frmFind_->width() - 16, 16));
    frmFind_->move(corner);
  }
  frmFind_->show();
  frmFind_->raise();
  frmFind_->activateWindow();
}

void TfrmMain::mnuEMeasureClick() {
  if (viewState_ != 1) return;
  // Turning measuring on ends a selection first; turning it off leaves selection alone.
  if (!kd_->MeasureMode()) EndSelection();
  kd_->SetMeasureMode(!kd_->MeasureMode());
  if (kd_->MeasureMode())
    statusBar()->showMessage(tr("測定: 2 点をクリックしてください (Esc で終了)"));
  else
    statusBar()->clearMessage();
}

void TfrmMain::measured(double distance, double angle) {
  // Both values show two decimals: 12.3456 becomes "12.35".
  const QString text = tr("距離 %1 mm  角度 %2°").arg(distance, 0, 'f', 2).arg(angle, 0, 'f', 2);
  statusBar()->showMessage(text);
}

void TfrmMain::mnuVFullScreenClick() {
  if (isFullScreen()) showNormal();
  else showFullScreen();
  // The check mark reads the window's state after the change rather than flipping it.
  mnuVFullScreen->setChecked(isFullScreen());
}

void TfrmMain::keyPressEvent(QKeyEvent* e) {
  // Keys the drawing view knows reach it wherever the focus is in the window.
  if (viewState_ == 1 && kd_->isVisible() && QApplication::focusWidget() != kd_) {
    QApplication::sendEvent(kd_, e);
    if (e->isAccepted()) return;
  }
  QMainWindow::keyPressEvent(e);
}

void TfrmMain::mnuESelectClick() {
  // A nonzero SelectStat means a selection is active, so this click cancels it; otherwise it
  // starts one.
  if (Frame().SelectStat() != 0) {
    Frame().SelectCancel();
    setSelectionButton(false);
  } else {
    Frame().SelectExec();
    setSelectionButton(true);
  }
}

void TfrmMain::tbnChangeClick() {
  if (viewState_ == 2) {
    // Leaving the paint view goes back to the drawing view when the kernel still has a file name,
    // otherwise to state 0.
    viewState_ = Frame().JWCFileName().empty() ? 0 : 1;
  } else {
    const bool selecting = tbnSelect->isChecked();
    viewState_ = 2;
    // With a selection active, the selection is converted into the picture; if that fails or is
    // cancelled, the window stays in the drawing view. Without a selection, the paint view shows
    // whatever picture it already holds.
    if (selecting) {
      if (!convertSelection()) viewState_ = 1;
      EndSelection();
    }
  }
  ApplyViewState();
}

// The scale dialog, then the selected part drawn into the paint view; false
// when cancelled or when nothing could be drawn.
bool TfrmMain::convertSelection() {
  TfrmToPaint dlg(this);
  // The drawing's scale is cut toward zero, so 50.7 gives 50.
  const int32_t drawingScale = int32_t(std::trunc(Frame().NowScale()));
  dlg.setScale(drawingScale);
  // execDialog, when set, replaces the modal exec.
  const int result = execDialog ? execDialog(dlg) : dlg.exec();
  if (result != QDialog::Accepted) return false;
  w32::Metafile mf;
  // The progress box's callback goes into BuildMetafile, and a cancel there ends the conversion
  // with no message.
  TLongWork work(this, tr("ペイント編集画面に変換しています..."));
  const ox::TBuildInfo info = ox::BuildMetafile(Frame(), textStyles_, ox::ConvertSettings(), drawingScale,
                                                dlg.scale(), mf, ox::ExportStreams(), work.Callback());
  if (work.Cancelled()) return false;
  w32::Surface bitmap;
  if (!info.Status.ok()) {
    // An unsupported status is reported as a scale of zero or less; any other failure asks for a
    // larger scale.
    appMessage(info.Status.code() == w32::StatusCode::unsupported  // an output scale below 1
                   ? tr("縮尺に 0 以下を指定することはできません。")
                   : tr("選択した範囲は、この縮尺では図にできません。縮尺を大きくしてください。"));
    return false;
  }
  if (const w32::Status drawn = ox::DrawMetafileToBitmap(mf, bitmap); !drawn.ok()) {
    appMessage(tr("選択した範囲を図にできませんでした。\n") + QString::fromUtf8(drawn.reason().c_str()));
    return false;
  }
  showPicture(bitmap);
  // showPicture does not set a path, so the picture takes the drawing's path; the ApplyViewState
  // that follows puts it in the title.
  picturePath_ = drawingPath_;
  return true;
}

// Index 0 serves this item and index 1 serves mnuVJwRun.
void TfrmMain::mnuVKdRunClick() { RunRelatedProgram(this, Frame(), 0); }

void TfrmMain::mnuVJwRunClick() { RunRelatedProgram(this, Frame(), 1); }

void TfrmMain::mnuVSettingClick() {
  if (EditSettings(this)) {
    ApplyToolbarOptions();
    ApplyViewColours();
  }
  // The drawing is redrawn even when the settings dialog is cancelled.
  Frame().Redraw();
}

void TfrmMain::mnuHHelpClick() { ShowHelp(this); }

void TfrmMain::mnuHKdvclClick() { ShowKernelVersion(this, Frame()); }

void TfrmMain::mnuHAboutClick() { ShowAbout(this); }

// ---- Layer grid ------------------------------------------------------------------------------

int TfrmMain::writeEntry() { return groupMode_ ? Frame().WriteGroupe() : Frame().WriteLayer(); }

int TfrmMain::entryState(int index) {
  return groupMode_ ? Frame().GetGroupeState(index) : Frame().GetLayerState(index);
}

void TfrmMain::setEntryState(int index, int state) {
  if (groupMode_) Frame().SetGroupeState(index, state);
  else Frame().SetLayerState(index, state);
}

void TfrmMain::dgrLayerDrawCell(QPainter& p, int col, int row, const QRect& cell) {
  const QColor face = palette().color(QPalette::Button);
  QString text;
  QColor fore = Qt::black, back = face;
  int s = 1;
  int index = -1;
  if (col == 0 && row == 0) {
    // In layer mode the header shows the write group's low four bits in hex; for example, group 10
    // gives "レイヤA".
    text = groupMode_ ? tr("グループ") : tr("レイヤ%1").arg(QString::number(Frame().WriteGroupe() & 15, 16).toUpper());
  } else if (col == 0) {
    text = tr("全");
  } else {
    // Entry cells are numbered row × 8 + col − 1, so row 0, column 1 is 0 and row 1, column 8 is
    // 15, shown as "F".
    index = row * 8 + col - 1;
    text = QString::number(index, 16).toUpper();
    // State 0 hides the number, 1 shows it, and 2 also draws an outline: a rectangle for groups,
    // an ellipse for layers.
    s = entryState(index);
    // The current write entry is drawn white on navy.
    if (index == writeEntry()) {
      fore = Qt::white;
      back = kNavy;
    }
  }
  p.fillRect(cell, back);
  p.setPen(fore);
  p.setBrush(Qt::NoBrush);
  if (s > 0) p.drawText(cell, Qt::AlignCenter, text);
  if (index >= 0 && s == 2) {
    const QRect inset = cell.adjusted(1, 1, -2, -2);
    if (groupMode_) p.drawRect(inset);
    else p.drawEllipse(inset);
  }
}

void TfrmMain::dgrLayerMouseDown(Qt::MouseButton button, int col, int row) {
  // Only columns 1 to 8 are entries; column 0 holds the header and the "all" cell.
  const bool entry = col >= 1 && col <= 8;
  const int index = entry ? row * 8 + col - 1 : -1;
  const int write = writeEntry();
  // Left and right clicks on the write entry are ignored, so its state and role cannot be changed
  // from here.
  if (entry && index == write && (button == Qt::LeftButton || button == Qt::RightButton)) return;
  // Each left click steps the state 2 → 1 → 0 → 2.
  auto next = [](int s) { return s == 0 ? 2 : s - 1; };
  if (button == Qt::LeftButton) {
    if (col == 0 && row == 0) {
      groupMode_ = !groupMode_;
    } else if (col == 0) {
      // The "all" cell takes entry 0 (or entry 1 when 0 is the write entry), steps its state, and
      // gives the result to every entry except the write entry. If entry 0 is in state 2, all of
      // them become 1.
      const int from = write == 0 ? 1 : 0;
      const int state = next(entryState(from));
      for (int i = 0; i < 16; ++i)
        if (i != write) setEntryState(i, state);
      Frame().Redraw();
    } else {
      setEntryState(index, next(entryState(index)));
      Frame().Redraw();
    }
  } else if (button == Qt::RightButton && entry) {
    // A right click sets the entry to state 2 and makes it the write layer or group.
    setEntryState(index, 2);
    if (groupMode_) Frame().SetWriteGroupe(uint8_t(index));
    else Frame().SetWriteLayer(uint8_t(index));
    Frame().Redraw();
  }
  // The grid is repainted after any click, which is all a header toggle needs.
  dgrLayer->update();
}

// ---- Drop, icon ------------------------------------------------------------------------------

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
  // Only drags that carry URLs are accepted; the drop checks for a local file.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
  const QList<QUrl> urls = e->mimeData()->urls();
  e->acceptProposedAction();
  // Only the first URL is opened, and only if it names a local file.
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  OpenFile(urls.first().toLocalFile());
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
  // On the icon, a left click opens the settings and a right click opens the About box. Any mouse
  // press there is consumed, so none reaches the label.
  if (watched == imgIcon && e->type() == QEvent::MouseButtonPress) {
    const auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton) mnuVSettingClick();
    else if (me->button() == Qt::RightButton) mnuHAboutClick();
    return true;
  }
  return QMainWindow::eventFilter(watched, e);
}
