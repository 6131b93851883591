// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/hex_file.h"

#include <gtest/gtest.h>

#include "tests/tool_check.h"
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "model/text_file.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

using namespace zantu::testing;

// Indexes into DeviceTable, named after the device each row describes.
constexpr uint16_t kAt89C51 = 0;      // 4 KB
constexpr uint16_t kAt89C55 = 2;      // 20 KB
constexpr uint16_t kAt89C51RC = 8;    // 32 KB
constexpr uint16_t kAt89C1051 = 9;    // 1 KB

// Builds a type-00 data record. A nonzero skew is passed through to HexRecord, and the cases use
// it to make the record's checksum wrong.
std::string Data(unsigned address, const std::vector<uint8_t>& data, unsigned skew = 0) {
  return HexRecord(0, address, data, skew);
}
// End-of-file record: count 00, address 0000, type 01, and checksum FF, the two's complement of
// 0x01.
const std::string kEnd = ":00000001FF";

// Counting bytes from `first`, wrapping past 0xFF through the cast, so every byte in a run differs
// from its neighbours.
std::vector<uint8_t> Bytes(uint8_t first, size_t count) {
  std::vector<uint8_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(first + i);
  return out;
}

class HexFile : public ::testing::Test {
 protected:
  // Each test starts from an erased buffer, the 4 KB device and cleared hex state. ResultMessage
  // is set to "unset" so a test can tell whether the code under test wrote a result.
  void SetUp() override {
    ResetDataModel();
    ResetHexState();
    DeviceType = kAt89C51;
    SetDeviceSize();
    ResultMessage = "unset";
  }
  void TearDown() override { ResetHexState(); }

  // Writes the text to a file in the temporary directory and loads it through the same path as a
  // user's file.
  void Load(const std::string& text) {
    HexFilename = dir / "in.hex";
    WriteBytes(HexFilename, text);
    ReadHexFile();
  }
  // The whole buffer must hold `expected` and 0xFF everywhere else.
  void ExpectBuffer(const std::map<uint32_t, std::vector<uint8_t>>& expected) {
    // Every cell not named in `expected` must read as erased, including cells above the device's
    // size.
    std::vector<uint16_t> want(kBufferCells, kErasedCell);
    for (const auto& [address, bytes] : expected)
      for (size_t i = 0; i < bytes.size(); ++i) want[address + i] = bytes[i];
    for (uint32_t a = 0; a < kBufferCells; ++a)
      if (ProgramBuffer[a] != want[a]) {
        ADD_FAILURE() << "cell " << std::hex << a << " holds " << ProgramBuffer[a] << ", want "
                      << want[a];
        // Only the first mismatching cell is reported, so one misplaced load does not produce
        // thousands of failures.
        return;
      }
  }

  // Per-test temporary directory, which holds every file these tests read or write.
  TempDir dir;
};

struct ReadCase {
  const char* name;
  std::string text;
  std::string result;  // ResultMessage, or the RunTimeError's message when `throws`
  bool throws;
  // Start address mapped to the bytes expected there after the load. Every other cell must stay
  // erased.
  std::map<uint32_t, std::vector<uint8_t>> stored;
};

TEST_F(HexFile, ReaderCases) {
  const std::vector<uint8_t> abcd = {0xAB, 0xCD, 0xEF, 0x01};
  // The "lower case" record checksums as 04+00+10+00+AB+CD+EF+01 = 0x27C. The low byte is 0x7C,
  // and its two's complement is 0x84. In "count 00 stores nothing" the fields sum to 0x10, so F0
  // is right and F1 is not.
  const std::vector<ReadCase> cases = {
      {"empty file", "", "OK", false, {}},
      {"only empty lines", "\r\n\r\n\r\n", "OK", false, {}},
      {"CRLF", Data(0x10, abcd) + "\r\n" + Data(0x20, {7}) + "\r\n" + kEnd + "\r\n", "OK", false,
       {{0x10, abcd}, {0x20, {7}}}},
      {"LF alone", Data(0x10, abcd) + "\n" + Data(0x20, {7}) + "\n" + kEnd + "\n", "OK", false,
       {{0x10, abcd}, {0x20, {7}}}},
      {"CR alone", Data(0x10, abcd) + "\r" + Data(0x20, {7}) + "\r" + kEnd + "\r", "OK", false,
       {{0x10, abcd}, {0x20, {7}}}},
      {"lower case", ":04001000abcdef0184\r\n", "OK", false, {{0x10, abcd}}},
      {"no end record", Data(0x100, {1, 2}), "OK", false, {{0x100, {1, 2}}}},
      {"lines after the end record", Data(0, {9}) + "\r\n" + kEnd + "\r\nnot hex\r\n:zz\r\n" +
           Data(1, {1}),
       "OK", false, {{0, {9}}}},
      {"the end record's own fields are not examined", ":FFFFFF01\r\n" + Data(0, {1}), "OK",
       false, {}},
      {"Ctrl-Z ends the file", Data(0, {5}) + "\r\n\x1A" + "garbage\r\n" + Data(1, {1}), "OK",
       false, {{0, {5}}}},
      {"text before Ctrl-Z is a line", Data(0, {5}) + "\x1A" + "garbage", "OK", false,
       {{0, {5}}}},
      {"count 00 stores nothing", ":00001000F0\r\n", "OK", false, {}},
      {"count 00 still has its checksum tested", ":00001000F1\r\n", kHexChecksumError, false, {}},
      {"characters after the checksum", Data(0, {1, 2}) + "junk\r\n", "OK", false,
       {{0, {1, 2}}}},
      {"types 03 and 05 are skipped unchecked", ":04000003XYZ\r\n:0400000500\r\n" + Data(0, {4}),
       "OK", false, {{0, {4}}}},
      {"bytes at DeviceSize and above are kept", Data(0x6000, {1, 2, 3}), "OK", false,
       {{0x6000, {1, 2, 3}}}},
      {"not a record", Data(0, {1}) + "\r\n\r\nxyz\r\n" + Data(1, {2}), kHexFormatError, false,
       {{0, {1}}}},
      {"0x7FF8 overflow keeps 8 bytes", Data(0x7FF8, Bytes(0x40, 16)), kHexRangeError, false,
       {{0x7FF8, Bytes(0x40, 8)}}},
      {"data record at 0x8000", Data(0x8000, {1}), kHexRangeError, false, {}},
      {"bad checksum after good records",
       Data(0, {1, 2}) + "\r\n" + Data(2, {3, 4}) + "\r\n" + Data(4, {5, 6}, 1) + "\r\n" +
           Data(6, {7}),
       kHexChecksumError, false, {{0, {1, 2, 3, 4, 5, 6}}}},
      // Extended addresses.
      {"linear base 0 loads as before", ":020000040000FA\r\n" + Data(0, abcd), "OK", false,
       {{0, abcd}}},
      {"segment base", HexRecord(2, 0, {0x07, 0x00}) + "\r\n" + Data(0x10, {1, 2}), "OK", false,
       {{0x7010, {1, 2}}}},
      {"linear base 0x10000 is out of range", HexRecord(4, 0, {0, 1}) + "\r\n" + Data(0, {1}),
       kHexRangeError, false, {}},
      {"segment base 0x1000 gives 0x10000", HexRecord(2, 0, {0x10, 0}) + "\r\n" + Data(0, {1}),
       kHexRangeError, false, {}},
      {"a later base replaces the earlier one",
       HexRecord(4, 0, {0, 1}) + "\r\n" + HexRecord(4, 0, {0, 0}) + "\r\n" + Data(8, {3}), "OK", false,
       {{8, {3}}}},
      {"a record crossing 0x8000 through its base",
       HexRecord(2, 0, {0x07, 0xFF}) + "\r\n" + Data(0x0008, Bytes(0x40, 16)), kHexRangeError,
       false, {{0x7FF8, Bytes(0x40, 8)}}},
      {"the highest linear base",
       HexRecord(4, 0, {0xFF, 0xFF}) + "\r\n" + Data(0xFFFF, {1, 2, 3}), kHexRangeError, false,
       {}},
      {"bad checksum on an address record", HexRecord(4, 0, {0, 0}, 1) + "\r\n" + Data(0, {1}),
       kHexChecksumError, false, {}},
      // The whole byte is summed: a sum off in its top bit alone is wrong too.
      {"a checksum off by 0x80", Data(0x10, {1, 2}, 0x80), kHexChecksumError, false, {{0x10, {1, 2}}}},
      {"an address record's checksum off by 0x80", HexRecord(4, 0, {0, 0}, 0x80) + "\r\n" + Data(0, {1}),
       kHexChecksumError, false, {}},
      {"address record of the wrong length", HexRecord(4, 0, {0, 0, 0}) + "\r\n" + Data(0, {1}),
       kHexFormatError, false, {}},
      // Fields that are not hexadecimal.
      {"bad data byte keeps the bytes before it", ":0300000001G2FF00\r\n",
       "'$G2' is not a valid integer value", true, {{0, {1}}}},
      {"record cut short before a byte", ":03000000010203\r\n",
       "'$' is not a valid integer value", true, {{0, {1, 2, 3}}}},
      {"record cut short inside a byte", ":030000000102030\r\n",
       "'$0' is not a valid integer value", true, {{0, {1, 2, 3}}}},
      {"a colon alone", ":\r\n", "'$' is not a valid integer value", true, {}},
      {"bad address", ":0100X00000FF\r\n", "'$00X0' is not a valid integer value", true, {}},
      {"a sign is not a digit", ":01000000+1FE\r\n", "'$+1' is not a valid integer value", true,
       {}},
  };
  // Each case starts from a fully erased buffer and the "unset" sentinel, so bytes stored by an
  // earlier case cannot pass a later one.
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EraseWholeBuffer();
    ResultMessage = "unset";
    // ThrownMessage gives an empty string when the load throws nothing, so a non-throwing case is
    // checked against "".
    const std::string thrown = ThrownMessage([&] { Load(c.text); });
    EXPECT_EQ(thrown, c.throws ? c.result : "");
    // When the load throws, ResultMessage must stay "unset". The error reaches the caller only as
    // the exception.
    EXPECT_EQ(ResultMessage, c.throws ? "unset" : c.result);
    ExpectBuffer(c.stored);
  }
}

// The reader takes no more of the file than the lines up to a bad record,
// and says which line that was.
TEST_F(HexFile, LoadStopsReadingAtTheFirstBadRecord) {
  // The third record has a bad checksum, so a correct reader stops there after storing the bytes
  // 1, 2 and 3.
  std::string text = Data(0, {1}) + "\r\n" + Data(1, {2}) + "\r\n" + Data(2, {3}, 1) + "\r\n";
  while (text.size() < 4 * LineReader::kChunkBytes) text += Data(0x100, Bytes(0, 16)) + "\r\n";
  HexFilename = dir / "big.hex";
  WriteBytes(HexFilename, text);
  // The test opens the file itself so that it can check the descriptor's position after reading.
  const FileHandle file = OpenForReading(HexFilename);
  LineReader lines(file.get());
  // The file is padded to four chunks so that reading past the bad line would show in the offset.
  ReadHexLines(lines);
  EXPECT_EQ(ResultMessage, kHexChecksumError);
  EXPECT_EQ(lines.LineNumber(), 3u);
  EXPECT_EQ(::lseek(file.get(), 0, SEEK_CUR), static_cast<off_t>(LineReader::kChunkBytes));
  ExpectBuffer({{0, {1, 2, 3}}});

  // The second load only lays bytes over the buffer. Address 0 becomes 7, while 2 and 3 left by
  // the first load stay at addresses 1 and 2.
  ReadHexText(Data(0, {7}) + "\r\n" + kEnd + "\r\n");  // the same reader, from memory
  EXPECT_EQ(ResultMessage, "OK");
  ExpectBuffer({{0, {7, 2, 3}}});
}

// The second load replaces only address 0. The rest of the first record and the byte at 0x800
// remain.
TEST_F(HexFile, LoadIsLaidOverTheBuffer) {
  Load(Data(0, Bytes(0x10, 16)) + "\r\n" + Data(0x800, {0xAA}));
  Load(Data(0, {0x55}));
  EXPECT_EQ(ResultMessage, "OK");
  ExpectBuffer({{0, {0x55}}, {1, Bytes(0x11, 15)}, {0x800, {0xAA}}});
}

TEST_F(HexFile, UnreadableFilesThrowTheRunTimeMessage) {
  struct Case { std::string path; std::string message; };
  WriteBytes(dir / "plain", "");
  // The empty path gives the same message as a missing file. Each failure throws before any result
  // is set.
  const Case cases[] = {{dir / "missing.hex", "File not found"},
                        {dir / "plain/below.hex", "I/O error 20 (Not a directory)"},
                        {"", "File not found"},
                        {dir.path().string(), "I/O error 21 (Is a directory)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HexFilename = c.path;
    EXPECT_EQ(ThrownMessage(ReadHexFile), c.message);
    EXPECT_EQ(ResultMessage, "unset");
  }
}

TEST_F(HexFile, WriterCoversTheDeviceIn16ByteRecords) {
  DeviceType = kAt89C1051;
  SetDeviceSize();
  for (unsigned i = 0; i < 16; ++i) ProgramBuffer[0x10 + i] = static_cast<uint16_t>(i);
  ProgramBuffer[0x3FF] = 0xAB;
  // 0x400 is one past the last cell of the 1 KB device, so the writer must leave it out.
  ProgramBuffer[0x400] = 0x12;  // beyond the device: not written
  HexFilename = dir / "out.hex";
  WriteHexFile();
  EXPECT_EQ(ResultMessage, "OK");

  const std::string text = ReadBytes(HexFilename);
  std::vector<std::string> lines;
  // The text is split on CRLF, and the test fails if any line lacks one.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "line without CRLF";
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  // 0x400 / 16 = 64 data records, plus the end record.
  ASSERT_EQ(lines.size(), 65u);
  // The first LF is preceded by a CR, so no line ends in a bare LF.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  EXPECT_EQ(lines[0], ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00");
  // The bytes 0..15 sum to 0x78. Adding count 0x10 and address byte 0x10 gives 0x98, and the two's
  // complement is 0x68.
  EXPECT_EQ(lines[1], ":10001000000102030405060708090A0B0C0D0E0F68");
  EXPECT_EQ(lines[2], ":10002000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFE0");
  // The record at 0x3F0 holds 15 erased bytes and 0xAB: 0x10+0x03+0xF0+15×0xFF+0xAB = 0x109F, so
  // the checksum is 0x61.
  EXPECT_EQ(lines[63], ":1003F000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFAB61");
  EXPECT_EQ(lines[64], ":00000001FF");
  // For an all-0xFF buffer the second record's checksum is F0.
  ProgramBuffer.fill(kErasedCell);
  WriteHexFile();
  // Each record line is 43 characters plus CRLF, so the second record starts at offset 45. Its
  // fields sum to 0x10+0x10+16×0xFF = 0x1010, whose low byte 0x10 complements to F0.
  EXPECT_EQ(ReadBytes(HexFilename).substr(45, 45),
            ":10001000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF0\r\n");
}

void FillPattern(uint32_t size) {
  // The pattern varies with both the low and high address bytes, so a record written or read at
  // the wrong address shows up. For example, 0x101 gives (0x707 + 1) & 0xFF = 0x08.
  for (uint32_t a = 0; a < size; ++a) ProgramBuffer[a] = static_cast<uint16_t>((a * 7 + (a >> 8)) & 0xFF);
}

TEST_F(HexFile, RoundTripThroughWriterAndReader) {
  DeviceType = kAt89C51RC;
  SetDeviceSize();
  FillPattern(DeviceSize);
  const std::vector<uint16_t> before(ProgramBuffer.begin(), ProgramBuffer.end());
  HexFilename = dir / "round.hex";
  WriteHexFile();
  // Zero is not the erased value, so every cell must come back from the file, erased ones
  // included.
  ProgramBuffer.fill(0);
  ReadHexFile();
  EXPECT_EQ(ResultMessage, "OK");
  EXPECT_TRUE(std::equal(before.begin(), before.end(), ProgramBuffer.begin()));
}

// The sdcc output and the binary image srec_cat made of it live in fixtures/.
TEST_F(HexFile, ReadsCompilerOutputToTheBytesAnotherToolSees) {
  // ZANTU_TEST_DATA is the directory that holds the fixtures, taken from the build.
  const std::string fixtures = std::string(ZANTU_TEST_DATA) + "/fixtures/";
  const std::string image = ReadBytes(fixtures + "blink.bin");
  ASSERT_GT(image.size(), 100u);
  HexFilename = fixtures + "blink.ihx";
  ReadHexFile();
  EXPECT_EQ(ResultMessage, "OK");
  // The compiled image must land at address 0, with every cell past it left erased.
  std::map<uint32_t, std::vector<uint8_t>> expected{{0, std::vector<uint8_t>(image.begin(), image.end())}};
  ExpectBuffer(expected);
}

TEST_F(HexFile, AnotherToolReadsWhatTheWriterWrote) {
  ZANTU_SKIP_WITHOUT_TOOL("srec_cat", "srecord");
  DeviceType = kAt89C55;
  SetDeviceSize();
  FillPattern(DeviceSize);
  HexFilename = dir / "out.hex";
  WriteHexFile();
  const std::string bin = dir / "out.bin";
  // The paths are quoted because the temporary directory's path goes through the shell.
  const std::string command = "srec_cat '" + HexFilename + "' -intel -o '" + bin + "' -binary";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string image = ReadBytes(bin);
  // The image must be exactly DeviceSize bytes and must match the buffer byte by byte.
  ASSERT_EQ(image.size(), DeviceSize);
  for (uint32_t a = 0; a < DeviceSize; ++a)
    ASSERT_EQ(static_cast<uint8_t>(image[a]), ProgramBuffer[a]) << "address " << a;
}

TEST_F(HexFile, FailedSaveKeepsTheOldFileAndLeavesNoTemporary) {
  DeviceType = kAt89C1051;
  SetDeviceSize();
  HexFilename = dir / "keep.hex";
  WriteBytes(HexFilename, "old contents\r\n");

  // A write that runs out of room halfway: the file-size limit stands in for
  // a full disk, which file permissions cannot do for root.
  struct sigaction ignore {}, previous {};
  // With SIGXFSZ ignored, exceeding the size limit makes the write fail with EFBIG instead of
  // ending the test process.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // A full save of the 1 KB device is 64 × 45 + 13 = 2893 bytes, so a 1000-byte limit cuts it
  // short partway.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string message = ThrownMessage(WriteHexFile);
  // The limit and signal handler are restored before any expectation, so a failure cannot leave
  // them on for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(message, HexFilename + ": I/O error 27 (File too large)");
  EXPECT_EQ(ReadBytes(HexFilename), "old contents\r\n");
  // A single entry means only keep.hex remains: the failed save left no temporary file beside it.
  EXPECT_EQ(dir.EntryCount(), 1u);
  EXPECT_EQ(ResultMessage, "unset");

  struct Case { std::string path; std::string message; };
  const Case cases[] = {{dir / "no-such-dir/x.hex", "File not found"},
                        {dir / "keep.hex/x.hex", "I/O error 20 (Not a directory)"},
                        {"", "File not found"},
                        {dir.path().string(), "I/O error 21 (Is a directory)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HexFilename = c.path;
    // Write errors are prefixed with the path, except for the empty path, whose message stands
    // alone.
    EXPECT_EQ(ThrownMessage(WriteHexFile), c.path.empty() ? c.message : c.path + ": " + c.message);
  }
  EXPECT_EQ(ReadBytes(dir / "keep.hex"), "old contents\r\n");
  EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(HexFilePaths, NameAndDirectoryParts) {
  struct Case { const char* path; const char* name; const char* directory; };
  const Case cases[] = {{"/home/u/prog.hex", "prog.hex", "/home/u/"},
                        {"prog.hex", "prog.hex", ""},
                        {"/prog.hex", "prog.hex", "/"},
                        {"/home/u/", "", "/home/u/"},
                        {"a\\b:c.hex", "a\\b:c.hex", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileNamePart(c.path), c.name);
    EXPECT_EQ(DirectoryPart(c.path), c.directory);
  }
  ResetHexState();
  FilePath = "/old/";
  GetFilePath();
  // With no current file, GetFilePath leaves FilePath unchanged.
  EXPECT_EQ(FilePath, "/old/");  // no current file: the dialogs keep their directory
  HexFilename = "/data/x.hex";
  GetFilePath();
  EXPECT_EQ(FilePath, "/data/");
  // ResetHexState clears both the current file name and the remembered directory.
  ResetHexState();
  EXPECT_EQ(HexFilename, "");
  EXPECT_EQ(FilePath, "");
}

}  // namespace
}  // namespace zantu
