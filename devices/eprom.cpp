// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/eprom.h"

#include "devices/dispatchers.h"
#include "hw/registers.h"
#include "hw/supply.h"
#include "hw/timer.h"
#include "model/result.h"

namespace zantu {

namespace {

constexpr uint8_t kReadCode = 0x66;
constexpr uint8_t kProgramCode = 0x6E;
constexpr uint8_t kReadSignature = 0x06;

// STROBE high for about 100 us, then a gap of about 50 us, per pulse.
void PulseTrain(int pulses) {
  // Each pulse lasts about 150 us. A byte's 5 pulses (kEpromPulsesPerByte) therefore take about
  // 750 us, and a lock bit's 25 pulses take about 3.75 ms.
  for (int i = 0; i < pulses; ++i) {
    SetStrobe();
    Delay100us();
    ClearStrobe();
    Delay50us();
  }
}

// The plain scan and the verify pass after programming both use this; only the stop stage they
// report differs.
bool ScanAddresses(const EpromRow& row, ScanKind kind, StopStage stage) {
  return ForEachAddress(
      stage, [&](uint16_t a) { return ReadAndCheck40(kind, row.addressForm, a); });
}

}  // namespace

bool ScanSequence(const EpromRow& row, ScanKind kind) {
  ProgramModeFlag = 0;
  UpdateAdresDisp(0);
  VccOn();
  LoadMode(kReadCode);
  if (!ScanAddresses(row, kind, StopStage::Unchanged)) return false;
  ResetProgrammer();
  return true;
}

bool ProgramSequence(const EpromRow& row) {
  ProgramModeFlag = 0;
  UpdateAdresDisp(0);
  VccOn();
  VppSelect12V75();
  VppOn();
  LoadMode(kProgramCode);  // data outputs still off
  // From here on, ShiftOutRegisters drives DataImage onto the data lines, which the loop below
  // relies on; setting the flag after LoadMode keeps the mode load from driving data.
  ProgramModeFlag = 1;

  ForEachAddress(StopStage::Programming, [&](uint16_t a) {
    // Erased cells get no address and no pulse, so they stay erased on the chip, and the verify
    // pass still compares them.
    if (ProgramBuffer[a] != kErasedCell) {
      FormAddress(row.addressForm, a);
      DataImage = ProgramBuffer[a];
      ShiftOutRegisters();  // now drives the byte onto the data lines
      PulseTrain(kEpromPulsesPerByte);
    }
    // Every address returns true, so the programming pass cannot fail by itself; mismatches are
    // found by the verify pass below.
    return true;
  });

  // Vpp drops and the flag clears before the read mode is loaded, so the verify pass reads without
  // programming voltage and with the data outputs off.
  VppOff();
  ProgramModeFlag = 0;
  LoadMode(kReadCode);
  UpdateCmdDisp(kVerifyingText);
  UpdateAdresDisp(0);
  if (!ScanAddresses(row, ScanKind::Verify, StopStage::Verifying)) return false;
  ResetProgrammer();
  return true;
}

// This always returns false, so DoErase reports kEpromEraseText and skips its blank check.
bool EraseSequence(const EpromRow&) { return false; }

void SignatureSequence(const EpromRow& row) {
  VccOn();
  ProgramModeFlag = 0;
  LoadMode(kReadSignature);
  // Reads addresses 0x30 and 0x31 into SignatureBytes[0] and [1]. The low byte is set directly
  // rather than through FormAddress, and the high byte is fixed.
  for (uint16_t a = 0x30; a <= 0x31; ++a) {
    AddrLowImage = a;
    AddrHighImage = 0xFF;  // for both devices
    ShiftOutRegisters();
    ShiftInData();
    SignatureBytes[a - 0x30] = DataImage;
  }
  ResetProgrammer();
  ResultMessage = std::string("Signature Bytes Info\rFor ") + row.name + "\r\rByte-1  = " +
                  HexText(SignatureBytes[0], 2) + "\rByte-2  = " + HexText(SignatureBytes[1], 2);
}

// Vpp is turned off at the end but Vcc is not; the ResetProgrammer in DoLockBits powers the board
// down.
void LockBitsSequence(const EpromRow&) {
  ProgramModeFlag = 0;
  VccOn();
  VppSelect12V75();
  VppOn();
  WriteSelectedLockBits40([] { PulseTrain(kEpromPulsesPerLockBit); });
  VppOff();
}

}  // namespace zantu
