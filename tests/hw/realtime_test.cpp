// SPDX-License-Identifier: GPL-2.0-or-later
#include "hw/realtime.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/prctl.h>

#include "hw/port.h"
#include "hw/recording_port.h"
#include "hw/timer.h"

namespace zantu {
namespace {

struct ThreadState {
  int policy = sched_getscheduler(0);
  int priority = [] {
    sched_param param{};
    sched_getparam(0, &param);
    return param.sched_priority;
  }();
  int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  std::chrono::microseconds margin = SleepMargin();
  bool operator==(const ThreadState&) const = default;
};

// Whether this machine grants real-time priority or not, a session gives
// back exactly what it took, and waits sleep closer to their end only while
// the priority makes wake-ups prompt.
TEST(RealtimeSession, GivesBackWhatItTook) {
  const ThreadState before;
  {
    RealtimeSession session(true);
    if (session.PriorityGranted()) {
      EXPECT_EQ(sched_getscheduler(0), SCHED_FIFO);
      EXPECT_EQ(SleepMargin(), kRealtimeSleepMargin);
      EXPECT_EQ(std::string(session.Summary()).rfind("granted (SCHED_FIFO ", 0), 0u) << session.Summary();
    } else {
      EXPECT_EQ(SleepMargin(), before.margin);
      EXPECT_EQ(std::string(session.Summary()).rfind("not permitted", 0), 0u) << session.Summary();
    }
  }
  EXPECT_TRUE(ThreadState() == before);
}

TEST(RealtimeSession, TakesNothingForTheSimulatedBoardOrATestBackend) {
  const ThreadState before;
  {
    RealtimeSession session(false);
    EXPECT_FALSE(session.PriorityGranted());
    EXPECT_FALSE(session.MemoryLocked());
    EXPECT_TRUE(ThreadState() == before);
  }
  RecordingPort port;
  ScopedPortBackend use(port);
  PortBase = kLpt1Base;
  EXPECT_FALSE(PortIsHardware());
  {
    RealtimeSession session;
    EXPECT_FALSE(session.PriorityGranted());
    EXPECT_STREQ(session.Summary(), "not used (no real port)");
  }
  EXPECT_TRUE(ThreadState() == before);
}

}  // namespace
}  // namespace zantu
