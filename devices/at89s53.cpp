// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/at89s53.h"

#include "devices/dispatchers.h"
#include "hw/registers.h"
#include "hw/supply.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/result.h"

namespace zantu {

namespace {

// Mode bytes handed to LoadMode. Each one selects an operation of the chip: read, erase or write
// of the code, the signature, the lock bits or the ISP fuse.
constexpr uint8_t kReadCode = 0x66;
constexpr uint8_t kChipErase = 0x16;
constexpr uint8_t kWriteCode = 0x6E;
constexpr uint8_t kReadSignature = 0x06;
constexpr uint8_t kReadLockBits = 0x1E;
constexpr uint8_t kReadIspFuse = 0x5E;
constexpr uint8_t kWriteIspFuse = 0x4E;
constexpr uint8_t kWriteLockBits = 0x36;

// ProgramModeFlag is cleared before Vcc and Vpp come on. Vpp is selected at 12 V before it is
// switched on, and every sequence in this file powers the chip with it, reads included.
void PowerUp() {
  ProgramModeFlag = 0;
  VccOn();
  VppSelect12V();
  VppOn();
}

// Reads and checks each address in plain form. It returns false as soon as ForEachAddress reports
// a failed check, and the callers then return false at once.
bool ScanAddresses(ScanKind kind, StopStage stage) {
  return ForEachAddress(
      stage, [&](uint16_t a) { return ReadAndCheck40(kind, AddressForm::Plain, a); });
}

// After PowerUp: one 10 ms strobe in the erase mode.
void EraseChip() {
  LoadMode(kChipErase);
  // A stop here comes before the strobe, so the chip has not been touched yet.
  SafePoint(StopStage::Unchanged);
  SetStrobe();
  DelayMs(10);
  ClearStrobe();
}

}  // namespace

// Only the ISP box counts. With it, bit 0 of the fuse byte is cleared, the programmed state that
// SignatureSequence reads back as ON.
uint8_t At89s53FuseByte(uint16_t selection) { return (selection & kIspFuse) ? 0xFE : 0xFF; }

// Each selected bit clears its own bit of 0xFF. For example, LB1 and LB3 give 0xFF & ~0x80 & ~0x20
// = 0x5F.
uint8_t At89s53LockByte(uint16_t selection) {
  uint8_t lock = 0xFF;
  if (selection & kLockBit1) lock &= ~0x80;
  if (selection & kLockBit2) lock &= ~0x40;
  if (selection & kLockBit3) lock &= ~0x20;
  return lock;
}

bool ScanSequence(const At89s53Row&, ScanKind kind) {
  UpdateAdresDisp(0);
  PowerUp();
  LoadMode(kReadCode);
  if (!ScanAddresses(kind, StopStage::Unchanged)) return false;
  VppOff();
  ResetProgrammer();
  return true;
}

bool ProgramSequence(const At89s53Row&) {
  UpdateAdresDisp(0);
  PowerUp();
  EraseChip();

  LoadMode(kWriteCode);
  ProgramModeFlag = 1;
  // The erase just before left every cell at 0xFF, so cells that hold 0xFF are skipped. Every
  // other cell is strobed in and given 2 ms. The callback always returns true, so a cell never
  // ends the pass.
  ForEachAddress(StopStage::Programming, [](uint16_t a) {
    DataImage = ProgramBuffer[a];
    if (DataImage != 0xFF) {
      FormAddress(AddressForm::Plain, a);
      ShiftOutRegisters();
      PulseStrobe();
      DelayMs(2);
    }
    return true;
  });

  // The flag is cleared before switching to read mode, so DataImage is not driven during the
  // verify pass.
  ProgramModeFlag = 0;
  LoadMode(kReadCode);  // Vpp stays on for the verify pass
  UpdateCmdDisp(kVerifyingText);
  UpdateAdresDisp(0);
  if (!ScanAddresses(ScanKind::Verify, StopStage::Verifying)) return false;
  VppOff();
  ResetProgrammer();
  return true;
}

bool EraseSequence(const At89s53Row&) {
  PowerUp();
  EraseChip();
  VppOff();
  ResetProgrammer();
  return true;
}

void SignatureSequence(const At89s53Row& row) {
  PowerUp();
  LoadMode(kReadSignature);
  // The two signature bytes sit at addresses 0x30 and 0x31 and land in SignatureBytes[0] and [1].
  for (uint16_t a = 0x30; a <= 0x31; ++a) {
    FormAddress(AddressForm::Plain, a);
    ShiftOutRegisters();
    ShiftInData();
    SignatureBytes[a - 0x30] = DataImage;
  }
  LoadMode(kReadLockBits);  // address lines still hold 0x31
  ShiftInData();
  SignatureBytes[2] = DataImage;
  LoadMode(kReadIspFuse);
  ShiftInData();
  SignatureBytes[3] = DataImage;
  VppOff();
  ResetProgrammer();

  // Read back, a 0 bit is a programmed (ON) bit.
  const uint16_t lock = SignatureBytes[2];
  // A set bit reads as OFF, because a programmed bit reads 0.
  auto onOff = [](bool bitSet) { return bitSet ? "OFF" : "ON"; };
  // The lock byte carries LB1, LB2 and LB3 in bits 2, 1 and 0. For example, 0x03 reports LB1 ON
  // and LB2 and LB3 OFF.
  ResultMessage = std::string(row.signatureHeading) + HexText(SignatureBytes[0], 2) +
                  "\rByte-2          " + HexText(SignatureBytes[1], 2) +
                  "\rLock Bit-1    " + onOff(lock & 0x04) +
                  "\rLock Bit-2    " + onOff(lock & 0x02) +
                  "\rLock Bit-3    " + onOff(lock & 0x01) +
                  "\rISP Bit         " + onOff(SignatureBytes[3] & 0x01);
}

// The fuse is written first and the lock bits second, with Vpp switched off and on between them.
// DataImage must hold each byte before its LoadMode, because the flag is already set when the mode
// latches.
void LockBitsSequence(const At89s53Row&) {
  DataImage = At89s53FuseByte(LockBitSelection);
  VccOn();
  VppSelect12V();
  VppOn();
  ProgramModeFlag = 1;  // the fuse byte is driven as soon as the mode latches
  LoadMode(kWriteIspFuse);
  SafePoint(StopStage::LockBits);
  SetStrobe();
  DelayMs(10);
  ClearStrobe();
  VppOff();

  // The lock byte is computed from the same LockBitSelection as the fuse byte above.
  DataImage = At89s53LockByte(LockBitSelection);
  VppOn();
  LoadMode(kWriteLockBits);
  SafePoint(StopStage::LockBits);
  PulseStrobe();
  DelayMs(2);
  ProgramModeFlag = 0;
  VppOff();
}

}  // namespace zantu
