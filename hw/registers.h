// SPDX-License-Identifier: GPL-2.0-or-later
// The programmer board's register chain: four serially loaded output
// registers latched together, one input shift register read through status
// bit 7, and the lines on the port's control register. The application keeps
// an image of every register and never reads one back.
#pragma once

#include <cstdint>

namespace zantu {

extern uint16_t DataImage;
extern uint16_t AddrLowImage;
extern uint16_t AddrHighImage;
extern uint16_t ControlImage;
extern uint16_t SupplyImage;      // bit 0: Vpp level (1 = 12 V), bit 7: Vcc (1 = off)
extern uint8_t ProgramModeFlag;   // 1: the next shift-out leaves the data byte driven
extern uint16_t PortDataImage;    // last value written to PortBase + 0
extern uint16_t PortControlImage; // last value written to PortBase + 2

// Data register bits.
inline constexpr uint8_t kD0Data = 0x01;
inline constexpr uint8_t kD1Clock = 0x02;
inline constexpr uint8_t kD2OutputOff = 0x04;
inline constexpr uint8_t kD3Load = 0x08;
inline constexpr uint8_t kD4AddrLow = 0x10;
inline constexpr uint8_t kD5AddrHigh = 0x20;
inline constexpr uint8_t kD6Control = 0x40;
inline constexpr uint8_t kD7Latch = 0x80;
inline constexpr uint16_t kSupplyVccOff = 0x80;  // SupplyImage bit 7
// Control register bits.
inline constexpr uint8_t kStrobe = 0x01;
inline constexpr uint8_t kVppOff = 0x02;    // AUTOFEED
inline constexpr uint8_t kVcc5V = 0x04;     // INIT
inline constexpr uint8_t kSelectIn = 0x08;  // SELECT IN

void ShiftOutRegisters();
void ShiftInData();
void ReverseDataBits();
void ShiftInDataReversed();
void ShiftOutDataReversed();
void PulseAddressHighBit0();
void SetStrobe();
void ClearStrobe();
void PulseStrobe();
void PulseSelect();
void ResetProgrammer();

// The end of a run cut short (a stop, an error) from wherever it was cut,
// in a finished sequence's order: Vpp off with its settle time (any program
// pulse line dropped in the same write), then
// ProgramModeFlag 0 and the data byte released (one shift-out, mode lines
// unchanged), then ResetProgrammer. Each step only when needed, so on an
// idle board it is ResetProgrammer alone. After a port failure the port is
// opened again and the steps start from what the board was last sent.
void PowerDownAndReset();

// Start values: all images 0, SupplyImage 0x81, ProgramModeFlag 0; no reset due.
void ResetRegisterImages();

// The images of an idle board, as ResetProgrammer leaves them from the start
// values: device lines 0, Vcc off at 5 V, Vpp off at 12 V, STROBE set. Every
// port takes them the moment it is opened (its claim writes the idle control
// value), whatever an earlier port or a failed step left.
void SetIdleRegisterImages();

// Opens the port, and resets the board when it was opened afresh since the
// last ResetProgrammer (a new port, the start, a retry after a failure). The
// first step of every sequence comes after this, never from stale images.
void PrepareBoard();

}  // namespace zantu
