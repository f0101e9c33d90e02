/*
 * A settings dialog with four tab pages: screen colours, line conversion, text conversion and JPEG
 * quality. Its colour, line and font pages show grid images drawn with GDI calls onto surfaces.
 * Clicking a grid's sample cell opens a colour, line-type or font dialog, which edits only the
 * working copy work_ and then redraws that grid. The toolbar, button-name and text-scale flags
 * live in their own members. accept() copies the working copy and the flags into settings_; cancel
 * leaves settings_ untouched. The working copy is loaded by the constructor and again on every
 * non-spontaneous show, and every nested modal goes through RunModal.
 */
#include "app/forms/DSetting.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/forms/DColor.h"
#include "app/forms/DType.h"
#include "app/core/kdFrame.h"
#include "app/view/gdi_image.h"
#include "app/view/qt_text.h"
#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/system/codepage.h"

#include <cstring>

// ---- Running modal dialogs ----------------------------------------------------------

namespace {
// A function-local static, so the runner exists on first use and one runner is shared by every
// dialog of this unit.
TModalRunner& modalRunner() {
  static TModalRunner runner;
  return runner;
}
}  // namespace

int RunModal(QDialog& dlg) {
  // An empty runner falls back to exec(); SetModalRunner with an empty function restores that
  // default.
  if (modalRunner()) return modalRunner()(dlg);
  return dlg.exec();
}

void SetModalRunner(TModalRunner runner) { modalRunner() = std::move(runner); }

bool EditSettings(QWidget* parent) {
  TfrmSetting dlg(parent);
  return RunModal(dlg) == QDialog::Accepted;
}

// ---- Rules --------------------------------------------------------------------------------

int32_t ContrastColor(int32_t c) {
  // Exactly these eight values give white (0xFFFFFF) and every other value gives black. For
  // example, 0x808080 gives white, while 0xC0C0C0, or any negative value, gives black.
  switch (c) {
    case 0x000000: case 0x000080: case 0x008000: case 0x008080:
    case 0x800000: case 0x800080: case 0x808000: case 0x808080:
      return 0xFFFFFF;
    default:
      return 0x000000;
  }
}

// Pads to two digits: 75 gives "75%", 5 gives " 5%", and 100 gives "100%".
QString QualityText(int32_t quality) { return QString::asprintf("%2d%%", int(quality)); }

// Each dimension is cut down to a multiple of its cell count. For example, 220x130 with 2 columns
// and 6 rows gives 220x126, and 420x252 with 4 columns and 10 rows gives 420x250. A count of 0 or
// less leaves that dimension as it is.
QSize SnapToCells(QSize image, int columns, int rows) {
  const int w = columns > 0 ? image.width() / columns * columns : image.width();
  const int h = rows > 0 ? image.height() / rows * rows : image.height();
  return QSize(std::max(0, w), std::max(0, h));
}

// ---- Grids --------------------------------------------------------------------------------

const char* const kFontSampleText = "123ABCあいう";

namespace {

constexpr TColor clBtnFace = TColor(0x8000000F);

// A colour as the outputs draw it (the builder's rule: anything that is not a
// plain colour draws black).
w32::COLORREF outputColor(int32_t c) { return c < 0 ? 0 : w32::COLORREF(c) & 0x00FFFFFF; }

// The face name of a logical font: Shift-JIS, cut to 31 bytes without
// splitting a character.
void copyFace(const std::string& name, char (&out)[w32::LF_FACESIZE]) {
  size_t n = 0;
  // Walks the name by characters. A lead byte takes two bytes only when a trail byte follows it,
  // and it stops before a character that would pass 31 bytes. For example, a two-byte character
  // starting at byte 30 is dropped, so 30 bytes are copied.
  while (n < name.size()) {
    const size_t step = (w32::isSjisLead(uint8_t(name[n])) && n + 1 < name.size()) ? 2 : 1;
    if (n + step > w32::LF_FACESIZE - 1) break;
    n += step;
  }
  // Zeroing the whole array first leaves the byte after the copied part as the terminator.
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name.data(), n);
}

// One grid on a surface: `rows` rows, a label column `labelWidth` wide and a
// sample column filling the rest.
class Grid {
 public:
  // Integer division sets the row height, so 126 / 6 gives rows 21 pixels high. Zero or negative
  // rows give height 0. The grid owns its device context and frees it in the destructor.
  Grid(w32::Surface& s, int rows, int labelWidth)
      : s_(s), rows_(rows), labelW_(labelWidth), rowH_(rows > 0 ? s.height / rows : 0),
        dc_(w32::CreateSurfaceDC(&s)) {}
  ~Grid() { w32::DeleteDC(dc_); }
  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;

  w32::HDC dc() const { return dc_; }
  int rowTop(int r) const { return r * rowH_; }
  int rowHeight() const { return rowH_; }
  int rowCentre(int r) const { return r * rowH_ + rowH_ / 2; }
  int labelWidth() const { return labelW_; }
  int width() const { return s_.width; }

  // White, the cell frames, and the label cells in the button face with
  // their labels (UTF-8) centred in the dialog's font.
  void drawTable(const std::function<std::string(int)>& label) {
    using namespace w32;
    // The frames must be drawn before the flood fill, because the fill stops at the black border;
    // without them it would run over the whole surface.
    PatBlt(dc_, 0, 0, s_.width, s_.height, WHITENESS);
    HGDIOBJ oldPen = SelectObject(dc_, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    Rectangle(dc_, 0, 0, s_.width, s_.height);
    for (int r = 0; r < rows_; ++r) {
      // Each cell rectangle reaches one pixel past its row, so the frames of neighbouring rows
      // share one line. The label and sample cells also share the column line at labelW_.
      Rectangle(dc_, 0, rowTop(r), labelW_ + 1, rowTop(r) + rowH_ + 1);
      Rectangle(dc_, labelW_, rowTop(r), s_.width, rowTop(r) + rowH_ + 1);
    }
    // The brush is selected only for the fills below. The old brush is restored before it is
    // deleted, so the DC never holds a deleted object.
    HBRUSH face = CreateSolidBrush(ColorToRGB(clBtnFace));
    SelectObject(dc_, face);
    for (int r = 0; r < rows_; ++r) ExtFloodFill(dc_, labelW_ / 2, rowCentre(r), 0, FLOODFILLBORDER);
    SelectObject(dc_, oldBrush);
    SelectObject(dc_, oldPen);
    DeleteObject(face);

    LOGFONTA lf{};
    lf.lfHeight = -12;  // 9 points at 96 dots per inch
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    // The face name is converted to Shift-JIS because the font is created through the ANSI call
    // with the Shift-JIS charset.
    copyFace(utf8ToSjis("ＭＳ Ｐゴシック"), lf.lfFaceName);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ oldFont = SelectObject(dc_, font);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, 0x000000);
    for (int r = 0; r < rows_; ++r) {
      const std::string text = utf8ToSjis(label(r));
      SIZE ext;
      GetTextExtentPoint32A(dc_, text.data(), int(text.size()), &ext);
      // Centres the label in its cell by its measured extent. A label wider than the cell gets a
      // negative x and is cut at the left.
      TextOutA(dc_, (labelW_ - ext.cx) / 2, rowTop(r) + (rowH_ - ext.cy) / 2, text.data(),
               int(text.size()));
    }
    SelectObject(dc_, oldFont);
    DeleteObject(font);
  }

  // Keeps what follows inside row r's sample cell (within its frame).
  void clipToSample(int r) {
    // Resets the clip before intersecting, so clips from earlier rows do not add up. The rectangle
    // leaves out the frame lines on all four sides of the cell.
    w32::SelectClipRgn(dc_, 0);
    w32::IntersectClipRect(dc_, labelW_ + 1, rowTop(r) + 1, s_.width - 1, rowTop(r) + rowH_);
  }
  void unclip() { w32::SelectClipRgn(dc_, 0); }

  // The sample line of row r with `pen`.
  void sampleLine(int r, w32::HPEN pen) {
    clipToSample(r);
    // The caller owns the pen. It is swapped out again here, so the caller may delete it straight
    // after.
    w32::HGDIOBJ old = w32::SelectObject(dc_, pen);
    w32::MoveToEx(dc_, labelW_ + 5, rowCentre(r), nullptr);
    w32::LineTo(dc_, s_.width - 5, rowCentre(r));
    w32::SelectObject(dc_, old);
    unclip();
  }

 private:
  w32::Surface& s_;
  int rows_, labelW_, rowH_;
  w32::HDC dc_;
};

// Row 0 is labelled "Pen.1" and row 5 "Pen.6".
std::string penLabel(int r) { return "Pen." + std::to_string(r + 1); }

}  // namespace

// Index 0 of ScreenColor is the background and indexes 1 to 6 are the pens; row r shows index r +
// 1.
void DrawScreenColorGrid(w32::Surface& s, const ox::TConvertSettings& w) {
  Grid g(s, 6, s.width / 2);
  g.drawTable(penLabel);
  w32::HBRUSH back = w32::CreateSolidBrush(ColorToRGB(w.ScreenColor[0]));
  w32::HGDIOBJ old = w32::SelectObject(g.dc(), back);
  // A point inside every sample cell: for width 220 the label column ends at 110, and the fill
  // starts at x 165.
  const int sampleX = int(1.5 * (s.width / 2));
  for (int r = 0; r < 6; ++r) w32::ExtFloodFill(g.dc(), sampleX, g.rowCentre(r), 0, w32::FLOODFILLBORDER);
  w32::SelectObject(g.dc(), old);
  w32::DeleteObject(back);
  for (int i = 1; i <= 6; ++i) {
    // A width-0 pen always draws one pixel wide, so this grid shows colour only.
    w32::HPEN pen = w32::CreatePen(w32::PS_SOLID, 0, ColorToRGB(w.ScreenColor[size_t(i)]));
    g.sampleLine(i - 1, pen);
    w32::DeleteObject(pen);
  }
}

void DrawLineColorGrid(w32::Surface& s, const ox::TConvertSettings& w) {
  Grid g(s, 6, s.width / 2);
  g.drawTable(penLabel);
  for (int i = 1; i <= 6; ++i) {
    // Half the stored width, never below 0: a width of 5 draws 2 pixels, and 1 draws 0.
    const int width = std::max(0, w.LineWidth[size_t(i)] / 2);
    w32::HPEN pen = w32::CreatePen(w32::PS_SOLID, width, outputColor(w.LineColor[size_t(i)]));
    g.sampleLine(i - 1, pen);
    w32::DeleteObject(pen);
  }
}

void DrawLineTypeGrid(w32::Surface& s, const ox::TConvertSettings& w) {
  // QT_TRANSLATE_NOOP only marks these texts for extraction; the label function translates them
  // when the table is drawn.
  static const char* const kNames[9] = {
      QT_TRANSLATE_NOOP("TfrmSetting", "実線"),     QT_TRANSLATE_NOOP("TfrmSetting", "破線"),
      QT_TRANSLATE_NOOP("TfrmSetting", "破線"),     QT_TRANSLATE_NOOP("TfrmSetting", "破線"),
      QT_TRANSLATE_NOOP("TfrmSetting", "一点鎖線"), QT_TRANSLATE_NOOP("TfrmSetting", "一点鎖線"),
      QT_TRANSLATE_NOOP("TfrmSetting", "二点鎖線"), QT_TRANSLATE_NOOP("TfrmSetting", "二点鎖線"),
      QT_TRANSLATE_NOOP("TfrmSetting", "補助線")};
  Grid g(s, 9, s.width / 2);
  g.drawTable([](int r) { return QCoreApplication::translate("TfrmSetting", kNames[r]).toStdString(); });
  for (int i = 1; i <= 9; ++i) {
    // Rows 0 to 8 show LineStyle[1] to LineStyle[9].
    const int style = w.LineStyle[size_t(i)];
    // Styles the outputs do not know draw solid there, and so here.
    w32::HPEN pen = w32::CreatePen(style <= 5 ? style : 0, 0, 0x000000);
    g.sampleLine(i - 1, pen);
    w32::DeleteObject(pen);
  }
}

void DrawFontGrid(w32::Surface& s, const ox::TConvertSettings& w) {
  // The label column takes a quarter of the width here, and the sample text takes the rest.
  Grid g(s, 10, s.width / 4);
  // Rows 0 to 8 read "[F.1]" to "[F.9]", and row 9 reads "[F10]".
  g.drawTable([](int r) { return r < 9 ? "[F." + std::to_string(r + 1) + "]" : std::string("[F10]"); });
  const std::string text = w32::utf8ToSjis(kFontSampleText);
  // Set once outside the loop, because the mode stays on the DC for every row.
  w32::SetBkMode(g.dc(), w32::TRANSPARENT);
  for (int i = 1; i <= 10; ++i) {
    const int r = i - 1;
    w32::LOGFONTA lf{};
    // A negative height is a character height: 4 pixels less than the row. For a row of 25 pixels
    // this gives -21.
    lf.lfHeight = 4 - g.rowHeight();
    lf.lfWeight = w.FontBold[size_t(i)] ? 700 : 400;
    lf.lfItalic = w.FontItalic[size_t(i)] ? 1 : 0;
    lf.lfCharSet = w32::SHIFTJIS_CHARSET;
    copyFace(w.FontName[size_t(i)], lf.lfFaceName);
    w32::HFONT font = w32::CreateFontIndirectA(&lf);
    w32::HGDIOBJ old = w32::SelectObject(g.dc(), font);
    w32::SetTextColor(g.dc(), outputColor(w.FontColor[size_t(i)]));
    w32::SIZE ext;
    w32::GetTextExtentPoint32A(g.dc(), text.data(), int(text.size()), &ext);
    // The text is clipped to its sample cell only after it is measured, so a long face or a wide
    // sample cannot draw over the label column or the next row.
    g.clipToSample(r);
    w32::TextOutA(g.dc(), g.labelWidth() + 2, g.rowTop(r) + (g.rowHeight() - ext.cy) / 2, text.data(),
                  int(text.size()));
    g.unclip();
    w32::SelectObject(g.dc(), old);
    w32::DeleteObject(font);
  }
}

// ---- Pages ---------------------------------------------------------------------------------

namespace {

// The grid sizes as designed; the panels snap them to whole cells.
constexpr QSize kScreenGrid(220, 130), kLineColorGrid(220, 130), kLineTypeGrid(220, 190),
    kFontGrid(420, 252);

// A sunken panel holding a grid image of whole cells, 1 pixel inside it.
QFrame* gridPanel(QWidget* parent, const char* panelName, const char* imageName, QSize design,
                  int columns, int rows, TGdiImage** image) {
  QFrame* pan = new QFrame(parent);
  pan->setObjectName(panelName);
  pan->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pan->setLineWidth(1);
  // The image is snapped to whole cells, so the grids divide it with no spare pixels. The panel is
  // 2 pixels larger, so the image placed at (1, 1) sits inside the panel's 1-pixel frame.
  const QSize cells = SnapToCells(design, columns, rows);
  pan->setFixedSize(cells.width() + 2, cells.height() + 2);
  TGdiImage* img = new TGdiImage(pan);
  img->setObjectName(imageName);
  img->setImageSize(cells.width(), cells.height());
  img->move(1, 1);
  img->setCursor(Qt::PointingHandCursor);
  *image = img;
  return pan;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, int tag) {
  // Callers pass captions marked with QT_TRANSLATE_NOOP; they are translated here under the same
  // context.
  QCheckBox* c = new QCheckBox(QCoreApplication::translate("TfrmSetting", caption), parent);
  c->setObjectName(name);
  c->setProperty("tag", tag);
  return c;
}

}  // namespace

TScreenPage::TScreenPage(QWidget* parent) : QWidget(parent) {
  setObjectName("tshScreen");
  grpKdColor = new QGroupBox(QCoreApplication::translate("TfrmSetting", "色(&C)"), this);
  grpKdColor->setObjectName("grpKdColor");
  stcBackColor = new QLabel(QCoreApplication::translate("TfrmSetting", "背景色"), grpKdColor);
  stcBackColor->setObjectName("stcBackColor");
  stcBackColor->setAlignment(Qt::AlignCenter);
  stcBackColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  stcBackColor->setAutoFillBackground(true);
  stcBackColor->setMinimumHeight(24);
  stcBackColor->setCursor(Qt::PointingHandCursor);
  panKdColor = gridPanel(grpKdColor, "panKdColor", "imgKdColor", kScreenGrid, 2, 6, &imgKdColor);
  imgKdColor->setKeyRows(6, imgKdColor->surface().height / 6, imgKdColor->surface().width * 3 / 4);
  grpToolBar = new QGroupBox(QCoreApplication::translate("TfrmSetting", "ツールバー(&T)"), this);
  grpToolBar->setObjectName("grpToolBar");
  chkTool = checkBox(grpToolBar, "chkTool", QT_TRANSLATE_NOOP("TfrmSetting", "ツールバーの表示(&V)"), 2);
  chkToolCaption = checkBox(grpToolBar, "chkToolCaption", QT_TRANSLATE_NOOP("TfrmSetting", "ボタン名の表示(&C)"), 3);

  auto* colors = new QVBoxLayout(grpKdColor);
  colors->addWidget(stcBackColor);
  colors->addWidget(panKdColor);
  colors->addStretch(1);
  auto* tools = new QVBoxLayout(grpToolBar);
  tools->addWidget(chkTool);
  tools->addWidget(chkToolCaption);
  tools->addStretch(1);
  auto* top = new QHBoxLayout(this);
  top->addWidget(grpKdColor);
  top->addWidget(grpToolBar, 1);
}

TLinePage::TLinePage(QWidget* parent) : QWidget(parent) {
  setObjectName("tshLine");
  grpColor = new QGroupBox(QCoreApplication::translate("TfrmSetting", "線色(&C)"), this);
  grpColor->setObjectName("grpColor");
  panLineColor = gridPanel(grpColor, "panLineColor", "imgLineColor", kLineColorGrid, 2, 6, &imgLineColor);
  imgLineColor->setKeyRows(6, imgLineColor->surface().height / 6, imgLineColor->surface().width * 3 / 4);
  lblNotSolid1 = new QLabel(QCoreApplication::translate("TfrmSetting", "線種が実線以外の場合"), grpColor);
  lblNotSolid2 = new QLabel(QCoreApplication::translate("TfrmSetting", "線幅は 0 (細線)となります。"), grpColor);
  grpType = new QGroupBox(QCoreApplication::translate("TfrmSetting", "線種(&T)"), this);
  grpType->setObjectName("grpType");
  panLineType = gridPanel(grpType, "panLineType", "imgLineType", kLineTypeGrid, 2, 9, &imgLineType);
  imgLineType->setKeyRows(9, imgLineType->surface().height / 9, imgLineType->surface().width * 3 / 4);

  auto* colors = new QVBoxLayout(grpColor);
  colors->addWidget(panLineColor);
  colors->addSpacing(6);
  colors->addWidget(lblNotSolid1);
  colors->addWidget(lblNotSolid2);
  colors->addStretch(1);
  auto* types = new QVBoxLayout(grpType);
  types->addWidget(panLineType);
  types->addStretch(1);
  auto* top = new QHBoxLayout(this);
  top->addWidget(grpColor);
  top->addWidget(grpType);
}

TMojiPage::TMojiPage(QWidget* parent) : QWidget(parent) {
  setObjectName("tshMoji");
  chkMojiScale = checkBox(this, "chkMojiScale", QT_TRANSLATE_NOOP("TfrmSetting", "文字サイズは元図に依存"), 1);
  grpFont = new QGroupBox(QCoreApplication::translate("TfrmSetting", "フォント(&F)"), this);
  grpFont->setObjectName("grpFont");
  panFont = gridPanel(grpFont, "panFont", "imgFont", kFontGrid, 4, 10, &imgFont);
  imgFont->setKeyRows(10, imgFont->surface().height / 10, imgFont->surface().width / 2);

  auto* fonts = new QVBoxLayout(grpFont);
  fonts->addWidget(panFont);
  auto* top = new QVBoxLayout(this);
  top->addWidget(chkMojiScale);
  top->addWidget(grpFont);
  top->addStretch(1);
}

TJpegPage::TJpegPage(QWidget* parent) : QWidget(parent) {
  setObjectName("tshJpeg");
  grpJpeg = new QGroupBox(QCoreApplication::translate("TfrmSetting", "&JPEGファイル"), this);
  grpJpeg->setObjectName("grpJpeg");
  lblComp = new QLabel(QCoreApplication::translate("TfrmSetting", "圧縮クオリティ(&C)"), grpJpeg);
  trbComp = new QSlider(Qt::Horizontal, grpJpeg);
  trbComp->setObjectName("trbComp");
  trbComp->setRange(0, 10);
  trbComp->setSingleStep(1);
  trbComp->setPageStep(2);
  trbComp->setTickInterval(1);
  trbComp->setTickPosition(QSlider::TicksAbove);
  trbComp->setMinimumWidth(220);
  lblComp->setBuddy(trbComp);
  labComp = new QLabel(grpJpeg);
  labComp->setObjectName("labComp");
  labComp->setMinimumWidth(40);

  auto* row = new QHBoxLayout;
  row->addWidget(trbComp, 1);
  row->addWidget(labComp);
  auto* jpeg = new QVBoxLayout(grpJpeg);
  jpeg->addWidget(lblComp);
  jpeg->addLayout(row);
  auto* top = new QVBoxLayout(this);
  top->addWidget(grpJpeg);
  top->addStretch(1);
}

// ---- The dialog ------------------------------------------------------------------------------

TfrmSetting::TfrmSetting(QWidget* parent, ox::TConvertSettings* settings)
    : QDialog(parent), settings_(settings ? settings : &ox::ConvertSettings()) {
  pagSetting = new QTabWidget(this);
  pagSetting->setObjectName("pagSetting");
  tshScreen = new TScreenPage(pagSetting);
  tshLine = new TLinePage(pagSetting);
  tshMoji = new TMojiPage(pagSetting);
  tshJpeg = new TJpegPage(pagSetting);
  pagSetting->addTab(tshScreen, tr("画面"));
  pagSetting->addTab(tshLine, tr("線の変換"));
  pagSetting->addTab(tshMoji, tr("文字の変換"));
  pagSetting->addTab(tshJpeg, tr("画像変換"));
  btnOk = new QPushButton("OK", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(tr("キャンセル"), this);
  btnCancel->setObjectName("btnCancel");
  dlgFont = new TFontDialog(this);

  connect(tshScreen->imgKdColor, &TGdiImage::mouseDown, this, &TfrmSetting::imgKdColorMouseDown);
  connect(tshLine->imgLineColor, &TGdiImage::mouseDown, this, &TfrmSetting::imgLineColorMouseDown);
  connect(tshLine->imgLineType, &TGdiImage::mouseDown, this, &TfrmSetting::imgLineTypeMouseDown);
  connect(tshMoji->imgFont, &TGdiImage::mouseDown, this, &TfrmSetting::imgFontMouseDown);
  tshScreen->stcBackColor->installEventFilter(this);
  connect(tshMoji->chkMojiScale, &QCheckBox::clicked, this, &TfrmSetting::chkMojiScaleClick);
  connect(tshScreen->chkTool, &QCheckBox::clicked, this, &TfrmSetting::chkToolClick);
  connect(tshScreen->chkToolCaption, &QCheckBox::clicked, this, &TfrmSetting::chkToolCaptionClick);
  connect(tshJpeg->trbComp, &QSlider::valueChanged, this, &TfrmSetting::trbCompChange);
  connect(btnOk, &QPushButton::clicked, this, &TfrmSetting::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSetting::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* top = new QVBoxLayout(this);
  top->addWidget(pagSetting);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);

  setObjectName("frmSetting");
  setWindowTitle(tr("環境設定"));
  setModal(true);
  // Showing loads it again; OK before any show must not write back zeros.
  loadWorkingCopy();
}

void TfrmSetting::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, for example restoring the window. Only a show
  // from the program reloads the copy, and that throws away edits from an earlier showing that was
  // not accepted.
  if (!event->spontaneous()) loadWorkingCopy();
}

void TfrmSetting::loadWorkingCopy() {
  // The whole struct is copied, but accept() writes back only the fields the pages edit. The three
  // flags are kept apart from work_ and written back from their own members.
  work_ = *settings_;
  toolBar_ = settings_->ViewToolBar;
  buttonName_ = settings_->ViewButtonName;
  mojiScale_ = settings_->WordScale;

  drawLineColors();
  drawLineTypes();
  drawFonts();

  tshMoji->chkMojiScale->setChecked(mojiScale_);
  colorBackLabel();
  tshScreen->chkTool->setChecked(toolBar_);
  // The button-name box can only be changed while the toolbar is on; chkToolClick keeps this in
  // step afterwards.
  tshScreen->chkToolCaption->setEnabled(toolBar_);
  tshScreen->chkToolCaption->setChecked(buttonName_);
  drawScreenColors();

  {
    // Setting the position must not round the quality to tens.
    QSignalBlocker quiet(tshJpeg->trbComp);
    // For example, a quality of 75 puts the slider at 7 while the label still reads "75%". Without
    // the blocker, trbCompChange would store 70.
    tshJpeg->trbComp->setValue(work_.JpegComp / 10);
  }
  tshJpeg->labComp->setText(QualityText(work_.JpegComp));
  pagSetting->setCurrentIndex(0);
}

void TfrmSetting::drawScreenColors() {
  DrawScreenColorGrid(tshScreen->imgKdColor->surface(), work_);
  tshScreen->imgKdColor->update();
}
void TfrmSetting::drawLineColors() {
  DrawLineColorGrid(tshLine->imgLineColor->surface(), work_);
  tshLine->imgLineColor->update();
}
void TfrmSetting::drawLineTypes() {
  DrawLineTypeGrid(tshLine->imgLineType->surface(), work_);
  tshLine->imgLineType->update();
}
void TfrmSetting::drawFonts() {
  DrawFontGrid(tshMoji->imgFont->surface(), work_);
  tshMoji->imgFont->update();
}

void TfrmSetting::colorBackLabel() {
  auto qc = [](w32::COLORREF c) { return QColor(w32::GetRValue(c), w32::GetGValue(c), w32::GetBValue(c)); };
  QPalette pal = tshScreen->stcBackColor->palette();
  pal.setColor(QPalette::Window, qc(ColorToRGB(work_.ScreenColor[0])));
  // The label text gets white or black by ContrastColor from the raw stored value, not from the
  // converted colour.
  pal.setColor(QPalette::WindowText, qc(w32::COLORREF(ContrastColor(work_.ScreenColor[0]))));
  tshScreen->stcBackColor->setPalette(pal);
}

namespace {
// The row of a click in a two-column grid's sample cell, or -1.
int sampleRow(const TGdiImage* img, int x, int y, int rows) {
  const w32::Surface& s = img->surface();
  const int cellW = s.width / 2, rowH = s.height / rows;
  // Only clicks in the right half count, since x / cellW must be exactly 1. With width 220, x 150
  // is in and x 80 is out. Clicks at or below the last whole row give -1.
  if (cellW <= 0 || rowH <= 0 || x < 0 || y < 0 || x / cellW != 1) return -1;
  const int r = y / rowH;
  return r < rows ? r : -1;
}
}  // namespace

void TfrmSetting::imgKdColorMouseDown(int x, int y) {
  const int r = sampleRow(tshScreen->imgKdColor, x, y, 6);
  if (r < 0) return;
  TfrmColor dlg(this);
  dlg.setColorOnly(true);
  // Row r edits ScreenColor[r + 1], because index 0 is the background.
  dlg.setColor(work_.ScreenColor[size_t(r + 1)]);
  if (RunModal(dlg) == QDialog::Accepted) work_.ScreenColor[size_t(r + 1)] = dlg.color();
  // The grid is redrawn on cancel too, which is harmless because work_ did not change.
  drawScreenColors();
}

void TfrmSetting::stcBackColorClick() {
  TfrmColor dlg(this);
  dlg.setColorOnly(true);
  dlg.setColor(work_.ScreenColor[0]);
  if (RunModal(dlg) == QDialog::Accepted) {
    work_.ScreenColor[0] = dlg.color();
    colorBackLabel();
  }
  // The background is also the fill of every sample cell in the screen grid, so that grid must be
  // redrawn whenever it may have changed.
  drawScreenColors();
}

void TfrmSetting::imgLineColorMouseDown(int x, int y) {
  const int r = sampleRow(tshLine->imgLineColor, x, y, 6);
  if (r < 0) return;
  TfrmColor dlg(this);
  dlg.setColor(work_.LineColor[size_t(r + 1)]);
  // Colour and width are edited together and stored together only on OK.
  dlg.setWidth(work_.LineWidth[size_t(r + 1)]);
  if (RunModal(dlg) == QDialog::Accepted) {
    work_.LineColor[size_t(r + 1)] = dlg.color();
    work_.LineWidth[size_t(r + 1)] = dlg.width();
  }
  drawLineColors();
}

void TfrmSetting::imgLineTypeMouseDown(int x, int y) {
  const int r = sampleRow(tshLine->imgLineType, x, y, 9);
  if (r < 0) return;
  TfrmType dlg(this);
  dlg.setStyle(work_.LineStyle[size_t(r + 1)]);
  if (RunModal(dlg) == QDialog::Accepted) work_.LineStyle[size_t(r + 1)] = dlg.style();
  drawLineTypes();
}

void TfrmSetting::imgFontMouseDown(int x, int y) {
  const w32::Surface& s = tshMoji->imgFont->surface();
  const int rowH = s.height / 10;
  // The font grid has a quarter-width label column, so sampleRow's half-width test does not fit
  // here. Any x from width / 4 on counts: for a width of 420, x 105 and beyond.
  if (rowH <= 0 || y < 0 || x < s.width / 4) return;
  const int r = y / rowH;
  if (r >= 10) return;
  const size_t k = size_t(r + 1);
  dlgFont->setColor(work_.FontColor[k]);
  // Face names are kept in Shift-JIS in the settings; the dialog works on Qt strings, so the name
  // is converted both ways.
  dlgFont->setFaceName(FromSjis(work_.FontName[k]));
  dlgFont->setBold(work_.FontBold[k]);
  dlgFont->setItalic(work_.FontItalic[k]);
  // dlgFont is built once with the dialog and reused, so each click first loads it with this row's
  // values.
  if (RunModal(*dlgFont) == QDialog::Accepted) {
    work_.FontColor[k] = dlgFont->color();
    work_.FontName[k] = ToSjis(dlgFont->faceName());
    work_.FontBold[k] = dlgFont->bold();
    work_.FontItalic[k] = dlgFont->italic();
  }
  drawFonts();
}

// clicked comes only from the user, not from setChecked in loadWorkingCopy, so loading does not
// route through these handlers.
void TfrmSetting::chkMojiScaleClick(bool on) { mojiScale_ = on; }

void TfrmSetting::chkToolClick(bool on) {
  toolBar_ = on;
  tshScreen->chkToolCaption->setEnabled(on);
}

void TfrmSetting::chkToolCaptionClick(bool on) { buttonName_ = on; }

void TfrmSetting::trbCompChange(int position) {
  // Slider positions 0 to 10 map to qualities 0 to 100 in steps of 10.
  work_.JpegComp = position * 10;
  tshJpeg->labComp->setText(QualityText(work_.JpegComp));
}

// The background label has no click signal, so a left press on it is caught here and consumed.
// Every other event goes on unchanged.
bool TfrmSetting::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tshScreen->stcBackColor && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    stcBackColorClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmSetting::accept() {
  // Copies field by field, so any member of the settings not listed here stays as it was, even if
  // it differs from work_.
  ox::TConvertSettings& s = *settings_;
  s.ScreenColor = work_.ScreenColor;
  s.LineColor = work_.LineColor;
  s.LineWidth = work_.LineWidth;
  s.LineStyle = work_.LineStyle;
  s.FontColor = work_.FontColor;
  s.FontBold = work_.FontBold;
  s.FontItalic = work_.FontItalic;
  s.FontName = work_.FontName;
  s.JpegComp = work_.JpegComp;
  s.ViewToolBar = toolBar_;
  s.ViewButtonName = buttonName_;
  s.WordScale = mojiScale_;
  QDialog::accept();
}
