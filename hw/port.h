// SPDX-License-Identifier: GPL-2.0-or-later
// The only two operations that touch the I/O port space, over a port backend.
//
// A backend is one small struct of operations. The backend is chosen from
// PortBase on first use and chosen again when PortBase changes:
//   0                               the simulated board (when one is installed)
//   a base that a kernel parport has ppdev, /dev/parportN (no root; group lp)
//   any other base                  direct I/O with ioperm + inb/outb (root)
// Tests route every access to a backend of their own with OverridePortBackend.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/port_base.h"

namespace zantu {

inline constexpr uint16_t kTimerCountPort = 0x42;
inline constexpr uint16_t kTimerModePort = 0x43;
inline constexpr uint16_t kGatePort = 0x61;

struct PortOps {
  const char* name;
  bool reachesTimerPorts;  // 0x42/0x43/0x61 are real (or simulated) ports
  // Claims the port at `base`; throws PortError with a clear message.
  void (*open)(void* ctx, uint16_t base);
  void (*close)(void* ctx);
  void (*write)(void* ctx, uint16_t port, uint8_t value);
  uint8_t (*read)(void* ctx, uint16_t port);
  // Clock for the access trace, in microseconds; nullptr = the monotonic clock.
  uint64_t (*nowMicros)(void* ctx);
  // Channel 2 is the PC's own, which every process on the machine could
  // program: the timer holds the timer lock while it uses it.
  bool sharedTimer = false;
  // Where the open backend reaches the port at `base` ("/dev/parport0, base
  // 0x378"); nullptr: its name says it all.
  std::string (*location)(void* ctx, uint16_t base) = nullptr;
  // What the port layer does through the backend the moment it is open,
  // before any other access, where observers see it: nothing (the simulated
  // board, whose lines start idle), the idle control value (a port the
  // kernel found), or that and a check that a port answers at all.
  enum class AtOpen : uint8_t { Nothing, IdleControl, IdleAndAnswer };
  AtOpen atOpen = AtOpen::Nothing;
};

// What went wrong with a port, as facts; the front ends word the way out
// (the window's menu, the command line's options).
struct PortFacts {
  std::string port;     // "LPT1", "the printer port", "the PC's interval timer"
  uint16_t base = 0;    // its I/O base (0: none, or the simulated board)
  std::string node;     // "/dev/parport0", or ""
  std::string backend;  // "ppdev", "direct I/O", "lock", or ""
  std::string step;     // "open", "claim exclusively", "lock", ...
  int err = 0;          // the errno of the failing call, 0 when none
};

// A port that cannot be opened, claimed or used. The message names the port,
// the device node or base address and the system's reason; the facts carry
// the same for a front end to add its own hint.
class PortError : public std::runtime_error {
 public:
  explicit PortError(const std::string& message, PortFacts facts = {})
      : std::runtime_error(message), facts_(std::move(facts)) {}
  const PortFacts& facts() const { return facts_; }

 private:
  PortFacts facts_;
};

// One byte out.
void PortWrite(uint16_t port, uint8_t value);
// Three consecutive inputs from the same port; the third is returned.
uint8_t PortRead(uint16_t port);

// One single input: for a register that answers only once, such as the
// timer's latched status byte (the inputs after it return the count).
uint8_t PortInput(uint16_t port);

// Opens the backend for PortBase now, if it is not open yet (throws PortError).
void OpenPort();
// Releases the backend (at exit; the next access opens it again).
void ReleasePort();
// The backend in use after OpenPort, or nullptr.
const PortOps* ActivePortOps();

// True when PortBase reaches a real printer port (ppdev or direct I/O): not
// the simulated board, and no test backend routes the accesses elsewhere.
bool PortIsHardware();
// Where the open backend reaches its port: "/dev/parport0, base 0x378",
// "I/O base 0x378", "simulated board"; "" when none is open.
std::string ActivePortLocation();

// No printer port sits below this base: the PC's system devices (interval
// timer, interrupt and DMA controllers, keyboard) do. Such a PortBase is a
// PortError and never reaches a backend.
inline constexpr uint16_t kLowestPortBase = 0x100;

// Microseconds on the active backend's own clock (the simulated board's
// virtual clock), or on the monotonic clock when it has none.
uint64_t PortClockMicros();

// Makes PortBase 0 reach this backend (the simulated board installs itself).
void SetSimulatedBoardBackend(const PortOps* ops, void* ctx);
// Routes every access to this backend whatever PortBase holds; nullptr ends it.
void OverridePortBackend(const PortOps* ops, void* ctx);

// Sees every input and output instruction, for the access trace.
using PortObserver = void (*)(void* ctx, bool isWrite, uint16_t port, uint8_t value,
                              uint64_t micros);
// SetPortObserver makes `observer` the only one (nullptr: none); Add and
// Remove let several watch the same run, each seeing one clock reading. An
// observer of the printer port only is not called for the timer's ports,
// which a wait polls thousands of times.
void SetPortObserver(PortObserver observer, void* ctx);
void AddPortObserver(PortObserver observer, void* ctx, bool printerPortOnly = false);
void RemovePortObserver(PortObserver observer, void* ctx);

// The ports a user can choose, in the order the front ends offer them.
struct PortChoice {
  const char* cliName;  // "lpt1"
  uint16_t base;
};
extern const std::array<PortChoice, 4> PortChoices;

}  // namespace zantu
