// The drawing kernel's exported interface.
#pragma once
#include <cstdint>

#if defined(KDVCL1_BUILD) || 1
#define KDAPI __attribute__((visibility("default")))
#endif

extern "C" {
KDAPI int32_t kdkrnl_get_version();
}
