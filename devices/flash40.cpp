// SPDX-License-Identifier: GPL-2.0-or-later
// Program order: erase (one held strobe, or two fully powered-down passes of
// PulseSelect), write code with ProgramModeFlag 1 for every byte that is not
// 0xFF, Vpp off, then the read mode and a verify pass that keeps the device
// powered from the programming pass.
#include "devices/flash40.h"

#include "devices/dispatchers.h"
#include "hw/registers.h"
#include "hw/supply.h"
#include "hw/timer.h"
#include "model/result.h"

namespace zantu {

namespace {

constexpr uint8_t kChipErase = 0x16;
constexpr uint8_t kWriteCode = 0x6E;
constexpr uint8_t kReadSignatureFirst = 0x06;
constexpr uint8_t kReadSignatureSecond = 0x02;
constexpr uint8_t kReadLockBits = 0x3A;

void Pulse(FlashPulse pulse) {
  switch (pulse) {
    case FlashPulse::Strobe2ms:
      PulseStrobe();
      DelayMs(2);
      break;
    case FlashPulse::Select50us:
      PulseSelect();
      Delay50us();
      break;
    case FlashPulse::Select100us:
      PulseSelect();
      Delay100us();
      break;
    case FlashPulse::StrobeHeld100us:
      SetStrobe();
      Delay100us();
      ClearStrobe();
      break;
  }
}

bool ScanAddresses(const Flash40Row& row, ScanKind kind, StopStage stage) {
  return ForEachAddress(
      stage, [&](uint16_t a) { return ReadAndCheck40(kind, row.addressForm, a); });
}

void EraseInTwoPasses(const Flash40Row& row) {
  for (int pass = 0; pass < 2; ++pass) {
    VccOn();
    VppSelect12V();
    if (row.eraseAt6V5) VccSelect6V5();
    LoadMode(kChipErase);
    VppOn();
    SafePoint(pass == 0 ? StopStage::Unchanged : StopStage::Erasing);
    PulseSelect();
    DelayMs(150);
    VppOff();
    ResetProgrammer();
    if (row.settleAfterErasePass) DelayMs(500);
    if (pass == 0) SafePoint(StopStage::Erasing);
  }
}

// The chip-erase part of the program sequence. The held-strobe erase leaves
// the device powered with Vpp on, ready for the write mode; the two-pass
// erase leaves the board reset.
void EraseChip(const Flash40Row& row) {
  if (row.erase == FlashErase::TwoSelectPasses) {
    EraseInTwoPasses(row);
    return;
  }
  VccOn();
  VppSelect12V();
  LoadMode(kChipErase);
  VppOn();
  SafePoint(StopStage::Unchanged);
  SetStrobe();
  DelayMs(10);
  ClearStrobe();
}

}  // namespace

bool ScanSequence(const Flash40Row& row, ScanKind kind) {
  ProgramModeFlag = 0;
  UpdateAdresDisp(0);
  VccOn();
  LoadMode(row.readCode);
  if (!ScanAddresses(row, kind, StopStage::Unchanged)) return false;
  ResetProgrammer();
  return true;
}

bool ProgramSequence(const Flash40Row& row) {
  ProgramModeFlag = 0;
  UpdateAdresDisp(0);
  EraseChip(row);
  if (row.erase == FlashErase::StrobeHeld10ms) {
    LoadMode(kWriteCode);  // Vpp stays on
  } else {
    VccOn();
    VppSelect12V();
    LoadMode(kWriteCode);
    VppOn();
  }

  ProgramModeFlag = 1;
  ForEachAddress(StopStage::Programming, [&](uint16_t a) {
    DataImage = ProgramBuffer[a];
    if (DataImage != 0xFF) {
      FormAddress(row.addressForm, a);
      ShiftOutRegisters();
      Pulse(row.bytePulse);
    }
    return true;
  });

  VppOff();
  if (row.pauseAfterProgramming) DelayMs(500);
  ProgramModeFlag = 0;
  LoadMode(row.readCode);

  UpdateCmdDisp(kVerifyingText);
  UpdateAdresDisp(0);
  if (!ScanAddresses(row, ScanKind::Verify, StopStage::Verifying)) return false;
  ResetProgrammer();
  return true;
}

bool EraseSequence(const Flash40Row& row) {
  ProgramModeFlag = 0;
  EraseChip(row);
  if (row.erase == FlashErase::StrobeHeld10ms) {
    VppOff();
    ResetProgrammer();
  }
  return true;
}

void SignatureSequence(const Flash40Row& row) {
  ProgramModeFlag = 0;
  VccOn();
  if (!row.signatureWithLockBits) {
    LoadMode(kReadSignatureFirst);
    for (uint16_t a = 0x30; a <= 0x32; ++a) {
      FormAddress(row.addressForm, a);
      ShiftOutRegisters();
      ShiftInData();
      SignatureBytes[a - 0x30] = DataImage;
    }
    ResetProgrammer();
    ResultMessage = row.signatureHeading + HexText(SignatureBytes[0], 2) + "\rByte-2  = " +
                    HexText(SignatureBytes[1], 2) + "\rByte-3  = " + HexText(SignatureBytes[2], 2);
    return;
  }

  LoadMode(kReadSignatureSecond);
  for (uint16_t n = 0; n < 3; ++n) {
    // The bit-14 move has nothing to do at 0x000..0x200.
    FormAddress(AddressForm::Plain, static_cast<uint16_t>(n << 8));
    ShiftOutRegisters();
    ShiftInData();
    SignatureBytes[n] = DataImage;
  }
  LoadMode(kReadLockBits);  // address registers still hold 0x200
  ShiftInData();
  SignatureBytes[3] = DataImage;
  ResetProgrammer();

  const uint16_t lock = SignatureBytes[3];
  auto onOff = [](bool on) { return on ? "    ON" : "    OFF"; };
  ResultMessage = row.signatureHeading + HexText(SignatureBytes[0], 2) + "\rByte-2         " +
                  HexText(SignatureBytes[1], 2) + "\rByte-3         " + HexText(SignatureBytes[2], 2) +
                  "\rLock Bit-1" + onOff(lock & 0x04) + "\rLock Bit-2" + onOff(lock & 0x08) +
                  "\rLock Bit-3" + onOff(lock & 0x10);
}

void LockBitsSequence(const Flash40Row& row) {
  ProgramModeFlag = 0;
  VccOn();
  if (row.lockAt6V5) VccSelect6V5();
  VppSelect12V();
  VppOn();
  WriteSelectedLockBits40([&] { Pulse(row.lockPulse); });
  if (row.lockAt6V5) VccSelect5V();
  VppOff();
}

}  // namespace zantu
