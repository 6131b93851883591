// SPDX-License-Identifier: GPL-2.0-or-later
// A parallel-port device node as the kernel's ppdev driver presents a
// PC-style port (parport_pc), wired to a simulated board. It stands behind
// the ppdev backend's system calls (SetPpdevCalls) for its lifetime:
//   - LoadModule plays what loading parport_pc writes to the port before
//     anyone can claim it: its mode probe and the IEEE 1284.3 daisy-chain and
//     device-ID probes, which clock and latch the board's register chain and
//     leave the control register at 0x0C;
//   - PPEXCL only notes the wish; the device registers with the port at the
//     first PPCLAIM, which fails with ENXIO when the wish cannot be granted
//     (another driver such as lp, or another program, has the port);
//   - a successful PPCLAIM writes the control register twice: the device's
//     saved value (0x0C, with bit 4 - interrupts on - when the port has an
//     IRQ), then again with bit 4 set as ppdev enables the interrupt;
//   - every other request needs the claim (EINVAL without it);
//   - PPWCONTROL replaces bits 0-3 and keeps bits 4 and 5 of the driver's
//     copy, PPWDATA is written as it is, PPRSTATUS returns the raw status
//     register; PPRELEASE saves the control value for the next claim;
//   - closing the node releases and unregisters.
// Bits 4 and 5 of the control register are the port's own (interrupt enable,
// data direction) and never reach the connector: the board sees bits 0-3.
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
  enum class Writer : uint8_t { Probe, Claim, Program };
  struct ControlWrite {
    uint8_t value;       // the register: bits 4 and 5 included
    bool byClaim;        // the driver's own write at PPCLAIM
    size_t dataWrites;   // data-register writes made before it (the probe's too)
    bool byProbe;        // parport_pc's, as it loaded
  };
  struct PortWrite {
    uint8_t offset;  // 0 data, 2 control
    uint8_t value;
  };

  // What a PC-style port without ECR or EPP (an ISA port at 0x378 with IRQ 7,
  // as QEMU presents one) receives while parport_pc loads, in order; the
  // writes to the status register that clear an EPP timeout are left out, as
  // no line carries them. The port answers as an empty port does: status
  // 0xD9/0xD8 and no IEEE 1284 peripheral, so each probe gives up early and
  // the daisy-chain and device-ID probes run twice.
  static constexpr PortWrite kModuleLoadProbe[] = {
      {2, 0x0C}, {2, 0x0E}, {2, 0x0C},                          // SPP: the control register reads back
      {2, 0x2C}, {0, 0x55}, {0, 0xAA}, {2, 0x0C},               // PS/2: data lines turned round
      {0, 0x00}, {2, 0x0C},                                     // start-up state
      {2, 0x0C}, {0, 0xAA}, {0, 0x55}, {0, 0xF0}, {0, 0x0F},    // multiplexor command 0x51
      {0, 0x52}, {0, 0xAD}, {0, 0x51},                          //
      {2, 0x0C}, {0, 0xAA}, {0, 0x55}, {0, 0x00}, {0, 0xFF},    // daisy chain: deselect all
      {2, 0x0C}, {0, 0xAA}, {0, 0x55}, {0, 0x00}, {0, 0xFF},    // daisy chain: assign addresses
      {2, 0x0C}, {2, 0x0C}, {2, 0x0C}, {0, 0x04}, {2, 0x06},    // device ID: claim, negotiate,
      {2, 0x0C},                                                //   no answer
      {2, 0x08}, {2, 0x0C},                                     // nobody found: INIT pulse, again
      {2, 0x0C}, {0, 0xAA}, {0, 0x55}, {0, 0xF0}, {0, 0x0F},    //
      {0, 0x52}, {0, 0xAD}, {0, 0x51},                          //
      {2, 0x0C}, {0, 0xAA}, {0, 0x55}, {0, 0x00}, {0, 0xFF},    //
      {2, 0x0C}, {0, 0xAA}, {0, 0x55}, {0, 0x00}, {0, 0xFF},    //
      {2, 0x0C}, {2, 0x0C}, {2, 0x0C}, {0, 0x04}, {2, 0x06},    //
      {2, 0x0C},                                                //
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
  // A port without an interrupt line: the driver never sets bit 4.
  void SetNoIrq() {
    irq_ = false;
    ctrWritable_ = static_cast<uint8_t>(ctrWritable_ & ~kIrqEnable);
  }

  // parport_pc is loaded: its probe writes reach the board.
  void LoadModule() {
    for (const PortWrite& w : kModuleLoadProbe) {
      if (w.offset == 2) {
        ctr_ = w.value;
        WriteControl(w.value, Writer::Probe);
      } else {
        FollowWaits();
        ++dataWrites_;
        // With the data lines turned round the port drives nothing.
        if (!(ctr_ & kReverse)) board_.Write(base_, w.value);
      }
    }
  }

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
  static constexpr uint8_t kSignalLines = 0x0F;
  static constexpr uint8_t kIrqEnable = 0x10;
  static constexpr uint8_t kReverse = 0x20;

  struct File {
    bool exclusive = false;
    bool registered = false;
    bool claimed = false;
    uint8_t savedControl = 0;  // restored at each claim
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
          file.savedControl = static_cast<uint8_t>(0x0C | (f.irq_ ? kIrqEnable : 0));
          f.registered_ = &file;
        }
        file.claimed = true;
        // The device's saved state comes back, then ppdev turns the interrupt on.
        f.SetControl(file.savedControl, Writer::Claim);
        f.SetControl(static_cast<uint8_t>(f.ctr_ | kIrqEnable), Writer::Claim);
        return 0;
      default:
        break;
    }
    if (!file.claimed) return Fail(EINVAL);
    switch (request) {
      case PPRELEASE:
        file.claimed = false;
        file.savedControl = f.ctr_;
        return 0;
      case PPWCONTROL:
        f.SetControl(static_cast<uint8_t>((f.ctr_ & ~kSignalLines) | (*byte & kSignalLines)), Writer::Program);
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

  // The driver's write: only the bits this port can hold, kept as its copy.
  void SetControl(uint8_t value, Writer by) {
    ctr_ = static_cast<uint8_t>(value & ctrWritable_);
    WriteControl(ctr_, by);
  }

  void WriteControl(uint8_t value, Writer by) {
    FollowWaits();
    controls_.push_back({value, by == Writer::Claim, dataWrites_, by == Writer::Probe});
    board_.Write(static_cast<uint16_t>(base_ + 2), static_cast<uint8_t>(value & kSignalLines));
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
  bool irq_ = true;
  uint8_t ctrWritable_ = 0xFF;  // with an IRQ; PS/2 direction included
  uint8_t ctr_ = 0x0C;          // the driver's copy of the control register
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
