/*
 * The colour-and-width dialog: sixteen swatch labels sit over a TGdiImage, and the image's own
 * surface is repainted with a ring around the chosen swatch. showEvent selects the swatch matching
 * color_ (tag 0 when none matches) and fills the width box from width_, so setColor and setWidth
 * must come before showing. Swatch clicks and arrow keys on the image reach selectColor through
 * eventFilter; selectColor updates color_ and selected_ and redraws the ring. accept closes only
 * when the width text parses as an integer, which it then stores in width_.
 */
#include "app/forms/DColor.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/view/gdi_image.h"
#include "app/view/qt_text.h"
#include "platform/gdi/gdi.h"
#include "platform/system/messagebox.h"

const std::array<int32_t, 16> kStandardColors = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

namespace {
// The swatches: two rows of eight, 24 pixels square, 8 apart.
constexpr int kSwatch = 24, kGap = 8, kColumns = 8;

// The low byte is red, the next green, then blue: 0x0000FF gives QColor(255, 0, 0).
QColor qColorOf(int32_t c) {
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
// Converts back to a GDI colour for the brush and pen in drawMarker.
w32::COLORREF colorRefOf(const QColor& c) { return w32::RGB(c.red(), c.green(), c.blue()); }

// Offsets in the row-major two-by-eight grid; 0 means the key is not an arrow and is not handled.
int arrowStep(int key) {
  switch (key) {
    case Qt::Key_Left: return -1;
    case Qt::Key_Right: return 1;
    case Qt::Key_Up: return -kColumns;
    case Qt::Key_Down: return kColumns;
    default: return 0;
  }
}
}  // namespace

// The dynamic property "tag" is what eventFilter uses to recognise a swatch. Tag 10 is named
// "sttA" and sits in column 2, row 1, at x = 8 + 2*32 = 72, y = 8 + 32 = 40.
QLabel* TfrmColor::makeSwatch(int tag) {
  QLabel* l = new QLabel(imgColor);
  l->setObjectName("stt" + QString::number(tag, 16).toUpper());
  l->setProperty("tag", tag);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setLineWidth(1);
  l->setAutoFillBackground(true);
  QPalette pal = l->palette();
  pal.setColor(QPalette::Window, qColorOf(kStandardColors[size_t(tag)]));
  l->setPalette(pal);
  l->setGeometry(kGap + (tag % kColumns) * (kSwatch + kGap), kGap + (tag / kColumns) * (kSwatch + kGap),
                 kSwatch, kSwatch);
  l->setCursor(Qt::PointingHandCursor);
  l->installEventFilter(this);
  return l;
}

TfrmColor::TfrmColor(QWidget* parent) : QDialog(parent) {
  grpColor = new QGroupBox(tr("線色(&C)"), this);
  grpColor->setObjectName("grpColor");
  imgColor = new TGdiImage(grpColor);
  imgColor->setObjectName("imgColor");
  // 8 + 8*32 = 264 wide and 8 + 2*32 = 72 high: a gap before the first swatch and after each one.
  imgColor->setImageSize(kGap + kColumns * (kSwatch + kGap), kGap + 2 * (kSwatch + kGap));
  for (int tag = 0; tag < 16; ++tag) stt[size_t(tag)] = makeSwatch(tag);
  // The arrow keys move the choice, for those who keep to the keyboard.
  imgColor->setFocusPolicy(Qt::StrongFocus);
  imgColor->installEventFilter(this);

  grpWidth = new QGroupBox(tr("線幅(&W)"), this);
  grpWidth->setObjectName("grpWidth");
  edtWidth = new QLineEdit(grpWidth);
  edtWidth->setObjectName("edtWidth");
  edtWidth->setMaxLength(3);
  // Only digits and at most three characters, so 0 to 999. An empty box still passes the
  // validator, and accept refuses it.
  edtWidth->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtWidth));
  edtWidth->setFixedWidth(48);
  edtWidth->installEventFilter(this);
  lblWidthUnit = new QLabel(tr("単位 (0.1mm)"), grpWidth);

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("キャンセル"), this);
  btnCancel->setObjectName("btnCancel");

  connect(btnOK, &QPushButton::clicked, this, &TfrmColor::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmColor::reject);

  auto* colorBox = new QVBoxLayout(grpColor);
  colorBox->addWidget(imgColor);
  auto* widthRow = new QHBoxLayout(grpWidth);
  widthRow->addWidget(edtWidth);
  widthRow->addWidget(lblWidthUnit);
  widthRow->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addWidget(grpColor);
  left->addWidget(grpWidth);
  left->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(btnOK);
  right->addWidget(btnCancel);
  right->addStretch(1);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left);
  top->addLayout(right);
  // A dialog border: the size follows the contents, so that hiding the
  // width group cuts the window off above it.
  top->setSizeConstraint(QLayout::SetFixedSize);

  setObjectName("frmColor");
  setWindowTitle(tr("色と線幅"));
  setModal(true);
}

// accept still parses the hidden width box, which showEvent has filled from width_.
void TfrmColor::setColorOnly(bool on) {
  colorOnly_ = on;
  grpWidth->setVisible(!on);
  setWindowTitle(on ? tr("色") : tr("色と線幅"));
}

void TfrmColor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a show requested by the program resets the choice; a show from the window system, such as
  // a restore, keeps the typed width.
  if (event->spontaneous()) return;
  int tag = 0;  // black when the colour is none of the 16
  // The sixteen values differ, so at most one matches.
  for (int i = 0; i < 16; ++i)
    if (kStandardColors[size_t(i)] == color_) tag = i;
  selectColor(tag);
  edtWidth->setText(QString::number(width_));
}

void TfrmColor::selectColor(int tag) {
  // Out-of-range tags change nothing, neither color_ nor the ring.
  if (tag < 0 || tag > 15) return;
  color_ = kStandardColors[size_t(tag)];
  selected_ = tag;
  drawMarker();
}

// The whole surface is cleared to the window colour first, so the previous ring disappears. The
// swatches are child widgets over the image, so only the ring outside them shows.
void TfrmColor::drawMarker() {
  w32::Surface& s = imgColor->surface();
  w32::HDC dc = w32::CreateSurfaceDC(&s);
  w32::HBRUSH face = w32::CreateSolidBrush(colorRefOf(palette().color(QPalette::Window)));
  w32::RECT all{0, 0, s.width, s.height};
  w32::FillRect(dc, &all, face);
  w32::DeleteObject(face);
  // selected_ stays -1 until the first selectColor; until then only the background is drawn.
  if (selected_ >= 0) {
    const QRect r = stt[size_t(selected_)]->geometry();
    w32::HPEN pen = w32::CreatePen(w32::PS_SOLID, 2, colorRefOf(palette().color(QPalette::WindowText)));
    w32::HGDIOBJ oldPen = w32::SelectObject(dc, pen);
    w32::HGDIOBJ oldBrush = w32::SelectObject(dc, w32::GetStockObject(w32::NULL_BRUSH));
    // QRect::right() is left + width - 1 and GDI excludes the right and bottom edges, hence the
    // +1. A swatch at x 8..31 gets a ring from 6 to 34.
    w32::Rectangle(dc, r.left() - 2, r.top() - 2, r.right() + 1 + 2, r.bottom() + 1 + 2);
    w32::SelectObject(dc, oldBrush);
    w32::SelectObject(dc, oldPen);
    w32::DeleteObject(pen);
  }
  w32::DeleteDC(dc);
  imgColor->update();
}

bool TfrmColor::eventFilter(QObject* watched, QEvent* event) {
  // Returning false lets the edit handle the release as well.
  if (watched == edtWidth && event->type() == QEvent::MouseButtonRelease) {
    // A click selects the whole width, ready to be typed over.
    edtWidth->selectAll();
    return false;
  }
  // An arrow key is consumed even at the grid's edge: Up from tag 3 gives -5 and is ignored. Other
  // keys pass through.
  if (watched == imgColor && event->type() == QEvent::KeyPress) {
    const int step = arrowStep(static_cast<QKeyEvent*>(event)->key());
    const int next = selected_ + step;
    if (step != 0 && next >= 0 && next < 16) selectColor(next);
    return step != 0;
  }
  if (event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    auto* label = qobject_cast<QLabel*>(watched);
    // Only the swatches carry the "tag" property, so other labels fall through.
    if (label && me->button() == Qt::LeftButton && label->property("tag").isValid()) {
      selectColor(label->property("tag").toInt());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmColor::accept() {
  const QString text = edtWidth->text();
  bool ok = false;
  const int32_t w = text.toInt(&ok, 10);
  // An empty or unparsable width shows the message, puts the focus back in the box and leaves the
  // dialog open.
  if (!ok) {
    const QString msg = tr("'%1' は有効な整数値ではありません。").arg(text);
    w32::MessageBoxA(0, ToSjis(msg).c_str(), "ox", w32::MB_OK | w32::MB_ICONHAND);
    edtWidth->setFocus();
    return;
  }
  width_ = w;
  QDialog::accept();
}
