#include "devices/rows.h"

namespace zantu {

namespace {

constexpr Flash40Row kAt89c51{0x66, AddressForm::Or0x10, false,
                              "Signature Bytes Info For 89C51\rByte-1  = ",
                              FlashErase::StrobeHeld10ms, false, false,
                              FlashPulse::Strobe2ms, false, FlashPulse::Strobe2ms, false};
constexpr Flash40Row kAt89c52{0x66, AddressForm::Plain, false,
                              "Signature Bytes Info For 89C52\rByte-1  = ",
                              FlashErase::StrobeHeld10ms, false, false,
                              FlashPulse::Strobe2ms, false, FlashPulse::Strobe2ms, false};
constexpr Flash40Row kAt89c55{0x66, AddressForm::Plain, false,
                              "Signature Bytes Info For 89C55\rByte-1  = ",
                              FlashErase::StrobeHeld10ms, false, false,
                              FlashPulse::Strobe2ms, false, FlashPulse::Strobe2ms, false};
constexpr Flash40Row kAt89s51{0x62, AddressForm::Plain, true,
                              "Signature & Program Bits Info For 89S51\rByte-1         ",
                              FlashErase::TwoSelectPasses, false, true,
                              FlashPulse::Select50us, true, FlashPulse::Select50us, false};
constexpr Flash40Row kAt89s52{0x62, AddressForm::Plain, true,
                              "Signature & Program Bits Info For 89S52\rByte-1         ",
                              FlashErase::TwoSelectPasses, false, true,
                              FlashPulse::Select50us, true, FlashPulse::Select50us, false};
constexpr Flash40Row kAt89c55wd{0x62, AddressForm::Bit14ToBit7, true,
                                "Signature & Program Bits Info For 89C55WD\rByte-1         ",
                                FlashErase::TwoSelectPasses, true, true,
                                FlashPulse::Select100us, true, FlashPulse::StrobeHeld100us, true};
constexpr Flash40Row kAt89c51rc{0x62, AddressForm::Bit14ToBit7, true,
                                "Signature & Program Bits Info For 89C51RC\rByte-1         ",
                                FlashErase::TwoSelectPasses, true, false,
                                FlashPulse::Select100us, true, FlashPulse::StrobeHeld100us, true};

constexpr At89s53Row kAt89s53{"Signature & Program Bits Info For 89S53\rByte-1          "};
constexpr At89s53Row kAt89s8252{"Signature & Program Bits Info For 89S8252\rByte-1          "};

// The AT89C1051U shares the AT89C1051's slot and so its heading.
constexpr Pin20Row kAt89c1051{"Signature Bytes Info For 89C1051\rByte-1  = "};
constexpr Pin20Row kAt89c2051{"Signature Bytes Info For 89C2051\rByte-1  = "};
constexpr Pin20Row kAt89c4051{"Signature Bytes Info For 89C4051\rByte-1  = "};

constexpr EpromRow kD87c51{AddressForm::Or0x10, "D87C51"};
constexpr EpromRow kD87c52{AddressForm::Plain, "D87C52"};

}  // namespace

const std::array<SlotRow, kSlotCount> SlotTable = {{
    &kAt89c51, &kAt89c52, &kAt89c55, &kAt89s51, &kAt89s52,  // slots 0-4
    &kAt89s53, &kAt89s8252,                                 // slots 5, 6
    &kAt89c55wd, &kAt89c51rc,                               // slots 7, 8
    &kAt89c1051, &kAt89c2051, &kAt89c4051,                  // slots 9-11
    &kD87c51, &kD87c52,                                     // slots 12, 13
}};

}  // namespace zantu
