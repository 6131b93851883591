// SPDX-License-Identifier: GPL-2.0-or-later
// A paced board holds its virtual clock to wall time (never much ahead); the
// environment asks for pacing with ZANTU_SIM_REALTIME=1 and nothing else.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>

#include "sim/board.h"

namespace zantu::sim {
namespace {

TEST(BoardPacing, VirtualTimeDoesNotRunAheadOfTheWall) {
  Board board;
  board.SetRealtime(true);
  const auto wallStart = std::chrono::steady_clock::now();
  const uint64_t virtualStart = board.NowMicros();
  while (board.NowMicros() - virtualStart < 200'000) board.Read(0x80);  // 1 µs each
  const auto wall = std::chrono::steady_clock::now() - wallStart;
  // It may run ahead by the 1 ms it sleeps at a time, and a check every 64 accesses.
  EXPECT_GE(wall, std::chrono::microseconds(200'000 - 1'000 - 64));
}

TEST(BoardPacing, RequestedByTheEnvironmentWithOneOnly) {
  struct Case {
    const char* value;  // nullptr: unset
    bool paced;
  };
  for (Case c : {Case{nullptr, false}, Case{"1", true}, Case{"0", false}, Case{"", false}, Case{"yes", false}}) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    if (c.value)
      setenv("ZANTU_SIM_REALTIME", c.value, 1);
    else
      unsetenv("ZANTU_SIM_REALTIME");
    EXPECT_EQ(SimRealtimeRequested(), c.paced);
  }
  unsetenv("ZANTU_SIM_REALTIME");
}

}  // namespace
}  // namespace zantu::sim
