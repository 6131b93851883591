// SPDX-License-Identifier: GPL-2.0-or-later
// Shared by the dialog tests: a message-box recorder that answers every box,
// and a way to act inside a modal dialog's exec() without hanging the test.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <deque>
#include <functional>
#include <ostream>
#include <vector>

#include "app/message_seam.h"
#include "hw/port.h"
#include "hw/recording_port.h"
#include "hw/registers.h"

namespace zantu::test {

// Records every message box; Yes/No and Save/Discard/Cancel boxes take their
// answers from `answers` (No or Discard when it runs dry), so a test never
// waits for a person.
class MessageLog {
 public:
  MessageLog() {
    SetMessageHandler([this](const MessageRequest& request) {
      shown.push_back(request);
      if (request.buttons == MsgButtons::Ok) return MsgAnswer::Ok;
      if (answers.empty()) return request.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Discard;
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

// What the board saw, one entry per register update: 'S' a shift-out of the
// register chain, with the control byte it latched (Vcc off = bit 7, Vpp
// 12.0 V = bit 0), or 'C' a write of the port's control register.
struct BoardEvent {
  char kind;
  uint8_t value;
  bool operator==(const BoardEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const BoardEvent& e) {
  return out << e.kind << ":" << std::hex << int(e.value) << std::dec;
}

// Decodes the log like the board does: the control line (D6) is sampled at
// each rising clock (D1) and the chain latched at a rising D7.
inline std::vector<BoardEvent> BoardEvents(const RecordingPort& port) {
  std::vector<BoardEvent> events;
  uint8_t previous = 0;
  uint8_t chain = 0;
  for (const RecordingPort::Access& a : port.Log()) {
    if (!a.isWrite) continue;
    if (a.port == PortBase + 2) {
      events.push_back({'C', a.value});
    } else if (a.port == PortBase) {
      const auto rose = [&](uint8_t bit) { return (a.value & bit) && !(previous & bit); };
      if (rose(kD1Clock)) chain = static_cast<uint8_t>(chain << 1 | ((a.value & kD6Control) ? 1 : 0));
      if (rose(kD7Latch)) events.push_back({'S', chain});
      previous = a.value;
    }
  }
  return events;
}

}  // namespace zantu::test
