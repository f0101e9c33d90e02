// Modal dialogs: templates by name, the dialog's controls and its modal run.
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/user/dialog.h"
#include "platform/user/host.h"
#include "platform/user/window_table.h"

namespace w32 {

using user_detail::findWindow;
using user_detail::Window;

namespace {

// A function-local static, so the map exists on first use whatever the order of static
// initialisation. Each name maps to a copy of its template, and registering a name again replaces
// that copy.
std::map<std::string, DialogTemplate>& templates() {
  static std::map<std::string, DialogTemplate> t;
  return t;
}

std::shared_ptr<Window> findDialog(HWND dialog) {
  auto w = findWindow(dialog);
  return w && w->isDialog ? w : nullptr;
}

}  // namespace

void RegisterDialogTemplate(const std::string& name, DialogTemplate tmpl) {
  templates()[name] = std::move(tmpl);
}

// The pointer points into the map; registering the same name again changes what it points at.
const DialogTemplate* FindDialogTemplate(const std::string& name) {
  auto it = templates().find(name);
  return it == templates().end() ? nullptr : &it->second;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc,
                        LPARAM initParam) {
  if (!templateName) return -1;
  return DialogBoxIndirectParamA(instance, FindDialogTemplate(templateName), owner, proc, initParam);
}

// The window keeps its own copy of the template, so registering the name again does not touch an
// open dialog. WM_INITDIALOG is sent before the host's modal loop, and a procedure that calls
// EndDialog while handling it skips the loop entirely.
INT_PTR DialogBoxIndirectParamA(HINSTANCE, const DialogTemplate* tmpl, HWND owner, DLGPROC proc,
                                LPARAM initParam) {
  if (!tmpl || !proc) return -1;
  auto w = std::make_shared<Window>();
  w->isDialog = true;
  w->dlgProc = proc;
  w->owner = owner;
  w->tmpl = *tmpl;
  // Each control starts with its template text; GetDlgItemTextA and GetDialogItemTexts read from
  // this map.
  for (const DialogItemTemplate& item : tmpl->items) w->texts[item.id] = item.text;
  const HWND dialog = user_detail::addWindow(w);

  SendMessageA(dialog, WM_INITDIALOG, 0, initParam);
  if (!w->ended && IsWindow(dialog)) GetHost().RunDialog(dialog, w->tmpl, owner);
  // A host that closed the dialog without EndDialog cancelled it.
  const INT_PTR result = w->ended ? w->result : IDCANCEL;
  DestroyWindow(dialog);
  return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto w = findDialog(dialog);
  if (!w) return FALSE;
  w->ended = true;
  w->result = result;
  return TRUE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, const char* text) {
  auto w = findDialog(dialog);
  if (!w) return FALSE;
  // Only ids found in the template can be set, so no new entries appear in texts; the host is told
  // of each change.
  const bool known = std::any_of(w->tmpl.items.begin(), w->tmpl.items.end(),
                                 [id](const DialogItemTemplate& i) { return i.id == id; });
  if (!known) return FALSE;
  std::string& t = w->texts[id];
  t = text ? text : "";
  GetHost().DialogItemChanged(dialog, id, t);
  return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, char* buffer, int size) {
  auto w = findDialog(dialog);
  // The buffer is emptied before the dialog and id are checked, so whenever size is positive the
  // caller gets a terminated string. Text is cut to size-1 bytes: "Hello" with size 4 gives "Hel"
  // and returns 3.
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!w) return 0;
  auto it = w->texts.find(id);
  if (it == w->texts.end()) return 0;
  const size_t n = std::min(it->second.size(), size_t(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = 0;
  return UINT(n);
}

BOOL IsDialogEnded(HWND dialog, INT_PTR* result) {
  auto w = findDialog(dialog);
  if (!w || !w->ended) return FALSE;
  if (result) *result = w->result;
  return TRUE;
}

// Returns a copy of the texts, or an empty map for a handle that is not a dialog.
std::map<int, std::string> GetDialogItemTexts(HWND dialog) {
  auto w = findDialog(dialog);
  return w ? w->texts : std::map<int, std::string>();
}

const DialogTemplate* GetDialogTemplate(HWND dialog) {
  auto w = findDialog(dialog);
  return w ? &w->tmpl : nullptr;
}

}  // namespace w32
