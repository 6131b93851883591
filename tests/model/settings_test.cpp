// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hw/port.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

using namespace zantu::testing;

// Start values as the main window sets them before LoadSettings.
class Settings : public ::testing::Test {
 protected:
  // Points the settings file at the temporary folder so that no test reads or writes a real
  // Zantu.set. ResultMessage starts as "unset" so that a test can tell whether the load wrote it.
  void SetUp() override {
    ResetDataModel();
    ResetHexState();
    SetDeviceSize();
    PortBase = kLpt1Base;
    ResultMessage = "unset";
    SetSettingsDirectory(dir.path().string());
  }
  // An empty directory sends SettingsPath back to the executable's folder, as the last test
  // checks, so the redirect must not outlive the fixture.
  void TearDown() override {
    SetSettingsDirectory("");
    ResetHexState();
    PortBase = kLpt1Base;
  }
  // Returns the text of the error LoadSettings throws, or "" when it throws none. Drop is the
  // default, so a remembered file that no longer exists is forgotten.
  static std::string LoadMessage(MissingHexFile missing = MissingHexFile::Drop) {
    return ThrownMessage([missing] { LoadSettings(missing); });
  }

  // A member, so it is created before SetUp runs and dir.path() is already valid there.
  TempDir dir;
};

// With no Zantu.set the load throws nothing and reports OK. The save then writes four CRLF-ended
// lines: device type, lock bits and port base in decimal, then the hex file name, empty here.
TEST_F(Settings, FirstRunKeepsStartValuesAndSavesThem) {
  EXPECT_EQ(LoadMessage(), "");
  EXPECT_EQ(ResultMessage, "OK");
  EXPECT_EQ(DeviceType, 0);
  EXPECT_EQ(LockBitSelection, 0);
  EXPECT_EQ(PortBase, 888);
  EXPECT_EQ(HexFilename, "");
  SaveSettings();
  EXPECT_EQ(ReadBytes(dir / "Zantu.set"), "0\r\n0\r\n888\r\n\r\n");
}

// kLockBit1 | kLockBit2 is saved as 3, and kLpt2Base as 632. On load, device type 11 also sets
// DeviceSize to 0x800, and the remembered file is read into the buffer.
TEST_F(Settings, SaveAndLoadRoundTrip) {
  const std::string hex = dir / "prog.hex";
  WriteBytes(hex, ":020010001234A8\r\n:00000001FF\r\n");
  DeviceType = 11;
  LockBitSelection = kLockBit1 | kLockBit2;
  PortBase = kLpt2Base;
  HexFilename = hex;
  SaveSettings();
  EXPECT_EQ(ReadBytes(dir / "Zantu.set"), "11\r\n3\r\n632\r\n" + hex + "\r\n");

  ResetDataModel();
  ResetHexState();
  PortBase = kLpt1Base;
  EXPECT_EQ(LoadMessage(), "");
  EXPECT_EQ(DeviceType, 11);
  EXPECT_EQ(DeviceSize, 0x800);
  EXPECT_EQ(LockBitSelection, 3);
  EXPECT_EQ(PortBase, 632);
  EXPECT_EQ(HexFilename, hex);
  EXPECT_EQ(ResultMessage, "OK");
  EXPECT_EQ(ProgramBuffer[0x10], 0x12);
  EXPECT_EQ(ProgramBuffer[0x11], 0x34);
}

// The expected state after the load. Where an error is thrown, fields read before it keep their
// new values and later ones keep the start values.
struct LoadCase {
  const char* name;
  std::string text;
  std::string error;  // RunTimeError message, empty for none
  uint16_t deviceType, lockBits, portBase;
};

TEST_F(Settings, LoadCases) {
  const LoadCase cases[] = {
      {"four lines", "12\r\n7\r\n956\r\n\r\n", "", 12, 7, 956},
      {"extra lines are ignored", "1\r\n2\r\n632\r\n\r\nextra\r\nnot a number\r\n", "", 1, 2, 632},
      {"three lines", "5\r\n3\r\n956", "", 5, 3, 956},
      {"line feeds alone", "2\n1\n0\n", "", 2, 1, 0},
      {"blanks around numbers", " 4 \r\n\t1\r\n 632\t\r\n", "", 4, 1, 632},
      {"simulated board", "0\r\n0\r\n0\r\n", "", 0, 0, 0},
      {"Ctrl-Z ends the file", "3\r\n0\r\n632\r\n\x1A" "garbage", "", 3, 0, 632},
      {"device type 15 falls back to 0", "15\r\n1\r\n632\r\n", "", 0, 1, 632},
      {"lock bits beyond the four are dropped", "6\r\n255\r\n632\r\n", "", 6, 15, 632},
      {"bad lock bits keep the device type", "4\r\nabc\r\n632\r\n",
       "'abc' is not a valid integer value", 4, 0, 888},
      {"missing third line", "4\r\n1\r\n", "'' is not a valid integer value", 4, 1, 888},
      {"empty file", "", "'' is not a valid integer value", 0, 0, 888},
      {"hexadecimal is not decimal", "0x10\r\n0\r\n888\r\n", "'0x10' is not a valid integer value",
       0, 0, 888},
      {"number beyond the integer range", "1\r\n0\r\n99999999999\r\n",
       "'99999999999' is not a valid integer value", 1, 0, 888},
      {"two numbers on a line", "1\r\n0\r\n888 1\r\n", "'888 1' is not a valid integer value", 1,
       0, 888},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // TEST_F runs SetUp only once, so each case calls it again to restore the start values before
    // the next load.
    SetUp();
    WriteBytes(dir / "Zantu.set", c.text);
    EXPECT_EQ(LoadMessage(), c.error);
    EXPECT_EQ(DeviceType, c.deviceType);
    EXPECT_EQ(LockBitSelection, c.lockBits);
    EXPECT_EQ(PortBase, c.portBase);
    EXPECT_EQ(HexFilename, "");
  }
}

// The fourth line names a file that does not exist. The buffer checksum matching the one after
// SetUp shows that nothing was loaded.
TEST_F(Settings, RememberedHexFile) {
  // Deleted since: dropped silently, buffer untouched.
  WriteBytes(dir / "Zantu.set", "0\r\n0\r\n888\r\n" + (dir / "gone.hex") + "\r\n");
  EXPECT_EQ(LoadMessage(), "");
  EXPECT_EQ(HexFilename, "");
  EXPECT_EQ(ResultMessage, "OK");
  EXPECT_EQ(BufferChecksum(), 0x0FF000u);
  // Kept on request: the name stays and the reader says what is wrong.
  EXPECT_EQ(LoadMessage(MissingHexFile::Keep), "File not found");
  EXPECT_EQ(HexFilename, dir / "gone.hex");
  EXPECT_EQ(BufferChecksum(), 0x0FF000u);
  // An empty fourth line is no file, kept or not.
  WriteBytes(dir / "Zantu.set", "0\r\n0\r\n888\r\n\r\n");
  EXPECT_EQ(LoadMessage(MissingHexFile::Keep), "");
  EXPECT_EQ(HexFilename, "");

  // A checksum error in the tenth record: the name stays, the ten records
  // are stored and the window learns of it from ResultMessage.
  std::string text;
  for (int r = 0; r < 12; ++r) {
    // Record r holds one byte, 0x55, at address r. Its checksum is the two's complement of 0x01 +
    // r + 0x55. Record 9 adds 1, so it sums to 0x60 and writes A0 instead of A1: ":0100090055A0".
    const int sum = 0x01 + r + 0x55 + (r == 9 ? 1 : 0);
    char line[32];
    std::snprintf(line, sizeof line, ":010%03X0055%02X\r\n", r, (0x100 - sum) & 0xFF);
    text += line;
  }
  const std::string hex = dir / "bad.hex";
  WriteBytes(hex, text);
  WriteBytes(dir / "Zantu.set", "0\r\n0\r\n888\r\n" + hex + "\r\n");
  // A bad hex file makes LoadSettings throw nothing; the error reaches the caller only through
  // ResultMessage.
  EXPECT_EQ(LoadMessage(), "");
  EXPECT_EQ(HexFilename, hex);
  EXPECT_EQ(ResultMessage, kHexChecksumError);
  // Cells 0 to 9 hold 0x55, so the record with the bad checksum was stored too. Cells 10 and 11
  // stay erased because reading stopped there.
  for (int r = 0; r < 12; ++r) EXPECT_EQ(ProgramBuffer[r], r < 10 ? 0x55 : 0xFF) << r;
}

TEST_F(Settings, FailedSaveThrowsAndKeepsTheOldFile) {
  WriteBytes(dir / "Zantu.set", "1\r\n0\r\n888\r\n\r\n");
  DeviceType = 2;
  struct Case { std::string directory; std::string message; };
  // The first case names a folder that does not exist. The second names the existing settings file
  // itself as the folder.
  const Case cases[] = {{dir / "missing", "File not found"},
                        {dir / "Zantu.set", "I/O error 20 (Not a directory)"}};  // a file where a directory should be
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    SetSettingsDirectory(c.directory);
    // The message says which file, even when the window shows it at exit.
    EXPECT_EQ(ThrownMessage(SaveSettings), c.directory + "/Zantu.set: " + c.message);
  }
  EXPECT_EQ(ReadBytes(dir / "Zantu.set"), "1\r\n0\r\n888\r\n\r\n");
  // Only the original Zantu.set remains in the folder, so neither failed save left a partial file
  // behind.
  EXPECT_EQ(dir.EntryCount(), 1u);
}

// With no redirect, the path is resolved from /proc/self/exe. The redirect is cleared again at the
// end so that later tests do not inherit it.
TEST(SettingsPathTest, BesideTheExecutableUnlessRedirected) {
  SetSettingsDirectory("");
  const auto exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(SettingsPath(), (exe.parent_path() / "Zantu.set").string());
  SetSettingsDirectory("/tmp/x");
  EXPECT_EQ(SettingsPath(), "/tmp/x/Zantu.set");
  SetSettingsDirectory("");
}

}  // namespace
}  // namespace zantu
