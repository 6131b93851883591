// SPDX-License-Identifier: GPL-2.0-or-later
// zantu-cli with "-" for standard input and output, devices as outputs, and
// bad records named by their line: run through a shell, as a user would.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tool_check.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace zantu {
namespace {

namespace fs = std::filesystem;

using testing::HexDataLine;
using testing::TempDir;

class CliStreams : public ::testing::Test {
 protected:
  // Builds every path inside the per-test temporary directory, so the files of one test never meet
  // another's.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& text) const {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned and read back.
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // zantu-cli on the simulated board with the chip file `chip`, then `rest`.
  std::string Cli(const std::string& device, const std::string& chip, const std::string& rest) const {
    // ZANTU_CLI is the path of the built program; the chip file `chip` lives in the test
    // directory, so the tests below reuse a chip across commands by passing the same name.
    return std::string(ZANTU_CLI) + " -d " + device + " -p sim --sim-chip " + Path(chip) + " " + rest;
  }
  // Runs `command` in a shell with standard error into err.txt; the exit status.
  int Shell(const std::string& command) const {
    // The parentheses group the whole pipeline, so standard error from every part lands in
    // err.txt, and each call overwrites the file. The shell reports only the last command of a
    // pipeline, so a failed read on the left shows only through what the right side then does.
    const int status = std::system(("(" + command + ") 2>" + Path("err.txt")).c_str());
    // std::system returns a wait status; a command killed by a signal has no exit code and comes
    // back as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return Read(Path("err.txt")); }

  TempDir temp_;
  // Declared after temp_, so it is initialised from a directory that already exists.
  fs::path dir_ = temp_.path();
};

TEST_F(CliStreams, DashIsStandardOutputForReadAndStandardInputForProgramAndVerify) {
  std::string image;
  // One record per 16 bytes from 0x000 to 0x7F0 with three data bytes: the address's low byte, its
  // high byte plus one, and 0x5A. For a = 0x110 these are 0x10, 0x02, 0x5A.
  for (unsigned a = 0; a < 0x800; a += 16) image += HexDataLine(a, {static_cast<uint8_t>(a), static_cast<uint8_t>((a >> 8) + 1), 0x5A});
  // The end-of-file record of Intel HEX closes the image, with CRLF line ends like the data
  // records.
  const std::string input = Write("image.hex", image + ":00000001FF\r\n");
  // Writes the image into chip "a" from a path, giving the source chip for the pipe below.
  ASSERT_EQ(Shell(Cli("AT89C2051", "a", "-q program " + input) + " >" + Path("out.txt")), 0) << Err();

  // One chip copied to another through a pipe, then checked against the file.
  ASSERT_EQ(Shell(Cli("AT89C2051", "a", "read -o -") + " | " + Cli("AT89C2051", "b", "program -") +
                  " >" + Path("out.txt")),
            0)
      << Err();
  EXPECT_EQ(Read(Path("out.txt")), "Programming/Verify OK\n");
  // Checks chip "b", which was programmed from the pipe, against the original file.
  EXPECT_EQ(Shell(Cli("AT89C2051", "b", "verify " + input) + " >" + Path("out.txt")), 0) << Err();
  EXPECT_EQ(Shell("cat " + input + " | " + Cli("AT89C2051", "b", "verify -") + " >" + Path("out.txt")), 0);
  // out.txt holds only the output of the last verify, since each redirect replaces it.
  EXPECT_EQ(Read(Path("out.txt")), "Verify OK\n");

  // The other formats take the same ways, named with -f.
  for (const char* format : {"bin", "srec"}) {
    SCOPED_TRACE(format);
    // The spaces on both sides let the option sit before any command text.
    const std::string f = std::string(" -f ") + format + " ";
    // Each format programs a fresh chip file named after the format, so a chip made through srec
    // is not the one made through bin.
    ASSERT_EQ(Shell(Cli("AT89C2051", "a", f + "read -o -") + " | " + Cli("AT89C2051", format, f + "program -") +
                    " >" + Path("out.txt")),
              0)
        << Err();
    // No -f here: the Intel HEX file on standard input must match a chip that was filled through
    // the other format.
    EXPECT_EQ(Shell("cat " + input + " | " + Cli("AT89C2051", format, "verify -") + " >" + Path("out.txt")), 0)
        << Err();
    EXPECT_EQ(Read(Path("out.txt")), "Verify OK\n");
  }
  const std::string bad = Write("bad.s19", "S1050010ABCD72\r\nS1050020ABCD71\r\n");
  EXPECT_EQ(Shell(Cli("AT89C2051", "a", "-f srec verify - <" + bad)), 3);
  EXPECT_EQ(Err(), "zantu-cli: standard input:2: Data Checksum Error . . .\n");

  // Another tool reads the standard output.
  ZANTU_SKIP_WITHOUT_TOOL("srec_cat", "srecord");
  // srec_cat takes the Intel HEX read from standard input and writes a flat binary image.
  ASSERT_EQ(Shell(Cli("AT89C2051", "a", "read -o -") + " | srec_cat - -intel -o " + Path("x.bin") +
                  " -binary"),
            0)
      << Err();
  const std::string bin = Read(Path("x.bin"));
  ASSERT_EQ(bin.size(), 2048u);
  for (unsigned a = 0; a < 0x800; a += 16) {
    // The cast keeps only the low byte of the address, as the first data byte of each record was
    // built.
    EXPECT_EQ(static_cast<uint8_t>(bin[a]), a & 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bin[a + 2]), 0x5A);
    // Byte a + 3 was never written, and it reads back as 0xFF.
    EXPECT_EQ(static_cast<uint8_t>(bin[a + 3]), 0xFF);
  }
}

TEST_F(CliStreams, BadRecordIsNamedByItsLine) {
  std::string text;
  for (unsigned line = 1; line < 3000; ++line) text += HexDataLine((line * 16) & 0x7FFF, {static_cast<uint8_t>(line)});
  text += HexDataLine(0x10, {0x12, 0x34}, 1);  // line 3000
  for (unsigned line = 0; line < 100; ++line) text += "not even a record\r\n";
  const std::string bad = Write("deep.hex", text);

  // Given by path, the file is named by that path in the message.
  EXPECT_EQ(Shell(Cli("AT89C51", "c", "verify " + bad)), 3);
  EXPECT_EQ(Err(), "zantu-cli: " + bad + ":3000: Data Checksum Error . . .\n");
  EXPECT_EQ(Shell(Cli("AT89C51", "c", "program - <" + bad)), 3);
  EXPECT_EQ(Err(), "zantu-cli: standard input:3000: Data Checksum Error . . .\n");
  // Two good records, then a third whose text holds a character that is not hexadecimal.
  const std::string field = Write("field.hex", HexDataLine(0, {1}) + HexDataLine(1, {2}) + ":01000200Z1FF\r\n");
  EXPECT_EQ(Shell(Cli("AT89C51", "c", "verify " + field)), 3);
  EXPECT_EQ(Err(), "zantu-cli: " + field + ":3: '$Z1' is not a valid integer value\n");
}

TEST_F(CliStreams, ReadIntoADeviceNodeLeavesTheDevice) {
  // mknod of character devices needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "mknod needs root";
  const std::string null = Path("null");
  const std::string full = Path("full");
  // Character device 1,3 is the kernel's null device and 1,7 its full device, on which writes fail
  // with "no space".
  ASSERT_EQ(::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);

  EXPECT_EQ(Shell(Cli("AT89C2051", "a", "read -o " + null) + " >" + Path("out.txt")), 0) << Err();
  // Output that fails on the device gives status 3 and the device's path in the message.
  EXPECT_EQ(Shell(Cli("AT89C2051", "a", "read -o " + full) + " >" + Path("out.txt")), 3);
  EXPECT_EQ(Err(), "zantu-cli: " + full + ": Disk full\n");
  // The chip file too is written through the device, as a shell redirect would.
  EXPECT_EQ(Shell(std::string(ZANTU_CLI) + " -d AT89C2051 -p sim --sim-chip " + null + " blank >" + Path("out.txt")),
            3)
      << "an empty chip file is refused";
  // The nodes are still character devices, so the output was written through them and not replaced
  // by a regular file.
  for (const std::string& node : {null, full}) {
    struct stat st {};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << node;
  }
  // The count also shows that the tool left no temporary files beside its outputs.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 5)
      << "null, full, the chip file, out.txt and err.txt; nothing else";
}

}  // namespace
}  // namespace zantu
