// SPDX-License-Identifier: GPL-2.0-or-later
// Delays timed with channel 2 of the interval timer, or with the monotonic
// clock when the backend has no timer ports (ppdev) or the timer's output was
// once seen not to rise within its deadline. Either way a delay is never
// shorter than its tick count.
#include "hw/timer.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>

#include "hw/port.h"
#include "hw/port_backends.h"
#include "hw/port_lock.h"
#include "hw/registers.h"

namespace zantu {

uint8_t SavedGatePort = 0;
uint8_t GatePortImage = 0;
uint8_t SavedTimerMode = 0;

namespace {

using Clock = std::chrono::steady_clock;

bool TimerTimedOut = false;  // the poll once missed its deadline: the clock times the rest of the run
TimerCheck Checked;          // the last measurement of channel 2 against the monotonic clock
bool CheckUnreported = false;  // Checked distrusts the channel and no front end has said so yet
bool TimerTaken = false;     // channel 2 and port 0x61 of the open backend are ours
bool TimerWanted = false;    // TimerInit ran and TimerRestore has not: take the timer of a new backend
HwLock TimerLock;            // held from the first run on a shared timer until it is given back

struct ReleaseTimerLockOnExit {
  ~ReleaseTimerLockOnExit() { TimerLock.Release(); }
};
std::chrono::microseconds SleepMarginNow = kDefaultSleepMargin;
MeasuredWaits Measured;

// How late the last sleeps woke up on the PC whose channel 2 times the run.
// The margin covers the sixth latest of the last 16 wake-ups (about two in
// three) and a guard: the rest come late by little, while a margin sized for
// the rare late one would busy-wait through most of every wait. Under an
// emulator a wake-up comes 70 to 150 µs late; on an idle PC with real-time
// priority, tens. At most 400 µs, so that a 1 ms run still sleeps, and with
// it the margin keeps learning.
constexpr std::chrono::microseconds kWakeGuard{20};
constexpr std::chrono::microseconds kLeastMargin{20};
constexpr std::chrono::microseconds kMostMargin{400};
constexpr size_t kWakeRank = 6;
struct WakeUps {
  std::array<Clock::duration, 16> late{};
  size_t count = 0;
  void Add(Clock::duration d) { late[count++ % late.size()] = d; }
  Clock::duration Margin(Clock::duration unmeasured) const {
    if (count < late.size()) return std::min<Clock::duration>(unmeasured, kMostMargin);
    std::array<Clock::duration, 16> sorted = late;
    std::nth_element(sorted.begin(), sorted.begin() + (kWakeRank - 1), sorted.end(), std::greater<>());
    return std::clamp<Clock::duration>(sorted[kWakeRank - 1] + kWakeGuard, kLeastMargin, kMostMargin);
  }
};
WakeUps Woken;

bool BackendHasTimer();
bool LearnsMargin();
Clock::duration Margin();
void HoldTimerLock();
Clock::duration TicksToDuration(uint64_t ticks);
void SleepUntil(Clock::time_point wake);
void WaitUntil(Clock::time_point end);
void MonotonicWait(uint64_t ticks);
void TimerRun(uint16_t ticks);
TimerCheck MeasureChannel2();
void Delay(uint16_t ticks, uint16_t runs);
std::chrono::nanoseconds BackendClockNow();
std::chrono::nanoseconds ThreadCpuNow();
bool InsideProgramPulse();
void Record(WaitLength& longest, WaitLength wait);

}  // namespace

void DelayMs(uint16_t n) {
  if (n == 0) return;
  Delay(kTicksPerMs, n);
}

void Delay100us() { Delay(kTicksPer100us, 1); }

void Delay50us() { Delay(kTicksPer50us, 1); }

void TimerInit() {
  TimerWanted = true;
  if (!BackendHasTimer()) return;
  HoldTimerLock();
  uint8_t v = PortRead(kGatePort);
  SavedGatePort = v;
  GatePortImage = v & 0xFC;
  PortWrite(kGatePort, GatePortImage);
  PortWrite(kTimerModePort, 0xE8);
  // The latched status comes out on the first input only; a three-input
  // PortRead would return a count byte and restore a wrong mode at exit.
  uint8_t status = PortInput(kTimerCountPort);
  SavedTimerMode = (status & 0x3F) | 0x80;
  TimerTaken = true;
  TimerWanted = true;
  if (ActivePortOps()->sharedTimer) {
    Checked = MeasureChannel2();
    CheckUnreported = Checked.Distrusted();
  }
}

void TimerRestore() {
  TimerWanted = false;
  ReleaseTimerLockOnExit release;
  // A change of port gives the old machine its timer back as the old backend
  // closes; the new one's must not be written without having been taken.
  if (TimerTaken) OpenPort();
  // Without TimerInit there is nothing of the machine's to give back.
  if (!TimerTaken || !BackendHasTimer()) return;
  PortWrite(kGatePort, SavedGatePort);
  PortWrite(kTimerModePort, SavedTimerMode);
  PortWrite(kTimerCountPort, 0x00);
  PortWrite(kTimerCountPort, 0x00);
  TimerTaken = false;
}

void TimerBackendClosing(void (*write)(void* ctx, uint16_t port, uint8_t value), void* ctx) {
  // A timeout, a measurement or a wake-up on one machine says nothing about the next one.
  TimerTimedOut = false;
  Woken = {};
  Checked.verdict = TimerVerdict::NotMeasured;
  ReleaseTimerLockOnExit release;  // the lock goes with the backend, even when a write fails
  if (!TimerTaken) return;
  TimerTaken = false;
  write(ctx, kGatePort, SavedGatePort);
  write(ctx, kTimerModePort, SavedTimerMode);
  write(ctx, kTimerCountPort, 0x00);
  write(ctx, kTimerCountPort, 0x00);
}

bool TimerUsesMonotonicClock() { return TimerTimedOut || Checked.Distrusted() || !BackendHasTimer(); }

TimerCheck LastTimerCheck() { return Checked; }

bool TakeTimerWarning(TimerCheck& check) {
  if (!CheckUnreported) return false;
  CheckUnreported = false;
  check = Checked;
  return true;
}

void SetSleepMargin(std::chrono::microseconds margin) { SleepMarginNow = margin; }

std::chrono::microseconds SleepMargin() { return SleepMarginNow; }

const MeasuredWaits& WaitMeasurements() { return Measured; }

void ResetWaitMeasurements() { Measured = {}; }

void ResetTimerState() {
  SavedGatePort = 0;
  GatePortImage = 0;
  SavedTimerMode = 0;
  TimerTimedOut = false;
  Checked = {};
  CheckUnreported = false;
  TimerTaken = false;
  TimerWanted = false;
  TimerLock.Release();
  SleepMarginNow = kDefaultSleepMargin;
  Measured = {};
  Woken = {};
}

namespace {

bool BackendHasTimer() {
  OpenPort();
  return ActivePortOps()->reachesTimerPorts;
}

// On direct I/O (the PC's own channel 2, or the monotonic clock once the
// channel was left) the margin is learned from the wake-ups; ppdev, the
// simulated board and the test backends keep the one set.
bool LearnsMargin() { return ActivePortOps() != nullptr && ActivePortOps()->sharedTimer; }

Clock::duration Margin() { return LearnsMargin() ? Woken.Margin(SleepMarginNow) : SleepMarginNow; }

// Before the first access to a shared channel 2; throws PortError naming the
// program that has it.
void HoldTimerLock() {
  if (!TimerLock.Held() && ActivePortOps()->sharedTimer) TimerLock = TakeTimerLock();
}

Clock::duration TicksToDuration(uint64_t ticks) {
  // Rounded up, so the wait is never shorter than the tick count.
  constexpr uint64_t kHz = static_cast<uint64_t>(kTimerHz);
  uint64_t nanos = (ticks * 1'000'000'000ULL + kHz - 1) / kHz;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanos));
}

// Sleeps until `wake` when that is more than twice the margin away, so the
// caller's busy-wait after it is short. steady_clock is CLOCK_MONOTONIC.
void SleepUntil(Clock::time_point wake) {
  if (wake - Clock::now() <= Margin()) return;
  auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(wake.time_since_epoch());
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(at.count() / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(at.count() % 1'000'000'000);
  // A signal (a stop request) cuts the sleep short: sleep on to the same instant.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
  if (LearnsMargin()) Woken.Add(std::max(Clock::now() - wake, Clock::duration::zero()));
}

void WaitUntil(Clock::time_point end) {
  SleepUntil(end - Margin());
  while (Clock::now() < end) {
  }
}

void MonotonicWait(uint64_t ticks) { WaitUntil(Clock::now() + TicksToDuration(ticks)); }

void TimerRun(uint16_t ticks) {
  PortWrite(kTimerModePort, 0xB0);
  PortWrite(kTimerCountPort, static_cast<uint8_t>(ticks & 0xFF));
  PortWrite(kTimerCountPort, static_cast<uint8_t>(ticks >> 8));
  PortWrite(kGatePort, GatePortImage | 0x01);
  // The deadline runs on the backend's own clock where it has one: the
  // simulated board's virtual time only moves with port accesses, so a
  // process that the machine puts aside for a while has not timed out.
  const bool ownClock = ActivePortOps()->nowMicros != nullptr;
  Clock::time_point start = Clock::now();
  uint64_t startMicros = PortClockMicros();
  Clock::duration nominal = TicksToDuration(ticks);
  uint64_t nominalMicros = static_cast<uint64_t>(
      std::chrono::ceil<std::chrono::microseconds>(nominal).count());
  uint64_t deadlineMicros = startMicros + 4 * nominalMicros + 10'000;
  // The counter runs on its own; sleeping through most of the count only
  // spares the processor (the simulated board's counter needs the polls).
  if (!ownClock) SleepUntil(start + nominal - Margin());
  while ((PortRead(kGatePort) & 0x20) == 0) {
    if (PortClockMicros() > deadlineMicros) {
      // The output does not follow the timer: make sure this pulse got its full
      // length (on the monotonic clock; the backend's own clock is past it
      // already) and time everything after by the clock.
      if (!ownClock) WaitUntil(start + nominal);
      TimerTimedOut = true;
      break;
    }
  }
  PortWrite(kGatePort, GatePortImage & 0xFE);
}

// Counts channel 2 in mode 0 from 0xFFFF for kTimerMeasureLength, latching
// the count at both ends. Each latch command is timed by the monotonic clock
// on both sides and dated at the middle; one that took long (the process
// was put aside) is made again. 2 % of 4 ms is 80 µs, far above an access.
TimerCheck MeasureChannel2() {
  static constexpr auto kLatchWithin = std::chrono::microseconds(50);
  const auto latch = [](Clock::time_point& at) {
    Clock::time_point before, after;
    for (int attempt = 1;; ++attempt) {
      before = Clock::now();
      PortWrite(kTimerModePort, 0x80);  // counter latch, channel 2
      after = Clock::now();
      if (after - before <= kLatchWithin || attempt == 5) break;
      PortInput(kTimerCountPort);  // the latched count, read out and dropped
      PortInput(kTimerCountPort);
    }
    at = before + (after - before) / 2;
    const uint8_t low = PortInput(kTimerCountPort);
    const uint8_t high = PortInput(kTimerCountPort);
    return static_cast<uint16_t>(low | high << 8);
  };
  PortWrite(kTimerModePort, 0xB0);
  PortWrite(kTimerCountPort, 0xFF);
  PortWrite(kTimerCountPort, 0xFF);
  PortWrite(kGatePort, GatePortImage | 0x01);
  Clock::time_point start, end;
  const uint16_t first = latch(start);
  WaitUntil(start + kTimerMeasureLength);
  const uint16_t last = latch(end);
  PortWrite(kGatePort, GatePortImage & 0xFE);

  TimerCheck check;
  const uint16_t counted = static_cast<uint16_t>(first - last);  // it counts down
  const double seconds = std::chrono::duration<double>(end - start).count();
  check.measuredHz = seconds > 0 ? counted / seconds : 0;
  if (counted == 0)
    check.verdict = TimerVerdict::Stalled;
  else if (std::abs(check.measuredHz / kTimerHz - 1.0) > kTimerTolerance)
    check.verdict = TimerVerdict::OffRate;
  else
    check.verdict = TimerVerdict::Trusted;
  return check;
}

void Delay(uint16_t ticks, uint16_t runs) {
  // Opening first lets a change of port give the old machine its timer back;
  // then the new machine's timer is taken before its first run.
  OpenPort();
  if (TimerWanted && !TimerTaken && !TimerTimedOut && BackendHasTimer()) TimerInit();
  if (!TimerUsesMonotonicClock()) HoldTimerLock();
  const bool pulse = InsideProgramPulse();
  // The simulated board's waits cost no real time, and it runs millions of them.
  const bool realPort = ActivePortOps()->nowMicros == nullptr;
  const std::chrono::nanoseconds cpuStart = realPort ? ThreadCpuNow() : std::chrono::nanoseconds(0);
  const std::chrono::nanoseconds start = BackendClockNow();
  uint16_t done = 0;
  // The board never sees the timer's ports: on the PC's own channel a delay
  // of several runs is counted in as few runs as the 16-bit counter allows,
  // so that one wake-up per delay, not one per millisecond, can come late
  // and one margin, not one per run, is busy-waited.
  if (runs > 1 && ActivePortOps()->sharedTimer && !TimerUsesMonotonicClock()) {
    const uint16_t perRun = static_cast<uint16_t>(0xFFFF / ticks);
    while (done < runs && !TimerUsesMonotonicClock()) {
      const uint16_t now = std::min<uint16_t>(perRun, static_cast<uint16_t>(runs - done));
      TimerRun(static_cast<uint16_t>(ticks * now));
      done = static_cast<uint16_t>(done + now);
    }
  }
  for (; done < runs; ++done) {
    if (TimerUsesMonotonicClock()) {
      MonotonicWait(static_cast<uint64_t>(ticks) * (runs - done));
      break;
    }
    TimerRun(ticks);
  }
  const WaitLength wait{TicksToDuration(static_cast<uint64_t>(ticks) * runs), BackendClockNow() - start};
  if (realPort) Measured.cpuTotal += ThreadCpuNow() - cpuStart;
  ++Measured.count;
  Measured.nominalTotal += wait.nominal;
  Measured.measuredTotal += wait.measured;
  Record(Measured.longestWait, wait);
  if (pulse) {
    ++Measured.pulseCount;
    Record(Measured.longestPulse, wait);
  }
}

std::chrono::nanoseconds BackendClockNow() {
  if (ActivePortOps()->nowMicros != nullptr) return std::chrono::microseconds(PortClockMicros());
  return Clock::now().time_since_epoch();
}

std::chrono::nanoseconds ThreadCpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

bool InsideProgramPulse() {
  return (PortControlImage & (kStrobe | kSelectIn)) != 0 && (PortControlImage & kVppOff) == 0;
}

void Record(WaitLength& longest, WaitLength wait) {
  if (longest.nominal.count() == 0 || wait.Stretch() > longest.Stretch()) longest = wait;
}

}  // namespace

}  // namespace zantu
