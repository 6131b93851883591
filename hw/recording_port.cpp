// SPDX-License-Identifier: GPL-2.0-or-later
#include "hw/recording_port.h"

namespace zantu {

namespace {

// Builds a PortOps named "recording" from its first seven fields only; aggregate initialization
// leaves every later field at its default.
constexpr PortOps MakeOps(bool reachesTimerPorts, void (*open)(void*, uint16_t), void (*close)(void*),
                          void (*write)(void*, uint16_t, uint8_t), uint8_t (*read)(void*, uint16_t)) {
  return PortOps{"recording", reachesTimerPorts, open, close, write, read, nullptr};
}

}  // namespace

RecordingPort::RecordingPort(bool reachesTimerPorts) : reachesTimerPorts_(reachesTimerPorts) {}

const PortOps* RecordingPort::Ops() const {
  // Two function-local statics, shared by every RecordingPort and picked by reachesTimerPorts_.
  // The callbacks are static members, so each instance's state reaches them only through ctx,
  // which Context() gives as this.
  static const PortOps withTimer = MakeOps(true, OnOpen, OnClose, OnWrite, OnRead);
  static const PortOps withoutTimer = MakeOps(false, OnOpen, OnClose, OnWrite, OnRead);
  return reachesTimerPorts_ ? &withTimer : &withoutTimer;
}

// Appends rather than replaces: ScriptReads(p, {0x80}) then ScriptReads(p, {0x00}) makes the next
// reads of p answer 0x80, then 0x00, then the default.
void RecordingPort::ScriptReads(uint16_t port, std::initializer_list<uint8_t> values) {
  auto& queue = script_[port];
  queue.insert(queue.end(), values.begin(), values.end());
}

std::vector<uint8_t> RecordingPort::Writes(uint16_t port) const {
  std::vector<uint8_t> values;
  for (const Access& a : log_) {
    if (a.isWrite && a.port == port) values.push_back(a.value);
  }
  return values;
}

size_t RecordingPort::ReadCount(uint16_t port) const {
  size_t count = 0;
  // The bool comparison adds 0 or 1 per logged access.
  for (const Access& a : log_) count += !a.isWrite && a.port == port;
  return count;
}

std::vector<uint16_t> RecordingPort::WrittenPorts() const {
  std::vector<uint16_t> ports;
  for (const Access& a : log_) {
    if (a.isWrite) ports.push_back(a.port);
  }
  return ports;
}

void RecordingPort::OnOpen(void* ctx, uint16_t base) {
  auto& self = *static_cast<RecordingPort*>(ctx);
  ++self.opens_;
  self.openedBase_ = base;
}

void RecordingPort::OnClose(void* ctx) { ++static_cast<RecordingPort*>(ctx)->closes_; }

void RecordingPort::OnWrite(void* ctx, uint16_t port, uint8_t value) {
  static_cast<RecordingPort*>(ctx)->log_.push_back({true, port, value});
}

// Order of answers: the head of the port's queue, else the per-port default, else defaultRead_
// (0xFF unless set). The value returned is logged, so Log() and ReadCount() see scripted and
// default reads alike.
uint8_t RecordingPort::OnRead(void* ctx, uint16_t port) {
  auto& self = *static_cast<RecordingPort*>(ctx);
  uint8_t value = self.defaultRead_;
  if (auto d = self.portDefault_.find(port); d != self.portDefault_.end()) value = d->second;
  // An emptied queue stays in the map and simply falls through to the defaults.
  if (auto q = self.script_.find(port); q != self.script_.end() && !q->second.empty()) {
    value = q->second.front();
    q->second.pop_front();
  }
  self.log_.push_back({false, port, value});
  return value;
}

ScopedPortBackend::ScopedPortBackend(RecordingPort& port) : ScopedPortBackend(port.Ops(), port.Context()) {}

ScopedPortBackend::ScopedPortBackend(const PortOps* ops, void* ctx) { OverridePortBackend(ops, ctx); }

ScopedPortBackend::~ScopedPortBackend() { OverridePortBackend(nullptr, nullptr); }

}  // namespace zantu
