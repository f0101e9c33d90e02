/*
 * Exports a C entry point that reports the kernel's version as a fixed number.
 */
#include "kernel/kdvcl1.h"

// Takes no input and reads no state, so every call returns 700.
extern "C" KDAPI int32_t kdkrnl_get_version() { return 700; }
