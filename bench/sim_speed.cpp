// SPDX-License-Identifier: GPL-2.0-or-later
// Speed of the simulated board: for read and program on one device of each
// chip family, the virtual seconds simulated per wall second, and the wall
// time of a full program + verify of a 32 KB AT89C51RC.
#include <chrono>
#include <cstdio>
#include <functional>

#include "devices/dispatchers.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "sim/board.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double virtualSeconds;
  double wallSeconds;
};

Run Measure(zantu::sim::Board& board, const std::function<void()>& operation) {
  uint64_t virtualStart = board.NowMicros();
  Clock::time_point wallStart = Clock::now();
  operation();
  double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  return {static_cast<double>(board.NowMicros() - virtualStart) / 1e6, wall};
}

void Select(uint16_t type) {
  zantu::DeviceType = type;
  zantu::SetDeviceSize();
  for (uint32_t a = 0; a < zantu::DeviceSize; ++a)
    zantu::ProgramBuffer[a] = static_cast<uint16_t>((a * 37 + 11) & 0xFF);
}

}  // namespace

int main() {
  using namespace zantu;
  sim::Board board;
  PortBase = kSimulatedPortBase;
  OverridePortBackend(&sim::BoardPortOps(), &board);
  TimerInit();
  ResetProgrammer();

  // One device per chip family: first group, second group, AT89S53 class, 20-pin, EPROM.
  const uint16_t families[] = {1, 8, 5, 12, 14};
  std::printf("%-10s %-8s %12s %10s %14s\n", "device", "op", "virtual s", "wall s",
              "virtual/wall");
  for (uint16_t type : families) {
    Select(type);
    Run program = Measure(board, [] { DoProgram(); });
    bool ok = ResultMessage == kResultOk;
    Run read = Measure(board, [] { DoRead(); });
    for (auto [name, run] : {std::pair{"program", program}, std::pair{"read", read}})
      std::printf("%-10s %-8s %12.3f %10.3f %14.1f%s\n", DeviceTable[type].name, name,
                  run.virtualSeconds, run.wallSeconds, run.virtualSeconds / run.wallSeconds,
                  ok ? "" : "  (program failed)");
  }

  Select(8);
  LockBitSelection = 0;
  Run full = Measure(board, [] {
    DoProgram();
    DoVerify();
  });
  std::printf("\nAT89C51RC 32 KB program + verify: %.3f s wall for %.3f virtual s (%s), "
              "%zu rule violations\n",
              full.wallSeconds, full.virtualSeconds, ResultMessage.c_str(),
              board.Violations().size());
  std::printf("timer on the monotonic clock: %s\n", TimerUsesMonotonicClock() ? "yes" : "no");
  OverridePortBackend(nullptr, nullptr);
  return 0;
}
