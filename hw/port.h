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

namespace zantu {

extern uint16_t PortBase;  // I/O base of the printer port; 0 = simulated board

inline constexpr uint16_t kLpt1Base = 0x378;
inline constexpr uint16_t kLpt2Base = 0x278;
inline constexpr uint16_t kLpt3Base = 0x3BC;
inline constexpr uint16_t kSimulatedPortBase = 0;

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
};

// A port that cannot be opened or claimed. The message names the port, the
// device node or base address and the system's reason, and suggests the
// simulated board.
class PortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A PortError message as the window shows it: the closing hint names the Port
// menu item only, not the command-line flag. Other messages come back as they are.
std::string WindowPortMessage(const std::string& message);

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

// The ports a user can choose, for the CLI's --port and the window's Port menu.
struct PortChoice {
  const char* cliName;      // "lpt1"
  const char* menuCaption;  // "LPT-&1"
  uint16_t base;
};
extern const std::array<PortChoice, 4> PortChoices;

}  // namespace zantu
