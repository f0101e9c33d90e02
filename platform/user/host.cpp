// The installed host, the defaults of Host and the headless host.
#include <cstdio>

#include "platform/system/codepage.h"
#include "platform/user/host.h"

namespace w32 {
namespace {

Host*& installed() {
  static Host* h = nullptr;
  return h;
}

Host& builtIn() {
  static Host h;
  return h;
}

// Sends the OK click first so the dialog procedure decides the outcome. EndDialog(IDOK) follows
// only when the procedure neither ended the dialog nor destroyed it, which guarantees that the
// modal run finishes.
void pressOk(HWND dialog) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  if (IsWindow(dialog) && !IsDialogEnded(dialog)) EndDialog(dialog, IDOK);
}

}  // namespace

// Writes caption and text to standard error after converting them from Shift-JIS to UTF-8, ignores
// the type and always answers IDOK.
int Host::ShowMessageBox(HWND, const std::string& text, const std::string& caption, UINT) {
  std::fprintf(stderr, "%s: %s\n", sjisToUtf8(caption).c_str(), sjisToUtf8(text).c_str());
  return IDOK;
}

void Host::RunDialog(HWND dialog, const DialogTemplate&, HWND) { pressOk(dialog); }

void SetHost(Host* host) {
  installed() = host;
  if (host) {
    // The lambda holds the raw pointer, so the host must outlive its installation; clearing the
    // handler on null hands message boxes back to the default.
    SetMessageBoxHandler([host](HWND owner, const std::string& text, const std::string& caption,
                                UINT type) { return host->ShowMessageBox(owner, text, caption, type); });
  } else {
    SetMessageBoxHandler({});
  }
}

Host& GetHost() { return installed() ? *installed() : builtIn(); }

// previous_ is read before SetHost replaces it, so nested scopes restore their hosts in reverse
// order.
ScopedHost::ScopedHost(Host* host) : previous_(installed()) { SetHost(host); }
ScopedHost::~ScopedHost() { SetHost(previous_); }

// ---- HeadlessHost ---------------------------------------------------------------------

void HeadlessHost::clear() {
  messageBoxes.clear();
  dialogs.clear();
  cursorClips.clear();
  captures.clear();
  invalidations.clear();
  created.clear();
  destroyed.clear();
  surfaceChanges = 0;
  messagesPosted = 0;
}

void HeadlessHost::WindowCreated(HWND hwnd, int, int) { created.push_back(hwnd); }
void HeadlessHost::WindowDestroyed(HWND hwnd) { destroyed.push_back(hwnd); }
void HeadlessHost::SurfaceChanged(HWND, const RECT&) { ++surfaceChanges; }
void HeadlessHost::Invalidated(HWND hwnd, const RECT& area, bool erase) {
  invalidations.push_back({hwnd, area, erase});
}
void HeadlessHost::CursorClipped(const RECT* screenRect) {
  cursorClips.push_back(screenRect ? std::optional<RECT>(*screenRect) : std::nullopt);
}
void HeadlessHost::CaptureChanged(HWND hwnd) { captures.push_back(hwnd); }
// A set probe wins over keyboardWaiting; the flag is read only when no probe is set.
bool HeadlessHost::KeyboardInputWaiting() { return keyboardProbe ? keyboardProbe() : keyboardWaiting; }
void HeadlessHost::MessagePosted() { ++messagesPosted; }

int HeadlessHost::ShowMessageBox(HWND owner, const std::string& text, const std::string& caption,
                                 UINT type) {
  messageBoxes.push_back({owner, text, caption, type});
  // The base class only prints; the answer is still messageBoxAnswer.
  if (echoMessageBoxes) Host::ShowMessageBox(owner, text, caption, type);
  return messageBoxAnswer;
}

void HeadlessHost::RunDialog(HWND dialog, const DialogTemplate& tmpl, HWND owner) {
  // Recorded before pressOk, so texts are those left by WM_INITDIALOG. An index, not a reference,
  // is kept because a nested dialog run from the OK handler appends to dialogs.
  dialogs.push_back({dialog, owner, tmpl, GetDialogItemTexts(dialog), 0});
  const size_t index = dialogs.size() - 1;
  pressOk(dialog);
  INT_PTR result = 0;
  // result stays 0 unless IsDialogEnded reports an ending.
  if (IsDialogEnded(dialog, &result)) dialogs[index].result = result;
}

}  // namespace w32
