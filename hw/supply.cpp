// SPDX-License-Identifier: GPL-2.0-or-later
// The supply switches: Vcc on/off and the Vpp level live in the register
// chain (SupplyImage, merged at every shift-out); the Vcc level and Vpp on/off
// are lines of the port's control register. Each waits its settle time.
#include "hw/supply.h"

#include "hw/port.h"
#include "hw/registers.h"
#include "hw/timer.h"

namespace zantu {

namespace {

constexpr uint16_t kVpp12VBit = 0x01;

void SetSupplyBit(uint16_t mask, bool on, uint16_t settleMs);
void SetControlBit(uint8_t mask, bool on, uint16_t settleMs);

}  // namespace

// Each switch opens the port before it touches an image: a port opened
// afresh starts from the idle images, and the change is made on those.
void VccOn() {
  OpenPort();
  ProgramModeFlag = 0;
  SupplyImage &= static_cast<uint16_t>(~kSupplyVccOff);
  ShiftOutRegisters();
  ClearStrobe();
  DelayMs(500);
}

void VccOff() { SetSupplyBit(kSupplyVccOff, true, 200); }
void VccSelect5V() { SetControlBit(kVcc5V, true, 150); }
void VccSelect6V5() { SetControlBit(kVcc5V, false, 150); }
void VppOn() { SetControlBit(kVppOff, false, 300); }
void VppOff() { SetControlBit(kVppOff, true, 150); }
void VppSelect12V() { SetSupplyBit(kVpp12VBit, true, 150); }
void VppSelect12V75() { SetSupplyBit(kVpp12VBit, false, 150); }

namespace {

void SetSupplyBit(uint16_t mask, bool on, uint16_t settleMs) {
  OpenPort();
  if (on) {
    SupplyImage |= mask;
  } else {
    SupplyImage &= static_cast<uint16_t>(~mask);
  }
  ShiftOutRegisters();
  DelayMs(settleMs);
}

void SetControlBit(uint8_t mask, bool on, uint16_t settleMs) {
  OpenPort();
  if (on) {
    PortControlImage |= mask;
  } else {
    PortControlImage &= static_cast<uint16_t>(~mask);
  }
  PortWrite(PortBase + 2, static_cast<uint8_t>(PortControlImage));
  DelayMs(settleMs);
}

}  // namespace

}  // namespace zantu
