// The backends that PortBase can select, and helpers they share for their
// error messages. Internal to the hardware link.
#pragma once

#include <cstdint>
#include <string>

#include "hw/port.h"

namespace zantu {

// ppdev on /dev/parportN for a base that a kernel parport driver owns.
extern const PortOps PpdevPortOps;
void* PpdevContext();
// The N of the /proc/sys/dev/parport/parportN whose base-addr starts with
// `base`, or -1 when the kernel knows no such port.
int FindParportForBase(uint16_t base);
// Where the kernel's parport table and device nodes are looked up: by default
// "/proc/sys/dev/parport" and "/dev/parport" (tests point them elsewhere).
void SetParportLocations(std::string procDir, std::string nodePrefix);

// The PortError text for a ppdev step (`what`: "open", "claim", ...) that
// failed with errno `err` on `node`.
std::string PpdevFailureMessage(uint16_t base, const std::string& node, const char* what, int err);

// ioperm + inb/outb (x86 only).
extern const PortOps DirectIoPortOps;
void* DirectIoContext();

// Called by the port layer just before it closes a backend, with a writer
// that still reaches it: the timer gives channel 2 and port 0x61 back to the
// machine it took them from (and takes them again from the next backend at
// its first delay).
void TimerBackendClosing(void (*write)(void* ctx, uint16_t port, uint8_t value), void* ctx);

// "LPT1", "LPT2", "LPT3" or "the printer port".
std::string PortName(uint16_t base);
// "0x378".
std::string HexBase(uint16_t base);
// The closing sentence of every PortError message.
std::string SimulatedBoardHint();

}  // namespace zantu
