// SPDX-License-Identifier: GPL-2.0-or-later
// The chip state file: a round trip keeps memory, lock bits and fuse; a bad
// file changes nothing and says what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/run_time_error.h"
#include "sim_fixture.h"

namespace zantu::sim {
namespace {

namespace fs = std::filesystem;

// Tests the board's chip state file, a CRLF text file that opens with a magic line carrying a
// version, then one DEVICE line, rows of 64 hex digits after a four-digit hex address, and END.
// Each test gets its own directory under the system temp path, created in the constructor and
// removed in the destructor, so one test's files never reach another. Write puts the given text at
// chip.txt in that directory and returns the path, so the messages the tests check can be matched
// against it.
class ChipFileTest : public ::testing::Test {
 protected:
  ChipFileTest() {
    // The process id keeps separate test binaries apart and the test name keeps tests within one
    // run apart; remove_all first clears anything already at that path.
    dir = fs::temp_directory_path() / ("zantu_sim_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Selects the AT89S53, the device a missing file falls back to in the tests below.
    DeviceType = kAT89S53;
    SetDeviceSize();
  }
  ~ChipFileTest() override { fs::remove_all(dir); }
  std::string Write(const std::string& text) {
    std::string path = (dir / "chip.txt").string();
    // Binary mode writes the \r\n endings exactly as given, with no newline translation.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path dir;
  Board board;
};

TEST_F(ChipFileTest, RoundTripKeepsTheChip) {
  // 0x3000 is the AT89S53's 12288 bytes; marking the first, a middle and the last byte on a 0xFF
  // field checks both ends and that blank bytes come back as 0xFF.
  std::vector<uint8_t> image(0x3000, 0xFF);
  image[0] = 0x00;
  image[0x1234] = 0x5A;
  image[0x2FFF] = 0x01;
  board.SetChipImage(kAT89S53, image);
  // The third argument is what ChipIspFuse reports after the reload.
  board.SetChipLockBits(kAT89S53, 0x05, false);
  std::string path = (dir / "chip.txt").string();
  board.SaveChipFile(path);
  Board other;
  other.LoadChipFile(path);
  EXPECT_EQ(other.ChipMemory(kAT89S53), image);
  EXPECT_EQ(other.ChipLockBits(kAT89S53), 0x05);
  EXPECT_FALSE(other.ChipIspFuse(kAT89S53));
  // Exactly one entry means the save produced chip.txt and nothing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file left";
}

TEST_F(ChipFileTest, MissingFileGivesABlankChip) {
  // Zeroes first, so the 0xFF check shows the load really replaced the memory with a blank chip.
  board.SetChipImage(kAT89S53, std::vector<uint8_t>(0x3000, 0x00));
  board.LoadChipFile((dir / "none.txt").string());
  EXPECT_EQ(board.ChipMemory(kAT89S53), std::vector<uint8_t>(0x3000, 0xFF));
}

TEST_F(ChipFileTest, BadFilesAreRefusedWholeWithAClearMessage) {
  const std::string row = std::string(64, 'A');
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"hello\n", "not a simulated chip file"},
      {"ZANTU SIMULATED CHIP 2\r\nDEVICE AT89S53\r\nEND\r\n", "version 2 is not supported"},
      {"ZANTU SIMULATED CHIP 1\r\nDEVICE AT89C52\r\nDEVICE AT89S53\r\nEND\r\n",
       "chip.txt:3: a second DEVICE line"},
      {"ZANTU SIMULATED CHIP 1\r\nDEVICE AT99X\r\nEND\r\n", "unknown device 'AT99X'"},
      {"ZANTU SIMULATED CHIP 1\r\nDEVICE AT89S53\r\n0000 " + row + "\r\n", "cut short"},
      {"ZANTU SIMULATED CHIP 1\r\nDEVICE AT89S53\r\n0000 " + row.substr(2) + "ZZ\r\nEND\r\n",
       "chip.txt:3: unreadable line"},
      {"ZANTU SIMULATED CHIP 1\r\nDEVICE AT89S53\r\n3000 " + row + "\r\nEND\r\n",
       "outside the AT89S53's 12288 bytes"},
      {"ZANTU SIMULATED CHIP 1\r\nDEVICE AT89S53\r\nLOCK 9\r\nEND\r\n", "unreadable line"},
      {"ZANTU SIMULATED CHIP 1\r\n0000 " + row + "\r\nDEVICE AT89S53\r\nEND\r\n",
       "DEVICE line must follow"},
      {"", "is empty"},
  };
  // 0x11 differs from blank 0xFF, so a load that cleared the chip before failing would show.
  std::vector<uint8_t> image(0x3000, 0x11);
  board.SetChipImage(kAT89S53, image);
  for (const Case& c : cases) {
    std::string path = Write(c.text);
    try {
      board.LoadChipFile(path);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const RunTimeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // Every message must also name the full path of the file.
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    // Checked after every case, so each rejected file must leave the chip as it was.
    EXPECT_EQ(board.ChipMemory(kAT89S53), image) << "the chip is unchanged";
  }
}

// Whatever device is selected, the chip the file names sits in the socket,
// and saving writes that chip back; a missing file holds the selected one.
TEST_F(ChipFileTest, TheFileSaysWhichChipIsInTheSocket) {
  // The file names the AT89C52 while the AT89S53 is selected; sixty-four '5' digits at 0x20 give
  // bytes of 0x55.
  const std::string path = Write("ZANTU SIMULATED CHIP 1\r\nDEVICE AT89C52\r\n0020 " +
                                 std::string(64, '5') + "\r\nEND\r\n");
  board.LoadChipFile(path);  // AT89S53 selected
  EXPECT_EQ(board.SocketDeviceType(), kAT89C52);
  EXPECT_EQ(board.ChipMemory(kAT89C52)[0x20], 0x55);
  // The selected chip stays blank: the data went only to the chip the file names.
  EXPECT_EQ(board.ChipMemory(kAT89S53), std::vector<uint8_t>(0x3000, 0xFF));

  board.SaveChipFile(path);
  std::ifstream in(path);
  std::string magic, device;
  std::getline(in, magic);
  std::getline(in, device);
  // getline splits only at '\n', so the CR of the CRLF ending stays in the line; the save wrote
  // the socket's chip, not the selected one.
  EXPECT_EQ(device, "DEVICE AT89C52\r");

  // A missing file puts the selected device back in the socket.
  board.LoadChipFile((dir / "new.txt").string());
  EXPECT_EQ(board.SocketDeviceType(), kAT89S53);

  // With no device selected (zantu-cli detect) the file alone says which
  // chip it is; a missing one cannot say.
  DeviceType = kDeviceCount;
  Board none;
  none.LoadChipFile(path);
  EXPECT_EQ(none.SocketDeviceType(), kAT89C52);
  try {
    none.LoadChipFile((dir / "new2.txt").string());
    ADD_FAILURE() << "no chip to put in the socket";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find("no such file, and no device is selected"), std::string::npos)
        << error.what();
  }
  // The failed load must not create the file.
  EXPECT_FALSE(fs::exists(dir / "new2.txt"));
}

TEST_F(ChipFileTest, SaveFailureThrowsAndLeavesNothing) {
  // The parent directory does not exist, so the save cannot open its file; it must throw and
  // create no directory.
  std::string path = (dir / "missing_dir" / "chip.txt").string();
  EXPECT_THROW(board.SaveChipFile(path), RunTimeError);
  EXPECT_FALSE(fs::exists(dir / "missing_dir"));
}

}  // namespace
}  // namespace zantu::sim
