// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/steps.h"


#include "devices/dispatchers.h"
#include "hw/registers.h"

namespace zantu {

// Read stores DataImage in ProgramBuffer and always succeeds; a blank-check or verify mismatch
// records the error fields and leaves the switch for the power-down below.
bool CheckByte(ScanKind kind, uint16_t a) {
  switch (kind) {
    case ScanKind::Read:
      ProgramBuffer[a] = DataImage;
      return true;
    case ScanKind::BlankCheck:
      // A blank cell reads 0xFF; any other value is reported with its address.
      if (DataImage == 0xFF) return true;
      ErrorAddress = a;
      ErrorDataRead = DataImage;
      break;
    case ScanKind::Verify:
      if (ProgramBuffer[a] == DataImage) return true;
      ErrorAddress = a;
      ErrorDataRead = DataImage;
      ErrorDataExpected = ProgramBuffer[a];
      break;
  }
  // Where the scan runs with Vpp on (AT89S53 family), a mismatch powers down
  // in the finished run's order too; elsewhere this is the plain reset.
  PowerDownAndReset();
  // False ends ForEachAddress at the first mismatch, so ErrorAddress names the first failing cell.
  return false;
}

// AddrLowImage takes the low byte of a and AddrHighImage takes a >> 8, which the form then
// adjusts.
void FormAddress(AddressForm form, uint16_t a) {
  AddrLowImage = a;
  AddrHighImage = a >> 8;
  switch (form) {
    case AddressForm::Plain:
      break;
    case AddressForm::Or0x10:
      AddrHighImage |= 0x10;
      break;
    case AddressForm::Bit14ToBit7:
      // Example: a = 0x4123 gives high byte 0x41, bit 6 set, so it becomes 0x81; Or0x10 turns
      // 0x0123's high byte 0x01 into 0x11.
      if (AddrHighImage & 0x40) AddrHighImage = (AddrHighImage & ~0x40) | 0x80;
      break;
  }
}

void LoadMode(uint8_t code) {
  ControlImage = code;
  ShiftOutRegisters();
}

bool ReadAndCheck40(ScanKind kind, AddressForm form, uint16_t a) {
  FormAddress(form, a);
  // The address goes out before the data comes in, so DataImage holds the byte at a.
  ShiftOutRegisters();
  ShiftInData();
  return CheckByte(kind, a);
}

void ThrowStopped(StopStage stage, uint16_t a) {
  const std::string at = "Interrupted at " + HexText(a, 4);
  const std::string reset = ": the board was reset, supplies off; ";
  switch (stage) {
    case StopStage::Unchanged:
      throw OperationStopped(a, at + reset + "the chip is unchanged.");
    case StopStage::Erasing:
      throw OperationStopped(a, "Interrupted during the chip erase" + reset +
                                    "the chip may be only partly erased.");
    case StopStage::Programming:
      // At address 0 the programming pass has written nothing yet, so the report says so.
      if (a == 0) throw OperationStopped(a, at + reset + "no byte is programmed yet.");
      throw OperationStopped(a, at + reset + "the chip is partly programmed.");
    case StopStage::Verifying:
      throw OperationStopped(a, at + " while verifying" + reset +
                                    "the chip is programmed but not verified.");
    case StopStage::Verified:
      throw OperationStopped(a, "Interrupted after the verify" + reset +
                                    "the chip is programmed and verified, its lock bits are not.");
    case StopStage::LockBits:
      // LockBits, and any stage not listed, reaches the throw below, so this function never
      // returns.
      break;
  }
  throw OperationStopped(a, "Interrupted during the lock-bit write" + reset +
                                "the lock bits may be only partly programmed.");
}

}  // namespace zantu
