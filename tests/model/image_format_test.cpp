// SPDX-License-Identifier: GPL-2.0-or-later
// Binary and S-record images, and the choice of format by extension.
#include "model/image_format.h"

#include <gtest/gtest.h>

#include "tests/tool_check.h"

#include <string>
#include <vector>

#include "model/binary_file.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/srec_file.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class ImageFormatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    ResetHexState();
    ResultMessage.clear();
  }
  void Select(uint16_t type) {
    DeviceType = type;
    SetDeviceSize();
  }
};

TEST_F(ImageFormatTest, TheExtensionChoosesTheFormat) {
  const std::pair<const char*, ImageFormat> cases[] = {
      {"a.hex", ImageFormat::IntelHex}, {"a.IHX", ImageFormat::IntelHex}, {"dir.bin/a", ImageFormat::IntelHex},
      {"a", ImageFormat::IntelHex},     {"a.txt", ImageFormat::IntelHex}, {"/x/a.bin", ImageFormat::Binary},
      {"a.BIN", ImageFormat::Binary},   {"a.s19", ImageFormat::SRecord},  {"a.S28", ImageFormat::SRecord},
      {"a.s37", ImageFormat::SRecord},  {"a.srec", ImageFormat::SRecord}, {"a.mot", ImageFormat::SRecord},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(FormatOfPath(path), format) << path;
  EXPECT_EQ(FindImageFormat("IHEX"), ImageFormat::IntelHex);
  EXPECT_EQ(FindImageFormat("bin"), ImageFormat::Binary);
  EXPECT_EQ(FindImageFormat("srec"), ImageFormat::SRecord);
  EXPECT_FALSE(FindImageFormat("s19").has_value());
}

TEST_F(ImageFormatTest, BinaryStartsAtZeroAndStopsAtTheBuffersEnd) {
  ReadBinaryText(std::string("\x12\x00\xFF\x34", 4));
  EXPECT_EQ(ResultMessage, "OK");
  EXPECT_EQ(ProgramBuffer[0], 0x12);
  EXPECT_EQ(ProgramBuffer[1], 0x00);
  EXPECT_EQ(ProgramBuffer[3], 0x34);
  EXPECT_EQ(ProgramBuffer[4], kErasedCell);

  ReadBinaryText(std::string(kBufferCells + 1, '\x5A'));
  EXPECT_EQ(ResultMessage, kHexRangeError);
  EXPECT_EQ(ProgramBuffer[kBufferCells - 1], 0x5A);

  Select(9);  // 1 KB
  ProgramBuffer[0x3FF] = 0x77;
  const std::string bytes = FormatBinaryFile();
  ASSERT_EQ(bytes.size(), 0x400u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0x3FF]), 0x77);
}

// Checksums, addresses and the shape of each line are checked; the error
// names the line, and bytes of earlier lines stay stored.
TEST_F(ImageFormatTest, SRecordErrorsNameTheLine) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"S00600004844521B\nS1050010ABCD72\nS9030000FC\n", "OK"},
      {"S1050010ABCD73\n", "Data Checksum Error . . . (line 1)"},
      {"S1050010ABCD72\r\n\r\nS1040020XX00\r\n", "Invalid S-Record File Format . . . (line 3)"},
      {"S1050010ABCD72\n:0100000000FF\n", "Invalid S-Record File Format . . . (line 2)"},
      {"S1050010ABCD\n", "Invalid S-Record File Format . . . (line 1)"},
      {"S10200FD\n", "Invalid S-Record File Format . . . (line 1)"},  // no room for the address
      {"SX050010ABCD72\n", "Invalid S-Record File Format . . . (line 1)"},
      {"S1050010+BCD72\n", "Invalid S-Record File Format . . . (line 1)"},
      {"S1050010ABCD72\nS1047FFF0A73\nS1058000AABB15\n", "Address out of range . . . (line 3)"},
      {"S2060080000A0B64\n", "Address out of range . . . (line 1)"},
      {"S2060000100A0BD4\n", "OK"},
      {"S307000000200A0BC3\n", "OK"},
      {"S1050010abcd72\nS9030000FC\nthis is not read\n", "OK"},
      {"S4 reserved, skipped\nS5030001FB\n", "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ProgramBuffer.fill(kErasedCell);
    ReadSRecordText(c.text);
    EXPECT_EQ(ResultMessage, c.message);
  }
  // The range case kept the bytes of its earlier lines.
  ProgramBuffer.fill(kErasedCell);
  ReadSRecordText(cases[8].text);
  EXPECT_EQ(ProgramBuffer[0x10], 0xAB);
  EXPECT_EQ(ProgramBuffer[0x7FFF], 0x0A);
  ReadSRecordText(cases[10].text);
  EXPECT_EQ(ProgramBuffer[0x10], 0x0A);
  EXPECT_EQ(ProgramBuffer[0x11], 0x0B);
}

TEST_F(ImageFormatTest, EachFormatWritesWhatItReadsBack) {
  Select(11);  // AT89C2051, 2 KB
  for (uint32_t a = 0; a < DeviceSize; a += 7) ProgramBuffer[a] = static_cast<uint16_t>(a & 0xFF);
  const auto image = ProgramBuffer;
  TempDir dir;
  for (const char* name : {"x.hex", "x.bin", "x.s19"}) {
    SCOPED_TRACE(name);
    HexFilename = dir / name;
    WriteImageFile(FormatOfPath(HexFilename));
    EXPECT_EQ(ResultMessage, "OK");
    EXPECT_EQ(ReadBytes(HexFilename), FormatImageFile(FormatOfPath(HexFilename)));
    ProgramBuffer.fill(kErasedCell);
    ReadImageFile(FormatOfPath(HexFilename));
    EXPECT_EQ(ResultMessage, "OK");
    EXPECT_EQ(ProgramBuffer, image);
  }
  // S19: a header, 128 data records, the count (0x0080) and the end record.
  const std::string srec = ReadBytes(dir / "x.s19");
  EXPECT_EQ(srec.substr(0, 12), "S0030000FC\r\n");
  EXPECT_NE(srec.find("\r\nS5030080"), std::string::npos);
  EXPECT_EQ(srec.substr(srec.size() - 12), "S9030000FC\r\n");
  EXPECT_EQ(std::count(srec.begin(), srec.end(), '\n'), 131);
}

// A load lays the file over the buffer as it stands and tells the front end
// what it did: the bad line it stopped at, and which stored bytes lie beyond
// the device (counted also where they equal what was there before).
TEST_F(ImageFormatTest, LastImageLoadTellsWhereItStoppedAndWhatLiesBeyondTheDevice) {
  struct Case {
    const char* name;
    std::string text;
    size_t line;
    size_t above;
    uint32_t firstAbove;
  } cases[] = {
      {"inside.hex", ":0100000011EE\r\n:00000001FF\r\n", 0, 0, 0},
      // 1000, 1001, 1FFF and 2000 on a 4 KB device; 1FFF gets FF, as the buffer held it.
      {"beyond.hex", ":021000001122BB\r\n:011FFF00FFE2\r\n:0120000033AC\r\n", 0, 4, 0x1000},
      {"badsum.hex", ":0110000044AB\r\n:0100000011EF\r\n", 2, 1, 0x1000},
      {"badfield.hex", ":0100000011EE\r\n\r\n:01000100q0\r\n", 3, 0, 0},
      {"bad.s19", "S0030000FC\r\nS1040000AA00\r\n", 2, 0, 0},
      {"big.bin", std::string(0x1003, '\x5A'), 0, 3, 0x1000},
  };
  TempDir dir;
  Select(0);  // AT89C51, 4 KB
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramBuffer.fill(kErasedCell);
    ProgramBuffer[0x0005] = 0x55;  // left alone by every file
    HexFilename = dir / c.name;
    WriteBytes(HexFilename, c.text);
    try {
      ReadImageFile(FormatOfPath(HexFilename));
    } catch (const RunTimeError&) {
      EXPECT_EQ(std::string(c.name), "badfield.hex");
    }
    EXPECT_EQ(LastImageLoad.stoppedAtLine, c.line);
    EXPECT_EQ(LastImageLoad.aboveDevice, c.above);
    EXPECT_EQ(LastImageLoad.firstAboveDevice, c.firstAbove);
    EXPECT_EQ(ProgramBuffer[0x0005], std::string(c.name) == "big.bin" ? 0x5A : 0x55);
  }
  // A file that cannot be opened leaves nothing from the load before.
  HexFilename = dir / "missing.hex";
  EXPECT_THROW(ReadImageFile(ImageFormat::IntelHex), RunTimeError);
  EXPECT_EQ(LastImageLoad.aboveDevice, 0u);
  EXPECT_EQ(LastImageLoad.stoppedAtLine, 0u);
}

// srec_cat reads the S19 and binary the writers make to the same bytes.
TEST_F(ImageFormatTest, AnotherToolReadsWhatTheWritersWrote) {
  ZANTU_SKIP_WITHOUT_TOOL("srec_cat", "srecord");
  Select(9);
  for (uint32_t a = 0; a < DeviceSize; ++a) ProgramBuffer[a] = static_cast<uint16_t>((a * 13) & 0xFF);
  TempDir dir;
  WriteBytes(dir / "x.s19", FormatSRecordFile());
  ASSERT_EQ(std::system(("srec_cat " + (dir / "x.s19") + " -motorola -o " + (dir / "out.bin") +
                         " -binary 2>/dev/null").c_str()),
            0);
  EXPECT_EQ(ReadBytes(dir / "out.bin"), FormatBinaryFile());
}

}  // namespace
}  // namespace zantu
