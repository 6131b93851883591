// SPDX-License-Identifier: GPL-2.0-or-later
// The window's language. Its captions were written in Chinese and stay so by
// default, with Qt's own texts (file dialogs, standard buttons) in Chinese
// too where Qt's translations are installed; English is there for whoever
// asks (--lang en or ZANTU_LANG=en), and then only our translator is installed.
#pragma once

#include <QString>
#include <QStringList>

namespace zantu {

enum class UiLanguage { Chinese, English };

struct LanguageRequest {
  UiLanguage language = UiLanguage::Chinese;
  QString problem;  // why a request was not followed; empty when it was (or there was none)
};

// From "--lang NAME" or "--lang=NAME" among the arguments (the program's name
// first), else from the environment's value; "en" and "zh", with any region
// or encoding after them ("en_GB.UTF-8"), in any case.
LanguageRequest ReadLanguageRequest(const QStringList& arguments, const QString& environment);

// Installs the translation for `language` on the application, replacing the
// one installed before; Chinese removes ours and adds Qt's Simplified Chinese
// when it is installed. False when the English one cannot be loaded.
bool InstallLanguage(UiLanguage language);

// Reads the request from the arguments and ZANTU_LANG, says on stderr why one
// is not followed, and installs the language. Call before any window exists.
void UseRequestedLanguage(const QStringList& arguments);

}  // namespace zantu
