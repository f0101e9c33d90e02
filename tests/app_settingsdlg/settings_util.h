// Helpers of the settings dialog tests: a runner that drives every modal
// dialog without an event loop, and pixel probes of the grids.
#pragma once
#include <QDialog>
#include <QTest>
#include <functional>

#include "app/forms/DColor.h"
#include "app/forms/DSetting.h"
#include "app/forms/DType.h"
#include "app/view/gdi_image.h"

namespace stest {

// Installs a runner for the life of a scope. Each handler gets the dialog
// shown and must end it (accept or reject); a dialog without a handler is
// cancelled.
struct Driver {
  std::function<void(TfrmSetting&)> setting;
  std::function<void(TfrmColor&)> color;
  std::function<void(TfrmType&)> type;
  std::function<void(TFontDialog&)> font;
  int runs = 0;

  Driver() {
    SetModalRunner([this](QDialog& d) {
      ++runs;
      d.show();
      if (auto* s = qobject_cast<TfrmSetting*>(&d); s && setting) setting(*s);
      else if (auto* c = qobject_cast<TfrmColor*>(&d); c && color) color(*c);
      else if (auto* t = qobject_cast<TfrmType*>(&d); t && type) type(*t);
      else if (auto* f = qobject_cast<TFontDialog*>(&d); f && font) font(*f);
      else d.reject();
      return d.result();
    });
  }
  ~Driver() { SetModalRunner({}); }
};

template <typename W>
W* child(QObject& parent, const char* name) {
  W* w = parent.findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

inline void click(QWidget* w, QPoint at) { QTest::mouseClick(w, Qt::LeftButton, {}, at); }

// A click in the sample cell of row r of a grid image with `rows` rows.
inline void clickRow(TGdiImage* img, int rows, int r) {
  const w32::Surface& s = img->surface();
  click(img, QPoint(s.width * 3 / 4, r * (s.height / rows) + s.height / rows / 2));
}

// Pixels of colour `c` (0x00BBGGRR) in a box of the surface.
inline int countColor(const w32::Surface& s, uint32_t c, int x0, int y0, int x1, int y1) {
  const w32::Pixel p = w32::toPixel(c);
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(s.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(s.width, x1); ++x) n += s.at(x, y) == p;
  return n;
}

}  // namespace stest
