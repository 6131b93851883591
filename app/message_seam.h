// SPDX-License-Identifier: GPL-2.0-or-later
// Every message box and file dialog of the application goes through here, so
// that tests can answer them without a person.
#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace zantu {

enum class MsgIcon { None, Information, Warning, Stop, Question };
enum class MsgButtons { Ok, YesNo, SaveDiscardCancel };
enum class MsgAnswer { Ok, Yes, No, Save, Discard, Cancel };

struct MessageRequest {
  QString text;  // lines separated by '\r' or '\n'
  QString caption;
  MsgIcon icon = MsgIcon::None;
  MsgButtons buttons = MsgButtons::Ok;
  bool defaultNo = false;  // Yes/No boxes: No is the default button
};

// Application-modal standard message box (or the installed handler's answer).
MsgAnswer ShowMessage(QWidget* parent, const MessageRequest& request);
// The application's general error box, for run-time failures.
void ShowGeneralError(QWidget* parent, const QString& message);
inline constexpr const char* kGeneralErrorCaption = "Zantu";
// What the window says of a failure: its message, and for a port that cannot
// be used, the way to the simulated board in the window's language.
QString ErrorText(const std::exception& error);

struct FileDialogRequest {
  bool save = false;
  QString title;
  QString directory;
  QString filter;            // Qt form: "Hex File (*.hex);;All Files (*)"
  QString defaultSuffix;     // "hex"
};
// The chosen path, or empty when cancelled.
QString AskFileName(QWidget* parent, const FileDialogRequest& request);

// Tests install handlers; an empty function restores the real dialogs.
void SetMessageHandler(std::function<MsgAnswer(const MessageRequest&)> handler);
void SetFileDialogHandler(std::function<QString(const FileDialogRequest&)> handler);

}  // namespace zantu
