// SPDX-License-Identifier: GPL-2.0-or-later
// Busy-wait delays timed with channel 2 of the interval timer (1 193 182 Hz),
// gated through port 0x61. When the backend does not reach the timer ports
// (ppdev), the same tick counts are waited out on the monotonic clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace zantu {

inline constexpr uint16_t kTicksPerMs = 0x04A9;     // 1193
inline constexpr uint16_t kTicksPer100us = 0x0077;  // 119
inline constexpr uint16_t kTicksPer50us = 0x003C;   // 60
inline constexpr double kTimerHz = 1193182.0;

extern uint8_t SavedGatePort;   // port 0x61 as TimerInit found it
extern uint8_t GatePortImage;   // SavedGatePort with gate and speaker bits cleared
extern uint8_t SavedTimerMode;  // control word that restores channel 2's mode

void DelayMs(uint16_t n);
void Delay100us();
void Delay50us();
void TimerInit();
void TimerRestore();

// True once the timer poll has timed out, when channel 2 failed its
// measurement, or when the backend has no timer: from then on every delay
// waits on the monotonic clock.
bool TimerUsesMonotonicClock();
void ResetTimerState();  // start values

// When TimerInit takes the PC's own channel 2 (a backend whose sharedTimer is
// set: direct I/O), it first counts a few milliseconds on the channel
// against CLOCK_MONOTONIC. A channel whose clock is gated off, or that runs
// off its nominal rate, would make every pulse the wrong length unnoticed.
inline constexpr double kTimerTolerance = 0.02;
inline constexpr std::chrono::milliseconds kTimerMeasureLength{4};
enum class TimerVerdict : uint8_t {
  NotMeasured,  // no PC timer taken yet (ppdev, the simulated board, a test backend)
  Trusted,      // within kTimerTolerance of kTimerHz: the channel times the run
  Stalled,      // did not count at all
  OffRate,      // counts, but more than kTimerTolerance away from kTimerHz
};
struct TimerCheck {
  TimerVerdict verdict = TimerVerdict::NotMeasured;
  double measuredHz = 0;  // ticks counted per second of the monotonic clock
  // Deviation from kTimerHz in percent, + when the channel runs fast.
  double DeviationPercent() const { return (measuredHz / kTimerHz - 1.0) * 100.0; }
  bool Distrusted() const { return verdict == TimerVerdict::Stalled || verdict == TimerVerdict::OffRate; }
};
// The last measurement of channel 2.
TimerCheck LastTimerCheck();
// A measurement that distrusted the channel and was not yet reported: true
// once, with the facts, so that a front end says why the run is timed on the
// monotonic clock.
bool TakeTimerWarning(TimerCheck& check);

// A wait longer than twice this sleeps until this long before its end and
// busy-waits the rest. 1 ms by default (a wake-up may come late by a few tens
// of µs); 100 µs while real-time priority makes wake-ups prompt
// (RealtimeSession sets it). On direct I/O that is where the margin starts:
// it then follows how late the sleeps really wake up, between 20 and 400 µs.
inline constexpr std::chrono::microseconds kDefaultSleepMargin{1000};
inline constexpr std::chrono::microseconds kRealtimeSleepMargin{100};
void SetSleepMargin(std::chrono::microseconds margin);
std::chrono::microseconds SleepMargin();

// How long the delays really took, measured on the backend's clock (the
// monotonic clock, or the simulated board's virtual clock).
struct WaitLength {
  std::chrono::nanoseconds nominal{0};
  std::chrono::nanoseconds measured{0};
  std::chrono::nanoseconds Stretch() const { return measured - nominal; }
};
struct MeasuredWaits {
  uint64_t count = 0;       // delays measured
  WaitLength longestWait;   // the delay stretched most past its nominal length
  // The same among the delays made inside a program pulse: STROBE or SELECT IN
  // held with Vpp on (erase pulses, held program and lock pulses, EPROM pulses).
  uint64_t pulseCount = 0;
  WaitLength longestPulse;
  // The nominal lengths of all delays measured, added up.
  std::chrono::nanoseconds nominalTotal{0};
  // Their measured lengths added up, and on a real port the processor time
  // the waiting thread used inside them (what sleeping spares).
  std::chrono::nanoseconds measuredTotal{0};
  std::chrono::nanoseconds cpuTotal{0};
};
const MeasuredWaits& WaitMeasurements();
void ResetWaitMeasurements();

}  // namespace zantu
