// A drawing view with a selection, the modal hooks put back after each test,
// and the external programs the tests read their results with.
#pragma once
#include <gtest/gtest.h>

#include "tests/oracle.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/forms/DCopyTo.h"
#include "app/forms/DPrint.h"
#include "app/core/metafile_builder.h"
#include "app/view/qt_text.h"
#include "frame_test_util.h"

namespace cptest {

// A cross of two lines 60 mm long and a circle, selected by an area drag, in
// a 600 x 400 view (or, with `selectNothing`, an area drag in an empty
// corner); texts styles read from the drawing.
struct SelectedDrawing {
  ftest::Bench bench;
  ox::TTextStyles styles{};

  explicit SelectedDrawing(bool selectNothing = false) {
    TkdFrame& f = bench.f();
    const float cx = f.DispToRealX(300), cy = f.DispToRealY(200);
    const float mm = f.DispToRealX(301) - cx;
    f.AddLine(0, 0, cx - 30 * mm, cy, cx + 30 * mm, cy);
    f.AddLine(0, 0, cx, cy - 20 * mm, cx, cy + 20 * mm);
    f.AddCircle(0, 0, cx, cy, 10 * mm);
    for (int k = 1; k <= 10; ++k) f.GetTextStyle(k, styles[k]);
    f.SelectExec();
    const int x0 = selectNothing ? 10 : 240, y0 = selectNothing ? 10 : 140;
    const int x1 = selectNothing ? 60 : 360, y1 = selectNothing ? 60 : 260;
    bench.click(TMouseButton::mbLeft, x0, y0);
    f.MouseMove(x1, y1);
    bench.click(TMouseButton::mbLeft, x1, y1);
  }
  TkdFrame& frame() { return bench.f(); }
};

// Restores the modal hooks of both units when the test ends.
struct ModalsGuard {
  TCopyModals copy = CopyModals();
  TPrintModals print = PrintModals();
  ~ModalsGuard() {
    CopyModals() = copy;
    PrintModals() = print;
  }
};

// The path of a program, or "" (the caller then ends the test with OX_ORACLE_MISSING).
inline std::string RequireProgram(const char* name) {
  const std::string found = [&] {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= p.size()) {
      size_t end = p.find(':', start);
      if (end == std::string::npos) end = p.size();
      std::string candidate = p.substr(start, end - start) + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return std::string();
  }();
  return found;
}

}  // namespace cptest
