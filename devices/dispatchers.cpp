// SPDX-License-Identifier: GPL-2.0-or-later
// Each dispatcher resolves the slot first, so an out-of-range DeviceType
// touches no port. A sequence cut short by a stop or an exception (a port
// that fails midway) must leave the board as a finished one does: the guard
// powers it down in a finished sequence's order on the way out and rethrows
// the original error.
#include "devices/dispatchers.h"

#include <string>

#include "devices/at89s53.h"
#include "devices/eprom.h"
#include "devices/flash40.h"
#include "devices/pin20.h"
#include "devices/rows.h"
#include "hw/registers.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"

namespace zantu {

uint16_t ErrorAddress = 0;
uint16_t ErrorDataRead = 0;
uint16_t ErrorDataExpected = 0;
std::array<uint16_t, 4> SignatureBytes{};

namespace {

template <class Run>
auto Guarded(Run run) {
  try {
    return run();
  } catch (...) {
    try {
      PowerDownAndReset();
    } catch (...) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
}

// Runs `call` on the parameter row of `slot`, on a board reset since its
// port was opened.
template <class Call>
auto OnSlotRow(int slot, Call call) {
  const SlotRow& row = SlotTable[slot];
  return Guarded([&] {
    PrepareBoard();
    return std::visit([&](const auto* r) { return call(*r); }, row);
  });
}

// Runs `call` on the parameter row of the selected slot.
template <class Call>
auto OnSelectedRow(Call call) {
  return OnSlotRow(SelectedSlot(), call);
}

std::string ErrorReport(const char* heading) {
  return heading + HexText(ErrorAddress, 4) + "\rData Read  =  " + HexText(ErrorDataRead, 2) +
         "\rProg Data   =  " + HexText(ErrorDataExpected, 2);
}

}  // namespace

int SelectedSlot() {
  if (DeviceType >= kDeviceCount)
    throw DeviceTypeError("Device type " + std::to_string(DeviceType) +
                          " is not a supported device (0 to " +
                          std::to_string(kDeviceCount - 1) +
                          "); choose a device before running a device operation");
  return DeviceTable[DeviceType].slot;
}

void DoRead() {
  OnSelectedRow([](const auto& row) { return ScanSequence(row, ScanKind::Read); });
}

void DoBlankCheck() {
  if (OnSelectedRow([](const auto& row) { return ScanSequence(row, ScanKind::BlankCheck); }))
    ResultMessage = kResultOk;
  else
    ResultMessage = "Blank Check Error @ Address  " + HexText(ErrorAddress, 4) +
                    "\rData Read  =  " + HexText(ErrorDataRead, 2);
}

void DoVerify() {
  if (OnSelectedRow([](const auto& row) { return ScanSequence(row, ScanKind::Verify); }))
    ResultMessage = kResultOk;
  else
    ResultMessage = ErrorReport("Buffer Verify Error @ Address  ");
}

void DoProgram() {
  if (OnSelectedRow([](const auto& row) { return ProgramSequence(row); })) {
    // The program sequence has reset the board; the lock bits power it again.
    SafePoint(StopStage::Verified);
    DoLockBits();
    ResultMessage = kResultOk;
  } else {
    ResultMessage = ErrorReport("Program Verify Error @ Address  ");
  }
}

void DoErase() {
  if (!OnSelectedRow([](const auto& row) { return EraseSequence(row); })) {
    ResultMessage = std::string(DeviceTable[DeviceType].name) + " " + kEpromEraseText;
    return;
  }
  UpdateCmdDisp(kBlankCheckingText);
  DoBlankCheck();
}

void DoSignature() { DoSignatureOfSlot(SelectedSlot()); }

void DoSignatureOfSlot(int slot) {
  OnSlotRow(slot, [](const auto& row) { SignatureSequence(row); });
}

void DoLockBits() {
  OnSelectedRow([](const auto& row) {
    LockBitsSequence(row);
    ResetProgrammer();
  });
}

void ResetDeviceResults() {
  ErrorAddress = 0;
  ErrorDataRead = 0;
  ErrorDataExpected = 0;
  SignatureBytes.fill(0);
}

}  // namespace zantu
