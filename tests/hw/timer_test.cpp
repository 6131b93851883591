// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "hw/port_lock.h"
#include "hw_fixture.h"
#include "sim/timer8254.h"

namespace zantu {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;
using RecordingAccess = RecordingPort::Access;

class TimerTest : public HwTest {
 protected:
  double Seconds(void (*run)()) {
    auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

TEST_F(TimerTest, PortReadReturnsTheThirdOfThreeInputs) {
  port.ScriptReads(kStatus, {0x12, 0x34, 0x56});
  EXPECT_EQ(PortRead(kStatus), 0x56);
  EXPECT_EQ(port.Log(), (std::vector<RecordingAccess>{
                            {false, kStatus, 0x12}, {false, kStatus, 0x34}, {false, kStatus, 0x56}}));
}

TEST_F(TimerTest, DelayMsZeroTouchesNoPort) {
  DelayMs(0);
  EXPECT_TRUE(port.Log().empty());
}

TEST_F(TimerTest, DelayMsRunsTheTimerOncePerMillisecond) {
  GatePortImage = 0x20;
  // The output rises on the second poll of each run.
  for (int run = 0; run < 3; ++run) port.ScriptReads(kGatePort, {0x00, 0x00, 0x00, 0x20, 0x20, 0x20});
  DelayMs(3);
  std::vector<RecordingAccess> oneRun = {
      {true, kTimerModePort, 0xB0}, {true, kTimerCountPort, 0xA9}, {true, kTimerCountPort, 0x04},
      {true, kGatePort, 0x21},      {false, kGatePort, 0x00},      {false, kGatePort, 0x00},
      {false, kGatePort, 0x00},     {false, kGatePort, 0x20},      {false, kGatePort, 0x20},
      {false, kGatePort, 0x20},     {true, kGatePort, 0x20}};
  std::vector<RecordingAccess> expected;
  for (int run = 0; run < 3; ++run) expected.insert(expected.end(), oneRun.begin(), oneRun.end());
  EXPECT_EQ(port.Log(), expected);
  EXPECT_FALSE(TimerUsesMonotonicClock());
}

TEST_F(TimerTest, ShortDelaysLoadTheirTickCounts) {
  struct Case {
    void (*delay)();
    Bytes count;
  };
  for (Case c : {Case{Delay100us, {0x77, 0x00}}, Case{Delay50us, {0x3C, 0x00}}}) {
    port.ClearLog();
    c.delay();
    EXPECT_EQ(port.Writes(kTimerCountPort), c.count);
    EXPECT_EQ(port.Writes(kTimerModePort), Bytes{0xB0});
  }
}

TEST_F(TimerTest, TimerInitSavesAndTimerRestoreWritesBack) {
  struct Case {
    uint8_t gate, status;
    uint8_t image, mode;
  };
  for (Case c : {Case{0x23, 0x36, 0x20, 0xB6}, Case{0x23, 0xB6, 0x20, 0xB6}, Case{0xFF, 0x7A, 0xFC, 0xBA}}) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.gate) << "/" << int(c.status));
    port.ClearLog();
    port.SetDefaultRead(kGatePort, c.gate);
    port.SetDefaultRead(kTimerCountPort, c.status);
    TimerInit();
    EXPECT_EQ(SavedGatePort, c.gate);
    EXPECT_EQ(GatePortImage, c.image);
    EXPECT_EQ(SavedTimerMode, c.mode);
    EXPECT_EQ(port.Log(), (std::vector<RecordingAccess>{{false, kGatePort, c.gate},
                                                        {false, kGatePort, c.gate},
                                                        {false, kGatePort, c.gate},
                                                        {true, kGatePort, c.image},
                                                        {true, kTimerModePort, 0xE8},
                                                        {false, kTimerCountPort, c.status}}));

    // A delay in between gates only bit 0 and never the speaker bit.
    port.ClearLog();
    Delay100us();
    Bytes gateWrites = port.Writes(kGatePort);
    ASSERT_EQ(gateWrites.size(), 2u);
    EXPECT_EQ(gateWrites[0], c.image | 0x01);
    EXPECT_EQ(gateWrites[1], c.image);

    port.ClearLog();
    TimerRestore();
    EXPECT_EQ(port.Log(), (std::vector<RecordingAccess>{{true, kGatePort, c.gate},
                                                        {true, kTimerModePort, c.mode},
                                                        {true, kTimerCountPort, 0x00},
                                                        {true, kTimerCountPort, 0x00}}));
  }
}

TEST_F(TimerTest, PollBoundEndsATimerThatNeverRises) {
  port.SetDefaultRead(kGatePort, 0x00);
  double took = Seconds(Delay50us);
  // Bound: 4 x 50.29 us + 10 ms; generous upper limit for a loaded machine.
  EXPECT_GE(took, 0.0102);
  EXPECT_LT(took, 2.0);
  EXPECT_EQ(port.Writes(kGatePort), (Bytes{0x01, 0x00})) << "gate switched off after the timeout";
  EXPECT_TRUE(TimerUsesMonotonicClock());

  // From then on the clock times every delay, and no port is touched.
  port.ClearLog();
  took = Seconds([] { DelayMs(3); });
  EXPECT_GE(took, 3 * 1193 / kTimerHz);
  EXPECT_TRUE(port.Log().empty());

  ResetTimerState();
  EXPECT_FALSE(TimerUsesMonotonicClock());
}

TEST_F(TimerTest, AChangeOfPortGivesTheTimerBackAndTakesTheNewOnes) {
  // The fixture's port is the first machine; TimerInit takes its timer.
  port.SetDefaultRead(kGatePort, 0x23);
  port.SetDefaultRead(kTimerCountPort, 0x36);
  TimerInit();
  RecordingPort second;
  second.SetDefaultRead(kGatePort, 0x4F);
  second.SetDefaultRead(kTimerCountPort, 0x34);
  port.ClearLog();
  {
    ScopedPortBackend useSecond(second);
    // The first machine got its own values back before it was let go.
    EXPECT_EQ(port.Log(), (std::vector<RecordingAccess>{{true, kGatePort, 0x23},
                                                        {true, kTimerModePort, 0xB6},
                                                        {true, kTimerCountPort, 0x00},
                                                        {true, kTimerCountPort, 0x00}}));
    // The first delay on the second machine takes its timer, then runs on it.
    Delay50us();
    EXPECT_EQ(SavedGatePort, 0x4F);
    EXPECT_EQ(GatePortImage, 0x4C);
    EXPECT_EQ(SavedTimerMode, 0xB4);
    EXPECT_EQ(second.Writes(kGatePort), (Bytes{0x4C, 0x4D, 0x4C}));
    second.ClearLog();
    TimerRestore();
    EXPECT_EQ(second.Writes(kGatePort), (Bytes{0x4F}));
    EXPECT_EQ(second.Writes(kTimerModePort), (Bytes{0xB4}));
    // After TimerRestore a delay takes no timer again.
    second.ClearLog();
    Delay50us();
    EXPECT_EQ(second.ReadCount(kTimerCountPort), 0u);
    second.ClearLog();
  }
  // Given back once: letting the second machine go writes nothing to it.
  EXPECT_TRUE(second.Log().empty());
}

TEST_F(TimerTest, WithoutTimerPortsDelaysUseTheClockAndTouchNoPort) {
  RecordingPort noTimer(false);
  ScopedPortBackend useNoTimer(noTimer);
  TimerInit();
  EXPECT_TRUE(TimerUsesMonotonicClock());
  struct Case {
    void (*delay)();
    double nominal;
  };
  // Sleeping through most of a wait must not make it shorter, whatever the margin.
  for (auto margin : {kDefaultSleepMargin, kRealtimeSleepMargin}) {
    SetSleepMargin(margin);
    for (Case c : {Case{Delay50us, 60 / kTimerHz}, Case{Delay100us, 119 / kTimerHz},
                   Case{[] { DelayMs(4); }, 4 * 1193 / kTimerHz}}) {
      double took = Seconds(c.delay);
      EXPECT_GE(took, c.nominal);
      EXPECT_LT(took, c.nominal + 0.5);
    }
  }
  TimerRestore();
  EXPECT_TRUE(noTimer.Log().empty());
}

TEST_F(TimerTest, EveryDelayIsMeasuredAndThoseInsideAProgramPulseApart) {
  RecordingPort noTimer(false);
  ScopedPortBackend useNoTimer(noTimer);
  struct Step {
    uint16_t control;  // PortControlImage during the delay
    void (*delay)();
    bool pulse;
  };
  const Step steps[] = {
      {kVcc5V, [] { DelayMs(3); }, false},  // Vpp on, no program line: a settle wait
      {kVcc5V | kStrobe, Delay100us, true},  // STROBE held with Vpp on
      {kVcc5V | kSelectIn, Delay50us, true},
      {0x07, Delay100us, false},  // STROBE set on the idle board: Vpp is off
  };
  for (const Step& step : steps) {
    PortControlImage = step.control;
    step.delay();
  }
  const MeasuredWaits& waits = WaitMeasurements();
  EXPECT_EQ(waits.count, 4u);
  EXPECT_EQ(waits.pulseCount, 2u);
  EXPECT_GE(waits.longestWait.measured, waits.longestWait.nominal);
  EXPECT_GE(waits.longestPulse.measured, waits.longestPulse.nominal);
  EXPECT_LT(waits.longestPulse.nominal, std::chrono::microseconds(100)) << "one of the two pulses";
  EXPECT_GT(waits.longestPulse.nominal, std::chrono::microseconds(50));
  ResetWaitMeasurements();
  EXPECT_EQ(WaitMeasurements().count, 0u);
}

// Channel 2 and port 0x61 of a PC whose timer clock runs `rate` times its
// nominal 1 193 182 Hz against the monotonic clock; 0 stands still. It is
// the PC's own channel, as direct I/O reaches it.
class FakePcTimer {
 public:
  explicit FakePcTimer(double rate) : rate_(rate), start_(Clock::now()) {
    ops_ = {"direct I/O", true, nullptr, nullptr, Write, Read, nullptr, true};
  }
  const PortOps* Ops() const { return &ops_; }
  void* Context() { return this; }
  size_t TimerRuns() const { return runs_; }

 private:
  uint64_t Now() const {
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start_).count();
    return static_cast<uint64_t>(micros * rate_);
  }
  static void Write(void* ctx, uint16_t port, uint8_t value) {
    auto& t = *static_cast<FakePcTimer*>(ctx);
    if (port == kTimerModePort) {
      t.runs_ += value == 0xB0;
      t.timer_.WriteControl(value, t.Now());
    }
    if (port == kTimerCountPort) t.timer_.WriteCount(value, t.Now());
    if (port == kGatePort) t.timer_.WriteGatePort(value, t.Now());
  }
  static uint8_t Read(void* ctx, uint16_t port) {
    auto& t = *static_cast<FakePcTimer*>(ctx);
    if (port == kTimerCountPort) return t.timer_.ReadCount(t.Now());
    if (port == kGatePort) return t.timer_.ReadGatePort(t.Now());
    return 0xFF;
  }

  double rate_;
  Clock::time_point start_;
  sim::Timer8254 timer_;
  PortOps ops_{};
  size_t runs_ = 0;
};

class TimerCheckTest : public ::testing::Test {
 protected:
  TimerCheckTest() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "zantu-locks-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) lockDir_ = pattern;
    SetLockFolder(lockDir_);  // the PC's own channel 2 is locked while in use
  }
  ~TimerCheckTest() override {
    ResetCoreState();
    OverridePortBackend(nullptr, nullptr);
    SetLockFolder("");
    std::filesystem::remove_all(lockDir_);
  }
  std::string lockDir_;
};

TEST_F(TimerCheckTest, TheChannelIsMeasuredWhenTakenAndTrustedOnlyNearItsRate) {
  struct Case {
    const char* name;
    double rate;
    TimerVerdict verdict;
  };
  const Case cases[] = {
      {"on time", 1.0, TimerVerdict::Trusted},
      {"1 % fast", 1.01, TimerVerdict::Trusted},
      {"runs fast", 1.05, TimerVerdict::OffRate},
      {"runs slow", 0.95, TimerVerdict::OffRate},
      {"stands still", 0.0, TimerVerdict::Stalled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetCoreState();
    FakePcTimer pc(c.rate);
    ScopedPortBackend use(pc.Ops(), pc.Context());
    TimerInit();
    const TimerCheck check = LastTimerCheck();
    EXPECT_EQ(check.verdict, c.verdict) << check.measuredHz << " Hz";
    EXPECT_NEAR(check.measuredHz, c.rate * kTimerHz, 0.005 * kTimerHz);
    const bool distrusted = c.verdict != TimerVerdict::Trusted;
    EXPECT_EQ(TimerUsesMonotonicClock(), distrusted);

    // Said once, and only when the run leaves the channel.
    TimerCheck warned;
    EXPECT_EQ(TakeTimerWarning(warned), distrusted);
    EXPECT_EQ(warned.verdict, distrusted ? c.verdict : TimerVerdict::NotMeasured);
    EXPECT_FALSE(TakeTimerWarning(warned));

    // A channel not trusted times no wait; the monotonic clock does, never
    // short. A trusted one times them at its own rate, a delay of several
    // milliseconds in one run (its ports are the PC's, not the board's).
    const size_t runsBefore = pc.TimerRuns();
    const auto start = Clock::now();
    DelayMs(3);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(took, 3 * 1193 / kTimerHz / (distrusted ? 1.0 : c.rate));
    EXPECT_EQ(pc.TimerRuns() - runsBefore, distrusted ? 0u : 1u);
    TimerRestore();
  }
}

TEST_F(TimerCheckTest, ALongDelayOnThePcsChannelTakesAsFewRunsAsItsCounterAllows) {
  FakePcTimer pc(1.0);
  ScopedPortBackend use(pc.Ops(), pc.Context());
  TimerInit();
  ASSERT_FALSE(TimerUsesMonotonicClock());
  const size_t runsBefore = pc.TimerRuns();
  const auto start = Clock::now();
  DelayMs(60);  // 60 x 1193 ticks: 54 ms fill the 16-bit count, 6 ms follow
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 60 * 1193 / kTimerHz);
  EXPECT_EQ(pc.TimerRuns() - runsBefore, 2u);
  Delay100us();  // a single run keeps its own count
  EXPECT_EQ(pc.TimerRuns() - runsBefore, 3u);
  TimerRestore();
}

TEST_F(TimerCheckTest, OnlyThePcsOwnChannelIsMeasured) {
  // The recording port's channel belongs to no PC: nothing to measure.
  RecordingPort port;
  ScopedPortBackend use(port);
  TimerInit();
  EXPECT_EQ(LastTimerCheck().verdict, TimerVerdict::NotMeasured);
  EXPECT_FALSE(TimerUsesMonotonicClock());
}

}  // namespace
}  // namespace zantu
