// A frame on a headless window, and a recorder of its events.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/core/kdFrame.h"
#include "platform/user/host.h"

namespace ftest {

struct Fired {
  std::string event;
  uint32_t wp;
  int32_t lp;
  bool operator==(const Fired&) const = default;
};
inline void PrintTo(const Fired& f, std::ostream* os) {
  *os << f.event << "(" << f.wp << ", " << f.lp << ")";
}

// A headless host and a frame whose window exists (600 x 400 unless told).
struct Bench {
  w32::HeadlessHost host;
  w32::ScopedHost scoped{&host};
  std::unique_ptr<TkdFrame> frame = std::make_unique<TkdFrame>();
  std::vector<Fired> fired;

  explicit Bench(int w = 600, int h = 400, bool create = true) {
    frame->Resize(w, h);
    if (create) frame->CreateHandle();
  }
  ~Bench() { frame.reset(); }
  TkdFrame& f() { return *frame; }

  // Every message event records its name, wParam and lParam.
  void record() {
    struct Binding {
      TKDMessage TkdFrame::*event;
      const char* name;
    };
    static const Binding kEvents[] = {
        {&TkdFrame::OnFrameLClick, "LClick"},      {&TkdFrame::OnFrameRClick, "RClick"},
        {&TkdFrame::OnkdL_UpDrag, "L_Up"},         {&TkdFrame::OnkdL_DownDrag, "L_Down"},
        {&TkdFrame::OnkdL_LeftDrag, "L_Left"},     {&TkdFrame::OnkdL_RightDrag, "L_Right"},
        {&TkdFrame::OnkdR_UpDrag, "R_Up"},         {&TkdFrame::OnkdR_DownDrag, "R_Down"},
        {&TkdFrame::OnkdR_LeftDrag, "R_Left"},     {&TkdFrame::OnkdR_RightDrag, "R_Right"},
        {&TkdFrame::OnkdZoomFinish, "ZoomFinish"}, {&TkdFrame::OnkdZoomStart, "ZoomStart"},
        {&TkdFrame::OnkdZoomMove, "ZoomMove"},     {&TkdFrame::OnkdLDragMove, "LDragMove"},
        {&TkdFrame::OnkdRDragMove, "RDragMove"},   {&TkdFrame::OnkdMouseMoveing, "MouseMoveing"},
        {&TkdFrame::OnkdDragTrap1, "DragTrap1"},
    };
    for (const Binding& b : kEvents) {
      std::string name = b.name;
      frame.get()->*b.event = [this, name](TkdFrame& sender, TMessage& m) {
        EXPECT_EQ(&sender, frame.get());
        fired.push_back({name, m.WParam, m.LParam});
      };
    }
  }
  std::vector<std::string> names() const {
    std::vector<std::string> n;
    for (auto& e : fired) n.push_back(e.event);
    return n;
  }

  void click(TMouseButton b, int x, int y) {
    f().MouseDown(b, x, y);
    f().MouseUp(b, x, y);
  }
  // A press, a move to the release point (unless it is the press point) and the release.
  void drag(TMouseButton b, int x0, int y0, int x1, int y1) {
    if (x0 == x1 && y0 == y1) return click(b, x0, y0);
    f().MouseDown(b, x0, y0);
    f().MouseMove(x1, y1);
    f().MouseUp(b, x1, y1);
  }
};

inline std::string sourcePath(const std::string& rel) { return std::string(OX_SOURCE_DIR) + "/" + rel; }

}  // namespace ftest
