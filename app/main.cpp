// ox: the desktop application.
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/forms/DMain.h"
#include "app/core/kernel_imports.h"
#include "app/core/settings_store.h"
#include "app/view/qt_host.h"
#include "app/view/qt_text.h"
#include "app/view/ui_language.h"
#include "app/forms/tool_icons.h"
#include "platform/system/messagebox.h"
#include "ox_version.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("ox (ox) %s\n", OX_VERSION);
    return 0;
  }
  // The kernel's surface stays in logical pixels: whole-number scale factors only.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  QApplication app(argc, argv);
  // No display name: the window system would add it to every caption, and
  // each dialog keeps its own caption as it stands.
  QApplication::setApplicationName("ox");
  QGuiApplication::setDesktopFileName("ox");  // resources/desktop/ox.desktop
  QApplication::setWindowIcon(ProgramWindowIcon());

  // Japanese or English (app/view/ui_language.h), chosen before any window
  // is made; Qt's own dialogs follow the same choice.
  ox::TConvertSettings startup = ox::DefaultSettings(ox::ProgramDirectory());
  ox::LoadSettings(startup);
  TUiTranslators texts(ChooseUiLanguage(startup.Language));

  TQtHost host;
  w32::SetHost(&host);

  QStringList args = app.arguments();
  args.removeFirst();
  int rc = 0;
  try {
    TfrmMain frmMain(args);
    frmMain.show();
    rc = app.exec();
  } catch (const KernelImportError& e) {
    // Without its kernel the program cannot show a drawing.
    w32::MessageBoxA(0, ToSjis(QString::fromStdString(e.what())).c_str(), "ox", w32::MB_OK | w32::MB_ICONHAND);
    rc = 1;
  }
  w32::SetHost(nullptr);
  return rc;
}
