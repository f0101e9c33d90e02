// Unit DType: the pen style of one line type, picked from six samples.
//
// Six framed images img0 .. img5 show a black line in pen style 0 to 5
// (solid, dash, dot, dash-dot, dash-dot-dot, none) as our drawing layer
// draws it; the chosen one is framed by a 2-pixel rectangle.
//
//   TfrmType dlg(this);
//   dlg.setStyle(work.LineStyle[9]);
//   if (RunModal(dlg) == QDialog::Accepted) work.LineStyle[9] = dlg.style();
//
// A style other than 1 to 5 shows the solid sample chosen, and that is what
// OK gives back.
#pragma once
#include <QDialog>
#include <array>
#include <cstdint>

class QFrame;
class QPushButton;
class TGdiImage;

// Draws the sample of pen style `style` on the image: white, and a black
// one-pixel line from x = 3 to width - 3 at half height.
void DrawPenStyleSample(TGdiImage& img, int style);

class TfrmType : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmType(QWidget* parent = nullptr);

  void setStyle(uint8_t style) { style_ = style; }
  uint8_t style() const { return style_; }
  // The image that shows `style` (image 0 for values outside 1..5).
  static int imageOf(uint8_t style) { return style >= 1 && style <= 5 ? style : 0; }

  // What a click on image `tag` does: it becomes the style and is framed.
  void selectImage(int tag);
  int selectedImage() const { return selected_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void imgMouseDown();

 private:
  std::array<QFrame*, 6> frames_{};
  std::array<TGdiImage*, 6> images_{};
  QPushButton *btnOK, *btnCancel;
  uint8_t style_ = 0;
  int selected_ = -1;
};
