// SPDX-License-Identifier: GPL-2.0-or-later
// Direct I/O backend: ioperm on exactly the three printer-port registers and
// the timer ports 0x42, 0x43 and 0x61 (never iopl), then inb/outb. Needs root
// (CAP_SYS_RAWIO) and an x86 PC. Whatever the control register held before,
// the idle value is its first write once access is granted; the port layer
// makes it, and then checks that a port answers at all (AtOpen).
#include <cerrno>
#include <cstring>
#include <string>

#include "hw/port_backends.h"
#include "hw/port_lock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZANTU_HAVE_PORT_IO 1
#else
#define ZANTU_HAVE_PORT_IO 0
#endif

namespace zantu {

namespace {

struct Range {
  uint16_t from;
  uint16_t count;
};

struct DirectIoState {
  uint16_t base = 0;
  bool granted = false;
  HwLock lock;  // held from before ioperm until after the revoke
};

DirectIoState DirectIo;

void DirectIoOpen(void* ctx, uint16_t base);
void DirectIoClose(void* ctx);
void DirectIoWrite(void* ctx, uint16_t port, uint8_t value);
uint8_t DirectIoRead(void* ctx, uint16_t port);

[[noreturn]] void Fail(uint16_t base, int err) {
  throw PortError(DirectIoFailureMessage(base, err), {PortName(base), base, "", "direct I/O", "ioperm", err});
}

#if ZANTU_HAVE_PORT_IO
Range RangesFor(uint16_t base, int i) {
  const Range ranges[] = {{base, 3}, {kTimerCountPort, 2}, {kGatePort, 1}};
  return ranges[i];
}

void Revoke(uint16_t base, int upTo) {
  for (int i = 0; i < upTo; ++i) {
    Range r = RangesFor(base, i);
    ::ioperm(r.from, r.count, 0);
  }
}

void DirectIoOpen(void* ctx, uint16_t base) {
  auto& s = *static_cast<DirectIoState*>(ctx);
  s.lock = TakePortLock(base);
  for (int i = 0; i < 3; ++i) {
    Range r = RangesFor(base, i);
    if (::ioperm(r.from, r.count, 1) != 0) {
      int err = errno;
      Revoke(base, i);
      s.lock.Release();
      Fail(base, err);
    }
  }
  s.base = base;
  s.granted = true;
}

void DirectIoClose(void* ctx) {
  auto& s = *static_cast<DirectIoState*>(ctx);
  if (!s.granted) return;
  Revoke(s.base, 3);
  s.base = 0;
  s.granted = false;
  s.lock.Release();
}

void DirectIoWrite(void*, uint16_t port, uint8_t value) { ::outb(value, port); }

uint8_t DirectIoRead(void*, uint16_t port) { return ::inb(port); }
#else
void DirectIoOpen(void*, uint16_t base) { Fail(base, ENOSYS); }
void DirectIoClose(void*) {}
void DirectIoWrite(void*, uint16_t, uint8_t) {}
uint8_t DirectIoRead(void*, uint16_t) { return 0xFF; }
#endif

}  // namespace

std::string DirectIoFailureMessage(uint16_t base, int err) {
  std::string message = "Cannot open " + PortName(base) + " at I/O base " + HexBase(base) +
                        " for direct port access: " + std::strerror(err) + ".";
  if (err == ENOSYS) {
    message += " This kernel or machine gives no direct port access to any user, root included; "
               "a port that the kernel's parport driver knows is reached through /dev/parportN "
               "instead (modprobe parport_pc ppdev).";
  } else {
    message += " Direct port access needs root (CAP_SYS_RAWIO); without root, load the parport "
               "driver and use /dev/parportN as a member of the 'lp' group.";
  }
  return message;
}

const PortOps DirectIoPortOps = {"direct I/O",
                                 true,
                                 DirectIoOpen,
                                 DirectIoClose,
                                 DirectIoWrite,
                                 DirectIoRead,
                                 nullptr,
                                 true,
                                 [](void*, uint16_t base) { return "I/O base " + HexBase(base); },
                                 PortOps::AtOpen::IdleAndAnswer};

void* DirectIoContext() { return &DirectIo; }

}  // namespace zantu
