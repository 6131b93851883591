// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/output_stream.h"

#include <fcntl.h>
#include <signal.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <utility>

#include "model/run_time_error.h"
#include "model/text_file.h"

namespace zantu {

namespace {

// Small writes are gathered up to this before the writer gets them.
constexpr size_t kPieceBytes = size_t{64} << 10;
// After a stop the output may still take what waits (a file on a busy disk)
// for this long; two outputs stay within the second a stop may take.
constexpr auto kStopGrace = std::chrono::milliseconds(300);
constexpr auto kStopPoll = std::chrono::milliseconds(50);

}  // namespace

bool OutputStream::GiveUpWaiting(const void* stream) noexcept {
  const auto* self = static_cast<const OutputStream*>(stream);
  return self->cancel_ || self->noWaiting_;
}

OutputStream::OutputStream(const std::string& path, size_t maxWaitingBytes) : maxWaiting_(maxWaitingBytes) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    std::fflush(stdout);  // what stdio holds comes first
  } else {
    fd_ = OpenForWriting(path, O_CREAT | O_TRUNC);
    if (fd_ < 0) ThrowFileError(path, errno);
    ownsFd_ = true;
  }
  gathered_.reserve(kPieceBytes);
  // The run's thread takes every signal: a stop is its to honour, and the
  // writer's own (SIGPIPE, SIGXFSZ) become errors of its writes.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  writer_ = std::thread(&OutputStream::Drain, this);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

OutputStream::~OutputStream() {
  if (!writer_.joinable()) return;
  cancel_ = true;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
  }
  changed_.notify_all();
  writer_.join();
  if (ownsFd_) ::close(fd_);
}

void OutputStream::Write(std::string_view text) {
  if (text.size() >= kPieceBytes && gathered_.empty()) {
    Hand(std::string(text));
    return;
  }
  gathered_.append(text);
  if (gathered_.size() >= kPieceBytes) {
    Hand(std::move(gathered_));
    gathered_.clear();
    gathered_.reserve(kPieceBytes);
  }
}

void OutputStream::Hand(std::string&& piece) {
  if (piece.empty()) return;
  {
    std::lock_guard lock(mutex_);
    // Past the limit nothing more is queued: the output keeps a whole beginning.
    if (overflowed_ || !error_.empty() || finished_ || waiting_ + piece.size() > maxWaiting_) {
      overflowed_ = overflowed_ || (error_.empty() && !finished_);
      return;
    }
    waiting_ += piece.size();
    queue_.push_back(std::move(piece));
  }
  changed_.notify_all();
}

void OutputStream::Drain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
    if (queue_.empty() || cancel_) break;
    std::string piece = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::string failure;
    bool stopped = false;
    try {
      WriteOutput(fd_, piece, &GiveUpWaiting, this);
    } catch (const OutputStopped&) {
      stopped = true;
    } catch (const RunTimeError& error) {
      failure = error.what();
    }
    lock.lock();
    waiting_ -= piece.size();
    if (stopped || !failure.empty()) {
      stopped_ = stopped;
      error_ = std::move(failure);
      queue_.clear();
      break;
    }
  }
  finished_ = true;
  lock.unlock();
  changed_.notify_all();
}

void OutputStream::Close() {
  if (!writer_.joinable()) return;
  Hand(std::move(gathered_));
  gathered_.clear();
  std::optional<std::chrono::steady_clock::time_point> giveUpAt;
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
    // What was cut short need not wait for a reader that stopped reading:
    // the output takes what it can at once.
    if (overflowed_) noWaiting_ = true;
    changed_.notify_all();
    while (!changed_.wait_for(lock, kStopPoll, [&] { return finished_; })) {
      if (!giveUpAt && IoStopAsked()) giveUpAt = std::chrono::steady_clock::now() + kStopGrace;
      if (giveUpAt && std::chrono::steady_clock::now() >= *giveUpAt) cancel_ = true;
    }
  }
  writer_.join();
  const int closeError = ownsFd_ && ::close(fd_) != 0 ? errno : 0;
  if (!error_.empty()) throw RunTimeError(error_);
  if (overflowed_)
    throw RunTimeError("its reader fell " + std::to_string(maxWaiting_ >> 20) +
                       " MiB behind; the rest was left out");
  if (stopped_) throw OutputStopped();
  if (closeError != 0) ThrowIoError(closeError);
}

}  // namespace zantu
