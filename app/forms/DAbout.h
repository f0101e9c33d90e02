// Unit DAbout: the About box, the help page, the kernel's version dialog and
// the two related programs started on the open drawing.
//
//   ShowAbout(this);                 // バージョン情報(&A)..., right click on the icon
//   ShowHelp(this);                  // ox ヘルプ(&H), F1
//   ShowKernelVersion(this, *kd);    // &Powered By ru/REZ...
//   RunRelatedProgram(this, *kd, 0); // do/32; 1 for JW_CAD
//
// The help is an HTML page of ours (ox.html), opened in the user's browser.
// It is looked for in the installed place, <prefix>/share/ox/help beside the
// program's bin folder, then in help/ beside the program (the build tree).
//
// The About box and the browser start run through AboutHooks(), so that tests
// need neither a nested event loop nor a browser.
#pragma once
#include <QDialog>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QPushButton;
class TkdFrame;

// The version text of a version number v: with d = v mod 10, (v - d) / 1000
// as "%5.2f" followed by "", "β", "β2", "β3", "A", "B" or "C" for d = 0, 1,
// 2, 3, 6, 7, 8; empty for 4, 5, 9 (and for negative numbers).
// VersionText(316) == " 0.31A".
QString VersionText(int32_t v);

// The number the program shows in its About box.
constexpr int32_t kProgramVersion = 316;

class TfrmAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmAbout(QWidget* parent = nullptr);
  // Set before showing; labVersion reads "Version " and the version text.
  void setVersion(int32_t v) { version_ = v; }
  int32_t version() const { return version_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* imgIcon;
  QLabel* labTitle;
  QLabel* labVersion;
  QLabel* labKernel;
  QPushButton* btnOK;
  int32_t version_ = 0;
};

// The help page for a program folder (ending in "/"): the first of
// <dir>../share/ox/help/ox.html and <dir>help/ox.html that exists, else empty.
QString HelpFilePath(const std::string& programDir);

void ShowAbout(QWidget* parent);
// The kernel's own version dialog, over the drawing view.
void ShowKernelVersion(QWidget* parent, TkdFrame& frame);
// Opens the help page in the browser; a message when it is missing or no
// browser takes it.
void ShowHelp(QWidget* parent);
// which: 0 do/32, 1 JW_CAD, on the view's drawing (nothing without one).
void RunRelatedProgram(QWidget* parent, TkdFrame& frame, int which);

struct TAboutHooks {
  // Runs the About box modally.
  std::function<int(TfrmAbout& dialog)> RunDialog;
  // Opens a page in the user's browser; false when nothing took it.
  std::function<bool(const QUrl& url)> OpenUrl;
  // The program's folder, ending in "/" (ox::ProgramDirectory by default).
  std::function<std::string()> ProgramDir;
};
TAboutHooks& AboutHooks();

// Replaces the hooks for a scope (an empty member keeps the one in use).
class ScopedAboutHooks {
 public:
  explicit ScopedAboutHooks(TAboutHooks hooks);
  ~ScopedAboutHooks();
  ScopedAboutHooks(const ScopedAboutHooks&) = delete;
  ScopedAboutHooks& operator=(const ScopedAboutHooks&) = delete;

 private:
  TAboutHooks saved_;
};
