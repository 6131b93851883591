// SPDX-License-Identifier: GPL-2.0-or-later
// The window on a real X server with a window manager (on_x_server.sh), where
// keys come from the server as a keyboard sends them (xdotool): a popup holds
// the keyboard grab, the window manager closes a window by WM_DELETE_WINDOW,
// and it decides which window is active once a dialog has gone. The
// offscreen platform has none of these, so its tests pass with or without
// the faults these ones guard against.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <functional>

#include "app/dialogs/dialogs.h"
#include "hw/stop.h"
#include "main_window_fixture.h"

namespace zantu {
namespace {

constexpr uint16_t kAt89c51 = 0;

class WindowManagerTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X server with a window manager: run through tests/gui/x11/on_x_server.sh";
    MainWindowTest::SetUp();
  }

  // The last keys are let through before the window goes.
  void TearDown() override {
    for (QProcess* xdotool : sampler.findChildren<QProcess*>()) xdotool->waitForFinished(5000);
    MainWindowTest::TearDown();
  }

  // The window up, active and holding the keyboard, as the window manager gave it.
  void StartActive(bool paced) {
    StartSimulated(kAt89c51);
    CreateDialogs(window.get());
    for (uint32_t a = 0; a < 0x1000; ++a) ProgramBuffer[a] = static_cast<uint16_t>(a & 0x7F);
    // Each 256-byte block then takes more than half a second.
    sim::DefaultBoard().SetRealtime(paced);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  // Keys as the keyboard sends them ("alt+e d": two strokes): through the X server, to whichever
  // window has the keyboard (or the grab). Not waited for here, so that a
  // modal loop or a run on this thread goes on meanwhile.
  void Keys(const QString& keys) {
    auto* xdotool = new QProcess(&sampler);
    QObject::connect(xdotool, &QProcess::finished, xdotool, &QObject::deleteLater);
    xdotool->start(QStringLiteral("xdotool"),
                   QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} +
                       keys.split(QLatin1Char(' ')));
  }

  // Takes each step in turn on a timer's ticks (which come inside a modal
  // loop too) until it returns true; false when they were not all taken
  // within `milliseconds`.
  bool InTurn(const std::vector<std::function<bool()>>& steps, int milliseconds) {
    size_t next = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      // Past the time, a dialog that is still up is closed from here, inside
      // its own modal loop, so that the test fails instead of hanging.
      if (clock.elapsed() > milliseconds) {
        if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) open->reject();
        return;
      }
      if (next < steps.size() && steps[next]()) ++next;
    });
    timer.start();
    const bool taken = QTest::qWaitFor([&] { return next == steps.size(); }, milliseconds);
    timer.stop();
    // A dialog left open must not hold the next case.
    while (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* open = qobject_cast<QDialog*>(modal)) open->reject();
      else break;
      QApplication::processEvents();
    }
    return taken;
  }

  // Qt learns that a window is active a moment before the server sends it
  // the keys; a key sent in between would reach the window under it.
  static void SettleInput() { QTest::qWait(150); }

  // Runs Write and, once the run has passed its first block, calls each
  // step in turn on the timer's ticks until the step returns true.
  void WriteWith(std::vector<std::function<bool()>> steps) {
    size_t next = 0;
    TickDuring([this] { window->cmdWrite->click(); },
               [&] {
                 if (window->lblAdres->text().toInt(nullptr, 16) < 0x01FF) return false;
                 if (next < steps.size() && steps[next]()) ++next;
                 return next == steps.size();
               });
    EXPECT_EQ(next, steps.size()) << "the run ended before every step was taken";
  }
};

// The popup has the keyboard grab: its Escape closes it and nothing else.
// Escape to the window itself then stops the run.
TEST_F(WindowManagerTest, EscapeInAnOpenMenuLeavesTheRunGoing) {
  StartActive(true);
  QMenu popup(window.get());
  popup.addAction(QStringLiteral("item"));
  bool stoppedByThePopupsEscape = true;
  bool runningAfterIt = false;
  WriteWith({
      [&] {
        popup.popup(window->mapToGlobal(QPoint(20, 60)));
        return true;
      },
      [&] {
        // The popup is up and the server has given it the keyboard.
        if (QApplication::activePopupWidget() != &popup || !popup.isVisible()) return false;
        Keys(QStringLiteral("Escape"));
        return true;
      },
      [&] {
        if (popup.isVisible()) return false;
        QTest::qWait(200);  // an Escape that went on to the window would have acted by now
        stoppedByThePopupsEscape = StopRequested();
        runningAfterIt = window->OperationRunning();
        Keys(QStringLiteral("Escape"));
        return true;
      },
  });
  EXPECT_FALSE(stoppedByThePopupsEscape);
  EXPECT_TRUE(runningAfterIt);
  ASSERT_EQ(messages.shown.size(), 1u) << messages.Texts().join('|').toStdString();
  EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Interrupted at "))) << messages.shown[0].text.toStdString();
}

// Alt+F4 is the window manager's close (openbox sends WM_DELETE_WINDOW, as
// its title-bar button does). During a run the window asks first: No lets
// the run go on with the window open; Yes stops it, and the window closes
// after the run's report.
TEST_F(WindowManagerTest, TheWindowManagersCloseDuringARunAsksFirst) {
  StartActive(true);
  messages.answers = {MsgAnswer::No, MsgAnswer::Yes};
  bool goingOnAfterNo = false;
  WriteWith({
      [&] {
        Keys(QStringLiteral("alt+F4"));
        return true;
      },
      [&] {
        if (messages.shown.empty()) return false;
        QTest::qWait(200);
        goingOnAfterNo = window->isVisible() && window->OperationRunning() && !StopRequested();
        Keys(QStringLiteral("alt+F4"));
        return true;
      },
      [&] { return messages.shown.size() >= 2; },
  });
  for (int i = 0; i < 200 && window->isVisible(); ++i) QTest::qWait(10);

  ASSERT_EQ(messages.shown.size(), 3u) << messages.Texts().join('|').toStdString();
  for (int i : {0, 1}) {
    EXPECT_EQ(messages.shown[i].caption, QString::fromUtf8("关闭Zantu"));
    EXPECT_EQ(messages.shown[i].buttons, MsgButtons::YesNo);
  }
  EXPECT_TRUE(goingOnAfterNo);
  EXPECT_TRUE(messages.shown[2].text.startsWith(QStringLiteral("Interrupted at "))) << messages.shown[2].text.toStdString();
  EXPECT_FALSE(window->isVisible());
}

// Each dialog, opened from the keyboard and closed from it (the Edit
// dialog's way out of range shows a message box that goes right before the
// dialog does), and each report of a device command started from the
// keyboard: the window is active again with the keyboard focus where it was,
// so the next key reaches the control the user left.
TEST_F(WindowManagerTest, FocusReturnsToTheControlThatHadItAfterEachDialog) {
  StartActive(false);
  SetMessageHandler({});  // real message boxes, answered from the keyboard
  struct Case {
    const char* name;
    QWidget* focus;
    const char* open;   // xdotool keys
    const char* close;  // xdotool keys, once the dialog is up
    bool messageBox;    // the keys bring up a message box first; Return closes it
  } cases[] = {
      {"edit buffer, address out of range", window->cmdVerify, "alt+e d", "ctrl+a F F F F Return", true},
      {"edit buffer, closed", window->strGrid, "alt+e d", "Escape", false},
      {"fill buffer", window->cmdReloadFile, "alt+e f", "Escape", false},
      {"voltage", window->cboType, "alt+h Down Return", "Escape", false},
      {"about", window->cmdBlankChk, "alt+h a", "Escape", false},
      {"signature table", window->cmdRead, "alt+h g", "Escape", false},
      // A device command disables its own button while it runs; its report
      // is the dialog here.
      {"blank check's report", window->cmdBlankChk, "alt+b", "Return", false},
      {"read's report", window->cmdRead, "alt+r", "Return", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.focus->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == c.focus; }));
    QWidget* dialog = nullptr;
    const auto upAndActive = [](QWidget* w) { return w != nullptr && w->isActiveWindow(); };
    std::vector<std::function<bool()>> steps = {
        [&] {
          Keys(QString::fromLatin1(c.open));
          return true;
        },
        [&] {
          dialog = QApplication::activeModalWidget();
          if (!upAndActive(dialog)) return false;
          SettleInput();
          Keys(QString::fromLatin1(c.close));
          return true;
        },
    };
    if (c.messageBox)
      steps.push_back([&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == dialog || !upAndActive(box)) return false;
        SettleInput();
        Keys(QStringLiteral("Return"));
        return true;
      });
    steps.push_back([] { return QApplication::activeModalWidget() == nullptr; });
    ASSERT_TRUE(InTurn(steps, 10000)) << "a dialog did not come up or did not go";
    // The window manager's answer comes in its own time; give it a second.
    (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 1000);
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    EXPECT_EQ(QApplication::focusWidget(), c.focus);
  }
}

}  // namespace
}  // namespace zantu
