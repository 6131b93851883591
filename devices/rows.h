// SPDX-License-Identifier: GPL-2.0-or-later
// Parameter rows of the four device families. Every difference between two
// devices of a family is a column here; the routines in flash40.cpp,
// at89s53.cpp, pin20.cpp and eprom.cpp read one row and never a device name.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

namespace zantu {

// How an address reaches AddrLowImage / AddrHighImage.
enum class AddressForm : uint8_t {
  Plain,        // high byte = address >> 8
  Or0x10,       // high byte OR 0x10 (AT89C51, D87C51)
  Bit14ToBit7,  // address bit 14 travels on bit 7 of the high byte
};

// A program or lock-bit pulse of the 40-pin flash devices, with its wait.
enum class FlashPulse : uint8_t {
  Strobe2ms,        // PulseStrobe, DelayMs(2)
  Select50us,       // PulseSelect, Delay50us
  Select100us,      // PulseSelect, Delay100us
  StrobeHeld100us,  // SetStrobe, Delay100us, ClearStrobe
};

enum class FlashErase : uint8_t {
  StrobeHeld10ms,   // one pass, strobe held 10 ms with Vpp on
  TwoSelectPasses,  // two powered passes of PulseSelect + 150 ms
};

struct Flash40Row {
  uint8_t readCode;  // 0x66 first group, 0x62 second group
  AddressForm addressForm;
  bool signatureWithLockBits;   // second group: 0x000/0x100/0x200 and the lock byte
  const char* signatureHeading;
  FlashErase erase;
  bool eraseAt6V5;              // VccSelect6V5 in each erase pass
  bool settleAfterErasePass;    // DelayMs(500) after each pass's reset
  FlashPulse bytePulse;
  bool pauseAfterProgramming;   // DelayMs(500) after Vpp goes off
  FlashPulse lockPulse;
  bool lockAt6V5;               // lock bits written at 6.5 V, back to 5 V before VppOff
};

struct At89s53Row {
  const char* signatureHeading;
};

struct Pin20Row {
  const char* signatureHeading;
};

struct EpromRow {
  AddressForm addressForm;
  const char* name;  // as it appears in the signature report
};

using SlotRow = std::variant<const Flash40Row*, const At89s53Row*, const Pin20Row*,
                             const EpromRow*>;

inline constexpr int kSlotCount = 14;
// Indexed by DeviceTable[type].slot.
extern const std::array<SlotRow, kSlotCount> SlotTable;

}  // namespace zantu
