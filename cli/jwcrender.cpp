// ox-jwcrender: draws a drawing (JWC or JWW) the way the kernel shows it in a
// window and saves the picture as PNG: a kernel instance on a headless window
// of the given client size, default colours (white background), whole paper
// in view.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/kdvcl1.h"
#include "platform/image/image.h"
#include "platform/system/codepage.h"
#include "platform/system/file.h"
#include "platform/system/messagebox.h"
#include "platform/user/host.h"
#include "platform/user/user.h"
#include "ox_version.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: ox-jwcrender IN OUT.png [--size WxH]   (IN: a .jwc or .jww drawing)\n"
               "       ox-jwcrender --version\n");
  return 2;
}

// Parses "WxH" with both sides from 1 to 16384.
bool parseSize(const char* s, int& w, int& h) {
  char* end = nullptr;
  long a = std::strtol(s, &end, 10);
  if (end == s || (*end != 'x' && *end != 'X')) return false;
  const char* rest = end + 1;
  long b = std::strtol(rest, &end, 10);
  if (end == rest || *end != 0) return false;
  if (a < 1 || a > 16384 || b < 1 || b > 16384) return false;
  w = int(a), h = int(b);
  return true;
}

w32::LRESULT windowProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  return w32::DefWindowProcA(h, m, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  w32::InstallCleanupOnSignals();  // no temporary file is left by a signal
  const char* in = nullptr;
  const char* out = nullptr;
  int width = 1024, height = 724;
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ox-jwcrender (ox) %s\n", OX_VERSION);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0) {
      if (i + 1 >= argc || !parseSize(argv[++i], width, height)) return usage();
    } else if (!in) {
      in = argv[i];
    } else if (!out) {
      out = argv[i];
    } else {
      return usage();
    }
  }
  if (!in || !out) return usage();

  w32::HeadlessHost host;
  w32::SetHost(&host);
  bool refused = false;
  w32::SetMessageBoxHandler([&](w32::HWND, const std::string& text, const std::string& caption,
                                w32::UINT) {
    std::fprintf(stderr, "ox-jwcrender: %s: %s\n", w32::sjisToUtf8(caption).c_str(),
                 w32::sjisToUtf8(text).c_str());
    refused = true;
    return w32::IDOK;
  });
  w32::HWND wnd = w32::CreateWindowHost(windowProc, width, height);
  KDHANDLE k = kdvcl_Create(wnd, 1000, 1000, 1000, 1000);
  kdvcl_InitLine(k);
  kdvcl_initlayer(k);
  kdvcl_open(k, wnd, in);
  int status = 0;
  if (refused) {
    status = 1;
  } else {
    kdvcl_disp_d(k, wnd);
    std::string err;
    if (!w32::WritePng(out, *w32::GetWindowSurface(wnd)).report(&err)) {
      std::fprintf(stderr, "ox-jwcrender: %s\n", err.c_str());
      status = 1;
    }
  }
  kdvcl_free(k, 0);
  w32::DestroyWindow(wnd);
  w32::SetHost(nullptr);
  return status;
}
