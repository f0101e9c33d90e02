// The language of the program's texts. The source texts are Japanese; the
// English ones come from the translation built from app/translations/ox_en.ts
// and carried inside the program.
//
// The choice, first that applies:
//   the environment variable OX_LANGUAGE ("ja" or "en"; for tests and scripts),
//   the settings' [Window] Language ("ja" or "en"; "auto" or anything else: on),
//   the locale: LC_ALL, then LC_MESSAGES, then LANG (the first one set and not
//   empty); Japanese for a name starting "ja", English for any other or none.
#pragma once
#include <QString>
#include <QTranslator>
#include <memory>
#include <string_view>

class QCoreApplication;

enum class TUiLanguage { Japanese, English };

// The locale's language from the three variables' values (empty: unset).
TUiLanguage LocaleLanguage(std::string_view lcAll, std::string_view lcMessages,
                           std::string_view lang);

// The choice above from the values given (empty: unset).
TUiLanguage ChooseUiLanguage(std::string_view environment, std::string_view setting,
                             std::string_view lcAll, std::string_view lcMessages,
                             std::string_view lang);

// The same from this process's environment and the settings' value.
TUiLanguage ChooseUiLanguage(std::string_view setting);

// The translators of one language, installed in the application while this
// lives: the program's own (English only) and Qt's for its standard dialogs
// (qtbase_ja or qtbase_en from Qt's translations folder, when installed).
class TUiTranslators {
 public:
  explicit TUiTranslators(TUiLanguage language);
  ~TUiTranslators();
  TUiTranslators(const TUiTranslators&) = delete;
  TUiTranslators& operator=(const TUiTranslators&) = delete;

  TUiLanguage Language() const { return language_; }
  // True when the program's English texts were found (always for Japanese).
  bool ProgramTextsLoaded() const { return programLoaded_; }

 private:
  TUiLanguage language_;
  bool programLoaded_ = false;
  std::unique_ptr<QTranslator> program_, qt_;
};

// A text of the kernel (Shift-JIS, as it passes it to a message box or a
// dialog) in the program's language: under English, each line the
// translation knows (context "kernel") becomes its English; the whole text is
// looked up first, then line by line, so a text with a file name or a system
// message in a line of its own is still translated around it.
QString KernelText(const QString& text);
