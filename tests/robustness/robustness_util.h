// A kernel on a small headless window that reads, draws and saves drawings
// given as bytes, for tests of damaged files.
#pragma once
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "platform/system/messagebox.h"
#include "platform/user/host.h"
#include "platform/user/user.h"
#include "tests/support/temp_dir.h"

namespace robust {

inline w32::LRESULT plainProc(w32::HWND h, w32::UINT m, w32::WPARAM wp, w32::LPARAM lp) {
  return w32::DefWindowProcA(h, m, wp, lp);
}

// The reader's result codes: read, cannot open, too short, text buffer
// out of range, not a drawing or counts that do not fit the file.
inline bool knownResult(int32_t r) {
  return r == kd::kReadOk || r == kd::kReadCannotOpen || r == kd::kReadTooShort ||
         r == kd::kReadTextBuffer || r == kd::kReadNotDrawing;
}

struct Outcome {
  int32_t read = -1;    // kd_open
  int32_t saved = -1;   // kd_save of what was read (-1: not tried)
  int32_t reread = -1;  // kd_open of the saved file (-1: not tried)
};

class Bench {
 public:
  Bench() {
    // Every open allocates fresh pools and text buffers: keep them on the
    // heap rather than in new mappings that fault in page by page.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    w32::SetMessageBoxHandler(
        [](w32::HWND, const std::string&, const std::string&, w32::UINT) { return w32::IDOK; });
    wnd_ = w32::CreateWindowHost(plainProc, 96, 64);
  }
  ~Bench() {
    w32::DestroyWindow(wnd_);
    // Every open allocates fresh pools and text buffers: keep them on the
    // heap rather than in new mappings that fault in page by page.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    w32::SetMessageBoxHandler(nullptr);
  }

  // Reads the bytes as a drawing; one that was read is drawn, saved and
  // read back.
  Outcome run(const std::vector<uint8_t>& bytes) {
    host_.clear();
    std::string in = dir_ + "/in.jwc", out = dir_ + "/out.jwc";
    {
      std::ofstream f(in, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Outcome o;
    KDHANDLE k = kdvcl_Create(wnd_, 100, 100, 100, 100);
    kdvcl_InitLine(k);
    kdvcl_initlayer(k);
    o.read = open(k, in);
    if (o.read == 0) {
      kdvcl_disp_d(k, wnd_);
      {
        kd::Locked l(k);
        o.saved = kd_save(wnd_, &l->hdr, l->headerImage, l->intScales, l->floatScales,
                          &l->layers, &l->names, out.c_str());
      }
      if (o.saved == 0) {
        KDHANDLE k2 = kdvcl_Create(wnd_, 100, 100, 100, 100);
        o.reread = open(k2, out);
        kdvcl_free(k2, 0);
      }
    }
    kdvcl_free(k, 0);
    return o;
  }

 private:
  int32_t open(KDHANDLE k, const std::string& path) {
    kd::Locked l(k);
    return kd_open(wnd_, &l->hdr, l->headerImage, l->intScales, l->floatScales, &l->layers,
                   &l->names, path.c_str());
  }

  w32::HeadlessHost host_;
  w32::ScopedHost scoped_{&host_};
  w32::HWND wnd_;
  // Memory-backed when there is one and TMPDIR does not say otherwise:
  // every save syncs its file to disk.
  static std::string root() {
    const char* t = std::getenv("TMPDIR");
    if ((!t || !*t) && std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
    return oxtest::TempRoot();
  }
  oxtest::TempDir tmp_{"oxrobust", root()};
  const std::string dir_ = tmp_.path;
};

}  // namespace robust
