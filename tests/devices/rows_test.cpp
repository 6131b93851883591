// SPDX-License-Identifier: GPL-2.0-or-later
// What every parameter row must satisfy, whatever its device: columns that
// only some erase forms read stay unset elsewhere, and an address form moves
// only bits the device's addresses have.
#include <gtest/gtest.h>

#include "devices/rows.h"
#include "model/device_table.h"

namespace zantu {
namespace {

void ExpectFormFits(AddressForm form, uint32_t size) {
  // Bit 14 exists only above 16 KB; bit 4 of the high byte is free only up to 4 KB.
  if (form == AddressForm::Bit14ToBit7) {
    EXPECT_GT(size, 0x4000u);
  }
  if (form == AddressForm::Or0x10) {
    EXPECT_LE(size, 0x1000u);
  }
}

TEST(RowsTest, EachRowUsesOnlyTheColumnsItsDeviceHas) {
  for (uint16_t type = 0; type < kDeviceCount; ++type) {
    const DeviceRow& device = DeviceTable[type];
    SCOPED_TRACE(device.name);
    const SlotRow& slot = SlotTable[device.slot];
    if (const auto* const* flash = std::get_if<const Flash40Row*>(&slot)) {
      const Flash40Row& row = **flash;
      ExpectFormFits(row.addressForm, device.size);
      if (row.erase == FlashErase::StrobeHeld10ms) {
        EXPECT_FALSE(row.eraseAt6V5) << "a held erase has no passes to run at 6.5 V";
        EXPECT_FALSE(row.settleAfterErasePass) << "nor to settle after";
      }
    } else if (const auto* const* eprom = std::get_if<const EpromRow*>(&slot)) {
      ExpectFormFits((*eprom)->addressForm, device.size);
    }
  }
}

}  // namespace
}  // namespace zantu
