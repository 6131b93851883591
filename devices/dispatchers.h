// SPDX-License-Identifier: GPL-2.0-or-later
// One dispatcher per device operation: picks the sequence of the selected
// DeviceType from the slot table, runs it, and turns its outcome into
// ResultMessage.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>

namespace zantu {

extern uint16_t ErrorAddress;       // where a blank check, verify or program stopped
extern uint16_t ErrorDataRead;      // the device byte there
extern uint16_t ErrorDataExpected;  // the buffer cell it was compared with
extern std::array<uint16_t, 4> SignatureBytes;

// A DeviceType outside 0..14 (only an edited settings file can produce one).
class DeviceTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Slot of the selected DeviceType; throws DeviceTypeError when out of range.
int SelectedSlot();

void DoRead();
void DoBlankCheck();  // "OK" or the blank-check report
void DoVerify();      // "OK" or the verify report
void DoProgram();     // "OK" (after the lock bits) or the program report
void DoSignature();   // the signature report
// The signature sequence of a slot, whatever DeviceType selects (detect).
void DoSignatureOfSlot(int slot);
void DoLockBits();    // the selected lock bits, then ResetProgrammer
// The program sequence's chip erase alone, then a blank check: "OK" or the
// blank-check report. An EPROM is not touched: kEpromEraseText.
void DoErase();

inline constexpr const char* kEpromEraseText =
    "is a one-time EPROM: it is erased under UV light, not by the programmer";
inline constexpr const char* kBlankCheckingText = "Blank Checking";

// Error fields and SignatureBytes back to 0 (tests).
void ResetDeviceResults();

}  // namespace zantu
