// A kernel instance on a headless window whose procedure records the
// notifications, with helpers that press, move and release the mouse.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "platform/user/host.h"
#include "platform/user/user.h"

namespace itest {

// One notification as the window procedure received it: message number, wParam and lParam, with
// lParam kept signed so tests can compare it with Desk::lp.
struct Note {
  uint32_t msg, wp;
  int32_t lp;
};

// Function-local static shared by every Desk and by recordingProc; each Desk constructor clears
// it, so a test sees only the notifications sent since its own Desk was built.
inline std::vector<Note>& notes() {
  static std::vector<Note> n;
  return n;
}
// Optional hook run on each recorded note while the kernel is still sending it, so a hook may call
// back into the kernel from inside a notification.
inline std::function<void(const Note&)>& onNote() {
  static std::function<void(const Note&)> f;
  return f;
}

inline w32::LRESULT recordingProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  // Only messages 0x05F4 through 0x0615 are recorded and answered with 0; every other message goes
  // to the default procedure.
  if (m >= 0x05F4 && m <= 0x0615) {
    notes().push_back({m, wp, lp});
    if (onNote()) onNote()(notes().back());
    return 0;
  }
  return w32::DefWindowProcA(h, m, wp, lp);
}

struct Desk {
  w32::HeadlessHost host;
  w32::ScopedHost scoped{&host};
  w32::HWND wnd;
  KDHANDLE k;
  // The shared record and hook are reset before the window exists, so nothing left by an earlier
  // test reaches this one; the window is created first because the kernel instance is built on its
  // handle.
  explicit Desk(int w = 600, int h = 400) {
    notes().clear();
    onNote() = nullptr;
    wnd = w32::CreateWindowHost(recordingProc, w, h);
    k = kdvcl_Create(wnd, 100, 100, 100, 100);
    kdvcl_InitLine(k);
    kdvcl_initlayer(k);
  }
  // The hook is dropped before the instance is freed, so no hook capturing a dead Desk runs during
  // teardown.
  ~Desk() {
    onNote() = nullptr;
    kdvcl_free(k, 0);
    w32::DestroyWindow(wnd);
  }
  static int32_t lp(int x, int y) { return w32::MAKELPARAM(x, y); }
  void down(char b, int x, int y) {
    (b == 'L' ? kdvcl_WM_LBUTTONDOWN : kdvcl_WM_RBUTTONDOWN)(k, wnd, b == 'L' ? 1 : 2, lp(x, y));
  }
  void up(char b, int x, int y) {
    (b == 'L' ? kdvcl_WM_LBUTTONUP : kdvcl_WM_RBUTTONUP)(k, wnd, 0, lp(x, y));
  }
  void move(int x, int y, uint32_t wp = 0) { kdvcl_WM_MOUSEMOVE(k, wnd, wp, lp(x, y)); }
  void click(char b, int x, int y) {
    down(b, x, y);
    up(b, x, y);
  }
  void drag(char b, int x0, int y0, int x1, int y1) {
    down(b, x0, y0);
    move(x1, y1, b == 'L' ? 1 : 2);
    up(b, x1, y1);
  }
  // Holds the instance lock only for the call to f and returns whatever f returns.
  template <typename F>
  auto with(F f) {
    kd::Locked in(k);
    return f(*in.get());
  }
  void setView(float ox, float oy, float scale) {
    with([&](kd::Instance& in) {
      in.view.originX = ox, in.view.originY = oy, in.view.scale = scale;
    });
  }
  std::vector<uint32_t> messages() const {
    std::vector<uint32_t> m;
    for (auto& n : notes()) m.push_back(n.msg);
    return m;
  }
};

}  // namespace itest
