// Shared by the dialog tests: a message-box recorder that answers every box,
// and a way to act inside a modal dialog's exec() without hanging the test.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

#include "app/message_seam.h"

namespace zantu::test {

// Records every message box; Yes/No boxes take their answers from `answers`
// (No when it runs dry), so a test never waits for a person.
class MessageLog {
 public:
  MessageLog() {
    SetMessageHandler([this](const MessageRequest& request) {
      shown.push_back(request);
      if (request.buttons != MsgButtons::YesNo) return MsgAnswer::Ok;
      if (answers.empty()) return MsgAnswer::No;
      const MsgAnswer answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }
  ~MessageLog() { SetMessageHandler({}); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  QStringList Texts() const {
    QStringList texts;
    for (const MessageRequest& r : shown) texts << r.text;
    return texts;
  }

  std::vector<MessageRequest> shown;
  std::deque<MsgAnswer> answers;
};

// Runs `act` once `dialog`'s modal loop has started; if the dialog is still
// open afterwards it is rejected, so a failing test fails instead of hanging.
inline void WhenShown(QDialog* dialog, std::function<void()> act) {
  QTimer::singleShot(0, dialog, [dialog, act = std::move(act)] {
    act();
    if (dialog->isVisible()) dialog->reject();
  });
}

}  // namespace zantu::test
