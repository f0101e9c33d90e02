/*
 * Builds the modal About box and carries out the Help menu's commands. VersionText turns the
 * integer program version into the label text, which the dialog sets each time it is shown. The
 * dialog is run, the help page is opened and the program folder is found through AboutHooks, a
 * single shared table of callables. ScopedAboutHooks swaps entries in that table for the length of
 * a scope. ShowHelp looks for ox.html relative to the program folder and reports a missing page or
 * a browser that will not start in a Shift-JIS message box.
 */
#include "app/forms/DAbout.h"

#include <QCoreApplication>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/core/kdFrame.h"
#include "app/view/qt_text.h"
#include "app/core/settings_store.h"
#include "platform/system/messagebox.h"

namespace {

QFrame* bevel(QWidget* parent) {
  auto* f = new QFrame(parent);
  f->setFrameShape(QFrame::Box);
  f->setFrameShadow(QFrame::Sunken);
  return f;
}

}  // namespace

// The last decimal digit selects a suffix, and the remaining digits are thousandths. For example,
// 1236 gives d = 6, so the suffix is "A", and 1230 / 1000 is printed as " 1.23A" (width 5 pads it
// with a space). 1001 gives " 1.00β".
QString VersionText(int32_t v) {
  const int32_t d = v % 10;  // negative for a negative v: no suffix matches
  const char* suffix = nullptr;
  switch (d) {
    case 0: suffix = ""; break;
    case 1: suffix = "β"; break;
    case 2: suffix = "β2"; break;
    case 3: suffix = "β3"; break;
    case 6: suffix = "A"; break;
    case 7: suffix = "B"; break;
    case 8: suffix = "C"; break;
    // The digits 4, 5 and 9 have no suffix, so the result is an empty string.
    default: return {};
  }
  // QString::asprintf keeps the C locale's decimal point whatever the user's is.
  return QString::asprintf("%5.2f", double(v - d) / 1000.0) + U(suffix);
}

// ---- The About box --------------------------------------------------------------------------

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  QFrame* top = bevel(this);
  QFrame* bottom = bevel(this);
  imgIcon = new QLabel(top);
  imgIcon->setObjectName("imgIcon");
  imgIcon->setFixedSize(38, 38);
  imgIcon->setAlignment(Qt::AlignCenter);
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = QIcon::fromTheme("ox");
  // When neither the application icon nor the theme icon exists, the label stays blank at its
  // fixed 38 by 38 size.
  if (!icon.isNull()) imgIcon->setPixmap(icon.pixmap(32, 32));
  labTitle = new QLabel("ox - to extract a metafile from jwcfiles", top);
  labTitle->setObjectName("labTitle");
  labVersion = new QLabel("Version 0.01", top);
  labVersion->setObjectName("labVersion");
  labVersion->setTextFormat(Qt::PlainText);  // its blanks are part of the text
  labKernel = new QLabel(tr("このプログラムは ru/REZ を使用して作成されています"), bottom);
  labKernel->setObjectName("labKernel");
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);

  connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::accept);

  auto* topBox = new QVBoxLayout(top);
  topBox->addWidget(imgIcon, 0, Qt::AlignHCenter);
  topBox->addWidget(labTitle, 0, Qt::AlignHCenter);
  topBox->addWidget(labVersion, 0, Qt::AlignHCenter);
  auto* bottomBox = new QVBoxLayout(bottom);
  bottomBox->addWidget(labKernel, 0, Qt::AlignHCenter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top);
  layout->addWidget(bottom);
  layout->addLayout(buttons);
  // The dialog takes the layout's size hint as its fixed size, so the user cannot resize it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  setObjectName("frmAbout");
  setWindowTitle(tr("バージョン情報"));
  // A dialog frame with its caption only: no close, help or size boxes.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
}

void TfrmAbout::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only shows started by the program replace the constructor's placeholder, so ShowAbout calls
  // setVersion before RunDialog.
  if (!event->spontaneous()) labVersion->setText("Version " + VersionText(version_));
}

// ---- Hooks ------------------------------------------------------------------------------------

TAboutHooks& AboutHooks() {
  static TAboutHooks hooks{
      [](TfrmAbout& dlg) { return dlg.exec(); },
      [](const QUrl& url) { return QDesktopServices::openUrl(url); },
      [] { return ox::ProgramDirectory(); },
  };
  return hooks;
}

// saved_ copies the whole table before any change. Only the members that are set replace the
// current ones, and the destructor restores all three, so nested scopes unwind in reverse order.
ScopedAboutHooks::ScopedAboutHooks(TAboutHooks hooks) : saved_(AboutHooks()) {
  if (hooks.RunDialog) AboutHooks().RunDialog = std::move(hooks.RunDialog);
  if (hooks.OpenUrl) AboutHooks().OpenUrl = std::move(hooks.OpenUrl);
  if (hooks.ProgramDir) AboutHooks().ProgramDir = std::move(hooks.ProgramDir);
}

ScopedAboutHooks::~ScopedAboutHooks() { AboutHooks() = saved_; }

// ---- Commands ---------------------------------------------------------------------------------

QString HelpFilePath(const std::string& programDir) {
  const QString dir = FromLocalPath(programDir);
  // The installed share layout is tried before a help folder beside the program. The first
  // existing file wins, with links resolved, and an empty string means neither was found.
  for (const char* rel : {"../share/ox/help/ox.html", "help/ox.html"}) {
    QFileInfo page(dir + rel);
    if (page.isFile()) return page.canonicalFilePath();
  }
  return {};
}

void ShowAbout(QWidget* parent) {
  TfrmAbout dlg(parent);
  dlg.setVersion(kProgramVersion);
  AboutHooks().RunDialog(dlg);
}

void ShowKernelVersion(QWidget* parent, TkdFrame& frame) { frame.ShowVersion(); }

void ShowHelp(QWidget* parent) {
  const QString page = HelpFilePath(AboutHooks().ProgramDir());
  QString problem;
  if (page.isEmpty())
    problem = QCoreApplication::translate("TfrmAbout", "ヘルプファイル ox.html が見つかりません。");
  else if (!AboutHooks().OpenUrl(QUrl::fromLocalFile(page)))
    problem = QCoreApplication::translate("TfrmAbout", "ヘルプを表示するブラウザを起動できません。\n") + page;
  // MessageBoxA takes Shift-JIS, so the translated text is converted first. A browser failure also
  // shows the page path after a line break.
  if (!problem.isEmpty())
    w32::MessageBoxA(0, ToSjis(problem).c_str(), "ox", w32::MB_OK | w32::MB_ICONEXCLAMATION);
}

void RunRelatedProgram(QWidget* parent, TkdFrame& frame, int which) {
  // Any value other than 0 or 1 does nothing.
  if (which == 0) frame.RunCad();
  else if (which == 1) frame.RunJWC();
}
