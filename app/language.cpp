// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <memory>

namespace zantu {

namespace {
// Built from translations/zantu_en.ts and embedded by the build.
constexpr const char* kEnglishTranslation = ":/i18n/zantu_en.qm";

// Owns the English translator while it is installed: QCoreApplication keeps only a pointer, so
// this must outlive the installation. It is empty in Chinese mode.
std::unique_ptr<QTranslator> installedTranslator;
// Qt's own texts (file dialogs, standard buttons, context menus), in Chinese
// mode; from Debian's qt6-translations-l10n, where installed.
std::unique_ptr<QTranslator> qtTranslator;
constexpr const char* kQtChineseTranslation = "qtbase_zh_CN";

// Uninstalls before deleting, so the application never keeps a pointer to a freed translator. An
// empty pointer is a no-op, so a call before any install is harmless.
void RemoveTranslator(std::unique_ptr<QTranslator>& translator) {
  if (!translator) return;
  QCoreApplication::removeTranslator(translator.get());
  translator.reset();
}

// "en_GB.UTF-8" → "en", as a locale name writes it.
QString LanguagePart(const QString& name) {
  // Stops at the first of '_', '-', '.' or '@'. A name that starts with one of them gives an empty
  // language, which FromName reports as unknown.
  qsizetype end = 0;
  while (end < name.size() && !QStringLiteral("_-.@").contains(name[end])) ++end;
  return name.left(end).toLower();
}

// Only "en" and "zh" are accepted. Anything else keeps Chinese and puts the full name and its
// source in problem; "de_DE" from the environment names both "de_DE" and ZANTU_LANG.
LanguageRequest FromName(const QString& name, const char* source) {
  const QString language = LanguagePart(name);
  if (language == QLatin1String("en")) return {UiLanguage::English, {}};
  if (language == QLatin1String("zh")) return {UiLanguage::Chinese, {}};
  return {UiLanguage::Chinese, QStringLiteral("unknown language \"%1\" (%2); the captions stay Chinese. "
                                              "Languages: en (English), zh (Chinese).")
                                   .arg(name, QLatin1String(source))};
}
}  // namespace

LanguageRequest ReadLanguageRequest(const QStringList& arguments, const QString& environment) {
  // Starts at 1 to skip the program's name; the first --lang wins and later ones are ignored.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument.startsWith(QLatin1String("--lang="))) return FromName(argument.mid(7), "--lang");
    if (argument == QLatin1String("--lang")) {
      // The next argument is taken as the name even if it begins with "--".
      if (i + 1 < arguments.size()) return FromName(arguments[i + 1], "--lang");
      return {UiLanguage::Chinese, QStringLiteral("--lang needs a language: en (English) or zh (Chinese); "
                                                  "the captions stay Chinese.")};
    }
  }
  // With no --lang and no ZANTU_LANG, the default request is Chinese with no problem.
  if (environment.isEmpty()) return {};
  return FromName(environment, "ZANTU_LANG");
}

bool InstallLanguage(UiLanguage language) {
  // Both are removed first, so a second call replaces the translators rather than stacking them.
  RemoveTranslator(installedTranslator);
  RemoveTranslator(qtTranslator);
  if (language == UiLanguage::Chinese) {
    // Without it the window still works; only Qt's standard texts stay English.
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QString::fromLatin1(kQtChineseTranslation),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QCoreApplication::installTranslator(translator.get());
      qtTranslator = std::move(translator);
    }
    // A missing Qt catalogue is not an error, so Chinese always reports success.
    return true;
  }
  auto translator = std::make_unique<QTranslator>();
  // On failure nothing is installed, so the captions stay in their Chinese source text.
  if (!translator->load(QString::fromLatin1(kEnglishTranslation))) return false;
  QCoreApplication::installTranslator(translator.get());
  installedTranslator = std::move(translator);
  return true;
}

void UseRequestedLanguage(const QStringList& arguments) {
  const LanguageRequest request = ReadLanguageRequest(arguments, qEnvironmentVariable("ZANTU_LANG"));
  // A problem is only reported; the fallback language is still installed.
  if (!request.problem.isEmpty()) std::fprintf(stderr, "zantu: %s\n", qPrintable(request.problem));
  if (!InstallLanguage(request.language))
    std::fprintf(stderr, "zantu: the English translation cannot be loaded; the captions stay Chinese.\n");
}

}  // namespace zantu
