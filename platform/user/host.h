// The host: whoever owns the real windows. The Qt application implements it
// over its widgets; HeadlessHost serves tests and command-line tools and
// records what it is asked.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/messagebox.h"
#include "platform/system/w32types.h"
#include "platform/user/dialog.h"
#include "platform/user/user.h"

namespace w32 {

class Host {
 public:
  virtual ~Host() = default;

  virtual void WindowCreated(HWND hwnd, int clientWidth, int clientHeight) {}
  virtual void WindowDestroyed(HWND hwnd) {}
  // Pixels of the window's surface changed inside `area` (after ReleaseDC,
  // EndPaint or a resize): show them.
  virtual void SurfaceChanged(HWND hwnd, const RECT& area) {}
  // Part of the window became invalid: arrange for UpdateWindow (WM_PAINT) soon.
  virtual void Invalidated(HWND hwnd, const RECT& area, bool erase) {}
  // The cursor is confined to `screenRect` (null: freed).
  virtual void CursorClipped(const RECT* screenRect) {}
  // SetCapture(hwnd) or ReleaseCapture() (hwnd 0) was called.
  virtual void CaptureChanged(HWND hwnd) {}
  // Whether keyboard input waits to be handled (GetQueueStatus(QS_KEY)).
  virtual bool KeyboardInputWaiting() { return false; }
  // A message was posted: arrange for DispatchPostedMessages soon.
  virtual void MessagePosted() {}
  // MessageBoxA of platform/system/messagebox.h comes here while this host is
  // installed. Text and caption are Shift-JIS. Returns IDOK, IDCANCEL, ...
  virtual int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption,
                             UINT type);
  // Shows the modal dialog after its WM_INITDIALOG and returns when it has
  // ended (IsDialogEnded). Buttons are reported to the dialog with
  // SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); the
  // close box with WM_SYSCOMMAND SC_CLOSE. The default ends it with IDOK.
  virtual void RunDialog(HWND dialog, const DialogTemplate& tmpl, HWND owner);
  // A control's text changed while the dialog runs (SetDlgItemTextA).
  virtual void DialogItemChanged(HWND dialog, int id, const std::string& text) {}
};

// Installs the host (null: a built-in headless host that answers IDOK, does not
// record, and leaves message boxes to the standard-error default). The host
// also becomes the MessageBoxA handler. The caller keeps it alive while installed.
void SetHost(Host* host);
Host& GetHost();

// A host without a screen. Windows stay at screen position (0, 0); message
// boxes get `messageBoxAnswer`; dialogs are recorded after WM_INITDIALOG and
// closed as if OK had been pressed.
class HeadlessHost : public Host {
 public:
  struct MessageBoxCall {
    HWND owner;
    std::string text, caption;  // Shift-JIS
    UINT type;
  };
  struct DialogCall {
    HWND dialog, owner;
    DialogTemplate tmpl;
    std::map<int, std::string> texts;  // control texts after WM_INITDIALOG
    INT_PTR result = 0;                // filled in when the dialog returns
  };
  struct Invalidation {
    HWND hwnd;
    RECT area;
    bool erase;
  };

  std::vector<MessageBoxCall> messageBoxes;
  std::vector<DialogCall> dialogs;
  std::vector<std::optional<RECT>> cursorClips;  // ClipCursor calls; nullopt: freed
  std::vector<HWND> captures;                    // SetCapture calls; 0: ReleaseCapture
  std::vector<Invalidation> invalidations;
  std::vector<HWND> created, destroyed;
  int surfaceChanges = 0;
  int messagesPosted = 0;

  int messageBoxAnswer = IDOK;
  bool echoMessageBoxes = false;  // also write them to standard error
  // Keyboard input: the probe when set, else the flag.
  bool keyboardWaiting = false;
  std::function<bool()> keyboardProbe;

  void clear();

  void WindowCreated(HWND hwnd, int w, int h) override;
  void WindowDestroyed(HWND hwnd) override;
  void SurfaceChanged(HWND hwnd, const RECT& area) override;
  void Invalidated(HWND hwnd, const RECT& area, bool erase) override;
  void CursorClipped(const RECT* screenRect) override;
  void CaptureChanged(HWND hwnd) override;
  bool KeyboardInputWaiting() override;
  void MessagePosted() override;
  int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
  void RunDialog(HWND dialog, const DialogTemplate& tmpl, HWND owner) override;
};

// Installs a host for the life of a scope and restores the previous one.
class ScopedHost {
 public:
  explicit ScopedHost(Host* host);
  ~ScopedHost();
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  Host* previous_;
};

}  // namespace w32
