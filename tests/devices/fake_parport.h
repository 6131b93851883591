// SPDX-License-Identifier: GPL-2.0-or-later
// A parallel-port device node as the kernel's ppdev driver presents a
// PC-style port (parport_pc), wired to a simulated board. It stands behind
// the ppdev backend's system calls (SetPpdevCalls) for its lifetime:
//   - PPEXCL only notes the wish; the device registers with the port at the
//     first PPCLAIM, which fails with ENXIO when the wish cannot be granted
//     (another driver such as lp, or another program, has the port);
//   - a successful PPCLAIM restores the driver's default control value 0x0C;
//   - every other request needs the claim (EINVAL without it);
//   - PPWCONTROL keeps bits 0-3 (the driver masks the rest), PPWDATA is
//     written as it is, PPRSTATUS returns the raw status register;
//   - closing the node releases and unregisters.
// The ppdev backend times its waits on the monotonic clock, which the board
// cannot see: before each access the board's clock is moved on by the nominal
// length of the waits made since, as on a machine that never puts the
// process aside (a real stall would only stretch a pulse the test does not
// look at, and make the run's outcome depend on the machine's load).
#pragma once

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "hw/port_backends.h"
#include "hw/timer.h"
#include "sim/board.h"

namespace zantu {

class FakeParport {
 public:
  struct ControlWrite {
    uint8_t value;
    bool byClaim;        // the driver's own write at PPCLAIM
    size_t dataWrites;   // data-register writes made before it
  };

  FakeParport(sim::Board& board, std::string node, uint16_t base)
      : board_(board), node_(std::move(node)), base_(base) {
    board_.SetPortBase(base_);
    current_ = this;
    SetPpdevCalls(&kCalls);
  }
  ~FakeParport() {
    ReleasePort();  // a backend still open must close its node here, not a real descriptor
    SetPpdevCalls(nullptr);
    current_ = nullptr;
  }
  FakeParport(const FakeParport&) = delete;
  FakeParport& operator=(const FakeParport&) = delete;

  // The printer driver lp (or any other driver) has a device on the port.
  void SetOtherDriverRegistered(bool on) { otherDriver_ = on; }

  // Opens the node and claims it exclusively as a second program would, and
  // keeps it; 0 or the errno that refused it.
  int ClaimAsAnotherProgram() {
    const int fd = Open(node_.c_str(), 0);
    if (Ioctl(fd, PPEXCL, nullptr) == 0 && Ioctl(fd, PPCLAIM, nullptr) == 0) return 0;
    const int err = errno;
    Close(fd);
    return err;
  }

  const std::vector<ControlWrite>& ControlWrites() const { return controls_; }
  size_t DataWrites() const { return dataWrites_; }
  int OpenNodes() const { return static_cast<int>(files_.size()); }
  bool Registered() const { return registered_ != nullptr; }

 private:
  struct File {
    bool exclusive = false;
    bool registered = false;
    bool claimed = false;
  };

  static int Open(const char* path, int) {
    FakeParport& f = *current_;
    if (f.node_ != path) {
      errno = ENOENT;
      return -1;
    }
    const int fd = f.nextFd_++;
    f.files_[fd] = File{};
    return fd;
  }

  static int Close(int fd) {
    FakeParport& f = *current_;
    auto it = f.files_.find(fd);
    if (it == f.files_.end()) {
      errno = EBADF;
      return -1;
    }
    if (it->second.registered) f.registered_ = nullptr;
    f.files_.erase(it);
    return 0;
  }

  static int Ioctl(int fd, unsigned long request, void* arg) {
    FakeParport& f = *current_;
    auto it = f.files_.find(fd);
    if (it == f.files_.end()) return Fail(EBADF);
    File& file = it->second;
    auto* byte = static_cast<unsigned char*>(arg);
    switch (request) {
      case PPEXCL:
        if (file.registered) return file.exclusive ? 0 : Fail(EINVAL);
        file.exclusive = true;
        return 0;
      case PPCLAIM:
        if (file.claimed) return Fail(EINVAL);
        if (!file.registered) {
          // An exclusive device is refused while any other device is
          // registered, and nobody gets in beside an exclusive one.
          const bool others = f.otherDriver_ || f.registered_ != nullptr;
          if (file.exclusive && others) return Fail(ENXIO);
          if (f.registered_ != nullptr && f.registered_->exclusive) return Fail(ENXIO);
          file.registered = true;
          f.registered_ = &file;
        }
        file.claimed = true;
        f.WriteControl(0x0C, true);
        return 0;
      default:
        break;
    }
    if (!file.claimed) return Fail(EINVAL);
    switch (request) {
      case PPRELEASE:
        file.claimed = false;
        return 0;
      case PPWCONTROL:
        f.WriteControl(*byte & 0x0F, false);
        return 0;
      case PPWDATA:
        f.FollowWaits();
        ++f.dataWrites_;
        f.board_.Write(f.base_, *byte);
        return 0;
      case PPRSTATUS:
        f.FollowWaits();
        *byte = f.board_.Read(static_cast<uint16_t>(f.base_ + 1));
        return 0;
      default:
        return Fail(ENOTTY);
    }
  }

  static int Fail(int err) {
    errno = err;
    return -1;
  }

  void WriteControl(uint8_t value, bool byClaim) {
    FollowWaits();
    controls_.push_back({value, byClaim, dataWrites_});
    board_.Write(static_cast<uint16_t>(base_ + 2), value);
  }

  // The board's clock reads the waits' nominal time plus the 1 µs it counts
  // for each access. Each wait counts whole microseconds, rounded up as the
  // monotonic clock's own waits are: a sum rounded once could make a 9998.5 µs
  // wait between two accesses look 1 µs shorter than it was.
  void FollowWaits() {
    const std::chrono::nanoseconds total = WaitMeasurements().nominalTotal;
    const std::chrono::nanoseconds since = total >= lastNominal_ ? total - lastNominal_ : total;  // a reset starts at 0
    waitedMicros_ += static_cast<uint64_t>(std::chrono::ceil<std::chrono::microseconds>(since).count());
    lastNominal_ = total;
    const uint64_t target = boardStart_ + waitedMicros_ + accesses_++;
    if (board_.NowMicros() < target) board_.AdvanceClock(target - board_.NowMicros());
  }

  static inline FakeParport* current_ = nullptr;
  static constexpr PpdevCalls kCalls = {Open, Ioctl, Close};

  sim::Board& board_;
  std::string node_;
  uint16_t base_;
  bool otherDriver_ = false;
  int nextFd_ = 100;
  std::map<int, File> files_;
  File* registered_ = nullptr;
  std::vector<ControlWrite> controls_;
  size_t dataWrites_ = 0;
  uint64_t accesses_ = 0;
  std::chrono::nanoseconds lastNominal_ = WaitMeasurements().nominalTotal;
  uint64_t waitedMicros_ = 0;
  uint64_t boardStart_ = board_.NowMicros();
};

}  // namespace zantu
