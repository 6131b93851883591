// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/device_table.h"

#include <gtest/gtest.h>

#include "model/program_buffer.h"

namespace zantu {
namespace {

TEST(DeviceTable, RowsKeepTheirInvariants) {
  for (int type = 0; type < kDeviceCount; ++type) {
    const DeviceRow& row = DeviceTable[type];
    SCOPED_TRACE(row.name);
    // A size must be a whole number of 256-byte pages and must fit in the program buffer.
    EXPECT_EQ(row.size % 256, 0);
    EXPECT_LE(row.size, kBufferCells);
    // Looking up a row's own name must give back that row's index, so no two rows may share a
    // name.
    EXPECT_EQ(FindDeviceType(row.name), type);
    // Only the AT89C1051U shares its slot (with the AT89C1051).
    EXPECT_EQ(row.slot, type <= 9 ? type : type - 1);
    EXPECT_EQ(row.socket == Socket::Pin20, row.family == DeviceFamily::Pin20);
    EXPECT_EQ((row.lockFeatures & kIspFuse) != 0, row.family == DeviceFamily::AT89S53);
    EXPECT_EQ((row.lockFeatures & kLockBit3) != 0, row.family != DeviceFamily::Pin20);
    // Atmel's identification bytes for every flash device, none for the EPROMs.
    EXPECT_EQ(row.signature.count == 0, row.family == DeviceFamily::Eprom);
    if (row.signature.count > 0) {
      EXPECT_EQ(row.signature.bytes[0], 0x1E);
    }
  }
  // Missing signature bytes print as "-", and a row without a signature prints a single "-".
  EXPECT_EQ(SignatureText(DeviceTable[0].signature), "1E 51 FF");
  EXPECT_EQ(SignatureText(DeviceTable[5].signature), "1E 53 -");
  EXPECT_EQ(SignatureText(DeviceTable[13].signature), "-");
  // Name lookup ignores case but needs the whole name: a prefix such as "AT89C5" gives -1.
  EXPECT_EQ(FindDeviceType("at89c51rc"), 8);
  EXPECT_EQ(FindDeviceType("AT89C5"), -1);
}

TEST(ProgramBuffer, SizesAndErasedChecksumsFollowTheDevice) {
  struct Case { uint16_t type, size, rows; uint32_t checksum; };
  // Rows are size/16 plus one, for example 0x1000/16 + 1 = 257. The erased checksum is size ×
  // 0xFF, for example 0x1000 × 0xFF = 0x0FF000.
  const Case cases[] = {{0, 0x1000, 257, 0x0FF000}, {2, 0x5000, 1281, 0x4FB000},
                        {6, 0x2800, 641, 0x27D800}, {8, 0x8000, 2049, 0x7F8000},
                        {10, 0x0400, 65, 0x03FC00}, {14, 0x2000, 513, 0x1FE000}};
  // ResetDataModel leaves every cell erased, so each checksum is the all-0xFF sum over the
  // device's size.
  ResetDataModel();
  for (const Case& c : cases) {
    DeviceType = c.type;
    SetDeviceSize();
    EXPECT_EQ(DeviceSize, c.size);
    EXPECT_EQ(GridRowCount, c.rows);
    EXPECT_EQ(BufferChecksum(), c.checksum);
  }
}

TEST(ProgramBuffer, CellsAboveTheDeviceSurviveEraseAndStayOutOfTheChecksum) {
  ResetDataModel();
  DeviceType = 0;
  SetDeviceSize();
  // 0x6000 lies above the 4 KB device, so this cell is outside both the checksum and EraseBuffer.
  ProgramBuffer[0x6000] = 0x12;
  ProgramBuffer[0x0000] = 0x00;
  // Zeroing cell 0 removes one 0xFF from the sum.
  EXPECT_EQ(BufferChecksum(), 0x0FF000u - 0xFF);
  // EraseBuffer covers only the device's range, so cell 0 returns to erased while 0x6000 keeps
  // 0x12.
  EraseBuffer();
  EXPECT_EQ(ProgramBuffer[0x0000], kErasedCell);
  EXPECT_EQ(ProgramBuffer[0x6000], 0x12);
  DeviceType = 8;
  SetDeviceSize();
  // With the 32 KB device, 0x6000 now counts and holds 0x12 instead of 0xFF: 0x7F8000 − 0xFF +
  // 0x12.
  EXPECT_EQ(BufferChecksum(), 0x7F8000u - 0xFF + 0x12);
  // An out-of-range type keeps the size it had.
  DeviceType = 15;
  SetDeviceSize();
  EXPECT_EQ(DeviceSize, 0x8000);
}

}  // namespace
}  // namespace zantu
