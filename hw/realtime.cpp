// SPDX-License-Identifier: GPL-2.0-or-later
// The priority asked for is a middle one: high enough to keep ordinary tasks
// out of a pulse, low enough to leave the kernel's own real-time threads
// above it. A user allowed less (RLIMIT_RTPRIO) gets what the limit allows.
// Memory is locked for the future too only where no limit can make a later
// allocation fail (an unlimited RLIMIT_MEMLOCK, or root).
#include "hw/realtime.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "hw/port.h"
#include "hw/timer.h"

namespace zantu {

namespace {

constexpr int kWantedPriority = 50;

bool TryFifo(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return sched_setscheduler(0, SCHED_FIFO, &param) == 0;
}

}  // namespace

RealtimeSession::RealtimeSession() : RealtimeSession(PortIsHardware()) {}

RealtimeSession::RealtimeSession(bool realPort) : used_(realPort) {
  if (!used_) {
    std::snprintf(summary_, sizeof summary_, "not used (no real port)");
    return;
  }
  rlimit memlock{};
  const bool lockFuture = (getrlimit(RLIMIT_MEMLOCK, &memlock) == 0 && memlock.rlim_cur == RLIM_INFINITY) ||
                          geteuid() == 0;
  locked_ = mlockall(MCL_CURRENT | (lockFuture ? MCL_FUTURE : 0)) == 0;

  oldPolicy_ = sched_getscheduler(0);
  sched_getparam(0, &oldParam_);
  if (oldPolicy_ != SCHED_FIFO && oldPolicy_ != SCHED_RR && oldPolicy_ >= 0) {
    priority_ = kWantedPriority;
    fifo_ = TryFifo(priority_);
    rlimit rtprio{};
    if (!fifo_ && getrlimit(RLIMIT_RTPRIO, &rtprio) == 0 && rtprio.rlim_cur > 0 &&
        rtprio.rlim_cur < static_cast<rlim_t>(kWantedPriority)) {
      priority_ = static_cast<int>(rtprio.rlim_cur);
      fifo_ = TryFifo(priority_);
    }
  }

  const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  if (slack >= 0 && prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0) == 0) {
    oldSlack_ = slack;
    slackSet_ = true;
  }

  oldMargin_ = SleepMargin();
  if (fifo_) SetSleepMargin(std::min(oldMargin_, kRealtimeSleepMargin));

  if (fifo_)
    std::snprintf(summary_, sizeof summary_, "granted (SCHED_FIFO %d%s)", priority_,
                  locked_ ? ", memory locked" : "");
  else
    std::snprintf(summary_, sizeof summary_, "not permitted%s", locked_ ? " (memory locked)" : "");
}

RealtimeSession::~RealtimeSession() {
  if (!used_) return;
  SetSleepMargin(oldMargin_);
  // A timer slack of 0 means "the thread's default" to the kernel, which is
  // what a thread that never set one had.
  if (slackSet_) prctl(PR_SET_TIMERSLACK, oldSlack_, 0, 0, 0);
  if (fifo_) sched_setscheduler(0, oldPolicy_, &oldParam_);
  if (locked_) munlockall();
}

const char* RealtimeSession::Summary() const { return summary_; }

}  // namespace zantu
