// Helpers shared by the kernel's tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/kdvcl1.h"
#include "platform/system/memory.h"
#include "platform/system/messagebox.h"
#include "tests/support/temp_dir.h"

namespace kdtest {

struct Message {
  uint32_t owner;
  std::string text, caption;
  uint32_t type;
};

// Records every message box for the life of the object.
class MessageLog {
 public:
  MessageLog() {
    w32::SetMessageBoxHandler([this](uint32_t o, const std::string& t, const std::string& c,
                                     uint32_t ty) {
      messages.push_back({o, t, c, ty});
      return 1;
    });
  }
  ~MessageLog() { w32::SetMessageBoxHandler(nullptr); }
  std::vector<Message> messages;
};

// A kernel instance that frees itself.
class Kernel {
 public:
  explicit Kernel(int32_t reserve = 1000) : h(kdvcl_Create(0, reserve, reserve, reserve, reserve)) {
    kdvcl_InitLine(h);
    kdvcl_initlayer(h);
  }
  ~Kernel() { kdvcl_free(h, 0); }
  KDHANDLE h;

  // Runs f on the locked instance.
  template <typename F>
  auto with(F f) {
    kd::Locked in(h);
    return f(*in.get());
  }
};

// A fresh temporary folder per test (under $TMPDIR, removed afterwards).
using TempDir = oxtest::TempDir;

// Shift-JIS bytes of a few Japanese strings used in the tests.
inline const char* kAi = "\x88\xa4";        // 愛 (lead byte 0x88)
inline const char* kMiddleDot = "\x81\x45"; // ・

}  // namespace kdtest
