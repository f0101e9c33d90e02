// The layer's table of windows and dialogs (internal to platform/user).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/user/dialog.h"
#include "platform/user/user.h"

namespace w32::user_detail {

struct Window {
  HWND handle = 0;
  WNDPROC proc = nullptr;
  Surface surface;
  POINT screen;
  void* userData = nullptr;
  bool invalid = false;
  bool erase = false;
  RECT invalidRect;
  std::vector<HDC> dcs;  // from GetDC / BeginPaint, not yet given back
  bool destroying = false;

  // Dialogs.
  bool isDialog = false;
  DLGPROC dlgProc = nullptr;
  HWND owner = 0;
  DialogTemplate tmpl;
  std::map<int, std::string> texts;
  bool ended = false;
  INT_PTR result = 0;
};

// Adds the window under a new handle.
HWND addWindow(std::shared_ptr<Window> w);
// Keeps the window alive while a caller holds the pointer, even if it is
// destroyed meanwhile. Null for unknown handles.
std::shared_ptr<Window> findWindow(HWND hwnd);
void removeWindow(HWND hwnd);

}  // namespace w32::user_detail
