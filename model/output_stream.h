// SPDX-License-Identifier: GPL-2.0-or-later
// A file that a run writes as it goes (the access trace, the waveform),
// written by a thread of its own: the run hands it text and never waits, so
// a slow disk, a reader that does not read or a full pipe cannot hold the
// board in the middle of a sequence. What the output has not taken yet waits
// in memory, up to a limit; past it the output is cut short and fails, and
// the run goes on.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zantu {

class OutputStream {
 public:
  // Far beyond the longest run's waveform: only a reader that stopped reading reaches it.
  static constexpr size_t kMaxWaitingBytes = size_t{256} << 20;

  // Creates or truncates `path` through OpenForWriting (a FIFO waits for its
  // reader, a stop ends that wait with OutputStopped); "-": standard output,
  // left open. FileError naming the path when it cannot be opened.
  explicit OutputStream(const std::string& path, size_t maxWaitingBytes = kMaxWaitingBytes);
  // Drops what is not written yet, without waiting for the output.
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Never waits for the output.
  void Write(std::string_view text);
  // Waits until the output has taken everything, then closes it. A stop
  // (IoStopAsked) gives the output a short while more, then ends the wait
  // with OutputStopped; RunTimeError for the output's first failure, or for
  // text left out past the limit.
  void Close();

 private:
  void Hand(std::string&& piece);
  void Drain();
  static bool GiveUpWaiting(const void* stream) noexcept;

  int fd_ = -1;
  bool ownsFd_ = false;
  const size_t maxWaiting_;
  std::string gathered_;  // the run's small writes, handed over in large pieces

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;  // guarded by mutex_, as are the fields up to the thread
  size_t waiting_ = 0;             // bytes queued or being written
  bool closing_ = false;
  bool finished_ = false;
  bool overflowed_ = false;
  bool stopped_ = false;
  std::string error_;  // the output's first failure
  std::atomic<bool> cancel_{false};     // stop writing
  std::atomic<bool> noWaiting_{false};  // write only what the output takes at once
  std::thread writer_;
};

}  // namespace zantu
