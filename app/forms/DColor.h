// Unit DColor: one of the 16 standard colours and, for pens, a line width.
//
//   TfrmColor dlg(this);
//   dlg.setColor(work.LineColor[3]);
//   dlg.setWidth(work.LineWidth[3]);       // tenths of a millimetre
//   if (RunModal(dlg) == QDialog::Accepted) { ... dlg.color(), dlg.width() ... }
//
// In colour-only form (setColorOnly(true)) the caption is "色" and the width
// group is gone. A colour that is none of the 16 shows black chosen, and OK
// then gives black. OK with an empty width is refused with the conversion
// error message and the dialog stays open.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TGdiImage;

// The 16 standard colours (0x00BBGGRR) in the order of stt0 .. sttF: black,
// maroon, green, olive, navy, purple, teal, grey, silver, red, lime, yellow,
// blue, fuchsia, aqua, white.
extern const std::array<int32_t, 16> kStandardColors;

class TfrmColor : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmColor(QWidget* parent = nullptr);

  void setColor(int32_t color) { color_ = color; }
  int32_t color() const { return color_; }
  void setWidth(int32_t width) { width_ = width; }
  int32_t width() const { return width_; }
  void setColorOnly(bool on);
  bool colorOnly() const { return colorOnly_; }

  // What a click on static text `tag` (0 to 15) does: its colour is chosen
  // and framed.
  void selectColor(int tag);
  int selectedTag() const { return selected_; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* makeSwatch(int tag);
  void drawMarker();

  QGroupBox* grpColor;
  TGdiImage* imgColor;
  std::array<QLabel*, 16> stt{};
  QGroupBox* grpWidth;
  QLineEdit* edtWidth;
  QLabel* lblWidthUnit;
  QPushButton *btnOK, *btnCancel;
  int32_t color_ = 0;
  int32_t width_ = 0;
  bool colorOnly_ = false;
  int selected_ = -1;
};
