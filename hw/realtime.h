// SPDX-License-Identifier: GPL-2.0-or-later
// Steadier pulses on a real printer port. For its lifetime, on the thread
// that constructs it: memory locked (no page fault in the middle of a pulse),
// SCHED_FIFO priority (no other task in the middle of a pulse), a timer slack
// of 1 ns (sleeps end on time), and waits that sleep until 100 µs before
// their end instead of 1 ms. Whatever the system does not permit is skipped
// without a word; the destructor gives back exactly what was taken.
//
//   RealtimeSession realtime;   // around one device operation, on its thread
//   DoProgram();
//
// On the simulated board or a test backend it takes nothing: the board's
// clock is virtual and needs no help.
#pragma once

#include <sched.h>

#include <chrono>

namespace zantu {

class RealtimeSession {
 public:
  RealtimeSession();
  // `realPort` false: take nothing (the default asks PortIsHardware()).
  explicit RealtimeSession(bool realPort);
  ~RealtimeSession();
  RealtimeSession(const RealtimeSession&) = delete;
  RealtimeSession& operator=(const RealtimeSession&) = delete;

  bool PriorityGranted() const { return fifo_; }
  int Priority() const { return fifo_ ? priority_ : 0; }
  bool MemoryLocked() const { return locked_; }
  // "granted (SCHED_FIFO 50, memory locked)", "not permitted", "not used (simulated board)".
  const char* Summary() const;

 private:
  bool used_ = false;
  bool fifo_ = false;
  int priority_ = 0;
  int oldPolicy_ = SCHED_OTHER;
  sched_param oldParam_{};
  bool locked_ = false;
  bool slackSet_ = false;
  long oldSlack_ = 0;
  std::chrono::microseconds oldMargin_{0};
  char summary_[64] = {};
};

}  // namespace zantu
