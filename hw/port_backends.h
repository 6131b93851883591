// SPDX-License-Identifier: GPL-2.0-or-later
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

// The device node the ppdev backend with this context has open ("/dev/parport0").
std::string PpdevNode(void* ctx);

// The system calls of the ppdev backend, so that a fake parallel-port device
// can stand behind it in tests. Each returns what the system call returns and
// sets errno as it does.
struct PpdevCalls {
  int (*open)(const char* path, int flags);
  int (*ioctl)(int fd, unsigned long request, void* arg);
  int (*close)(int fd);
};
// nullptr: the system's own.
void SetPpdevCalls(const PpdevCalls* calls);

enum class PpdevStep { Open, Claim, WriteData, WriteControl, ReadStatus };
// The PortError text for a ppdev step that failed with errno `err` on `node`.
std::string PpdevFailureMessage(uint16_t base, const std::string& node, PpdevStep step, int err);

// ioperm + inb/outb (x86 only).
extern const PortOps DirectIoPortOps;
void* DirectIoContext();
// The PortError text for an ioperm that failed with errno `err`.
std::string DirectIoFailureMessage(uint16_t base, int err);

// The control value of an idle board: STROBE set, Vpp off, Vcc level 5 V.
// Written the moment a port is ours, before anything else.
inline constexpr uint8_t kIdleControl = 0x07;

// Called by the port layer the moment a backend has been opened, before any
// access through it: the register images take the values an idle board has
// (what ResetProgrammer leaves), and the board is due for a reset before the
// first step of the next sequence (PrepareBoard).
void RegistersBackendOpened();

// Called by the port layer just before it closes a backend, with a writer
// that still reaches it: the timer gives channel 2 and port 0x61 back to the
// machine it took them from (and takes them again from the next backend at
// its first delay).
void TimerBackendClosing(void (*write)(void* ctx, uint16_t port, uint8_t value), void* ctx);

// Throws PortError when `base` cannot be a printer port's base: below
// kLowestPortBase, inside the registers of a known port (LPT1-3, the
// kernel's), or not a multiple of 4. A base the kernel lists always passes.
void CheckPortBase(uint16_t base);

// Throws PortError when no port answers at `base`: the idle control value and
// the idle data byte are written through `ops`, and the data register must
// read back what was written (an empty address reads 0xFF).
void CheckPortAnswers(const PortOps& ops, void* ctx, uint16_t base);

// "LPT1", "LPT2", "LPT3" or "the printer port".
std::string PortName(uint16_t base);
// "0x378".
std::string HexBase(uint16_t base);

}  // namespace zantu
