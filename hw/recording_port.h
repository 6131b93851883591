// SPDX-License-Identifier: GPL-2.0-or-later
// A port backend for tests: it logs every access and answers reads from a
// script (per-port queues, then a per-port or global default).
//
//   RecordingPort port;                 // reaches the timer ports; reads 0xFF
//   ScopedPortBackend use(port);        // every PortWrite/PortRead goes here
//   port.ScriptReads(0x379, {0x80, 0x00});
//   ...; EXPECT_EQ(port.Writes(0x378), (std::vector<uint8_t>{0x04, ...}));
//
// An unscripted read answers 0xFF, so the timer output (bit 5 of port 0x61)
// rises at once and delays cost no time.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <vector>

#include "hw/port.h"

namespace zantu {

class RecordingPort {
 public:
  struct Access {
    bool isWrite;
    uint16_t port;
    uint8_t value;
    bool operator==(const Access&) const = default;
  };

  explicit RecordingPort(bool reachesTimerPorts = true);

  const PortOps* Ops() const;
  void* Context() { return this; }

  // Answers for the next reads of `port`, in order; then the default.
  void ScriptReads(uint16_t port, std::initializer_list<uint8_t> values);
  void SetDefaultRead(uint8_t value) { defaultRead_ = value; }
  void SetDefaultRead(uint16_t port, uint8_t value) { portDefault_[port] = value; }

  const std::vector<Access>& Log() const { return log_; }
  // The values written to `port`, in order.
  std::vector<uint8_t> Writes(uint16_t port) const;
  // Input instructions on `port` (PortRead makes three each).
  size_t ReadCount(uint16_t port) const;
  // The ports written to, one entry per write, in order.
  std::vector<uint16_t> WrittenPorts() const;
  void ClearLog() { log_.clear(); }

  int OpenCount() const { return opens_; }
  int CloseCount() const { return closes_; }
  uint16_t OpenedBase() const { return openedBase_; }

 private:
  static void OnOpen(void* ctx, uint16_t base);
  static void OnClose(void* ctx);
  static void OnWrite(void* ctx, uint16_t port, uint8_t value);
  static uint8_t OnRead(void* ctx, uint16_t port);

  bool reachesTimerPorts_;
  std::vector<Access> log_;
  std::map<uint16_t, std::deque<uint8_t>> script_;
  std::map<uint16_t, uint8_t> portDefault_;
  uint8_t defaultRead_ = 0xFF;
  int opens_ = 0;
  int closes_ = 0;
  uint16_t openedBase_ = 0;
};

// Routes every port access to `port` for its lifetime (OverridePortBackend).
class ScopedPortBackend {
 public:
  explicit ScopedPortBackend(RecordingPort& port);
  ScopedPortBackend(const PortOps* ops, void* ctx);
  ~ScopedPortBackend();
  ScopedPortBackend(const ScopedPortBackend&) = delete;
  ScopedPortBackend& operator=(const ScopedPortBackend&) = delete;
};

}  // namespace zantu
