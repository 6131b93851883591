// SPDX-License-Identifier: GPL-2.0-or-later
// Every sequence relies on the power-up putting the device's address counter
// at 0, and the program sequence on DeviceSize advances bringing it back to 0
// for the verify pass (no power cycle in between).
#include "devices/pin20.h"

#include "devices/dispatchers.h"
#include "hw/registers.h"
#include "hw/supply.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/result.h"

namespace zantu {

namespace {

constexpr uint8_t kReadCode = 0x14;
constexpr uint8_t kChipErase = 0x02;
constexpr uint8_t kWriteCode = 0x1C;
constexpr uint8_t kWriteLockBit1 = 0x1E;
constexpr uint8_t kWriteLockBit2 = 0x0A;
constexpr uint8_t kReadSignature = 0x00;
// Bit 0 is the counter-advance line, held low; bits 1-7 are held high.
constexpr uint16_t kAddrHighIdle = 0xFE;

// The advance follows every byte, the last one included; a failing byte
// ends the scan before its advance.
bool ScanBytes(ScanKind kind, StopStage stage) {
  return ForEachAddress(stage, [&](uint16_t a) {
    ShiftInDataReversed();
    if (!CheckByte(kind, a)) return false;
    PulseAddressHighBit0();
    return true;
  });
}

void LockBitPulse(uint8_t code) {
  SafePoint(StopStage::LockBits);
  LoadMode(code);
  PulseStrobe();
  DelayMs(2);
}

// Power-up with the erase mode latched before Vpp rises, and a 10 ms strobe.
void EraseChip() {
  VppSelect12V();
  AddrHighImage = kAddrHighIdle;
  VccOn();
  LoadMode(kChipErase);
  VppOn();  // Vpp rises only after the erase mode is latched
  SafePoint(StopStage::Unchanged);
  SetStrobe();
  DelayMs(10);
  ClearStrobe();
}

}  // namespace

bool ScanSequence(const Pin20Row&, ScanKind kind) {
  ProgramModeFlag = 0;
  UpdateAdresDisp(0);
  AddrHighImage = kAddrHighIdle;
  VccOn();
  LoadMode(kReadCode);
  if (!ScanBytes(kind, StopStage::Unchanged)) return false;
  ResetProgrammer();
  return true;
}

bool ProgramSequence(const Pin20Row&) {
  ProgramModeFlag = 0;
  UpdateAdresDisp(0);
  EraseChip();

  LoadMode(kWriteCode);
  ProgramModeFlag = 1;
  ForEachAddress(StopStage::Programming, [](uint16_t a) {
    DataImage = ProgramBuffer[a];
    if (DataImage != 0xFF) {
      ShiftOutDataReversed();
      PulseStrobe();
      DelayMs(2);
    }
    PulseAddressHighBit0();  // a skipped byte still advances the counter
    return true;
  });

  VppOff();
  AddrHighImage = kAddrHighIdle;
  DelayMs(500);
  ProgramModeFlag = 0;
  ClearStrobe();
  LoadMode(kReadCode);

  UpdateCmdDisp(kVerifyingText);
  UpdateAdresDisp(0);
  if (!ScanBytes(ScanKind::Verify, StopStage::Verifying)) return false;
  ResetProgrammer();
  return true;
}

bool EraseSequence(const Pin20Row&) {
  ProgramModeFlag = 0;
  EraseChip();
  VppOff();
  ResetProgrammer();
  return true;
}

void SignatureSequence(const Pin20Row& row) {
  AddrHighImage = kAddrHighIdle;
  ProgramModeFlag = 0;
  VccOn();
  LoadMode(kReadSignature);
  for (int n = 0; n < 2; ++n) {
    ShiftInDataReversed();
    SignatureBytes[n] = DataImage;
    PulseAddressHighBit0();
  }
  ResetProgrammer();
  ResultMessage = row.signatureHeading + HexText(SignatureBytes[0], 2) + "\rByte-2  = " +
                  HexText(SignatureBytes[1], 2);
}

void LockBitsSequence(const Pin20Row&) {
  VppSelect12V();
  AddrHighImage = kAddrHighIdle;
  ProgramModeFlag = 0;
  VccOn();
  VppOn();
  // Mode and pulse alone write a lock bit; no data is driven.
  if (LockBitSelection & kLockBit1) LockBitPulse(kWriteLockBit1);
  if (LockBitSelection & kLockBit2) LockBitPulse(kWriteLockBit2);
  VppOff();
}

}  // namespace zantu
