// ppdev backend: the kernel's parport driver owns the port and lends it to us
// through /dev/parportN, so no root is needed (membership of group lp is).
//
// The kernel passes PPWDATA, PPWCONTROL and PPRSTATUS values straight to the
// data, control and status registers of a PC-style port (the hardware
// inversion of BUSY, STROBE, AUTOFEED and SELECT IN is left as it is), so the
// board sees the same raw register values as with direct I/O.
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

namespace zantu {

namespace {

struct PpdevState {
  int fd = -1;
  uint16_t base = 0;
  std::string node;
};

PpdevState Ppdev;
std::string ParportProcDir = "/proc/sys/dev/parport";
std::string ParportNodePrefix = "/dev/parport";

void PpdevOpen(void* ctx, uint16_t base);
void PpdevClose(void* ctx);
void PpdevWrite(void* ctx, uint16_t port, uint8_t value);
uint8_t PpdevRead(void* ctx, uint16_t port);

[[noreturn]] void Fail(const PpdevState& s, const char* what, int err) {
  throw PortError(PpdevFailureMessage(s.base, s.node, what, err));
}

void PpdevOpen(void* ctx, uint16_t base) {
  auto& s = *static_cast<PpdevState*>(ctx);
  s.base = base;
  int n = FindParportForBase(base);
  s.node = ParportNodePrefix + std::to_string(n < 0 ? 0 : n);
  if (n < 0) Fail(s, "open", ENODEV);
  int fd = ::open(s.node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) Fail(s, "open", errno);
  if (::ioctl(fd, PPEXCL) != 0) {
    int err = errno;
    ::close(fd);
    Fail(s, "claim exclusively", err);
  }
  if (::ioctl(fd, PPCLAIM) != 0) {
    int err = errno;
    ::close(fd);
    Fail(s, "claim", err);
  }
  s.fd = fd;
}

void PpdevClose(void* ctx) {
  auto& s = *static_cast<PpdevState*>(ctx);
  if (s.fd < 0) return;
  ::ioctl(s.fd, PPRELEASE);  // closing releases it anyway
  ::close(s.fd);
  s.fd = -1;
}

void PpdevWrite(void* ctx, uint16_t port, uint8_t value) {
  auto& s = *static_cast<PpdevState*>(ctx);
  unsigned char byte = value;
  if (port == s.base) {
    if (::ioctl(s.fd, PPWDATA, &byte) != 0) Fail(s, "write the data register of", errno);
  } else if (port == s.base + 2) {
    if (::ioctl(s.fd, PPWCONTROL, &byte) != 0) Fail(s, "write the control register of", errno);
  }
  // Other ports are not reachable through ppdev; the timer falls back to the clock.
}

uint8_t PpdevRead(void* ctx, uint16_t port) {
  auto& s = *static_cast<PpdevState*>(ctx);
  if (port != s.base + 1) return 0xFF;
  unsigned char byte = 0;
  if (::ioctl(s.fd, PPRSTATUS, &byte) != 0) Fail(s, "read the status register of", errno);
  return byte;
}

}  // namespace

std::string PpdevFailureMessage(uint16_t base, const std::string& node, const char* what, int err) {
  std::string message = "Cannot " + std::string(what) + " " + PortName(base) + " (" + node + ", base " +
                        HexBase(base) + "): " + std::strerror(err) + ".";
  if (err == EACCES || err == EPERM) {
    message += " Access to " + node + " needs membership of the 'lp' group (log in again after joining it).";
  } else if (err == EBUSY) {
    message += " Another program is using the port.";
  } else if (err == ENXIO) {
    // An exclusive claim fails this way while any other driver has the port
    // registered, which the printer driver lp does for every port it finds.
    message += " Another driver or program has the port registered, usually the printer driver "
               "lp (unload it with 'modprobe -r lp').";
  }
  return message + " " + SimulatedBoardHint();
}

const PortOps PpdevPortOps = {"ppdev", false, PpdevOpen, PpdevClose, PpdevWrite, PpdevRead, nullptr};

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
