// SPDX-License-Identifier: GPL-2.0-or-later
// A device operation on the worker: the window stays alive through a paced
// run and takes no second command; Stop, Escape, a close of the window and
// the session signals end the run at a safe point with the supplies off.
#include <QGroupBox>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <cstring>

#include "app/session_signals.h"
#include "hw/stop.h"
#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::MainWindowTest;

constexpr uint16_t kAt89c51 = 0;
constexpr uint32_t kAt89c51Size = 0x1000;

class OperationTest : public MainWindowTest {
 protected:
  // An AT89C51 whose every byte is to be programmed, at a real board's pace:
  // each 256-byte block then takes more than half a second.
  void StartPacedWrite() {
    StartSimulated(kAt89c51);
    for (uint32_t a = 0; a < kAt89c51Size; ++a) ProgramBuffer[a] = static_cast<uint16_t>(a & 0x7F);
    sim::DefaultBoard().SetRealtime(true);
  }

  // Clicks Write and, once the run has passed its first block, calls `stop`.
  // Returns the timer ticks that came during the run.
  int WriteAndStopPartWay(const std::function<void()>& stop) {
    return TickDuring([this] { window->cmdWrite->click(); },
                      [&] {
                        if (window->lblAdres->text().toInt(nullptr, 16) < 0x01FF) return false;
                        stop();
                        return true;
                      });
  }

  // Where the report says the run stopped, or -1.
  static int StoppedAt(const QString& report) {
    const QRegularExpressionMatch m = QRegularExpression("^Interrupted at ([0-9A-F]{4}):").match(report);
    return m.hasMatch() ? m.captured(1).toInt(nullptr, 16) : -1;
  }

  // The board is off and the chip holds the buffer below `stoppedAt`, erased above.
  void ExpectStoppedSafely(int stoppedAt) {
    EXPECT_GE(stoppedAt, 0x0100);
    EXPECT_FALSE(sim::DefaultBoard().VccIsOn());
    EXPECT_FALSE(sim::DefaultBoard().VppIsOn());
    EXPECT_TRUE(sim::DefaultBoard().Violations().empty());
    std::vector<uint8_t> expected(kAt89c51Size, 0xFF);
    for (int a = 0; a < stoppedAt && a < static_cast<int>(kAt89c51Size); ++a)
      expected[a] = static_cast<uint8_t>(ProgramBuffer[a]);
    EXPECT_EQ(sim::DefaultBoard().ChipMemory(kAt89c51), expected);
  }

  // Which controls and menu items still took input, seen mid-run.
  QStringList Unlocked() const {
    QStringList open;
    const std::pair<const char*, QWidget*> controls[] = {
        {"cmdRead", window->cmdRead},         {"cmdWrite", window->cmdWrite},         {"cmdOpenFile", window->cmdOpenFile},
        {"cmdReloadFile", window->cmdReloadFile}, {"sbtOpenFile", window->sbtOpenFile}, {"cboType", window->cboType},
        {"strGrid", window->strGrid},         {"fraProgBits", window->fraProgBits}, {"chkLB1", window->chkLB1},
        {"menuBar", window->menuBar()}};
    for (const auto& [name, widget] : controls)
      if (widget->isEnabled()) open << name;
    const std::pair<const char*, QAction*> items[] = {
        {"mnuFileExit", window->mnuFileExit},   {"mnuEditFillBuffer", window->mnuEditFillBuffer},
        {"mnuPortLPT2", window->mnuPortLPT2},   {"mnuVoltSet", window->mnuVoltSet},
        {"mnuHelpAbout", window->mnuHelpAbout}};
    for (const auto& [name, action] : items)
      if (action->isEnabled()) open << name;
    return open;
  }

  std::string SettingsPath() const { return Path("Zantu.set"); }
};

TEST_F(OperationTest, PacedWriteStaysAliveTakesNoSecondCommandAndStopsAtASafePoint) {
  struct Case {
    const char* name;
    void (*stop)(TfrmMain&);
  } cases[] = {
      {"Stop button", [](TfrmMain& w) { QTest::mouseClick(w.cmdStop, Qt::LeftButton); }},
      {"Escape", [](TfrmMain& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    messages.shown.clear();
    sim::DefaultBoard().Reset();
    StartPacedWrite();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    QStringList unlocked;
    bool stopShown = false;
    const int ticks = WriteAndStopPartWay([&] {
      unlocked = Unlocked();
      stopShown = window->cmdStop->isVisible() && window->cmdStop->isEnabled();
      // Neither starts anything: a second operation would report, an exit would close.
      window->cmdRead->click();
      window->mnuFileExit->trigger();
      window->mnuPortLPT2->trigger();
      c.stop(*window);
    });

    EXPECT_GT(ticks, 10);  // the event loop ran all along
    EXPECT_TRUE(unlocked.isEmpty()) << unlocked.join(' ').toStdString();
    EXPECT_TRUE(stopShown);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "  WRITE");
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
    const int stoppedAt = StoppedAt(messages.shown[0].text);
    EXPECT_GE(stoppedAt, 0) << messages.shown[0].text.toStdString();
    ExpectStoppedSafely(stoppedAt);

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(PortBase, kSimulatedPortBase);
    EXPECT_TRUE(FrameAtRest());
    EXPECT_FALSE(window->cmdStop->isVisible());
    EXPECT_TRUE(window->cboType->isEnabled());
    EXPECT_TRUE(window->mnuVoltSet->isEnabled());
    EXPECT_FALSE(window->chkISP->isEnabled());  // disabled for this device before the run, and after it

    // The stop was for that run only.
    sim::DefaultBoard().SetRealtime(false);
    messages.shown.clear();
    window->cmdWrite->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Programming/Verify OK");
  }
}

TEST_F(OperationTest, ClosingDuringARunStopsItAndThenClosesAsUsual) {
  StartPacedWrite();
  std::remove(SettingsPath().c_str());
  bool openRightAfterClose = false;
  WriteAndStopPartWay([&] {
    window->close();
    openRightAfterClose = window->isVisible();
  });
  EXPECT_TRUE(openRightAfterClose);  // the close waited for the board
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(messages.shown.empty());  // closed in place of the report
  EXPECT_EQ(ReadFile(SettingsPath()), "0\r\n0\r\n0\r\n\r\n");
  EXPECT_FALSE(sim::DefaultBoard().VccIsOn());
  EXPECT_FALSE(sim::DefaultBoard().VppIsOn());
  const std::vector<uint8_t> chip = sim::DefaultBoard().ChipMemory(kAt89c51);
  EXPECT_EQ(chip[0x00FF], 0x7F);
  EXPECT_EQ(chip[kAt89c51Size - 1], 0xFF);
}

TEST_F(OperationTest, SessionSignalWhileIdleSavesTheSettingsAndEnds) {
  for (int signalNumber : kStopSignals) {
    SCOPED_TRACE(strsignal(signalNumber));
    window.reset();
    StartSimulated(kAt89c51);
    SelectDevice(2);
    std::remove(SettingsPath().c_str());
    SessionSignals sessionSignals;
    QObject::connect(&sessionSignals, &SessionSignals::Received, window.get(), &TfrmMain::SessionSignalReceived);
    QSignalSpy ended(window.get(), &TfrmMain::SessionEnded);

    std::raise(signalNumber);
    for (int i = 0; i < 200 && window->isVisible(); ++i) QTest::qWait(10);

    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(ReadFile(SettingsPath()), "2\r\n0\r\n0\r\n\r\n");
    EXPECT_TRUE(messages.shown.empty());
  }
}

TEST_F(OperationTest, SessionSignalDuringARunStopsItThenEndsWithoutABox) {
  StartPacedWrite();
  std::remove(SettingsPath().c_str());
  SessionSignals sessionSignals;
  QObject::connect(&sessionSignals, &SessionSignals::Received, window.get(), &TfrmMain::SessionSignalReceived);
  QSignalSpy ended(window.get(), &TfrmMain::SessionEnded);

  bool openRightAfterSignal = false;
  WriteAndStopPartWay([&] {
    std::raise(SIGTERM);
    openRightAfterSignal = window->isVisible();
  });

  EXPECT_TRUE(openRightAfterSignal);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(ended.count(), 1);
  EXPECT_EQ(ReadFile(SettingsPath()), "0\r\n0\r\n0\r\n\r\n");
  EXPECT_FALSE(sim::DefaultBoard().VccIsOn());
  EXPECT_FALSE(sim::DefaultBoard().VppIsOn());
  EXPECT_EQ(sim::DefaultBoard().ChipMemory(kAt89c51)[kAt89c51Size - 1], 0xFF);  // stopped part-way
}

}  // namespace
}  // namespace zantu
