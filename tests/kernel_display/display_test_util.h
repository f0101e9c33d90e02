// A kernel instance on a headless window, and pixel helpers.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/display/draw_common.h"
#include "kernel/kdvcl1.h"
#include "platform/gdi/gdi.h"
#include "platform/user/host.h"
#include "platform/user/user.h"

namespace disptest {

constexpr w32::Pixel kWhite = 0x00FFFFFF;

inline w32::LRESULT plainProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  return w32::DefWindowProcA(h, m, wp, lp);
}

// A headless window with a kernel instance on it, colours initialised.
struct Screen {
  w32::HeadlessHost host;
  w32::ScopedHost scoped{&host};
  w32::HWND wnd;
  KDHANDLE k;
  Screen(int w, int h, int reserve = 1000) {
    wnd = w32::CreateWindowHost(plainProc, w, h);
    k = kdvcl_Create(wnd, reserve, reserve, reserve, reserve);
    kdvcl_InitLine(k);
    kdvcl_initlayer(k);
  }
  ~Screen() {
    kdvcl_free(k, 0);
    w32::DestroyWindow(wnd);
  }
  w32::Surface& surface() { return *w32::GetWindowSurface(wnd); }
  void clear() {
    for (auto& p : surface().pixels) p = kWhite;
  }
  w32::Pixel at(int x, int y) { return surface().at(x, y); }
  bool ink(int x, int y) { return at(x, y) != kWhite; }
  int inkCount() {
    int n = 0;
    for (auto p : surface().pixels) n += p != kWhite;
    return n;
  }
  template <typename F>
  auto with(F f) {
    kd::Locked in(k);
    return f(*in.get());
  }
};

// Pixels set along row y from x0 to x1 (exclusive), as a string of '#' and '.'.
inline std::string row(Screen& s, int y, int x0, int x1) {
  std::string r;
  for (int x = x0; x < x1; ++x) r += s.ink(x, y) ? '#' : '.';
  return r;
}

}  // namespace disptest
