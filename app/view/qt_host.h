// The Qt host: the platform layer's windows shown as Qt widgets.
//
// The kernel draws into the pixel surfaces of platform/user; this host shows
// them. Each frame window is attached to its TkdFrameView, which keeps a
// shadow image of the surface:
//
//   - an invalidation is merged into one queued paint: the view's frame
//     paints once (WM_PAINT through the kernel) when the event loop comes
//     back, however many invalidations arrived before;
//   - a surface change is copied into the shadow image, and only the pixels
//     that changed are updated on the screen;
//   - Qt's own repaints draw the shadow image only and never reach the kernel;
//   - posted messages are delivered from a queued call;
//   - message boxes become QMessageBox (Shift-JIS converted for display) and
//     dialogs of platform/user become QDialog; both are modal: queued paints
//     wait until they close, and afterwards the button state the kernel saw
//     is brought in line with the mouse (a release that went to the box).
//
// Tests replace the modal parts through messageBoxHook and dialogHook, so
// that no nested event loop runs:
//
//   TQtHost host;
//   w32::ScopedHost scope(&host);
//   host.messageBoxHook = [&](const QString& text, const QString&, w32::UINT) {
//     seen << text; return w32::IDOK; };
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/user/host.h"

class QDialog;
class QWidget;
class TkdFrameView;

class TQtHost : public QObject, public w32::Host {
  Q_OBJECT
 public:
  TQtHost();
  ~TQtHost() override;

  // A view shows the window hwnd (null: the window is no longer shown).
  void Attach(w32::HWND hwnd, TkdFrameView* view);
  void Detach(w32::HWND hwnd);
  // Message boxes and dialogs open now.
  int ModalDepth() const { return modal_; }

  // Instead of QMessageBox: gets the converted text and caption and the
  // MB_ type, returns IDOK, IDCANCEL, IDYES, ...
  std::function<int(const QString& text, const QString& caption, w32::UINT type)> messageBoxHook;
  // Instead of running a platform dialog's QDialog modally: the hook may
  // click its buttons; the dialog is ended with IDCANCEL afterwards if it
  // has not ended.
  std::function<void(QDialog& dialog, w32::HWND hwnd)> dialogHook;

  // Message boxes held back instead of shown (while `into` is set): each is
  // recorded with its Shift-JIS text and caption and answered IDOK, for a
  // caller that words a failure better itself and shows the rest afterwards.
  struct THeldBox {
    std::string Text, Caption;
    w32::UINT Type = 0;
  };
  void HoldMessageBoxes(std::vector<THeldBox>* into) { held_ = into; }

  // ---- w32::Host ----
  void WindowDestroyed(w32::HWND hwnd) override;
  void SurfaceChanged(w32::HWND hwnd, const w32::RECT& area) override;
  void Invalidated(w32::HWND hwnd, const w32::RECT& area, bool erase) override;
  bool KeyboardInputWaiting() override;
  void MessagePosted() override;
  int ShowMessageBox(w32::HWND owner, const std::string& text, const std::string& caption,
                     w32::UINT type) override;
  void RunDialog(w32::HWND dialog, const w32::DialogTemplate& tmpl, w32::HWND owner) override;
  void DialogItemChanged(w32::HWND dialog, int id, const std::string& text) override;

 private:
  void dispatchPosted();
  void modalEnded();
  QWidget* ownerWidget() const;

  std::map<w32::HWND, QPointer<TkdFrameView>> views_;
  std::map<w32::HWND, QPointer<QDialog>> dialogs_;
  std::vector<THeldBox>* held_ = nullptr;
  bool postQueued_ = false;
  int modal_ = 0;
};
