// SPDX-License-Identifier: GPL-2.0-or-later
// The timer runs on the virtual clock: a delay lasts its tick count (plus the
// few port accesses around it) and no more.
#include <gtest/gtest.h>

#include <functional>

#include "sim_fixture.h"

namespace zantu::sim {
namespace {

class SimTimerTest : public SimTest {};

TEST_F(SimTimerTest, DelaysTakeTheirVirtualLength) {
  struct Case {
    const char* name;
    std::function<void()> delay;
    double nominalUs;
    int runs;
  };
  const Case cases[] = {
      {"DelayMs(1)", [] { DelayMs(1); }, 1193 / 1.193182, 1},
      {"DelayMs(10)", [] { DelayMs(10); }, 10 * 1193 / 1.193182, 10},
      {"DelayMs(500)", [] { DelayMs(500); }, 500 * 1193 / 1.193182, 500},
      {"Delay100us", [] { Delay100us(); }, 119 / 1.193182, 1},
      {"Delay50us", [] { Delay50us(); }, 60 / 1.193182, 1},
  };
  for (const Case& c : cases) {
    uint64_t start = board.NowMicros();
    c.delay();
    double took = static_cast<double>(board.NowMicros() - start);
    EXPECT_GE(took, c.nominalUs) << c.name;
    // Per run: four writes to set up, at most one poll (3 inputs) past the
    // terminal count plus the clock tick that loads the count, one to gate off.
    EXPECT_LE(took, c.nominalUs + c.runs * 10.0) << c.name;
  }
  EXPECT_FALSE(TimerUsesMonotonicClock());
}

TEST_F(SimTimerTest, ReadBackStatusAndRestore) {
  // Channel 2 as a PC leaves it: mode 3, low then high byte. The status
  // comes out once; the reads after it return the count, as on an 8254.
  Board fresh;
  fresh.Write(0x43, 0xE8);
  EXPECT_EQ(fresh.Read(0x42), 0xB6);
  EXPECT_NE(fresh.Read(0x42), 0xB6);
  board.Write(0x43, 0xB0);
  board.Write(0x43, 0xE8);
  EXPECT_EQ(board.Read(0x42), 0x70) << "mode 0 programmed, null count, output low";
  board.Write(0x42, 0x05);
  board.Write(0x42, 0x00);
  board.Write(0x61, 0x01);
  for (int i = 0; i < 10; ++i) board.Read(0x61);
  board.Write(0x43, 0xE8);
  EXPECT_EQ(board.Read(0x42), 0xB0) << "count reached: output high, count loaded";
}

TEST_F(SimTimerTest, TimerInitReadsTheStatusOnceAndRestoreGivesTheModeBack) {
  // The fixture's TimerInit met channel 2 as a PC leaves it (mode 3, 0xB6).
  EXPECT_EQ(SavedTimerMode, 0xB6);
  DelayMs(2);  // mode 0 while the application runs
  TimerRestore();
  board.Write(0x43, 0xE8);
  EXPECT_EQ(board.Read(0x42) & 0x3F, 0x36);
}

TEST_F(SimTimerTest, GateLowHoldsTheCount) {
  board.Write(0x43, 0xB0);
  board.Write(0x42, 0x77);  // 119 ticks, about 100 µs
  board.Write(0x42, 0x00);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(board.Read(0x61) & 0x20, 0) << "gate is low";
  board.Write(0x61, 0x01);
  int polls = 0;
  while ((board.Read(0x61) & 0x20) == 0 && polls < 1000) ++polls;
  EXPECT_GE(polls, 99);
  EXPECT_LE(polls, 101);
  // Gate low after the count keeps the output high until the next control word.
  board.Write(0x61, 0x00);
  EXPECT_EQ(board.Read(0x61) & 0x20, 0x20);
  board.Write(0x43, 0xB0);
  EXPECT_EQ(board.Read(0x61) & 0x20, 0);
}

}  // namespace
}  // namespace zantu::sim
