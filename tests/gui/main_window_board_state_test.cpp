// SPDX-License-Identifier: GPL-2.0-or-later
// What the board and the socket really hold, whatever came before: after
// any port history the board a command reaches starts idle (the images of a
// port opened afresh are the idle ones and the board is reset before the
// first step, so the first control write after every open is the idle value
// and no chip sees a voltage it does not take); an empty socket is not taken
// for a blank chip; a PC timer that does not count is not trusted.
#include <QButtonGroup>
#include <QRadioButton>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_volt_set.h"
#include "app/language.h"
#include "hw/recording_port.h"
#include "hw/port_backends.h"
#include "main_window_fixture.h"
#include "tests/devices/fake_parport.h"

namespace zantu {
namespace {

namespace fs = std::filesystem;

// The default simulated board behind a backend that notes each open and
// every control-register write, in order.
class OpenLog {
 public:
  const PortOps* Ops() const { return &kOps; }
  // The first control write after each open (0 for an open never written to).
  std::vector<uint8_t> FirstControlWrites() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint8_t> firsts;
    bool awaiting = false;
    for (const Entry& e : entries_) {
      if (e.open) {
        if (awaiting) firsts.push_back(0);
        awaiting = true;
      } else if (awaiting) {
        firsts.push_back(e.control);
        awaiting = false;
      }
    }
    return firsts;
  }

 private:
  struct Entry {
    bool open;
    uint8_t control;
  };
  static sim::Board& Board() { return sim::DefaultBoard(); }
  static OpenLog& Of(void* ctx) { return *static_cast<OpenLog*>(ctx); }
  static void Open(void* ctx, uint16_t base) {
    sim::BoardPortOps().open(&Board(), base);
    std::lock_guard<std::mutex> lock(Of(ctx).mutex_);
    Of(ctx).base_ = base;
    Of(ctx).entries_.push_back({true, 0});
  }
  static void Close(void*) {
    if (sim::BoardPortOps().close != nullptr) sim::BoardPortOps().close(&Board());
  }
  static void Write(void* ctx, uint16_t port, uint8_t value) {
    sim::BoardPortOps().write(&Board(), port, value);
    std::lock_guard<std::mutex> lock(Of(ctx).mutex_);
    if (port == Of(ctx).base_ + 2) Of(ctx).entries_.push_back({false, value});
  }
  static uint8_t Read(void*, uint16_t port) { return sim::BoardPortOps().read(&Board(), port); }
  static uint64_t Now(void*) { return sim::BoardPortOps().nowMicros(&Board()); }
  static constexpr PortOps kOps = {"simulated board", true, Open, Close, Write, Read, Now};

  std::mutex mutex_;  // the worker writes, the test reads after the run
  uint16_t base_ = 0;
  std::vector<Entry> entries_;
};

// One device of each family.
constexpr const char* kFamilies[] = {"AT89C51", "AT89S53", "AT89C2051", "D87C51"};

class PortHistoryTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    SetSimulatedBoardBackend(log.Ops(), &log);
    // LPT1 and LPT2 are ports the kernel knows, but their device nodes are
    // missing: opening either fails, and never reaches a real port.
    for (auto [n, base] : {std::pair{0, 888}, std::pair{1, 632}}) {
      fs::create_directories(Path("proc/parport" + std::to_string(n)));
      WriteFile(Path("proc/parport" + std::to_string(n) + "/base-addr"), std::to_string(base) + "\t0\n");
    }
    SetParportLocations(Path("proc"), Path("dev/parport"));
  }
  void TearDown() override {
    window.reset();
    ReleasePort();
    SetParportLocations("/proc/sys/dev/parport", "/dev/parport");
    sim::InstallDefaultBoard();
    MainWindowTest::TearDown();
  }

  void StartOn(uint16_t type, int portBase) {
    WriteSettings(type, 0, portBase);
    Start();
  }

  // A blank check, a write and a signature, each with its report and no
  // other box; a few bytes in the buffer to write.
  void BlankWriteSignature() {
    for (uint16_t a = 0; a < 16; ++a) ProgramBuffer[a] = static_cast<uint8_t>(0x11 * a + 3);
    const size_t before = messages.shown.size();
    window->cmdBlankChkClick();
    window->cmdWriteClick();
    window->cmdSignatureClick();
    const QStringList texts = messages.Texts().mid(static_cast<int>(before));
    ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(texts[0], "Blank Check O.K");
    EXPECT_EQ(texts[1], "Programming/Verify OK");
    EXPECT_TRUE(texts[2].startsWith("Signature")) << texts[2].toStdString();
  }

  OpenLog log;
};

TEST_F(PortHistoryTest, EveryPortHistoryEndsOnAnIdleBoard) {
  struct History {
    const char* name;
    std::function<void(uint16_t)> lead;  // ends with the simulated board chosen
  };
  const History histories[] = {
      {"failed LPT1, then the simulated board",
       [this](uint16_t type) {
         StartOn(type, kLpt1Base);
         EXPECT_EQ(messages.shown.size(), 1u) << "the port error at start-up";
         window->mnuPortSim->trigger();
       }},
      {"the simulated board, failed LPT2, the simulated board again",
       [this](uint16_t type) {
         StartOn(type, kSimulatedPortBase);
         window->cmdVerifyClick();  // the board in use, its images no longer the start values
         window->mnuPortLPT2->trigger();
         const size_t before = messages.shown.size();
         window->cmdBlankChkClick();
         EXPECT_EQ(messages.shown.size(), before + 1) << "the port error";
         window->mnuPortSim->trigger();
       }},
      {"a failed voltage dialog, then the simulated board",
       [this](uint16_t type) {
         StartOn(type, kLpt1Base);
         CreateDialogs(window.get());
         test::WhenShown(frmVoltSet, [] { frmVoltSet->rgVccItems->button(2)->click(); });
         window->mnuVoltSetClick();
         EXPECT_EQ(messages.shown.size(), 2u) << "start-up and the dialog, each once";
         window->mnuPortSim->trigger();
       }},
  };
  for (const History& history : histories) {
    for (const char* device : kFamilies) {
      SCOPED_TRACE(std::string(history.name) + ", " + device);
      window.reset();
      messages.shown.clear();
      sim::DefaultBoard().Reset();
      history.lead(static_cast<uint16_t>(FindDeviceType(device)));
      BlankWriteSignature();
      for (const MessageRequest& m : messages.shown)
        EXPECT_NE(m.caption, "  SIMULATED BOARD") << m.text.toStdString();
      const std::vector<uint8_t> firsts = log.FirstControlWrites();
      ASSERT_FALSE(firsts.empty());
      for (uint8_t first : firsts) EXPECT_EQ(first, kIdleControl);
      window.reset();
      ReleasePort();
    }
  }
}

TEST_F(PortHistoryTest, ARefusedPpdevClaimThenAGrantedOne) {
  for (const char* device : kFamilies) {
    SCOPED_TRACE(device);
    window.reset();
    messages.shown.clear();
    sim::Board board;
    FakeParport fake(board, Path("dev/parport0"), kLpt1Base);
    fake.SetOtherDriverRegistered(true);  // the printer driver lp has the port
    StartOn(static_cast<uint16_t>(FindDeviceType(device)), kLpt1Base);
    ASSERT_EQ(messages.shown.size(), 1u) << "the refused claim at start-up";
    EXPECT_TRUE(fake.ControlWrites().empty());

    fake.SetOtherDriverRegistered(false);  // lp unloaded: the next command's claim is granted
    BlankWriteSignature();
    // The claim's own two writes (the driver's, unavoidable), the idle value
    // at open, then ours: the idle value again, from the reset. The driver
    // keeps its interrupt enable (bit 4), which reaches no line.
    const auto& controls = fake.ControlWrites();
    ASSERT_GE(controls.size(), 4u);
    EXPECT_TRUE(controls[0].byClaim && controls[1].byClaim);
    EXPECT_EQ(controls[2].value & 0x0F, kIdleControl);
    EXPECT_EQ(controls[3].value & 0x0F, kIdleControl);
    // No rule broken but by the claim's own writes, seen until the idle
    // value follows them two accesses later.
    for (const std::string& v : board.Violations())
      EXPECT_LE(std::strtoull(v.c_str(), nullptr, 10), std::strtoull(board.Violations()[0].c_str(), nullptr, 10) + 2)
          << v;
    window.reset();
    ReleasePort();
  }
}

}  // namespace
}  // namespace zantu

namespace zantu {
namespace {

using test::MainWindowTest;

// An empty socket or no board reads as an erased chip: after a passing blank
// check, or a read of nothing but FF, the window asks the socket's signature.
// When no chip answers, one warning box in the window's language is the
// report, never "Blank Check O.K" under the information icon; when a chip
// answers, the report is as it was.
TEST_F(MainWindowTest, NoChipAnsweringIsReportedInsteadOfASuccess) {
  struct Case {
    const char* name;
    const char* device;
    void (TfrmMain::*command)();
    std::function<void(sim::Board&)> fault;
    UiLanguage language;
    const char* report;
    const char* caption;
    bool warned;
  };
  const QString zh = QString::fromUtf8("插座中没有芯片应答");
  const QString en = QStringLiteral("No chip answers in the socket");
  const Case cases[] = {
      {"blank check, empty socket", "AT89C52", &TfrmMain::cmdBlankChkClick,
       [](sim::Board& b) { b.Socket().SetChipPresent(false); }, UiLanguage::Chinese, "Blank Check O.K", "  BLANK CHECK", true},
      {"read, no board", "AT89C2051", &TfrmMain::cmdReadClick, [](sim::Board& b) { b.SetBoardPresent(false); },
       UiLanguage::English, "Data Reading Complete", "  READ", true},
      {"blank check of an EPROM, empty socket", "D87C51", &TfrmMain::cmdBlankChkClick,
       [](sim::Board& b) { b.Socket().SetChipPresent(false); }, UiLanguage::English, "Blank Check O.K", "  BLANK CHECK",
       true},
      {"blank check, a blank chip", "AT89S53", &TfrmMain::cmdBlankChkClick, [](sim::Board&) {},
       UiLanguage::Chinese, "Blank Check O.K", "  BLANK CHECK", false},
      {"read of a blank chip", "AT89C51", &TfrmMain::cmdReadClick, [](sim::Board&) {}, UiLanguage::Chinese,
       "Data Reading Complete", "  READ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    messages.shown.clear();
    sim::DefaultBoard().Reset();
    c.fault(sim::DefaultBoard());
    InstallLanguage(c.language);
    StartSimulated(FindDeviceType(c.device));
    (window.get()->*c.command)();
    InstallLanguage(UiLanguage::Chinese);
    ASSERT_EQ(messages.shown.size(), 1u) << messages.Texts().join('|').toStdString();
    const auto& box = messages.shown[0];
    EXPECT_EQ(box.caption, QString::fromLatin1(c.caption));
    if (!c.warned) {
      EXPECT_EQ(box.text, QString::fromLatin1(c.report));
      EXPECT_EQ(box.icon, MsgIcon::Information);
      continue;
    }
    EXPECT_TRUE(box.text.startsWith(c.language == UiLanguage::English ? en : zh)) << box.text.toStdString();
    EXPECT_FALSE(box.text.contains(QString::fromLatin1(c.report))) << box.text.toStdString();
    EXPECT_EQ(box.icon, MsgIcon::Warning);
  }
}

// The PC's own channel 2, standing still: its measurement at start-up
// becomes a warning box once the window is up, and the run is timed on the
// monotonic clock.
TEST_F(MainWindowTest, ATimerThatDoesNotCountIsReportedAtStartUp) {
  RecordingPort pc;
  PortOps ops = *pc.Ops();
  ops.sharedTimer = true;  // reads answer FF: the count never moves
  OverridePortBackend(&ops, pc.Context());
  WriteSettings(0, 0, kLpt1Base);
  Start();
  ASSERT_EQ(messages.shown.size(), 1u) << messages.Texts().join('|').toStdString();
  EXPECT_TRUE(messages.shown[0].text.startsWith(QString::fromUtf8("PC 定时器的通道 2 不计数")))
      << messages.shown[0].text.toStdString();
  EXPECT_EQ(messages.shown[0].caption, QString::fromLatin1(kTimerCaption));
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Warning);
  EXPECT_TRUE(TimerUsesMonotonicClock());
  window.reset();
  OverridePortBackend(nullptr, nullptr);
}

}  // namespace
}  // namespace zantu
