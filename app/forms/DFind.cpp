/*
 * Text search over the drawing. PlainText removes control codes, and FindTexts scans every text of
 * the view's frame, keeping each match with a box made from its baseline and character height.
 * TfrmFind holds the matches in found_ with current_ as the shown one and mirrors them in
 * lstFound. Every step goes through showFound, which updates the list, the counter label, the zoom
 * and the highlight. The highlight is cleared on hide, on destruction and after an empty search.
 */
#include "app/forms/DFind.h"

#include <cstring>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/view/kdFrameView.h"
#include "app/view/qt_text.h"

// Drops ^m, ^c, ^d and ^u pairs anywhere, and ^1 to ^9 only when they are the last two characters:
// "A^5" gives "A". Other pairs, and a lone trailing ^, are kept.
QString PlainText(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size()) {
      const QChar c = text[i + 1];
      if (c == 'm' || c == 'c' || c == 'd' || c == 'u') {
        ++i;
        continue;
      }
      // Breaking here leaves out both the ^ and the digit.
      if (c >= '1' && c <= '9' && i + 2 == text.size()) break;
    }
    out += text[i];
  }
  return out;
}

std::vector<TFoundText> FindTexts(TkdFrameView& view, const QString& what) {
  std::vector<TFoundText> found;
  if (what.isEmpty()) return found;
  TkdFrame& f = view.Frame();
  // A scale of zero or less counts as 1.
  const float now = f.NowScale() > 0 ? f.NowScale() : 1.0f;
  for (const TkdStreamText& t : f.AllTexts()) {
    // strnlen keeps the read inside the fixed array when the text fills it without a terminator.
    const QString text = PlainText(FromSjis(std::string_view(t.Text, strnlen(t.Text, sizeof t.Text))));
    if (!text.contains(what, Qt::CaseInsensitive)) continue;
    // The baseline from the start to the end point, and the characters' height above it.
    const kd::TextX& r = t.Rec;
    const double dx = double(r.x2) - r.x1, dy = double(r.y2) - r.y1;
    const double len = std::hypot(dx, dy);
    TkdTextStyle style{};
    double h = 0;
    // The height comes from styles 1 to 10, scaled by the view.
    if (r.style >= 1 && r.style <= 10 && f.GetTextStyle(r.style, style) && style.Height > 0)
      h = double(style.Height) * now;
    // Without a style height, the baseline length is divided by the number of characters, with a
    // minimum of 1: 30 long and 6 characters gives 5.
    if (h <= 0) h = std::max(len / std::max<qsizetype>(text.size(), 1), 1.0);
    // The unit normal is the baseline turned 90 degrees; a zero-length baseline uses (0, 1).
    const double nx = len > 0 ? -dy / len : 0, ny = len > 0 ? dx / len : 1;
    // The box bounds the four corners. Baseline (0,0)-(10,0) with h 2 gives normal (0,1) and box
    // (0,0)-(10,2).
    const double xs[4] = {r.x1, r.x2, r.x1 + nx * h, r.x2 + nx * h};
    const double ys[4] = {r.y1, r.y2, r.y1 + ny * h, r.y2 + ny * h};
    const auto [x0, x1] = std::minmax_element(xs, xs + 4);
    const auto [y0, y1] = std::minmax_element(ys, ys + 4);
    found.push_back({text, QRectF(QPointF(*x0, *y0), QPointF(*x1, *y1))});
  }
  return found;
}

TfrmFind::TfrmFind(QWidget* parent, TkdFrameView& view) : QDialog(parent), view_(&view) {
  edtFind = new QLineEdit(this);
  edtFind->setObjectName("edtFind");
  edtFind->setMinimumWidth(240);
  btnFind = new QPushButton(tr("検索(&S)"), this);
  btnFind->setObjectName("btnFind");
  btnFind->setDefault(true);
  lstFound = new QListWidget(this);
  lstFound->setObjectName("lstFound");
  lblFound = new QLabel(this);
  lblFound->setObjectName("lblFound");
  btnPrev = new QPushButton(tr("前へ(&P)"), this);
  btnPrev->setObjectName("btnPrev");
  btnNext = new QPushButton(tr("次へ(&N)"), this);
  btnNext->setObjectName("btnNext");
  btnPrev->setEnabled(false);
  btnNext->setEnabled(false);

  connect(btnFind, &QPushButton::clicked, this, &TfrmFind::btnFindClick);
  connect(btnNext, &QPushButton::clicked, this, &TfrmFind::Next);
  connect(btnPrev, &QPushButton::clicked, this, &TfrmFind::Previous);
  connect(lstFound, &QListWidget::currentRowChanged, this, &TfrmFind::lstFoundRowChanged);

  auto* row = new QHBoxLayout;
  row->addWidget(edtFind, 1);
  row->addWidget(btnFind);
  auto* steps = new QHBoxLayout;
  steps->addWidget(lblFound, 1);
  steps->addWidget(btnPrev);
  steps->addWidget(btnNext);
  auto* top = new QVBoxLayout(this);
  top->addLayout(row);
  top->addWidget(lstFound, 1);
  top->addLayout(steps);

  setObjectName("frmFind");
  setWindowTitle(tr("文字の検索"));
  setModal(false);
  resize(360, 300);
}

TfrmFind::~TfrmFind() {
  // view_ is null when the view is already gone; then nothing is cleared.
  if (view_) view_->SetHighlight({});
}

void TfrmFind::btnFindClick() {
  // Enter again on the same text goes on to the next one.
  if (!found_.empty() && lstFound->property("what").toString() == edtFind->text()) return Next();
  Search(edtFind->text());
}

void TfrmFind::Search(const QString& what) {
  if (edtFind->text() != what) edtFind->setText(what);
  found_ = view_ ? FindTexts(*view_, what) : std::vector<TFoundText>{};
  current_ = -1;
  // Blocked so that clearing and filling the list don't call lstFoundRowChanged with the old
  // matches.
  lstFound->blockSignals(true);
  lstFound->clear();
  for (const TFoundText& t : found_) lstFound->addItem(t.Text);
  lstFound->setProperty("what", what);
  lstFound->blockSignals(false);
  // Stepping makes sense only with two or more matches.
  btnPrev->setEnabled(found_.size() > 1);
  btnNext->setEnabled(found_.size() > 1);
  if (found_.empty()) {
    if (view_) view_->SetHighlight({});
    lblFound->setText(what.isEmpty() ? QString() : tr("「%1」を含む文字は見つかりませんでした。").arg(what));
    return;
  }
  showFound(0);
}

void TfrmFind::Next() {
  // Wraps around: with 3 matches, Next from 2 goes to 0, and from -1 goes to 0. Previous from 0
  // goes to 2.
  if (!found_.empty()) showFound((current_ + 1) % int(found_.size()));
}

void TfrmFind::Previous() {
  if (!found_.empty()) showFound((current_ + int(found_.size()) - 1) % int(found_.size()));
}

void TfrmFind::lstFoundRowChanged(int row) {
  // Row -1 comes from an emptied list, and the current row needs no redraw.
  if (row >= 0 && row != current_) showFound(row);
}

void TfrmFind::showFound(int index) {
  current_ = index;
  lstFound->blockSignals(true);
  // Blocked so that setting the row doesn't call showFound again.
  lstFound->setCurrentRow(index);
  lstFound->blockSignals(false);
  lblFound->setText(tr("%1 / %2 件").arg(index + 1).arg(found_.size()));
  const QRectF box = found_[size_t(index)].Box;
  // The list and label still update when the view is gone.
  if (!view_) return;
  view_->ZoomTo(box);
  view_->SetHighlight(box);
}

void TfrmFind::hideEvent(QHideEvent* e) {
  if (view_) view_->SetHighlight({});
  QDialog::hideEvent(e);
}
