#include "app/forms/DMain.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

#include "app/forms/DToPaint.h"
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
const char* const kOpenFilter =
    "JW_CAD 図面(*.jwc *.JWC *.jww *.JWW);;JW_CAD for DOS(*.jwc *.JWC);;"
    "JW_CAD for Windows(*.jww *.JWW);;拡張メタファイル(*.emf *.EMF)";
// The filter the dialog starts on (1-based): drawings, or in the paint view metafiles.
constexpr int kDrawingFilter = 1, kMetafileFilter = 4;

const QColor kNavy(0x00, 0x00, 0x80);

// The application's own message boxes (the caption is the program's title).
void appMessage(const QString& text) {
  w32::MessageBoxA(0, ToSjis(text).c_str(), "ox", w32::MB_OK);
}

// The folder of a path, as the settings keep it (UTF-8 bytes).
std::string folderOf(const QString& path) {
  return ToLocalPath(QFileInfo(path).absolutePath());
}

// "&" in a path would become a menu mnemonic.
QString menuText(const QString& s) {
  QString t = s;
  return t.replace('&', "&&");
}

}  // namespace

// ---- TDrawGrid ----------------------------------------------------------------------------

TDrawGrid::TDrawGrid(int cols, int rows, QWidget* parent)
    : QWidget(parent), colWidths_(size_t(cols), 24), rowHeights_(size_t(rows), 24) {
  fitSize();
}

void TDrawGrid::setDefaultSizes(int colWidth, int rowHeight) {
  std::fill(colWidths_.begin(), colWidths_.end(), colWidth);
  std::fill(rowHeights_.begin(), rowHeights_.end(), rowHeight);
  fitSize();
}

void TDrawGrid::setColWidth(int col, int w) {
  colWidths_[size_t(col)] = w;
  fitSize();
}

void TDrawGrid::fitSize() {
  // Cells with a one-pixel line after each, and the outer border.
  int w = 1, h = 1;
  for (int c : colWidths_) w += c + 1;
  for (int r : rowHeights_) h += r + 1;
  setFixedSize(w, h);
  update();
}

QRect TDrawGrid::cellRect(int col, int row) const {
  int x = 1, y = 1;
  for (int c = 0; c < col; ++c) x += colWidths_[size_t(c)] + 1;
  for (int r = 0; r < row; ++r) y += rowHeights_[size_t(r)] + 1;
  return QRect(x, y, colWidths_[size_t(col)], rowHeights_[size_t(row)]);
}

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
  p.fillRect(rect(), palette().color(QPalette::Mid));
  for (int r = 0; r < int(rowHeights_.size()); ++r)
    for (int c = 0; c < int(colWidths_.size()); ++c) {
      const QRect cell = cellRect(c, r);
      p.save();
      p.setClipRect(cell);
      if (onDrawCell) onDrawCell(p, c, r, cell);
      p.restore();
    }
}

void TDrawGrid::mousePressEvent(QMouseEvent* e) {
  int col = 0, row = 0;
  if (onMouseDown && cellAt(e->position().toPoint(), &col, &row)) onMouseDown(e->button(), col, row);
}

// ---- TfrmMain: creation --------------------------------------------------------------------

TfrmMain::TfrmMain(const QStringList& args, QWidget* parent, const std::string& settingsPath)
    : QMainWindow(parent), settingsPath_(settingsPath) {
  // FormCreate
  createControls();
  createActions();
  createLayerGrid();
  setAcceptDrops(true);
  // FormShow
  readSettings(args);
}

TfrmMain::~TfrmMain() { writeSettings(); }

TkdFrame& TfrmMain::Frame() { return kd_->Frame(); }

const w32::Surface& TfrmMain::PaintBitmap() const { return pnlPaint_->PaintBitmap(); }

void TfrmMain::createControls() {
  setObjectName("frmMain");
  setWindowTitle("ox");
  setWindowIcon(ProgramWindowIcon());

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
  dgrLayer->setToolTip(U("表示レイアの変更"));
  pnlIcon = new QFrame(colMain);
  pnlIcon->setObjectName("pnlIcon");
  pnlIcon->setFixedWidth(36);
  imgIcon = new QLabel(pnlIcon);
  imgIcon->setObjectName("imgIcon");
  imgIcon->setAlignment(Qt::AlignCenter);
  imgIcon->installEventFilter(this);

  pnlMain = new QFrame(this);
  pnlMain->setObjectName("pnlMain");
  pnlMain->setFrameStyle(QFrame::Box | QFrame::Plain);
  pnlMain->setLineWidth(1);
  kd_ = new TkdFrameView(pnlMain);
  kd_->setObjectName("kd");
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
  resize(632, 434 + 60);
}

void TfrmMain::createActions() {
  auto item = [this](QMenu* menu, const char* name, const char* caption) {
    QAction* a = menu->addAction(U(caption));
    a->setObjectName(name);
    return a;
  };
  auto button = [this](QAction* a, const char* name, const char* caption, const char* hint,
                       int image) {
    a->setIconText(U(caption));
    a->setToolTip(U(hint));
    a->setIcon(ToolIcon(image));
    tolMain->addAction(a);
    tolMain->widgetForAction(a)->setObjectName(name);
  };

  mnuFile = menuBar()->addMenu(U("ファイル(&F)"));
  mnuFile->setObjectName("mnuFile");
  mnuFOpen = item(mnuFile, "mnuFOpen", "開く(&O)...");
  mnuFOpen->setShortcut(QKeySequence("Ctrl+O"));
  connect(mnuFOpen, &QAction::triggered, this, &TfrmMain::mnuFOpenClick);
  mnuFSaveMeta = item(mnuFile, "mnuFSaveMeta", "名前を付けて保存(&A)...");
  mnuFSaveMeta->setShortcut(QKeySequence("Ctrl+S"));
  mnuFSaveMeta->setEnabled(false);
  connect(mnuFSaveMeta, &QAction::triggered, this, &TfrmMain::mnuFSaveMetaClick);
  mnuFPrint = item(mnuFile, "mnuFPrint", "印刷(&P)...");
  mnuFPrint->setShortcut(QKeySequence("Ctrl+P"));
  mnuFPrint->setEnabled(false);  // its button starts off, and they share the action
  connect(mnuFPrint, &QAction::triggered, this, &TfrmMain::mnuFPrintClick);
  mnuFDelreg = item(mnuFile, "mnuFDelreg", "レジストリ情報の削除(&R)");
  connect(mnuFDelreg, &QAction::triggered, this, &TfrmMain::mnuFDelregClick);
  mnuFile->addSeparator();
  mnuFExit = item(mnuFile, "mnuFExit", "終了(&X)");
  connect(mnuFExit, &QAction::triggered, this, &TfrmMain::mnuFExitClick);
  mnuFHistoryN = mnuFile->addSeparator();
  mnuFHistoryN->setObjectName("mnuFHistoryN");
  mnuFHistoryN->setVisible(false);
  for (int k = 1; k <= 4; ++k) {
    QAction* h = mnuFile->addAction(QString());
    h->setObjectName(QString("mnuFHistory%1").arg(k));
    h->setData(k);  // the tag
    h->setVisible(false);
    connect(h, &QAction::triggered, this, [this, k] { mnuFHistoryClick(k); });
    mnuFHistory[size_t(k - 1)] = h;
  }

  mnuEdit = menuBar()->addMenu(U("編集(&E)"));
  mnuEdit->setObjectName("mnuEdit");
  mnuESelect = item(mnuEdit, "mnuESelect", "範囲選択(&S)");
  mnuESelect->setEnabled(false);
  connect(mnuESelect, &QAction::triggered, this, &TfrmMain::mnuESelectClick);
  mnuECopyTo = item(mnuEdit, "mnuECopyTo", "コピー(&C)...");
  mnuECopyTo->setShortcut(QKeySequence("Ctrl+C"));
  mnuECopyTo->setEnabled(false);
  connect(mnuECopyTo, &QAction::triggered, this, &TfrmMain::mnuECopyToClick);

  mnuView = menuBar()->addMenu(U("表示(&V)"));
  mnuView->setObjectName("mnuView");
  mnuVJwc = item(mnuView, "mnuVJwc", "JWC編集画面(&E)");
  mnuVJwc->setShortcut(QKeySequence(Qt::Key_F7));
  mnuVJwc->setCheckable(true);
  connect(mnuVJwc, &QAction::triggered, this, &TfrmMain::tbnChangeClick);
  mnuVPaint = item(mnuView, "mnuVPaint", "ペイント編集画面(&P)");
  mnuVPaint->setShortcut(QKeySequence(Qt::Key_F8));
  mnuVPaint->setCheckable(true);
  connect(mnuVPaint, &QAction::triggered, this, &TfrmMain::tbnChangeClick);
  mnuView->addSeparator();
  mnuVKdRun = item(mnuView, "mnuVKdRun", "&de/32 zir Iru の起動");
  connect(mnuVKdRun, &QAction::triggered, this, &TfrmMain::mnuVKdRunClick);
  mnuVJwRun = item(mnuView, "mnuVJwRun", "&JW_CAD の起動");
  connect(mnuVJwRun, &QAction::triggered, this, &TfrmMain::mnuVJwRunClick);
  mnuView->addSeparator();
  mnuVSetting = item(mnuView, "mnuVSetting", "環境設定(&S)...");
  connect(mnuVSetting, &QAction::triggered, this, &TfrmMain::mnuVSettingClick);

  mnuHelp = menuBar()->addMenu(U("ヘルプ(&H)"));
  mnuHelp->setObjectName("mnuHelp");
  mnuHHelp = item(mnuHelp, "mnuHHelp", "ox ヘルプ(&H)");
  mnuHHelp->setShortcut(QKeySequence(Qt::Key_F1));
  connect(mnuHHelp, &QAction::triggered, this, &TfrmMain::mnuHHelpClick);
  mnuHKdvcl = item(mnuHelp, "mnuHKdvcl", "&Powered By ru/REZ...");
  connect(mnuHKdvcl, &QAction::triggered, this, &TfrmMain::mnuHKdvclClick);
  mnuHelp->addSeparator();
  mnuHAbout = item(mnuHelp, "mnuHAbout", "バージョン情報(&A)...");
  connect(mnuHAbout, &QAction::triggered, this, &TfrmMain::mnuHAboutClick);

  // The tool bar: one action serves a menu item and its button.
  button(mnuFOpen, "tbnOpen", "開く", "ファイルを開く", 0);
  button(mnuFSaveMeta, "tbnSaveAs", "保存", "ファイルに保存", 2);
  button(mnuFPrint, "tbnPrint", "印刷", "印刷", 13);
  button(mnuECopyTo, "tbnCopyTo", "コピー", "クリップボードにコピー", 3);
  tbnChange = new QAction(this);
  tbnChange->setObjectName("actChange");
  connect(tbnChange, &QAction::triggered, this, &TfrmMain::tbnChangeClick);
  button(tbnChange, "tbnChange", "ペイント", "画面表示の切替え", 8);
  tolMain->addSeparator()->setObjectName("tbnN0");
  tbnSelect = new QAction(this);
  tbnSelect->setObjectName("actSelect");
  tbnSelect->setCheckable(true);
  tbnSelect->setEnabled(false);
  connect(tbnSelect, &QAction::triggered, this, &TfrmMain::mnuESelectClick);
  button(tbnSelect, "tbnSelect", "範囲選択", "範囲選択", 1);
}

void TfrmMain::createLayerGrid() {
  // The design size of the grid gives its cells; column 0 is three wide.
  const int designWidth = 222, designHeight = 38;
  const int rowHeight = (designHeight - 2) / 2;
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
  s.ProgramDir = ox::ProgramDirectory();
  ox::LoadSettings(s, settingsPath_);
  ApplyToolbarOptions();
  ApplyViewColours();
  ShowHistory();
  mnuFDelreg->setVisible(RegistryInformationExists());
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                        : QRect(0, 0, 1024, 768);
  QPoint pos = this->pos();
  if (s.WindowLeft < screen.width()) pos.setX(s.WindowLeft);
  if (s.WindowTop < screen.height()) pos.setY(s.WindowTop);
  move(pos);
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
  if (commandLineFile_.isEmpty()) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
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
  if (!ox::SaveSettings(s, settingsPath_).report(&err)) std::fprintf(stderr, "ox: %s\n", err.c_str());
}

// ---- Operations ------------------------------------------------------------------------------

void TfrmMain::OpenFile(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toUpper();
  const std::string local = ToLocalPath(path);
  // Both drawing formats go through the kernel's one read: the file's first
  // bytes tell a JWW drawing from a JWC one.
  if (ext == "JWC" || ext == "JWW") {
    viewState_ = 1;
    ox::ConvertSettings().CurrentDir = folderOf(path);
    const QFileInfo fi(path);
    LastSaveName = fi.path() + "/" + fi.completeBaseName() + ".emf";
    Frame().SetJWCFileName(local);
    Frame().OpenJWC();  // read errors are the kernel's own messages
    for (int i = 1; i <= 10; ++i) Frame().GetTextStyle(i, textStyles_[size_t(i)]);
    Frame().SelectCancel();
  } else if (ext == "EMF") {
    w32::Metafile mf;
    w32::Surface bitmap;
    std::string err;
    try {
      mf.LoadFromFile(local);
    } catch (const std::exception& e) {
      return openFailed(e.what());
    }
    if (!ox::DrawMetafileToBitmap(mf, bitmap, &err)) return openFailed(err);
    showPicture(bitmap);
  } else if (ext == "JPG" || ext == "BMP") {
    w32::ImageResult img = w32::ReadImageFile(local);
    if (!img) return openFailed(img.error);
    showPicture(img.surface);
  } else {
    appMessage(U("このファイルを開くことはできません"));
    return;
  }
  ApplyViewState();
}

void TfrmMain::openFailed(const std::string& why) {
  appMessage(QString::fromStdString(why));
}

void TfrmMain::showPicture(const w32::Surface& bitmap) {
  viewState_ = 2;
  pnlPaint_->SetPicture(bitmap);  // also the undo base, at magnification 1
}

void TfrmMain::ApplyViewState() {
  const uint8_t s = viewState_;
  pnlMain->setVisible(s != 2);
  pnlPaint_->setVisible(s == 2);
  tolLayer->setVisible(s == 1);
  if (s == 1) {
    mnuESelect->setEnabled(true);
    tbnSelect->setEnabled(true);
    tbnSelect->setChecked(false);
  } else if (s == 2) {
    mnuESelect->setEnabled(false);
    tbnSelect->setEnabled(false);
  }
  const bool outputs = s == 2;
  mnuFSaveMeta->setEnabled(outputs);  // also tbnSaveAs
  mnuFPrint->setEnabled(outputs);     // also tbnPrint
  mnuECopyTo->setEnabled(outputs);    // also tbnCopyTo
  mnuVJwc->setChecked(s == 1);
  mnuVPaint->setChecked(s == 2);
  mnuVKdRun->setEnabled(s == 1);
  mnuVJwRun->setEnabled(s == 1);
  tbnChange->setIconText(s == 2 ? "ru/REZ" : U("ペイント"));
  tbnChange->setIcon(ToolIcon(s == 2 ? 12 : 8));
  if (s == 1) dgrLayer->update();
}

void TfrmMain::PushHistory(const std::string& path) {
  ox::TConvertSettings& s = ox::ConvertSettings();
  std::vector<std::string> list{path};
  for (const std::string* h : {&s.History1, &s.History2, &s.History3, &s.History4})
    if (*h != path || h->empty()) list.push_back(*h);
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
    if (entries[k]->empty()) continue;
    QAction* a = mnuFHistory[size_t(k)];
    a->setText(QString("&%1 ").arg(k + 1) + menuText(FromLocalPath(*entries[k])));
    a->setVisible(true);
  }
  if (!s.History1.empty()) mnuFHistoryN->setVisible(true);
}

void TfrmMain::ApplyToolbarOptions() {
  const ox::TConvertSettings& s = ox::ConvertSettings();
  colMain->setVisible(s.ViewToolBar);
  if (s.ViewButtonName) {
    pnlIcon->show();
    pnlIcon->setFixedSize(36, 36);
    imgIcon->setPixmap(ProgramIcon(32, devicePixelRatioF()));
  } else {
    pnlIcon->hide();
  }
  tolMain->setToolButtonStyle(s.ViewButtonName ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

void TfrmMain::ApplyViewColours() {
  const ox::TConvertSettings& s = ox::ConvertSettings();
  Frame().SetBackColor(s.ScreenColor[0]);
  for (int pen = 1; pen <= 6; ++pen) Frame().SetPenColor(pen, s.ScreenColor[size_t(pen)]);
}

void TfrmMain::EndSelection() {
  // As a click on mnuESelect, which is disabled outside the drawing view; a
  // selection that is no longer on is not started again, only its button raised.
  if (!mnuESelect->isEnabled()) return;
  if (Frame().SelectStat() != 0) mnuESelectClick();
  else if (tbnSelect->isChecked()) setSelectionButton(false);
}

void TfrmMain::setSelectionButton(bool down) {
  tbnSelect->setChecked(down);
  mnuFSaveMeta->setEnabled(down);
  mnuECopyTo->setEnabled(down);
  mnuFPrint->setEnabled(down);
}

// ---- Commands --------------------------------------------------------------------------------

void TfrmMain::mnuFOpenClick() {
  const int index = viewState_ == 2 ? kMetafileFilter : kDrawingFilter;
  const QString dir = FromLocalPath(ox::ConvertSettings().CurrentDir);
  QString file;
  if (chooseOpenFile) {
    file = chooseOpenFile(dir, U(kOpenFilter), index);
  } else {
    const QStringList filters = U(kOpenFilter).split(";;");
    QString selected = filters.value(index - 1);
    file = QFileDialog::getOpenFileName(this, QString(), dir, U(kOpenFilter), &selected);
  }
  if (file.isEmpty()) return;
  ox::ConvertSettings().CurrentDir = folderOf(file);
  PushHistory(ToLocalPath(file));
  OpenFile(file);
  ShowHistory();
}

void TfrmMain::mnuFHistoryClick(int tag) {
  const ox::TConvertSettings& s = ox::ConvertSettings();
  const std::string* entries[4] = {&s.History1, &s.History2, &s.History3, &s.History4};
  if (tag < 1 || tag > 4 || entries[tag - 1]->empty()) return;
  OpenFile(FromLocalPath(*entries[tag - 1]));
}

void TfrmMain::mnuFSaveMetaClick() {
  if (viewState_ == 2) SavePaintAs(this, pnlPaint_->PaintBitmap());
  else SaveDrawingAs(this, Frame(), textStyles_, LastSaveName, LastExportKind);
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
  mnuFDelreg->setVisible(RegistryInformationExists());
}

void TfrmMain::mnuFExitClick() { close(); }

void TfrmMain::mnuESelectClick() {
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
    viewState_ = Frame().JWCFileName().empty() ? 0 : 1;
  } else {
    const bool selecting = tbnSelect->isChecked();
    viewState_ = 2;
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
  const int32_t drawingScale = int32_t(std::trunc(Frame().NowScale()));
  dlg.setScale(drawingScale);
  const int result = execDialog ? execDialog(dlg) : dlg.exec();
  if (result != QDialog::Accepted) return false;
  w32::Metafile mf;
  const ox::TBuildInfo info =
      ox::BuildMetafile(Frame(), textStyles_, ox::ConvertSettings(), drawingScale, dlg.scale(), mf);
  w32::Surface bitmap;
  std::string err;
  if (info.Status == ox::TBuildStatus::BadScale || info.Status == ox::TBuildStatus::TooLarge) {
    openFailed(info.Error);
    return false;
  }
  if (!ox::DrawMetafileToBitmap(mf, bitmap, &err)) {
    openFailed(err);
    return false;
  }
  showPicture(bitmap);
  return true;
}

void TfrmMain::mnuVKdRunClick() { RunRelatedProgram(this, Frame(), 0); }

void TfrmMain::mnuVJwRunClick() { RunRelatedProgram(this, Frame(), 1); }

void TfrmMain::mnuVSettingClick() {
  if (EditSettings(this)) {
    ApplyToolbarOptions();
    ApplyViewColours();
  }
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
    text = groupMode_ ? QString("Group") : QString("Layer ") + QString::number(Frame().WriteGroupe() & 15, 16).toUpper();
  } else if (col == 0) {
    text = "All";
  } else {
    index = row * 8 + col - 1;
    text = QString::number(index, 16).toUpper();
    s = entryState(index);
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
  const bool entry = col >= 1 && col <= 8;
  const int index = entry ? row * 8 + col - 1 : -1;
  const int write = writeEntry();
  if (entry && index == write && (button == Qt::LeftButton || button == Qt::RightButton)) return;
  auto next = [](int s) { return s == 0 ? 2 : s - 1; };
  if (button == Qt::LeftButton) {
    if (col == 0 && row == 0) {
      groupMode_ = !groupMode_;
    } else if (col == 0) {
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
    setEntryState(index, 2);
    if (groupMode_) Frame().SetWriteGroupe(uint8_t(index));
    else Frame().SetWriteLayer(uint8_t(index));
    Frame().Redraw();
  }
  dgrLayer->update();
}

// ---- Drop, icon ------------------------------------------------------------------------------

void TfrmMain::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* e) {
  const QList<QUrl> urls = e->mimeData()->urls();
  e->acceptProposedAction();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  OpenFile(urls.first().toLocalFile());  // dropped files do not enter the history
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* e) {
  if (watched == imgIcon && e->type() == QEvent::MouseButtonPress) {
    const auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton) mnuVSettingClick();
    else if (me->button() == Qt::RightButton) mnuHAboutClick();
    return true;
  }
  return QMainWindow::eventFilter(watched, e);
}
