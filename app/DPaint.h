// Unit DPaint: the paint view, where a converted or opened picture is shown
// and touched up before it is saved, copied or printed.
//
// The main window owns one view and hands it each new picture:
//
//   paint->SetPicture(bitmap);           // undo emptied, scrolled to 0,0
//   SavePaintAs(this, paint->PaintBitmap());
#pragma once
#include <QImage>
#include <QWidget>

#include "platform/gdi/surface.h"

class QScrollArea;

class TPaintBox;

class TPaintView : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintView(QWidget* parent = nullptr);

  // A new picture: the undo list is emptied and the view scrolls to 0,0.
  void SetPicture(const w32::Surface& bitmap);
  // What save, copy and print use.
  const w32::Surface& PaintBitmap() const { return paintBitmap_; }
  bool HasPicture() const { return paintBitmap_.width > 0 && paintBitmap_.height > 0; }

 signals:
  void PictureChanged();

 private:
  void refreshShadow();

  QScrollArea* sbxEmf;
  TPaintBox* pbxBmp;
  w32::Surface paintBitmap_;
  QImage shadow_;
};
