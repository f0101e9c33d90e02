/*
 * Asks for a scale 1:n in an editable combo. Each edit of its text runs through ScaleFromText into
 * scale_. accept() passes that value to ScaleRefused, which shows a message and keeps the dialog
 * open for a refused scale. setScale writes both scale_ and the shown text.
 */
#include "app/forms/DToPaint.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/view/qt_text.h"
#include "platform/system/messagebox.h"

// Examples: "250" gives 250, "" gives 100, "-5" gives 100 and "12a" gives 100. "99999999999" fails
// toInt but is all digits, so it gives kScaleOutOfRange. "0" gives 0, which ScaleRefused then
// refuses.
int32_t ScaleFromText(const QString& text) {
  bool ok = false;
  const int32_t n = text.toInt(&ok, 10);
  // Only digits pass the key filter, so a sign never reaches here from a
  // user; a pasted one is not a scale either.
  if (text.isEmpty() || text.startsWith('+') || text.startsWith('-')) return 100;
  if (!ok) {
    // Digits only, too many for a number: said so rather than taken as 1:100.
    for (QChar c : text)
      if (c < '0' || c > '9') return 100;
    return kScaleOutOfRange;
  }
  return n;
}

bool ScaleRefused(int32_t scale) {
  // This check comes first because kScaleOutOfRange is -1 and would otherwise get the "0 or less"
  // message.
  if (scale == kScaleOutOfRange) {
    w32::MessageBoxA(0, ToSjis(QCoreApplication::translate("TfrmToPaint", "縮尺の数が大きすぎます。1 から 2147483647 までの数を指定してください。")).c_str(),
                     "ox", w32::MB_OK);
    return true;
  }
  if (scale <= 0) {
    w32::MessageBoxA(0, ToSjis(QCoreApplication::translate("TfrmToPaint", "縮尺に 0 以下を指定することはできません。")).c_str(),
                     "ox", w32::MB_OK);
    return true;
  }
  return false;
}

QComboBox* CreateScaleCombo(QWidget* parent) {
  auto* cmb = new QComboBox(parent);
  cmb->setObjectName("cmbScale");
  cmb->setEditable(true);
  // Typed values are not added to the list.
  cmb->setInsertPolicy(QComboBox::NoInsert);
  cmb->addItems({"1", "2", "5", "10", "20", "30", "40", "50", "100", "200", "300"});
  // Only the digits pass (backspace and the editing keys still work).
  cmb->lineEdit()->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), cmb));
  return cmb;
}

TfrmToPaint::TfrmToPaint(QWidget* parent) : QDialog(parent) {
  grpScale = new QGroupBox(tr("縮尺(&S)"), this);
  grpScale->setObjectName("grpScale");
  lblScale = new QLabel(tr("縮尺 1/"), grpScale);
  cmbScale = CreateScaleCombo(grpScale);
  lblScale->setBuddy(cmbScale);
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(tr("キャンセル"), this);
  btnCancel->setObjectName("btnCancel");

  connect(cmbScale, &QComboBox::editTextChanged, this, &TfrmToPaint::cmbScaleChange);
  connect(btnOK, &QPushButton::clicked, this, &TfrmToPaint::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmToPaint::reject);

  auto* scaleRow = new QHBoxLayout(grpScale);
  scaleRow->addWidget(lblScale);
  scaleRow->addWidget(cmbScale, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* top = new QVBoxLayout(this);
  top->addWidget(grpScale);
  top->addLayout(buttons);

  setObjectName("frmToPaint");
  setWindowTitle(tr("ペイント編集"));
  setModal(true);
  // Shows the default 100 in the edit field.
  setScale(scale_);
}

void TfrmToPaint::setScale(int32_t n) {
  scale_ = n;
  cmbScale->setEditText(QString::number(n));
}

void TfrmToPaint::setPrintForm(bool on) {
  printForm_ = on;
  setWindowTitle(on ? tr("印刷") : tr("ペイント編集"));
}

void TfrmToPaint::cmbScaleChange(const QString& text) { scale_ = ScaleFromText(text); }

void TfrmToPaint::accept() {
  if (ScaleRefused(scale_)) return;
  QDialog::accept();
}
