// SPDX-License-Identifier: GPL-2.0-or-later
// The interval-timer path at its limit: a 4 KB AT89C51 program on direct
// I/O, each wait timed by channel 2 of the PC's timer. Figures: the waits'
// measured length over their nominal length, and the processor time used
// inside them. Needs root and a port at the base given (0x378 by default)
// that no parport module holds; bench/timer_rig.sh runs it in the QEMU rig,
// whose emulated port reads 00 back, so a buffer of zeros verifies.
//
// First the machine's wake-up latency: how late an absolute sleep of 900 µs
// on the monotonic clock returns, inside the same real-time session.
// Then the program, once per sleep margin given (µs; default: as built).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "devices/core_state.h"
#include "devices/dispatchers.h"
#include "hw/port.h"
#include "hw/realtime.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"

namespace {

using namespace zantu;
using Clock = std::chrono::steady_clock;

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Micros(std::chrono::nanoseconds n) { return static_cast<double>(n.count()) / 1e3; }

void WakeUpLatency() {
  RealtimeSession session;
  std::vector<double> late;
  for (int i = 0; i < 1000; ++i) {
    const auto wake = Clock::now() + std::chrono::microseconds(900);
    const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>(wake.time_since_epoch());
    timespec ts{static_cast<time_t>(at.count() / 1'000'000'000), static_cast<long>(at.count() % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
    late.push_back(Micros(Clock::now() - wake));
  }
  std::sort(late.begin(), late.end());
  const auto at = [&](double p) { return late[static_cast<size_t>(p * static_cast<double>(late.size() - 1))]; };
  std::printf("wake-up latency of a 900 us sleep (%s): median %.0f us, p90 %.0f us, p99 %.0f us, max %.0f us\n",
              session.Summary(), at(0.5), at(0.9), at(0.99), late.back());
}

void Program(long marginMicros) {
  ResetCoreState();
  DeviceType = static_cast<uint16_t>(FindDeviceType("AT89C51"));
  SetDeviceSize();
  for (uint32_t a = 0; a < DeviceSize; ++a) ProgramBuffer[a] = 0x00;
  RealtimeSession session;
  if (marginMicros >= 0) SetSleepMargin(std::chrono::microseconds(marginMicros));
  TimerInit();
  PrepareBoard();
  ResetWaitMeasurements();

  const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
  DoProgram();
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = Seconds(CLOCK_MONOTONIC) - wall0;
  const MeasuredWaits& w = WaitMeasurements();
  char margin[32];
  if (marginMicros >= 0)
    std::snprintf(margin, sizeof margin, "%ld us", marginMicros);
  else
    std::snprintf(margin, sizeof margin, "as built");
  const TimerCheck check = LastTimerCheck();
  std::printf("channel 2 counted %.0f Hz at TimerInit (%s)\n", check.measuredHz,
              check.verdict == TimerVerdict::Trusted ? "trusted" : "distrusted");
  std::printf("margin %-9s %s; waits %llu, nominal %.3f s, measured %.3f s: wall/nominal %.4f, CPU in waits %.1f %%, "
              "longest +%.0f us; run %.2f s wall, %.2f s CPU; result %s\n",
              margin, TimerUsesMonotonicClock() ? "ended on the monotonic clock" : "channel 2 throughout",
              static_cast<unsigned long long>(w.count), Micros(w.nominalTotal) / 1e6, Micros(w.measuredTotal) / 1e6,
              static_cast<double>(w.measuredTotal.count()) / static_cast<double>(w.nominalTotal.count()),
              100.0 * static_cast<double>(w.cpuTotal.count()) / static_cast<double>(w.measuredTotal.count()),
              Micros(w.longestWait.Stretch()), wall, cpu, ResultMessage.c_str());
  std::fflush(stdout);
  TimerRestore();
}

}  // namespace

int main(int argc, char** argv) {
  PortBase = static_cast<uint16_t>(argc > 1 ? std::strtoul(argv[1], nullptr, 0) : 0x378);
  try {
    WakeUpLatency();
    if (argc <= 2) Program(-1);
    for (int i = 2; i < argc; ++i) Program(std::strtol(argv[i], nullptr, 10));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_timer_path: %s\n", e.what());
    return 1;
  }
  ReleasePort();
  return 0;
}
