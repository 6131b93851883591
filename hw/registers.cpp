// SPDX-License-Identifier: GPL-2.0-or-later
// The register chain. The four output registers share one clock and are
// loaded together, most significant bit first, then latched by a D7 pulse;
// the input register is loaded by a clock while D3 is 1 and then clocked out
// through status bit 7, which the port inverts.
//
// Every operation opens the port before it touches an image. A port opened
// afresh gives the images an idle board's values, and a change computed
// from the images of an earlier port (or of a step that failed) would put
// that port's state on this one: Vpp on from a stale AUTOFEED bit.
#include "hw/registers.h"

#include "hw/port.h"
#include "hw/port_backends.h"
#include "hw/supply.h"

namespace zantu {

uint16_t DataImage = 0;
uint16_t AddrLowImage = 0;
uint16_t AddrHighImage = 0;
uint16_t ControlImage = 0;
uint16_t SupplyImage = 0x81;
uint8_t ProgramModeFlag = 0;
uint16_t PortDataImage = 0;
uint16_t PortControlImage = 0;

namespace {

// A port was opened and the board on it has not been reset since.
bool BoardResetDue = false;
// The images are what the board of the port a sequence opened was sent:
// false until PrepareBoard has that port open, so that images left from an
// earlier port are never sent to another.
bool ImagesOfPreparedPort = false;

void ClearShiftedImages();
void WriteData();
void WriteControl();
void SetDataBit(uint8_t mask, bool on);
void ClockData();
bool ReadSerialBit();

}  // namespace

void ShiftOutRegisters() {
  OpenPort();
  SetDataBit(kD1Clock | kD3Load, false);
  SetDataBit(kD2OutputOff, true);
  WriteData();
  ControlImage = (ControlImage & 0x7E) | SupplyImage;
  for (int k = 7; k >= 0; --k) {
    SetDataBit(kD0Data, (DataImage >> k) & 1);
    SetDataBit(kD4AddrLow, (AddrLowImage >> k) & 1);
    SetDataBit(kD5AddrHigh, (AddrHighImage >> k) & 1);
    SetDataBit(kD6Control, (ControlImage >> k) & 1);
    WriteData();
    ClockData();
  }
  SetDataBit(kD2OutputOff, ProgramModeFlag != 1);
  SetDataBit(kD7Latch, true);
  WriteData();
  SetDataBit(kD7Latch, false);
  WriteData();
}

void ShiftInData() {
  OpenPort();
  SetDataBit(kD3Load | kD2OutputOff, true);
  SetDataBit(kD1Clock, false);
  WriteData();
  ClockData();
  SetDataBit(kD3Load, false);
  WriteData();
  DataImage = 0;
  if (ReadSerialBit()) DataImage |= 1;
  for (int i = 0; i < 7; ++i) {
    ClockData();
    DataImage = static_cast<uint16_t>(DataImage << 1);
    if (ReadSerialBit()) DataImage |= 1;
  }
}

void ReverseDataBits() {
  uint16_t mirrored = 0;
  for (int i = 0; i < 8; ++i) {
    if ((DataImage >> i) & 1) mirrored |= static_cast<uint16_t>(1u << (7 - i));
  }
  DataImage = mirrored;
}

void ShiftInDataReversed() {
  ShiftInData();
  ReverseDataBits();
}

void ShiftOutDataReversed() {
  OpenPort();
  ReverseDataBits();
  ShiftOutRegisters();
}

void PulseAddressHighBit0() {
  OpenPort();
  AddrHighImage |= 0x01;
  ShiftOutRegisters();
  AddrHighImage &= static_cast<uint16_t>(~0x01u);
  ShiftOutRegisters();
}

void SetStrobe() {
  OpenPort();
  PortControlImage |= kStrobe;
  WriteControl();
}

void ClearStrobe() {
  OpenPort();
  PortControlImage &= static_cast<uint16_t>(~kStrobe);
  WriteControl();
}

void PulseStrobe() {
  SetStrobe();
  ClearStrobe();
}

void PulseSelect() {
  OpenPort();
  PortControlImage |= kSelectIn;
  WriteControl();
  PortControlImage &= static_cast<uint16_t>(~kSelectIn);
  WriteControl();
}

void ResetProgrammer() {
  OpenPort();
  ClearShiftedImages();
  ShiftOutRegisters();
  PortControlImage = kStrobe | kVppOff | kVcc5V;
  SetStrobe();
  VccSelect5V();
  VccOff();
  BoardResetDue = false;
}

void PowerDownAndReset() {
  // What the board was last told. A port that failed has been let go, and
  // opening it again gives the images an idle board's values; the board
  // itself still holds what the run left on it, so the way down starts from
  // there (on a port that stayed open this changes nothing).
  const uint16_t data = DataImage, addrLow = AddrLowImage, addrHigh = AddrHighImage;
  const uint16_t control = ControlImage, supply = SupplyImage;
  const uint16_t portData = PortDataImage, portControl = PortControlImage;
  const uint8_t programMode = ProgramModeFlag;
  const bool ofThisPort = ImagesOfPreparedPort;
  OpenPort();
  if (ofThisPort && !(supply & kSupplyVccOff)) {
    DataImage = data;
    AddrLowImage = addrLow;
    AddrHighImage = addrHigh;
    ControlImage = control;
    SupplyImage = supply;
    PortDataImage = portData;
    PortControlImage = portControl;
    ProgramModeFlag = programMode;
    // A finished sequence's order: Vpp off and settled while the mode lines
    // still hold; then the byte taken off the data lines, mode kept; then
    // the reset, whose first latch moves the mode lines. A program pulse cut
    // short ends with the Vpp switch, never after it, and a pulse line whose
    // write failed is not raised now.
    const bool pulseLine = PortControlImage & (kStrobe | kSelectIn);
    PortControlImage &= static_cast<uint16_t>(~(kStrobe | kSelectIn));
    if (pulseLine || !(PortControlImage & kVppOff)) VppOff();
    if (ProgramModeFlag != 0) {
      ProgramModeFlag = 0;
      ShiftOutRegisters();
    }
  }
  ResetProgrammer();
}

void ResetRegisterImages() {
  ClearShiftedImages();
  SupplyImage = 0x81;
  ProgramModeFlag = 0;
  PortDataImage = 0;
  PortControlImage = 0;
  BoardResetDue = false;
  ImagesOfPreparedPort = false;
}

void SetIdleRegisterImages() {
  ClearShiftedImages();
  SupplyImage = 0x81;
  ControlImage = SupplyImage;
  ProgramModeFlag = 0;
  // The last bit shifted out is bit 0 of each register, with the outputs off.
  PortDataImage = kD2OutputOff | ((ControlImage & 1) ? kD6Control : 0);
  PortControlImage = kStrobe | kVppOff | kVcc5V;
}

void RegistersBackendOpened() {
  SetIdleRegisterImages();
  BoardResetDue = true;
}

void PrepareBoard() {
  ImagesOfPreparedPort = false;
  OpenPort();
  ImagesOfPreparedPort = true;
  if (BoardResetDue) ResetProgrammer();
}

namespace {

void ClearShiftedImages() {
  AddrLowImage = 0;
  AddrHighImage = 0;
  DataImage = 0;
  ControlImage = 0;
}

void WriteData() { PortWrite(PortBase, static_cast<uint8_t>(PortDataImage)); }

void WriteControl() { PortWrite(PortBase + 2, static_cast<uint8_t>(PortControlImage)); }

void SetDataBit(uint8_t mask, bool on) {
  if (on) {
    PortDataImage |= mask;
  } else {
    PortDataImage &= static_cast<uint16_t>(~mask);
  }
}

// One clock pulse for all shift registers: two consecutive writes.
void ClockData() {
  SetDataBit(kD1Clock, true);
  WriteData();
  SetDataBit(kD1Clock, false);
  WriteData();
}

// A data bit is 1 when status bit 7 reads 0 (the port inverts BUSY).
bool ReadSerialBit() { return (PortRead(PortBase + 1) & 0x80) == 0; }

}  // namespace

}  // namespace zantu
