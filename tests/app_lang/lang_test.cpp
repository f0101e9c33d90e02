// The program's languages: which one the environment, the settings and the
// locale choose; that the English UI shows no Japanese and the Japanese UI no
// English words (menus, tool bar, layer grid, dialogs); the kernel's texts
// through the same translation.
#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "app/core/settings_store.h"
#include "app/forms/DCopyTo.h"
#include "app/forms/DMain.h"
#include "app/forms/DPrint.h"
#include "app/forms/DSaveAs.h"
#include "app/forms/DSetting.h"
#include "app/view/qt_host.h"
#include "app/view/ui_language.h"
#include "platform/user/host.h"

namespace {

using L = TUiLanguage;

// Hiragana, katakana (full and half width), CJK ideographs and punctuation,
// full-width forms.
bool hasJapanese(const QString& s) {
  static const QRegularExpression re(
      QStringLiteral("[\\x{3000}-\\x{30FF}\\x{3400}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
  return re.match(s).hasMatch();
}

// ASCII words of two letters or more that are not names the Japanese UI
// keeps as they are (programs, formats, units, keys, and the kernel version
// menu item "&Powered By ru/REZ...", the program's own text).
QStringList englishWords(const QString& s) {
  static const std::set<QString> allowed = {
      "ox", "JW", "CAD", "JWC", "DOS", "Windows", "de", "zir", "Iru", "ru", "REZ", "EMF", "WMF",
      "BMP", "JPEG", "JPG", "PNG", "PDF", "SVG", "DXF", "emf", "wmf", "bmp", "jpg", "png", "pdf",
      "svg", "jwc", "jww", "JWW", "mm", "Home", "Esc", "OK", "html", "Powered", "By"};
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
  // File names (a recent file's menu entry) stay as they are.
  static const QRegularExpression path(QStringLiteral("\\S*\\.(jwc|jww|emf)\\b"));
  QStringList out;
  QString plain = s;
  plain.remove(QLatin1Char('&'));
  plain.remove(path);
  for (auto it = word.globalMatch(plain); it.hasNext();) {
    const QString w = it.next().captured();
    if (!allowed.count(w)) out << w;
  }
  return out;
}

// Every text looked up while it is installed, with what was shown: the
// English of the program's translation or, without one, the source text.
class TRecorder : public QTranslator {
 public:
  explicit TRecorder(bool english) {
    if (english) EXPECT_TRUE(inner_.load(QStringLiteral(":/i18n/ox_en.qm")));
    QCoreApplication::installTranslator(this);
  }
  ~TRecorder() override { QCoreApplication::removeTranslator(this); }
  QString translate(const char* context, const char* source, const char* disambiguation,
                    int n) const override {
    QString t = inner_.isEmpty() ? QString() : inner_.translate(context, source, disambiguation, n);
    if (std::string_view(context).rfind("Q", 0) != 0)  // the program's own, not Qt's
      shown.push_back(t.isEmpty() ? QString::fromUtf8(source) : t);
    return t;
  }
  bool isEmpty() const override { return false; }
  mutable QStringList shown;

 private:
  QTranslator inner_;
};

// What a user reads on a widget and the widgets in it.
void collect(QWidget* root, QStringList& out) {
  if (!root->windowTitle().isEmpty()) out << root->windowTitle();
  for (auto* b : root->findChildren<QAbstractButton*>()) out << b->text() << b->toolTip();
  for (auto* l : root->findChildren<QLabel*>()) out << l->text();
  for (auto* g : root->findChildren<QGroupBox*>()) out << g->title();
  for (auto* t : root->findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) out << t->tabText(i);
}

void collectMenu(QMenu* m, QStringList& out) {
  out << m->title();
  for (QAction* a : m->actions()) {
    out << a->text();
    if (a->menu()) collectMenu(a->menu(), out);
  }
}

// The locale given by LANG alone, no override.
void onlyLang(const char* lang) {
  setenv("LANG", lang, 1);
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "OX_LANGUAGE"}) unsetenv(name);
}

struct LangFixture : ::testing::Test {
  TQtHost host;
  w32::ScopedHost scope{&host};
  QTemporaryDir dir;
  LangFixture() {
    host.messageBoxHook = [](const QString&, const QString&, w32::UINT) { return w32::IDOK; };
  }

  // The texts of the main window (sample drawing open, so the layer grid
  // draws), and of the save, print, copy and settings dialogs.
  QStringList uiTexts(TRecorder& rec) {
    QStringList out;
    {
      const std::string ini = (dir.path() + "/ox.ini").toStdString();
      TfrmMain w({QString(OX_SOURCE_DIR) + "/examples/sample.jwc"}, nullptr, ini);
      w.show();
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      for (QAction* a : w.menuBar()->actions())
        if (a->menu()) collectMenu(a->menu(), out);
      for (auto* b : w.findChildren<QToolButton*>()) out << b->text() << b->toolTip();
      auto* grid = w.findChild<QWidget*>("dgrLayer");
      EXPECT_NE(grid, nullptr);
      if (grid) {
        out << grid->toolTip();
        const qsizetype before = rec.shown.size();
        grid->grab();  // draws every cell
        EXPECT_GT(rec.shown.size(), before) << "the layer grid looked up no text";
      }
    }
    TfrmSaveAs save;
    collect(&save, out);
    TfrmPrint print;
    collect(&print, out);
    TfrmCopyTo copy;
    collect(&copy, out);
    ox::TConvertSettings s = ox::DefaultSettings(dir.path().toStdString() + "/");
    TfrmSetting setting(nullptr, &s);
    collect(&setting, out);
    out << rec.shown;
    out.removeAll(QString());
    return out;
  }
};

TEST(UiLanguageChoice, EnvironmentThenSettingThenLocale) {
  struct Case {
    const char *env, *setting, *lcAll, *lcMessages, *lang;
    L want;
  } cases[] = {
      {"", "", "", "", "", L::English},                        // no locale at all
      {"", "", "", "", "C", L::English},
      {"", "auto", "", "", "ja_JP.UTF-8", L::Japanese},
      {"", "", "", "", "en_US.UTF-8", L::English},
      {"", "", "C", "", "ja_JP.UTF-8", L::English},              // LC_ALL first
      {"", "", "", "ja_JP.UTF-8", "C", L::Japanese},             // then LC_MESSAGES
      {"", "", "ja_JP.eucJP", "C", "C", L::Japanese},
      {"", "en", "", "", "ja_JP.UTF-8", L::English},             // the setting over the locale
      {"", "JA", "C", "", "", L::Japanese},
      {"", "fr", "", "", "ja_JP.UTF-8", L::Japanese},            // an unknown setting: the locale
      {"ja", "en", "C", "", "", L::Japanese},                    // the environment over both
      {"xx", "en", "", "", "ja_JP", L::English},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseUiLanguage(c.env, c.setting, c.lcAll, c.lcMessages, c.lang), c.want)
        << c.env << "|" << c.setting << "|" << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
}

TEST(UiLanguageChoice, SettingsFileKeyIsReadAndKeptOnSave) {
  QTemporaryDir dir;
  const std::string ini = dir.path().toStdString() + "/ox.ini";
  std::ofstream(ini) << "[Window]\nLanguage=en\n";
  ox::TConvertSettings s = ox::DefaultSettings(dir.path().toStdString() + "/");
  EXPECT_EQ(s.Language, "auto");
  ox::LoadSettings(s, ini);
  EXPECT_EQ(s.Language, "en");
  ASSERT_TRUE(ox::SaveSettings(s, ini).ok());
  ox::TConvertSettings again = ox::DefaultSettings(dir.path().toStdString() + "/");
  ox::LoadSettings(again, ini);
  EXPECT_EQ(again.Language, "en");
}

// Every entry of the translation is finished and has no Japanese left.
TEST(UiLanguageChoice, TranslationFileIsComplete) {
  QFile f(QString(OX_SOURCE_DIR) + "/app/translations/ox_en.ts");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&f);
  int messages = 0;
  QString source;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"source") {
      source = xml.readElementText();
    } else if (xml.name() == u"translation") {
      ++messages;
      EXPECT_FALSE(xml.attributes().hasAttribute("type")) << source.toStdString();
      const QString en = xml.readElementText();
      EXPECT_FALSE(en.isEmpty()) << source.toStdString();
      EXPECT_FALSE(hasJapanese(en)) << source.toStdString() << " -> " << en.toStdString();
    }
  }
  EXPECT_FALSE(xml.hasError());
  EXPECT_GT(messages, 200);
}

TEST_F(LangFixture, EnglishUiUnderCLocaleHasNoJapanese) {
  onlyLang("C");
  TUiTranslators texts(ChooseUiLanguage("auto"));
  ASSERT_EQ(texts.Language(), L::English);
  ASSERT_TRUE(texts.ProgramTextsLoaded());
  TRecorder rec(true);
  const QStringList shown = uiTexts(rec);
  EXPECT_TRUE(shown.contains("&File"));
  EXPECT_TRUE(shown.contains("All"));  // the layer grid
  for (const QString& s : shown) EXPECT_FALSE(hasJapanese(s)) << s.toStdString();
}

TEST_F(LangFixture, JapaneseUiHasNoEnglishWords) {
  onlyLang("ja_JP.UTF-8");
  TUiTranslators texts(ChooseUiLanguage("auto"));
  ASSERT_EQ(texts.Language(), L::Japanese);
  TRecorder rec(false);
  const QStringList shown = uiTexts(rec);
  EXPECT_TRUE(shown.contains(QString::fromUtf8("ファイル(&F)")));
  EXPECT_TRUE(shown.contains(QString::fromUtf8("全")));
  for (const QString& s : shown)
    EXPECT_TRUE(englishWords(s).isEmpty()) << s.toStdString() << ": " << englishWords(s).join(' ').toStdString();
}

// The settings' choice wins over a Japanese locale.
TEST_F(LangFixture, SettingOverridesLocale) {
  onlyLang("ja_JP.UTF-8");
  TUiTranslators texts(ChooseUiLanguage("en"));
  EXPECT_EQ(texts.Language(), L::English);
  EXPECT_EQ(QCoreApplication::translate("TfrmMain", "ファイル(&F)"), "&File");
}

TEST_F(LangFixture, KernelTextsFollowTheLanguage) {
  const QString failed = QString::fromUtf8("プログラムを起動できませんでした。\n/usr/bin/xx\n(No such file or directory)");
  const QString local = QString::fromUtf8("ローカルディスク以外のファイルは開けません。");
  EXPECT_EQ(KernelText(local), local);  // no translation installed: the kernel's own
  TUiTranslators texts(L::English);
  EXPECT_EQ(KernelText(local), "Only files on a local disk can be opened.");
  EXPECT_EQ(KernelText(failed), "The program could not be started.\n/usr/bin/xx\n(No such file or directory)");
  EXPECT_EQ(KernelText("Open Error"), "Open Error");
}

}  // namespace
