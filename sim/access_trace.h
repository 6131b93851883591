// SPDX-License-Identifier: GPL-2.0-or-later
// Writes every input and output instruction of whatever backend is in use to
// a text file, one line each: "<µs> <W|R> <port, 4 hex> <value, 2 hex>".
// Identical consecutive lines collapse into one with " x<count>" appended,
// but never across a wait: on ppdev a wait makes no access of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/output_stream.h"

namespace zantu::sim {

class AccessTrace {
 public:
  // Opens the file ("-": standard output; zantu::RunTimeError if it
  // cannot, zantu::OutputStopped for a stop while a FIFO waits for its
  // reader) and installs itself
  // with zantu::AddPortObserver.
  explicit AccessTrace(const std::string& path);
  // Uninstalls, writes the pending line and closes the file as
  // zantu::OutputStream::Close does, with its errors.
  void Close();
  // Closes, if Close has not, without reporting a failure.
  ~AccessTrace();
  AccessTrace(const AccessTrace&) = delete;
  AccessTrace& operator=(const AccessTrace&) = delete;

  // One access; the port observer calls this.
  void Record(bool isWrite, uint16_t port, uint8_t value, uint64_t micros);

 private:
  void FlushPending();

  std::unique_ptr<OutputStream> out_;
  bool pending_ = false;
  bool pendingWrite_ = false;
  uint16_t pendingPort_ = 0;
  uint8_t pendingValue_ = 0;
  uint64_t pendingMicros_ = 0;
  uint64_t pendingCount_ = 0;
  uint64_t pendingWaits_ = 0;  // waits made before the pending line began
};

}  // namespace zantu::sim
