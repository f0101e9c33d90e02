#include "app/view/ui_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QStringList>

#include <cstdlib>

// The resource of the English texts (app/view/CMakeLists.txt), kept in every
// program that links the library. Outside any namespace, as the macro needs.
static void initTranslationResource() { Q_INIT_RESOURCE(ox_translations); }

namespace {

std::string_view env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

// "ja" or "en" (any ASCII case); nothing for anything else.
bool named(std::string_view value, TUiLanguage& out) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (value.size() != 2) return false;
  const char a = lower(value[0]), b = lower(value[1]);
  if (a == 'j' && b == 'a') out = TUiLanguage::Japanese;
  else if (a == 'e' && b == 'n') out = TUiLanguage::English;
  else return false;
  return true;
}

// The kernel's texts that reach the user through a message box or a dialog
// (kernel/data, kernel/interaction), whole and, for the ones that come with
// other lines around them, line by line. Listed here for lupdate; KernelText
// finds them by their text.
[[maybe_unused]] const char* const kKernelTexts[] = {
    QT_TRANSLATE_NOOP("kernel", "do/32が正常にセットアップされていません。"),
    QT_TRANSLATE_NOOP("kernel", "補助ファイルのパスを獲得することができませんでした"),
    QT_TRANSLATE_NOOP("kernel", "処理は中断します"),
    QT_TRANSLATE_NOOP("kernel", "do/32が正常にセットアップされていません。\n補助ファイルのパスを獲得することができませんでした\n\n処理は中断します"),
    QT_TRANSLATE_NOOP("kernel", "DXFファイルが図面に見合わない大きさになるため、書き出しを中断しました（図形が壊れていませんか）。"),
    QT_TRANSLATE_NOOP("kernel", "ローカルディスク以外のファイルは開けません。"),
    QT_TRANSLATE_NOOP("kernel", "プログラムを起動できませんでした。"),
    QT_TRANSLATE_NOOP("kernel", "このプログラムは ru/REZを使用し作成されています。\nこのプログラムについての質問などはプログラム作成者または配布者に連絡してください。"),
    QT_TRANSLATE_NOOP("kernel", "ox 図面表示・変換カーネル kdvcl1"),
    QT_TRANSLATE_NOOP("kernel", "テキストバッファがオーバーしています。保存できません。"),
    QT_TRANSLATE_NOOP("kernel", "保存するファイルが作成出来ません"),
    QT_TRANSLATE_NOOP("kernel", "保存"),
    QT_TRANSLATE_NOOP("kernel", "ﾒﾓﾘ割当失敗!!"),
};

}  // namespace

TUiLanguage LocaleLanguage(std::string_view lcAll, std::string_view lcMessages,
                           std::string_view lang) {
  std::string_view name = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
  return name.substr(0, 2) == "ja" ? TUiLanguage::Japanese : TUiLanguage::English;
}

TUiLanguage ChooseUiLanguage(std::string_view environment, std::string_view setting,
                             std::string_view lcAll, std::string_view lcMessages,
                             std::string_view lang) {
  TUiLanguage chosen;
  if (named(environment, chosen) || named(setting, chosen)) return chosen;
  return LocaleLanguage(lcAll, lcMessages, lang);
}

TUiLanguage ChooseUiLanguage(std::string_view setting) {
  return ChooseUiLanguage(env("OX_LANGUAGE"), setting, env("LC_ALL"), env("LC_MESSAGES"),
                          env("LANG"));
}

TUiTranslators::TUiTranslators(TUiLanguage language) : language_(language) {
  const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  qt_ = std::make_unique<QTranslator>();
  const bool english = language == TUiLanguage::English;
  if (qt_->load(english ? QStringLiteral("qtbase_en") : QStringLiteral("qtbase_ja"), qtFolder))
    QCoreApplication::installTranslator(qt_.get());
  else
    qt_.reset();
  programLoaded_ = !english;
  if (english) {
    initTranslationResource();
    program_ = std::make_unique<QTranslator>();
    // Built into the program from app/translations/ox_en.ts.
    programLoaded_ = program_->load(QStringLiteral(":/i18n/ox_en.qm"));
    if (programLoaded_) QCoreApplication::installTranslator(program_.get());
    else program_.reset();
  }
}

TUiTranslators::~TUiTranslators() {
  if (program_) QCoreApplication::removeTranslator(program_.get());
  if (qt_) QCoreApplication::removeTranslator(qt_.get());
}

QString KernelText(const QString& text) {
  auto lookup = [](const QString& s, bool& found) {
    const QByteArray key = s.toUtf8();
    const QString t = QCoreApplication::translate("kernel", key.constData());
    found = t != s;
    return t;
  };
  bool found = false;
  const QString whole = lookup(text, found);
  if (found || !text.contains(QLatin1Char('\n'))) return whole;
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines)
    if (!line.isEmpty()) line = lookup(line, found);
  return lines.join(QLatin1Char('\n'));
}
