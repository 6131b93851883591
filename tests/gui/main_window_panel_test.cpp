// SPDX-License-Identifier: GPL-2.0-or-later
// Device list, lock-bit panel, buffer grid and the small displays.
#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::MainWindowTest;

TEST_F(MainWindowTest, DeviceChangeRecomputesTheChecksumOverTheNewSize) {
  const std::string hex = Path("x.hex");
  WriteFile(hex, test::HexDataLine(0x1000, {0x00}) + test::kHexEndLine);  // just above 4 KB
  StartSimulated(0, 0, hex);
  struct Case {
    int device;
    const char* checksum;
  } cases[] = {{8, "7F7F01"}, {9, "03FC00"}, {1, "1FDF01"}, {0, "0FF000"}};
  for (const Case& c : cases) {
    SelectDevice(c.device);
    EXPECT_EQ(DeviceType, c.device);
    EXPECT_EQ(window->lblCSdata->text(), c.checksum) << c.device;
    EXPECT_EQ(window->strGrid->model()->rowCount(), DeviceSize / 16);
  }
  EXPECT_EQ(Status(), " Hex File :  X.HEX");  // a device change keeps the file
}

TEST_F(MainWindowTest, LockBoxesFollowTheDevice) {
  StartSimulated(5);  // AT89S53
  window->chkISP->click();
  EXPECT_EQ(LockBitSelection, kIspFuse);
  SelectDevice(1);  // AT89C52 has no ISP fuse
  EXPECT_FALSE(window->chkISP->isChecked());
  EXPECT_FALSE(window->chkISP->isEnabled());
  EXPECT_EQ(LockBitSelection, 0);
  SelectDevice(5);
  EXPECT_TRUE(window->chkISP->isEnabled());
  EXPECT_FALSE(window->chkISP->isChecked());

  SelectDevice(0);
  window->chkLB1->click();
  window->chkLB3->click();
  EXPECT_EQ(LockBitSelection, kLockBit1 | kLockBit3);
  SelectDevice(11);  // AT89C2051: two lock bits only
  EXPECT_FALSE(window->chkLB3->isChecked());
  EXPECT_FALSE(window->chkLB3->isEnabled());
  EXPECT_TRUE(window->chkLB1->isChecked());
  EXPECT_EQ(LockBitSelection, kLockBit1);

  // A state set from code acts as a click.
  window->chkLB2->setChecked(true);
  EXPECT_EQ(LockBitSelection, kLockBit1 | kLockBit2);
  window->chkLB1->click();
  EXPECT_EQ(LockBitSelection, kLockBit2);
}

TEST_F(MainWindowTest, BitOfADisabledBoxFromTheSettingsStaysSelected) {
  StartSimulated(0, kIspFuse);  // only an edited file can hold this
  EXPECT_FALSE(window->chkISP->isChecked());
  EXPECT_FALSE(window->chkISP->isEnabled());
  EXPECT_EQ(LockBitSelection, kIspFuse);
  window->cmdLockBits->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Lock Bits are Programmed");
}

TEST_F(MainWindowTest, GridFormatsTheRowsInViewWhenScrolled) {
  StartSimulated(9);  // AT89C1051: 64 data rows
  ProgramBuffer[0x03F0] = 0x3C;
  ScrollToEnd();
  EXPECT_EQ(TopRow(), 57);
  EXPECT_EQ(Cell(57, 0), " 0380");
  EXPECT_EQ(Cell(64, 0), " 03F0");
  EXPECT_EQ(Cell(64, 1), "3C");
  EXPECT_EQ(window->strGrid->model()->rowCount(), 64);

  // A shrinking device pulls the top row back and formats the rows afresh.
  SelectDevice(8);  // AT89C51RC: 32 KB
  ScrollToEnd();
  EXPECT_EQ(Cell(2048, 0), " 7FF0");
  ProgramBuffer[0x03F1] = 0xC3;
  SelectDevice(10);  // AT89C1051U, 1 KB
  EXPECT_EQ(TopRow(), 57);
  EXPECT_EQ(Cell(64, 2), "C3");
  EXPECT_EQ(Cell(57, 0), " 0380");

  // Same top row: nothing is reformatted, and nothing needs to be.
  ProgramBuffer[0x0380] = 0x00;
  SelectDevice(9);
  EXPECT_EQ(Cell(57, 1), "FF");
  window->UpdateGridDisp();
  EXPECT_EQ(Cell(57, 1), "00");
}

TEST_F(MainWindowTest, AddressAndFileNameDisplays) {
  StartSimulated();
  struct Address {
    uint16_t in;
    const char* shown;
  } addresses[] = {{0x1234, "12FF"}, {0x0000, "00FF"}, {0xFFFF, "FFFF"}};
  for (const Address& a : addresses) {
    window->UpdateAdresDisp(a.in);
    EXPECT_EQ(window->lblAdres->text(), a.shown);
  }
  window->UpdateCmdDisp("Verifying");
  EXPECT_EQ(window->lblCmd->text(), "Verifying");

  struct Name {
    std::string path;
    QString shown;
  } names[] = {
      {"/work/test.hex", " Hex File :  TEST.HEX"},
      {"/w/Mixed-ä.Hex", QString::fromUtf8(" Hex File :  MIXED-ä.HEX")},
      {"", "  Atmel 89 Series Flash Programmer"},
  };
  for (const Name& n : names) {
    HexFilename = n.path;
    window->UpdateHexFilename();
    EXPECT_EQ(Status(), n.shown);
  }
}

}  // namespace
}  // namespace zantu
