// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/access_trace.h"


#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <string_view>
#include <utility>

#include "hw/port.h"
#include "hw/timer.h"
#include "model/run_time_error.h"
#include "model/output_stream.h"

namespace zantu::sim {

namespace {
void Observe(void* ctx, bool isWrite, uint16_t port, uint8_t value, uint64_t micros) {
  static_cast<AccessTrace*>(ctx)->Record(isWrite, port, value, micros);
}
}  // namespace

AccessTrace::AccessTrace(const std::string& path) : out_(std::make_unique<OutputStream>(path)) {
  AddPortObserver(&Observe, this);
}

void AccessTrace::Close() {
  if (!out_) return;
  RemovePortObserver(&Observe, this);
  FlushPending();
  const std::unique_ptr<OutputStream> out = std::move(out_);
  out->Close();
}

AccessTrace::~AccessTrace() {
  try {
    Close();
  } catch (const RunTimeError&) {
    // Reported only to those who call Close.
  }
}

// A run of identical accesses (a timer poll, say) becomes one line that
// carries the time of its first access and " x<count>". A wait ends a run:
// the same write on both sides of it is two lines, the second with its time.
void AccessTrace::Record(bool isWrite, uint16_t port, uint8_t value, uint64_t micros) {
  const uint64_t waits = WaitMeasurements().count;
  if (pending_ && pendingWrite_ == isWrite && pendingPort_ == port && pendingValue_ == value &&
      pendingWaits_ == waits) {
    ++pendingCount_;
    return;
  }
  FlushPending();
  pending_ = true;
  pendingWrite_ = isWrite;
  pendingPort_ = port;
  pendingValue_ = value;
  pendingMicros_ = micros;
  pendingCount_ = 1;
  pendingWaits_ = waits;
}

void AccessTrace::FlushPending() {
  if (!pending_) return;
  char line[80];
  int size = std::snprintf(line, sizeof line, "%" PRIu64 " %c %04X %02X", pendingMicros_, pendingWrite_ ? 'W' : 'R',
                           static_cast<unsigned>(pendingPort_), static_cast<unsigned>(pendingValue_));
  if (pendingCount_ > 1) size += std::snprintf(line + size, sizeof line - size, " x%" PRIu64, pendingCount_);
  line[size++] = '\n';
  out_->Write(std::string_view(line, static_cast<size_t>(size)));
  pending_ = false;
}

}  // namespace zantu::sim
