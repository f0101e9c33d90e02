// The About box, the kernel's version dialog, help and the related programs.
#include "app/forms/DAbout.h"

#include <QLabel>
#include <QPushButton>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/kdFrame.h"
#include "platform/system/codepage.h"
#include "platform/user/host.h"
#include "app/view/qt_text.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test gets its own temporary folder under the prefix ox_about.
struct TempDir : oxtest::TempDir {
  TempDir() : oxtest::TempDir("ox_about") {}
};

// Creates the parent folders, then a minimal page, so the help lookup has a file to find.
void touch(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << "<html></html>";
}

// The last digit picks the suffix: 0 none, 1 β, 2 β2, 3 β3, 6 A, 7 B, 8 C, and 4, 5 and 9 give no
// text. The rest is hundredths padded to five characters, e.g. 316 → " 0.31A" and 12340 → "12.34".
// Negative versions give no text.
TEST(AboutBox, VersionTexts) {
  const struct {
    int32_t v;
    const char* text;
  } cases[] = {
      {316, " 0.31A"}, {310, " 0.31"},   {311, " 0.31β"}, {312, " 0.31β2"}, {313, " 0.31β3"},
      {317, " 0.31B"}, {318, " 0.31C"},  {314, ""},       {315, ""},       {319, ""},
      {12340, "12.34"}, {-316, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionText(c.v), U(c.text)) << c.v;
}

TEST(AboutBox, ShowsCaptionVersionAndCloses) {
  bool ran = false;
  // The three hooks are the dialog runner, the URL opener and the program-folder lookup. Here only
  // the first is given.
  ScopedAboutHooks hooks({[&](TfrmAbout& dlg) {
                            ran = true;
                            dlg.show();
                            EXPECT_EQ(dlg.windowTitle(), U("バージョン情報"));
                            // Without a close button, OK is the only way the box closes.
                            EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
                            auto* version = dlg.findChild<QLabel*>("labVersion");
                            EXPECT_NE(version, nullptr);
                            if (version) {
                              EXPECT_EQ(version->text(), "Version  0.31A");
                            }
                            QStringList texts;
                            for (QLabel* l : dlg.findChildren<QLabel*>()) texts << l->text();
                            EXPECT_TRUE(texts.contains("ox - to extract a metafile from jwcfiles"));
                            EXPECT_TRUE(texts.contains(U("このプログラムは ru/REZ を使用して作成されています")));
                            dlg.findChild<QPushButton*>("btnOK")->click();
                            EXPECT_FALSE(dlg.isVisible());
                            return dlg.result();
                          },
                          {},
                          {}});
  ShowAbout(nullptr);
  EXPECT_TRUE(ran);
}

// The kernel's dialog is not a Qt form. It is recorded by the headless host, with its caption, the
// text for control 101 and the frame's handle as owner.
TEST(KernelVersion, TheKernelsDialogRunsThroughTheHost) {
  w32::HeadlessHost host;
  w32::ScopedHost scoped(&host);
  TkdFrame frame;
  frame.CreateHandle();
  ShowKernelVersion(nullptr, frame);
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].tmpl.caption, "ru/REZ Version Infomation");
  EXPECT_EQ(host.dialogs[0].texts[101], "ru/REZ version 0.96");
  EXPECT_EQ(host.dialogs[0].owner, frame.Handle());
}

// HelpFilePath takes the program's folder and looks first at the installed share/ox/help copy,
// then at help/ beside the program.
TEST(Help, ThePageIsFoundInstalledOrBesideTheProgramAndOpened) {
  TempDir tmp;
  // The build tree has its copy beside the program.
  const QString built = HelpFilePath(std::string(OX_BINARY_DIR) + "/bin/");
  ASSERT_FALSE(built.isEmpty());
  std::ifstream page(built.toStdString());
  std::string html((std::istreambuf_iterator<char>(page)), {});
  EXPECT_NE(html.find("<html lang=\"ja\">"), std::string::npos);
  EXPECT_NE(html.find("charset=\"utf-8\""), std::string::npos);

  // Installed: <prefix>/bin/ox and <prefix>/share/ox/help/ox.html, first.
  touch(tmp.file("share/ox/help/ox.html"));
  touch(tmp.file("bin/help/ox.html"));
  std::filesystem::create_directories(tmp.file("bin"));
  // When both copies exist the installed one wins and comes back canonical, resolving the
  // "../share" step. Once it is removed, the copy beside the program is returned as built from the
  // given folder.
  EXPECT_EQ(HelpFilePath(tmp.file("bin/")).toStdString(),
            std::filesystem::canonical(tmp.file("share/ox/help/ox.html")).string());
  std::filesystem::remove(tmp.file("share/ox/help/ox.html"));
  EXPECT_EQ(HelpFilePath(tmp.file("bin/")).toStdString(), tmp.file("bin/help/ox.html"));

  w32::HeadlessHost host;
  w32::ScopedHost scoped(&host);
  std::vector<QUrl> opened;
  bool browserTakesIt = true;
  ScopedAboutHooks hooks({{},
                          [&](const QUrl& url) {
                            opened.push_back(url);
                            return browserTakesIt;
                          },
                          [&] { return tmp.file("bin/"); }});
  // The opener hook accepts the URL, so no message box appears.
  ShowHelp(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(tmp.file("bin/help/ox.html"))));
  EXPECT_TRUE(host.messageBoxes.empty());

  // When the opener refuses the URL, the user gets one message.
  browserTakesIt = false;
  ShowHelp(nullptr);
  ASSERT_EQ(host.messageBoxes.size(), 1u);

  // With no page at all the opener is not called, and the message names the missing file.
  std::filesystem::remove(tmp.file("bin/help/ox.html"));
  ShowHelp(nullptr);
  EXPECT_EQ(opened.size(), 2u);  // nothing to open
  ASSERT_EQ(host.messageBoxes.size(), 2u);
  EXPECT_EQ(w32::sjisToUtf8(host.messageBoxes[1].text), "ヘルプファイル ox.html が見つかりません。");
}

// XDG_CONFIG_HOME points at an empty temporary folder, so no installation of the related programs
// is configured. It is restored, or unset if it was absent, at the end.
TEST(RelatedPrograms, NeedADrawingAndReportAMissingInstallation) {
  TempDir cfg;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", cfg.path.c_str(), 1);
  {
    w32::HeadlessHost host;
    w32::ScopedHost scoped(&host);
    TkdFrame frame;
    frame.CreateHandle();
    // Without a drawing file name, neither program is started and nothing is reported.
    for (int which : {0, 1}) RunRelatedProgram(nullptr, frame, which);
    EXPECT_TRUE(host.messageBoxes.empty()) << "no drawing: nothing happens";

    frame.SetJWCFileName(cfg.file("図面.jwc"));
    // With a drawing, choices 0 and 1 each report the missing program, and choice 2 reports
    // nothing.
    for (int which : {0, 1, 2}) RunRelatedProgram(nullptr, frame, which);
    ASSERT_EQ(host.messageBoxes.size(), 2u);  // do/32 and JW_CAD; 2 is no program
    for (const auto& m : host.messageBoxes) EXPECT_EQ(m.caption, "ru/REZ Error");
  }
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
