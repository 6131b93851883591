// SPDX-License-Identifier: GPL-2.0-or-later
// ppdev backend: the kernel's parport driver owns the port and lends it to us
// through /dev/parportN, so no root is needed (membership of group lp is).
//
// The kernel passes PPWDATA, PPWCONTROL and PPRSTATUS values straight to the
// data, control and status registers of a PC-style port (the hardware
// inversion of BUSY, STROBE, AUTOFEED and SELECT IN is left as it is), so the
// board sees the same raw register values as with direct I/O.
//
// PPCLAIM itself writes the control register twice: the driver's default
// 0x0C, with bit 4 (interrupts on) when the port has an IRQ, so 0x1C on most.
// AUTOFEED is low in it, which is Vpp on for this board, and SELECT IN, a
// program line, is active. Those writes cannot be avoided, so the port layer
// writes the idle value at once, before any other access (AtOpen). The
// driver keeps bit 4 in every PPWCONTROL value; it reaches no line.
//
// The port lock is taken as with direct I/O, though the kernel arbitrates
// the claim: a second zantu is then told which program holds the port.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "hw/parports.h"
#include "hw/port_backends.h"
#include "hw/port_lock.h"

namespace zantu {

namespace {

// Plain values only, all back to these when the port is let go.
struct PpdevState {
  int fd = -1;
  uint16_t base = 0;
  int number = -1;  // the N of /dev/parportN
};

int SystemOpen(const char* path, int flags) { return ::open(path, flags); }
int SystemIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int SystemClose(int fd) { return ::close(fd); }
const PpdevCalls kSystemCalls = {SystemOpen, SystemIoctl, SystemClose};

PpdevState Ppdev;
HwLock PpdevLock;  // held while the node is claimed
const PpdevCalls* Calls = &kSystemCalls;
std::string ParportProcDir = "/proc/sys/dev/parport";
std::string ParportNodePrefix = "/dev/parport";

void PpdevOpen(void* ctx, uint16_t base);
HwLock TakeLockIfFree(uint16_t base);
void PpdevClose(void* ctx);
void PpdevWrite(void* ctx, uint16_t port, uint8_t value);
uint8_t PpdevRead(void* ctx, uint16_t port);

std::string NodeOf(int number) { return ParportNodePrefix + std::to_string(number < 0 ? 0 : number); }

const char* StepText(PpdevStep step);

[[noreturn]] void Fail(const PpdevState& s, PpdevStep step, int err) {
  const std::string node = NodeOf(s.number);
  throw PortError(PpdevFailureMessage(s.base, node, step, err),
                  {PortName(s.base), s.base, node, "ppdev", StepText(step), err});
}

// One ioctl of the claim; on failure the node is closed again.
void ClaimStep(PpdevState& s, int fd, unsigned long request, void* arg) {
  if (Calls->ioctl(fd, request, arg) == 0) return;
  int err = errno;
  Calls->close(fd);
  const PpdevState failed = s;
  s = {};
  Fail(failed, PpdevStep::Claim, err);
}

void PpdevOpen(void* ctx, uint16_t base) {
  auto& s = *static_cast<PpdevState*>(ctx);
  const PpdevState opening{-1, base, FindParportForBase(base)};
  if (opening.number < 0) Fail(opening, PpdevStep::Open, ENODEV);
  int fd = Calls->open(NodeOf(opening.number).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail(opening, PpdevStep::Open, errno);
  // After the open: a node that is not there leaves no lock file behind.
  HwLock lock;
  try {
    lock = TakeLockIfFree(base);
  } catch (const PortError&) {
    Calls->close(fd);
    throw;
  }
  s = opening;
  ClaimStep(s, fd, PPEXCL, nullptr);
  ClaimStep(s, fd, PPCLAIM, nullptr);
  s.fd = fd;
  PpdevLock = std::move(lock);
}

// Refused only while another program holds the lock; a lock folder that
// cannot be used leaves the arbitration to the kernel alone.
HwLock TakeLockIfFree(uint16_t base) {
  try {
    return TakePortLock(base);
  } catch (const PortError& error) {
    if (error.facts().err == EWOULDBLOCK) throw;
  }
  return {};
}

void PpdevClose(void* ctx) {
  auto& s = *static_cast<PpdevState*>(ctx);
  if (s.fd < 0) return;
  Calls->ioctl(s.fd, PPRELEASE, nullptr);  // closing releases it anyway
  Calls->close(s.fd);
  s = {};
  PpdevLock.Release();
}

void PpdevWrite(void* ctx, uint16_t port, uint8_t value) {
  auto& s = *static_cast<PpdevState*>(ctx);
  unsigned char byte = value;
  if (port == s.base) {
    if (Calls->ioctl(s.fd, PPWDATA, &byte) != 0) Fail(s, PpdevStep::WriteData, errno);
  } else if (port == s.base + 2) {
    if (Calls->ioctl(s.fd, PPWCONTROL, &byte) != 0) Fail(s, PpdevStep::WriteControl, errno);
  }
  // Other ports are not reachable through ppdev; the timer falls back to the clock.
}

uint8_t PpdevRead(void* ctx, uint16_t port) {
  auto& s = *static_cast<PpdevState*>(ctx);
  if (port != s.base + 1) return 0xFF;
  unsigned char byte = 0;
  if (Calls->ioctl(s.fd, PPRSTATUS, &byte) != 0) Fail(s, PpdevStep::ReadStatus, errno);
  return byte;
}

const char* StepText(PpdevStep step) {
  switch (step) {
    case PpdevStep::Open: return "open";
    case PpdevStep::Claim: return "claim exclusively";
    case PpdevStep::WriteData: return "write the data register of";
    case PpdevStep::WriteControl: return "write the control register of";
    case PpdevStep::ReadStatus: return "read the status register of";
  }
  return "use";
}

}  // namespace

std::string PpdevFailureMessage(uint16_t base, const std::string& node, PpdevStep step, int err) {
  std::string message = "Cannot " + std::string(StepText(step)) + " " + PortName(base) + " (" + node +
                        ", base " + HexBase(base) + "): " + std::strerror(err) + ".";
  const bool open = step == PpdevStep::Open;
  if (err == EACCES || err == EPERM) {
    message += " Access to " + node + " needs membership of the 'lp' group (log in again after joining it).";
  } else if (open && (err == ENOENT || err == ENODEV || err == ENXIO)) {
    // The kernel knows the port (its parport table lists it), so only the
    // driver that makes the device nodes is missing.
    message += " The kernel has this port, but " + node +
               " needs the ppdev driver: load it with 'modprobe ppdev' (as root).";
  } else if (err == EBUSY) {
    message += " Another program is using the port.";
  } else if (step == PpdevStep::Claim && err == ENXIO) {
    // An exclusive claim fails this way while any other driver has the port
    // registered, which the printer driver lp does for every port it finds.
    message += " Another driver or program has the port registered, usually the printer driver "
               "lp (unload it with 'modprobe -r lp').";
  }
  return message;
}

const PortOps PpdevPortOps = {
    "ppdev", false, PpdevOpen, PpdevClose, PpdevWrite, PpdevRead, nullptr, false,
    [](void* ctx, uint16_t base) { return PpdevNode(ctx) + ", base " + HexBase(base); },
    PortOps::AtOpen::IdleControl};

void* PpdevContext() { return &Ppdev; }

namespace {

constexpr int kMaxParports = 16;

// The base of parportN, or -1 when the kernel knows no such port.
long ParportBase(int n) {
  // "888\t1912": the base, then the ECP base, in decimal.
  std::ifstream file(ParportProcDir + "/parport" + std::to_string(n) + "/base-addr");
  unsigned long first = 0;
  if (!file || !(file >> first) || first > 0xFFFF) return -1;
  return static_cast<long>(first);
}

}  // namespace

std::string PpdevNode(void* ctx) { return NodeOf(static_cast<PpdevState*>(ctx)->number); }

void SetPpdevCalls(const PpdevCalls* calls) { Calls = calls != nullptr ? calls : &kSystemCalls; }

int FindParportForBase(uint16_t base) {
  for (int n = 0; n < kMaxParports; ++n)
    if (ParportBase(n) == base) return n;
  return -1;
}

std::vector<KernelParport> KernelParports() {
  std::vector<KernelParport> ports;
  for (int n = 0; n < kMaxParports; ++n) {
    const long base = ParportBase(n);
    if (base < 0) continue;
    const std::string node = ParportNodePrefix + std::to_string(n);
    ports.push_back({n, node, static_cast<uint16_t>(base), ::access(node.c_str(), R_OK | W_OK) == 0});
  }
  return ports;
}

void SetParportLocations(std::string procDir, std::string nodePrefix) {
  ParportProcDir = std::move(procDir);
  ParportNodePrefix = std::move(nodePrefix);
}

}  // namespace zantu
