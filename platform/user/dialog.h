// Modal dialogs from in-memory templates.
//
// A template describes the dialog (caption, position and size in dialog
// units, font, controls); the host shows it (host.h). The dialog procedure
// runs as in Win32: WM_INITDIALOG first, WM_COMMAND for its buttons, and
// EndDialog ends the modal loop with a result.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/system/w32types.h"
#include "platform/user/user.h"

namespace w32 {

using INT_PTR = int32_t;
using HINSTANCE = HANDLE;
using DLGPROC = INT_PTR (*)(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Window and dialog styles used by templates.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_CENTER = 0x0800;
// Control styles.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_BITMAP = 0x000E;
constexpr DWORD SS_ETCHEDFRAME = 0x0012;
constexpr DWORD SS_TYPEMASK = 0x001F;
constexpr DWORD SS_SUNKEN = 0x1000;
// WM_COMMAND notification codes (high word of wParam).
constexpr WORD BN_CLICKED = 0;

// One control: class "BUTTON", "STATIC" or "EDIT". Text is Shift-JIS; a
// static with SS_BITMAP shows `bitmap` instead of its text.
struct DialogItemTemplate {
  int id = 0;
  std::string className;
  std::string text;
  DWORD style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::shared_ptr<const Surface> bitmap;
};

struct DialogTemplate {
  std::string caption;  // Shift-JIS
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string fontFace;  // Shift-JIS face name
  int fontPoints = 9;
  std::vector<DialogItemTemplate> items;
};

// Templates by resource name, for DialogBoxParamA. Registering a name again
// replaces its template.
void RegisterDialogTemplate(const std::string& name, DialogTemplate tmpl);
const DialogTemplate* FindDialogTemplate(const std::string& name);

// Runs the dialog modally and returns the value given to EndDialog; -1 when the
// template does not exist. `instance` is not used (templates are global).
INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DialogTemplate* tmpl, HWND owner,
                                DLGPROC proc, LPARAM initParam);

BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
// Copies at most size - 1 bytes and a terminating zero; returns the bytes copied.
UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size);

// Our helpers for hosts: whether EndDialog has been called, the texts of the
// controls by id, and the dialog's template.
BOOL IsDialogEnded(HWND dialog, INT_PTR* result = nullptr);
std::map<int, std::string> GetDialogItemTexts(HWND dialog);
const DialogTemplate* GetDialogTemplate(HWND dialog);

}  // namespace w32
