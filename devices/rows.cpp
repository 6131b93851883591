// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/rows.h"

namespace zantu {

namespace {

// Differs from the AT89C52 row only in its Or0x10 address form and its heading. The whole C5x
// group erases with one held 10 ms strobe and writes bytes and lock bits with 2 ms strobe pulses.
constexpr Flash40Row kAt89c51{
    .readCode = 0x66,
    .addressForm = AddressForm::Or0x10,
    .signatureWithLockBits = false,
    .signatureHeading = "Signature Bytes Info For 89C51\rByte-1  = ",
    .erase = FlashErase::StrobeHeld10ms,
    .eraseAt6V5 = false,
    .settleAfterErasePass = false,
    .bytePulse = FlashPulse::Strobe2ms,
    .pauseAfterProgramming = false,
    .lockPulse = FlashPulse::Strobe2ms,
    .lockAt6V5 = false,
};
constexpr Flash40Row kAt89c52{
    .readCode = 0x66,
    .addressForm = AddressForm::Plain,
    .signatureWithLockBits = false,
    .signatureHeading = "Signature Bytes Info For 89C52\rByte-1  = ",
    .erase = FlashErase::StrobeHeld10ms,
    .eraseAt6V5 = false,
    .settleAfterErasePass = false,
    .bytePulse = FlashPulse::Strobe2ms,
    .pauseAfterProgramming = false,
    .lockPulse = FlashPulse::Strobe2ms,
    .lockAt6V5 = false,
};
// Identical to the AT89C52 row apart from the heading.
constexpr Flash40Row kAt89c55{
    .readCode = 0x66,
    .addressForm = AddressForm::Plain,
    .signatureWithLockBits = false,
    .signatureHeading = "Signature Bytes Info For 89C55\rByte-1  = ",
    .erase = FlashErase::StrobeHeld10ms,
    .eraseAt6V5 = false,
    .settleAfterErasePass = false,
    .bytePulse = FlashPulse::Strobe2ms,
    .pauseAfterProgramming = false,
    .lockPulse = FlashPulse::Strobe2ms,
    .lockAt6V5 = false,
};
// This row reads the lock bits along with the signature and erases in two powered-down passes,
// waiting 500 ms after each pass. It writes with 50 us select pulses and pauses 500 ms after
// programming.
constexpr Flash40Row kAt89s51{
    .readCode = 0x62,
    .addressForm = AddressForm::Plain,
    .signatureWithLockBits = true,
    .signatureHeading = "Signature & Program Bits Info For 89S51\rByte-1         ",
    .erase = FlashErase::TwoSelectPasses,
    .eraseAt6V5 = false,
    .settleAfterErasePass = true,
    .bytePulse = FlashPulse::Select50us,
    .pauseAfterProgramming = true,
    .lockPulse = FlashPulse::Select50us,
    .lockAt6V5 = false,
};
// Identical to the AT89S51 row apart from the heading.
constexpr Flash40Row kAt89s52{
    .readCode = 0x62,
    .addressForm = AddressForm::Plain,
    .signatureWithLockBits = true,
    .signatureHeading = "Signature & Program Bits Info For 89S52\rByte-1         ",
    .erase = FlashErase::TwoSelectPasses,
    .eraseAt6V5 = false,
    .settleAfterErasePass = true,
    .bytePulse = FlashPulse::Select50us,
    .pauseAfterProgramming = true,
    .lockPulse = FlashPulse::Select50us,
    .lockAt6V5 = false,
};
// Moves address bit 14 to bit 7. It erases and writes lock bits with Vcc at 6.5 V, writes bytes
// with 100 us select pulses, and uses a held 100 us strobe for lock bits.
constexpr Flash40Row kAt89c55wd{
    .readCode = 0x62,
    .addressForm = AddressForm::Bit14ToBit7,
    .signatureWithLockBits = true,
    .signatureHeading = "Signature & Program Bits Info For 89C55WD\rByte-1         ",
    .erase = FlashErase::TwoSelectPasses,
    .eraseAt6V5 = true,
    .settleAfterErasePass = true,
    .bytePulse = FlashPulse::Select100us,
    .pauseAfterProgramming = true,
    .lockPulse = FlashPulse::StrobeHeld100us,
    .lockAt6V5 = true,
};
// Same as the AT89C55WD row, except that it skips the 500 ms settle after each erase pass.
constexpr Flash40Row kAt89c51rc{
    .readCode = 0x62,
    .addressForm = AddressForm::Bit14ToBit7,
    .signatureWithLockBits = true,
    .signatureHeading = "Signature & Program Bits Info For 89C51RC\rByte-1         ",
    .erase = FlashErase::TwoSelectPasses,
    .eraseAt6V5 = true,
    .settleAfterErasePass = false,
    .bytePulse = FlashPulse::Select100us,
    .pauseAfterProgramming = true,
    .lockPulse = FlashPulse::StrobeHeld100us,
    .lockAt6V5 = true,
};

// The heading ends where the first signature byte's hex text is appended, so its trailing spaces
// set the gap after Byte-1 in the report.
constexpr At89s53Row kAt89s53{
    .signatureHeading = "Signature & Program Bits Info For 89S53\rByte-1          "};
constexpr At89s53Row kAt89s8252{
    .signatureHeading = "Signature & Program Bits Info For 89S8252\rByte-1          "};

// The AT89C1051U shares the AT89C1051's slot and so its heading.
constexpr Pin20Row kAt89c1051{.signatureHeading = "Signature Bytes Info For 89C1051\rByte-1  = "};
// As with every Pin20Row, the heading is the row's only field; the 20-pin sequences take
// everything else from fixed codes.
constexpr Pin20Row kAt89c2051{.signatureHeading = "Signature Bytes Info For 89C2051\rByte-1  = "};
constexpr Pin20Row kAt89c4051{.signatureHeading = "Signature Bytes Info For 89C4051\rByte-1  = "};

// The EPROM rows use the same address forms as the AT89C51 and AT89C52. The name fills the "For
// ..." line of the signature report and does not come from a heading.
constexpr EpromRow kD87c51{.addressForm = AddressForm::Or0x10, .name = "D87C51"};
constexpr EpromRow kD87c52{.addressForm = AddressForm::Plain, .name = "D87C52"};

}  // namespace

// Each DeviceType reaches its row through DeviceTable's slot, so reordering these entries changes
// which device every slot number names. std::visit picks the family's sequences from the pointer's
// type.
const std::array<SlotRow, kSlotCount> SlotTable = {{
    &kAt89c51, &kAt89c52, &kAt89c55, &kAt89s51, &kAt89s52,  // slots 0-4
    &kAt89s53, &kAt89s8252,                                 // slots 5, 6
    &kAt89c55wd, &kAt89c51rc,                               // slots 7, 8
    &kAt89c1051, &kAt89c2051, &kAt89c4051,                  // slots 9-11
    &kD87c51, &kD87c52,                                     // slots 12, 13
}};

}  // namespace zantu
