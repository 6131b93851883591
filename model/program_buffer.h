// SPDX-License-Identifier: GPL-2.0-or-later
// The shared data model: selected device, program buffer, lock-bit choice.
// Plain module state, read and written directly by the front ends, the file
// code and the device sequences.
#pragma once

#include <array>
#include <cstdint>

namespace zantu {

inline constexpr uint32_t kBufferCells = 0x8000;
inline constexpr uint16_t kErasedCell = 0x00FF;

extern uint16_t DeviceType;        // row of DeviceTable, 0..14
extern uint16_t DeviceSize;        // bytes of the selected device
extern uint16_t GridRowCount;      // DeviceSize / 16 + 1
extern uint16_t LockBitSelection;  // kLockBit1 | kLockBit2 | kLockBit3 | kIspFuse
extern std::array<uint16_t, kBufferCells> ProgramBuffer;  // byte values, high half 0

// DeviceSize from the table (kept when DeviceType is out of range), then GridRowCount.
void SetDeviceSize();
// Sum of cells 0 .. DeviceSize-1, no carry dropped.
uint32_t BufferChecksum();
// Cells 0 .. DeviceSize-1 := 0x00FF.
void EraseBuffer();
// All 0x8000 cells := 0x00FF (start-up only).
void EraseWholeBuffer();
// Start values: whole buffer erased, DeviceType 0, DeviceSize 0, no lock bits.
void ResetDataModel();

}  // namespace zantu
