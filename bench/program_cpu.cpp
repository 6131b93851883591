// SPDX-License-Identifier: GPL-2.0-or-later
// CPU time that programming 4 KB into an AT89C51 costs when every wait is
// timed on the monotonic clock (the ppdev case): once as before, where a wait
// of up to 2 ms is spun out in full, and once sleeping until 100 µs before
// the end of each wait, as a real-time session does. The port itself is a
// null backend without timer ports, so the figures are the waits' own cost.
// Also printed: how far the most stretched wait overran its nominal length.
#include <time.h>

#include <chrono>
#include <cstdio>

#include "devices/core_state.h"
#include "devices/dispatchers.h"
#include "hw/port.h"
#include "hw/realtime.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/program_buffer.h"

namespace {

using namespace zantu;

const PortOps kNullPort = {"null", false, nullptr, nullptr, [](void*, uint16_t, uint8_t) {},
                           [](void*, uint16_t) -> uint8_t { return 0xFF; }, nullptr};

double Seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void Run(const char* name, std::chrono::microseconds margin, bool realtime) {
  ResetCoreState();
  DeviceType = static_cast<uint16_t>(FindDeviceType("AT89C51"));
  SetDeviceSize();
  for (uint32_t a = 0; a < DeviceSize; ++a) ProgramBuffer[a] = static_cast<uint8_t>(a * 7 + 3) | 0x01;
  RealtimeSession session(realtime);
  if (!session.PriorityGranted()) SetSleepMargin(margin);
  PrepareBoard();  // the reset after the port's open, outside the figures
  ResetWaitMeasurements();

  const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID), wall0 = Seconds(CLOCK_MONOTONIC);
  DoProgram();  // the null port reads 0xFF: the verify stops at once, the programming pass ran whole
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = Seconds(CLOCK_MONOTONIC) - wall0;

  const MeasuredWaits& waits = WaitMeasurements();
  std::printf("%-34s %7.2f s %7.2f s %5.1f %% %9.1f us %7llu  %s\n", name, wall, cpu, 100.0 * cpu / wall,
              static_cast<double>(waits.longestWait.Stretch().count()) / 1e3,
              static_cast<unsigned long long>(waits.count), session.Summary());
}

}  // namespace

int main() {
  OverridePortBackend(&kNullPort, nullptr);
  std::printf("%-34s %9s %9s %7s %12s %7s  %s\n", "4 KB AT89C51 program", "wall", "CPU", "CPU", "worst over",
              "waits", "real-time priority");
  Run("spin waits up to 2 ms (before)", kDefaultSleepMargin, false);
  Run("sleep to 100 us before the end", kRealtimeSleepMargin, false);
  Run("real-time session", kRealtimeSleepMargin, true);
  OverridePortBackend(nullptr, nullptr);
  return 0;
}
