// Unit DToPaint: the scale 1:n for a conversion or a print.
//
// Created by the command that needs a scale, given the drawing's own scale,
// shown modally, read back and released:
//
//   TfrmToPaint dlg(this);
//   dlg.setScale(int32_t(frame.NowScale()));
//   if (dlg.exec() == QDialog::Accepted) use(dlg.scale());
//
// Tests drive it without a nested loop: show(), set the combo's text, accept().
#pragma once
#include <QDialog>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// Scale text to a number: the text as a decimal integer, kScaleOutOfRange
// for digits beyond an int32_t, or 100 when the text is no number (empty,
// other characters, a sign).
constexpr int32_t kScaleOutOfRange = -1;
int32_t ScaleFromText(const QString& text);
// Says why a scale cannot be used (out of range, 0 or less) and gives true;
// false for a usable one.
bool ScaleRefused(int32_t scale);

// The scale list of every dialog that asks for 1:n ("cmbScale"): editable,
// the usual scales, only digits typed.
QComboBox* CreateScaleCombo(QWidget* parent);

class TfrmToPaint : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmToPaint(QWidget* parent = nullptr);
  void setScale(int32_t n);
  int32_t scale() const { return scale_; }
  // The print command's form: the caption becomes "印刷".
  void setPrintForm(bool on);
  bool printForm() const { return printForm_; }

 public slots:
  void accept() override;  // n <= 0: the message, stays open

 private slots:
  void cmbScaleChange(const QString& text);

 private:
  QGroupBox* grpScale;
  QLabel* lblScale;
  QComboBox* cmbScale;
  QPushButton *btnOK, *btnCancel;
  int32_t scale_ = 100;
  bool printForm_ = false;
};
