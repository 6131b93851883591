// SPDX-License-Identifier: GPL-2.0-or-later
// What is checked of a base before a backend may write the board through it.
//
// A base typed one register off (0x37A for LPT1) would have the board's data
// patterns written into another port's control register, where most values
// switch the programming voltage on; a base with no port behind it would run
// a whole sequence into nothing and report what the floating bus reads.
#include <string>
#include <vector>

#include "hw/parports.h"
#include "hw/port_backends.h"
#include "hw/registers.h"

namespace zantu {

namespace {

struct KnownPort {
  std::string name;  // "LPT1", "parport2"
  uint16_t base;
  uint16_t registers;  // base .. base + registers - 1 are its own
};

// The PC's three standard ports with their EPP registers (LPT3 has none),
// then whatever else the kernel lists.
std::vector<KnownPort> KnownPorts() {
  std::vector<KnownPort> ports = {{"LPT1", kLpt1Base, 8}, {"LPT2", kLpt2Base, 8}, {"LPT3", kLpt3Base, 3}};
  for (const KernelParport& port : KernelParports())
    ports.push_back({"parport" + std::to_string(port.number), port.base, 8});
  return ports;
}

const char* RegisterName(uint16_t offset) {
  switch (offset) {
    case 1: return "status register";
    case 2: return "control register";
    case 3: return "EPP address register";
    default: return "EPP data register";
  }
}

[[noreturn]] void Refuse(uint16_t base, const std::string& reason) {
  throw PortError("Cannot use I/O base " + HexBase(base) + " as a printer port: " + reason,
                  {PortName(base), base, "", "", "choose", 0});
}

}  // namespace

void CheckPortBase(uint16_t base) {
  if (base == kSimulatedPortBase) return;
  if (base < kLowestPortBase) {
    Refuse(base, "printer ports sit at 0x100 or above (LPT1 0x378, LPT2 0x278, LPT3 0x3BC), and below that "
                 "lie the PC's own devices, such as the system timer.");
  }
  if (FindParportForBase(base) >= 0) return;  // the kernel's own word for it
  for (const KnownPort& port : KnownPorts()) {
    const uint16_t offset = static_cast<uint16_t>(base - port.base);
    if (offset == 0 || offset >= port.registers) continue;
    Refuse(base, "it is the " + std::string(RegisterName(offset)) + " of " + port.name + ", whose base is " +
                     HexBase(port.base) + ".");
  }
  if (base % 4 != 0) {
    Refuse(base, "a printer port's base is a multiple of 4 (LPT1 0x378, LPT2 0x278, LPT3 0x3BC), and " +
                     HexBase(base) + " is not.");
  }
}

void CheckPortAnswers(const PortOps& ops, void* ctx, uint16_t base) {
  // Only what an idle board is left with goes out: the idle control value
  // (which also turns a bidirectional port's data lines outward) and the
  // data byte of the reset's last write, with no clock or latch edge in it.
  const uint8_t idleData = kD2OutputOff | kD6Control;
  ops.write(ctx, static_cast<uint16_t>(base + 2), kIdleControl);
  ops.write(ctx, base, idleData);
  const uint8_t back = ops.read(ctx, base);
  if (back == idleData) return;
  throw PortError("no parallel port answers at " + HexBase(base) + ": its data register read back " +
                      HexBase(back) + " after " + HexBase(idleData) + " was written to it (an empty address reads "
                      "0xFF).",
                  {PortName(base), base, "", "direct I/O", "find the port", 0});
}

}  // namespace zantu
