// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/program_buffer.h"

#include <algorithm>

#include "model/device_table.h"

namespace zantu {

uint16_t DeviceType = 0;
uint16_t DeviceSize = 0;
uint16_t GridRowCount = 1;
uint16_t LockBitSelection = 0;
// Filled during static initialisation, so the buffer reads as erased before ResetDataModel or any
// load runs.
std::array<uint16_t, kBufferCells> ProgramBuffer = [] {
  std::array<uint16_t, kBufferCells> cells{};
  cells.fill(kErasedCell);
  return cells;
}();

void SetDeviceSize() {
  if (DeviceType < kDeviceCount) DeviceSize = DeviceTable[DeviceType].size;
  // Runs even when DeviceType is out of range, using the kept size. For example, DeviceSize 4096
  // gives 257 rows, and DeviceSize 0 gives 1.
  GridRowCount = static_cast<uint16_t>(DeviceSize / 16 + 1);
}

uint32_t BufferChecksum() {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < DeviceSize; ++i) sum += ProgramBuffer[i];
  return sum;
}

void EraseBuffer() {
  // Cells at DeviceSize and above keep their contents.
  std::fill_n(ProgramBuffer.begin(), DeviceSize, kErasedCell);
}

void EraseWholeBuffer() { ProgramBuffer.fill(kErasedCell); }

void ResetDataModel() {
  EraseWholeBuffer();
  DeviceType = 0;
  DeviceSize = 0;
  GridRowCount = 1;
  LockBitSelection = 0;
}

}  // namespace zantu
