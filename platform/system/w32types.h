// Basic Win32-style types of our platform layer.
//
// The kernel's interface hands every handle around as a 32-bit value, so all
// handles here are 32-bit numbers that index tables kept by the layer (memory
// blocks, windows, device contexts, GDI objects). 0 is never a valid handle.
#pragma once
#include <cstdint>

namespace w32 {

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using SHORT = int16_t;
using WPARAM = uint32_t;
using LPARAM = int32_t;
using LRESULT = int32_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

using HANDLE = uint32_t;
using HGLOBAL = HANDLE;
using HWND = HANDLE;
using HDC = HANDLE;
using HGDIOBJ = HANDLE;
using HPEN = HANDLE;
using HBRUSH = HANDLE;
using HFONT = HANDLE;
using HBITMAP = HANDLE;
using HRGN = HANDLE;
using HKEY = HANDLE;
using HENHMETAFILE = HANDLE;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct POINT {
  LONG x = 0;
  LONG y = 0;
};
struct SIZE {
  LONG cx = 0;
  LONG cy = 0;
};
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

constexpr COLORREF RGB(int r, int g, int b) {
  return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}
constexpr int GetRValue(COLORREF c) { return int(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return int((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return int((c >> 16) & 0xFF); }

constexpr WORD LOWORD(DWORD v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return WORD(v >> 16); }
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return LPARAM((DWORD(WORD(lo))) | (DWORD(WORD(hi)) << 16));
}

}  // namespace w32
