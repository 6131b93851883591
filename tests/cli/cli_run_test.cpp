// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the zantu-cli program against the simulated board and checks what a
// user or a script sees: standard output, standard error, exit status, files.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/cli_folder.h"
#include "tests/support/test_files.h"
#include "tests/tool_check.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "hw/port.h"
#include "hw/port_lock.h"
#include "cli/run.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "sim/board.h"

extern char** environ;

namespace zantu {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

using testing::HexDataLine;
using testing::kHexEndLine;

std::string CommandLine(const std::vector<std::string>& args) {
  std::string joined;
  for (const std::string& a : args) joined += a + " ";
  return joined;
}

std::vector<uint8_t> Counting(size_t n, uint8_t first) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

class CliRun : public CliFolder {
 protected:
  // Standard input is /dev/null and both outputs are files, so the program
  // sees no terminal (and draws no progress bar).
  // With `terminal`, standard error goes to that terminal instead; with
  // `output`, standard output goes to that file (and `out` stays empty).
  Outcome Cli(const std::vector<std::string>& args, const char* terminal = nullptr,
              const char* output = nullptr) const {
    return Spawn(ZANTU_CLI, args, terminal, output);
  }

  // `program` (a path, or a name looked up on PATH) with `args`, as Cli.
  Outcome Spawn(const std::string& program, const std::vector<std::string>& args,
                const char* terminal = nullptr, const char* output = nullptr) const {
    const std::string out = output != nullptr ? output : Path("stdout.txt");
    const std::string err = Path("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (terminal != nullptr)
      posix_spawn_file_actions_addopen(&actions, 2, terminal, O_RDWR | O_NOCTTY, 0);
    else
      posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    std::string name = program;
    argv.push_back(name.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Outcome run;
    int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << program;
      return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (output == nullptr) run.out = ReadFile(out);
    if (terminal == nullptr) run.err = ReadFile(err);
    return run;
  }

  // Runs with standard error on a pseudo-terminal; `shown` gets the lines
  // the terminal ends up showing (the last redraw of each).
  Outcome CliOnTerminal(const std::vector<std::string>& args, std::vector<std::string>& shown) const {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    if (master < 0) return {};
    grantpt(master);
    unlockpt(master);
    const std::string slave = ptsname(master);
    // Held open here too, so the output stays readable after the program ends.
    int slaveFd = open(slave.c_str(), O_RDWR | O_NOCTTY);
    Outcome run = Cli(args, slave.c_str());
    // Blocking reads: once no one holds the terminal open, the master hands
    // over what is still buffered and then fails with EIO.
    close(slaveFd);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(master, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(master);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      while (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t redraw = line.find_last_of('\r');
      shown.push_back(redraw == std::string::npos ? line : line.substr(redraw + 1));
    }
    return run;
  }

};

TEST_F(CliRun, ProgramsThenVerifiesAcrossRuns) {
  const std::string image = Write("image.hex", HexDataLine(0x0000, Counting(16, 0x10)) +
                                                   HexDataLine(0x07F0, Counting(16, 0xA0)) + kHexEndLine);
  // Same as image but 0x07F5 holds 0x00 where the chip has 0xA5.
  std::vector<uint8_t> changed = Counting(16, 0xA0);
  changed[5] = 0x00;
  const std::string other =
      Write("other.hex", HexDataLine(0x0000, Counting(16, 0x10)) + HexDataLine(0x07F0, changed) + kHexEndLine);

  Outcome run = Cli(Sim("AT89C2051", {"blank"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Blank Check O.K\n");
  EXPECT_EQ(run.err, "");

  run = Cli(Sim("AT89C2051", {"program", image}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Programming/Verify OK\n");
  EXPECT_EQ(run.err, "");  // no progress bar, no warning

  run = Cli(Sim("at89c2051", {"verify", image}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Verify OK\n");

  // A failed check's report is the failure's message: on standard error.
  run = Cli(Sim("AT89C2051", {"verify", other}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Buffer Verify Error @ Address  07F5\nData Read  =  A5\nProg Data   =  00\n");

  run = Cli(Sim("AT89C2051", {"blank"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Blank Check Error @ Address  0000\nData Read  =  10\n");

  // Without the chip file every run starts from a blank chip.
  run = Cli({"-d", "AT89C2051", "-p", "sim", "verify", image});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Buffer Verify Error @ Address  0000\nData Read  =  FF\nProg Data   =  10\n");
}

TEST_F(CliRun, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
  const std::string image = Write("image.hex", HexDataLine(0x0000, Counting(16, 0x10)) + kHexEndLine);
  std::vector<std::string> shown;
  Outcome run = CliOnTerminal(Sim("AT89C2051", {"program", image}), shown);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Programming/Verify OK\n");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].rfind("Programming", 0), 0u) << shown[0];
  EXPECT_NE(shown[0].find("0700-07FF 100%"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[1].rfind("Verifying", 0), 0u) << shown[1];
  EXPECT_NE(shown[1].find("0700-07FF 100%"), std::string::npos) << shown[1];

  shown.clear();
  run = CliOnTerminal(Sim("AT89C2051", {"-q", "verify", image}), shown);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Verify OK\n");
  EXPECT_TRUE(shown.empty()) << shown[0];
}

TEST_F(CliRun, ExitStatusesNameTheFault) {
  const std::string checksum =
      Write("checksum.hex", HexDataLine(0, {1, 2}) + ":02001000AABB00\r\n" + kHexEndLine);
  const std::string format = Write("format.hex", "hello\r\n");
  const std::string range = Write("range.hex", HexDataLine(0x7FF8, Counting(16, 0)) + kHexEndLine);
  const std::string notHex = Write("nothex.hex", ":0Z000000\r\n");
  const std::string missing = Path("missing.hex");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errorText;  // on standard error
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, 2, "unknown option '--bogus'"},
      {{"-d", "AT89C51", "verify"}, 2, "verify needs a file"},
      {{"-d", "D87C52", "-p", "sim", "erase"}, 2, "the D87C52 is a one-time EPROM: it is erased under UV light"},
      {{"-d", "AT89C51", "-p", "AT89C51", "blank"}, 2,
       "'AT89C51' is a device, not a port: choose the device with -d AT89C51"},
      {Sim("AT89C51", {"program", Write("empty.hex", kHexEndLine)}), 3, "no data in " + Path("empty.hex") + " ("},
      {Sim("AT89C1051", {"program", Write("above.hex", HexDataLine(0x0400, {1}) + kHexEndLine)}), 3,
       "no data in " + Path("above.hex") + " for the AT89C1051"},
      {Sim("AT89C51", {"verify", Write("bad.s19", "S1040000AA00\r\n")}), 3,
       "bad.s19:1: Data Checksum Error . . ."},
      {{"-d", "AT89C2051", "-l", "isp", "lock"}, 2,
       "AT89C2051 has the lock features: 1, 2"},
      {{"-d", "AT89C51", "-p", "sim", "lock"}, 2, "No Lock Bit is Selected"},
      {Sim("AT89C51", {"program", missing}), 3, missing + ": File not found"},
      {Sim("AT89C51", {"program", checksum}), 3, checksum + ":2: Data Checksum Error . . ."},
      {Sim("AT89C51", {"verify", format}), 3, format + ":1: Invalid Hex File Format . . ."},
      {Sim("AT89C51", {"program", range}), 3, range + ":1: Address out of range . . ."},
      {Sim("AT89C51", {"program", notHex}), 3, notHex + ":1: '$0Z' is not a valid integer value"},
      {{"-d", "AT89C51", "-p", "sim", "--trace", Path("no/such/dir/t.txt"), "blank"}, 3,
       "no/such/dir/t.txt: "},
      {{"-d", "AT89C51", "-p", "sim", "read", "-o", Path("no/such/dir/out.hex")}, 3,
       "no/such/dir/out.hex: "},
      {{"-d", "AT89C51", "-p", "0x3bc", "blank"}, 4, "Cannot open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLine(c.args));
    Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("zantu-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.errorText), std::string::npos) << run.err;
    // A file that cannot be used never reaches the chip.
    EXPECT_FALSE(fs::exists(Path("chip")));
  }
}

TEST_F(CliRun, OutputThatCannotBeWrittenIsNoSuccess) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const std::string image = Write("image.hex", HexDataLine(0, {0x12}) + kHexEndLine);
  const Case cases[] = {
      {Sim("AT89C51", {"signature"}), 3},
      {Sim("AT89C51", {"blank"}), 3},
      {{"devices"}, 3},
      {{"--version"}, 3},
      {Sim("AT89C51", {"read"}), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLine(c.args));
    Outcome run = Cli(c.args, nullptr, "/dev/full");
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find("standard output: Disk full"), std::string::npos) << run.err;
  }
}

TEST_F(CliRun, APortThatAnotherProgramDrivesIsAPortErrorNamingIt) {
  HwLock held = TakePortLock(kLpt3Base);
  Outcome run = Cli({"-d", "AT89C51", "-p", "lpt3", "blank"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.out, "");
  const std::string inUse = "zantu-cli: LPT3 (0x3BC) is in use by " + std::string(program_invocation_short_name) +
                            " (PID " + std::to_string(getpid()) + "); wait for it to finish. ";
  EXPECT_EQ(run.err.rfind(inUse, 0), 0u) << run.err;
  // The way out in this tool's terms, never a menu.
  EXPECT_NE(run.err.find("--port sim"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("'zantu-cli ports'"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("menu"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("模拟编程器"), std::string::npos) << run.err;
}

TEST_F(CliRun, ATraceThatCannotBeWrittenIsAFileError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Outcome run = Cli(Sim("AT89C51", {"--trace", "/dev/full", "blank"}));
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("/dev/full: Disk full"), std::string::npos) << run.err;
}

// The waveform to a file with -v naming it and its size, to standard output,
// and never where a read's output goes.
TEST_F(CliRun, WaveformGoesToItsFileOrStandardOutputAndVerboseGivesItsSize) {
  Outcome run = Cli(Sim("AT89C2051", {"-v", "--vcd", Path("run.vcd"), "blank"}));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string vcd = ReadFile(Path("run.vcd"));
  EXPECT_NE(vcd.find("$timescale 1us $end"), std::string::npos);
  EXPECT_NE(vcd.find("$scope module chip $end"), std::string::npos);
  EXPECT_NE(run.err.find("zantu-cli: waveform: " + Path("run.vcd") + ", " + std::to_string(vcd.size()) +
                         " bytes\n"),
            std::string::npos)
      << run.err;

  // Standard output then carries the waveform alone; the report goes to standard error.
  run = Cli(Sim("AT89C2051", {"--vcd", "-", "blank"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("$version", 0), 0u);
  EXPECT_EQ(run.out.find("Blank Check O.K"), std::string::npos);
  EXPECT_EQ(run.err, "Blank Check O.K\n");

  run = Cli(Sim("AT89C2051", {"--vcd", "-", "read"}));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--vcd - and the read's output cannot both go to standard output"),
            std::string::npos)
      << run.err;
  // A waveform over the file being programmed would destroy it before it is read.
  const std::string image = Write("image.hex", HexDataLine(0, {0x12}) + kHexEndLine);
  for (const std::vector<std::string>& args :
       {Sim("AT89C2051", {"--vcd", image, "program", image}),
        Sim("AT89C2051", {"--vcd", Path("t.txt"), "--trace", Path("t.txt"), "blank"}),
        Sim("AT89C2051", {"--vcd", Path("chip"), "blank"})}) {
    run = Cli(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("name the same file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--vcd"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFile(image), HexDataLine(0, {0x12}) + kHexEndLine);
  run = Cli(Sim("AT89C2051", {"--vcd", Path("no/such/dir/run.vcd"), "blank"}));
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("no/such/dir/run.vcd: "), std::string::npos) << run.err;
}

// sigrok's VCD reader takes single-bit wires only: every bus must be there bit by bit.
TEST_F(CliRun, SigrokReadsTheWaveformAndListsItsSingleBitChannels) {
  if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "sigrok-cli is missing (Debian package sigrok-cli)";
  Outcome run = Cli(Sim("AT89C51", {"--vcd", Path("run.vcd"), "signature"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string listing = Path("channels.txt");
  const std::string command = "sigrok-cli -I vcd -i '" + Path("run.vcd") + "' --show > '" + listing + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(listing);
  const std::string channels = ReadFile(listing);
  for (const char* name : {"D0", "D7", "STROBE", "AUTOFEED", "INIT", "SELECT_IN", "BUSY", "VCC_ON", "VCC_6V5",
                           "VPP_ON", "VPP_12V75", "PULSE", "MODE1", "MODE6", "A0", "A15", "DATA0", "DATA7",
                           "DRIVE", "CHIP_D0", "CHIP_D7", "RULE"})
    EXPECT_NE(channels.find(std::string("- ") + name + ": logic"), std::string::npos) << name << "\n" << channels;
}

TEST_F(CliRun, VersionHelpAndDeviceList) {
  Outcome run = Cli({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "zantu-cli " ZANTU_PROJECT_VERSION "\n");

  run = Cli({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* command :
       {"read", "blank", "verify", "program", "lock", "signature", "devices", "detect", "compare"})
    EXPECT_NE(run.out.find("\n  " + std::string(command) + " "), std::string::npos) << command;

  run = Cli({"devices"});
  EXPECT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);  // heading
  for (const DeviceRow& row : DeviceTable) {
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream fields(line);
    std::string name;
    unsigned size = 0;
    fields >> name >> size;
    EXPECT_EQ(name, row.name);
    EXPECT_EQ(size, row.size);
  }
  EXPECT_FALSE(std::getline(lines, line));
}

// What the window's writer makes of the same buffer: the file laid over an
// erased buffer of the device.
std::string WindowHexText(uint16_t type, const std::string& input, const std::string& output) {
  ResetDataModel();
  DeviceType = type;
  SetDeviceSize();
  HexFilename = input;
  ReadHexFile();
  EXPECT_EQ(ResultMessage, kResultOk);
  HexFilename = output;
  WriteHexFile();
  return ReadFile(output);
}

TEST_F(CliRun, ReadWritesWhatTheWindowsWriterWrites) {
  const std::string image = Write("image.hex", HexDataLine(0x0100, Counting(16, 0x00)) +
                                                   HexDataLine(0x03F8, Counting(8, 0x80)) + kHexEndLine);
  ASSERT_EQ(Cli(Sim("AT89C1051", {"program", image})).status, 0);
  const std::string expected =
      WindowHexText(static_cast<uint16_t>(FindDeviceType("AT89C1051")), image, Path("expected.hex"));
  ASSERT_FALSE(expected.empty());

  Outcome run = Cli(Sim("AT89C1051", {"read", "-o", Path("out.hex")}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Data Reading Complete\n");
  EXPECT_EQ(ReadFile(Path("out.hex")), expected);

  // Without -o standard output carries the HEX text and nothing else.
  run = Cli(Sim("AT89C1051", {"read"}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

TEST_F(CliRun, WarnsAboutBytesAboveTheDevice) {
  // AT89C1051: 1 KB. 16 + 4 bytes lie above it, 4 inside.
  const std::string image =
      Write("big.hex", HexDataLine(0x0000, {1, 2, 3, 4}) + HexDataLine(0x0400, Counting(16, 0)) +
                           HexDataLine(0x7000, {5, 6, 7, 8}) + kHexEndLine);
  Outcome run = Cli(Sim("AT89C1051", {"program", image}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Programming/Verify OK\n");
  EXPECT_NE(run.err.find("warning: " + image + ": 20 bytes above the AT89C1051's 1024 bytes ignored"),
            std::string::npos)
      << run.err;
  // The bytes inside the device were programmed all the same.
  run = Cli(Sim("AT89C1051", {"verify", Write("inside.hex", HexDataLine(0, {1, 2, 3, 4}) + kHexEndLine)}));
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(CliRun, LockBitsReachTheChip) {
  const std::string image = Write("image.hex", HexDataLine(0, {0x12}) + kHexEndLine);
  Outcome run = Cli(Sim("AT89C2051", {"-l", "1,2", "program", image}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Programming/Verify OK\nLock Bits Programmed\n");

  const uint16_t s53 = static_cast<uint16_t>(FindDeviceType("AT89S53"));
  run = Cli({"-d", "AT89S53", "-p", "sim", "--sim-chip", Path("s53"), "-l", "isp,3", "lock"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Lock Bits are Programmed\n");

  ResetDataModel();
  sim::Board board;
  DeviceType = static_cast<uint16_t>(FindDeviceType("AT89C2051"));
  SetDeviceSize();
  board.Socket().LoadChipFile(Path("chip"));
  EXPECT_EQ(board.Socket().ChipLockBits(DeviceType), 0x03);
  DeviceType = s53;
  SetDeviceSize();
  board.Socket().LoadChipFile(Path("s53"));
  EXPECT_EQ(board.Socket().ChipLockBits(s53), 0x04);
  EXPECT_TRUE(board.Socket().ChipIspFuse(s53));
}

TEST_F(CliRun, TraceFileHasOneLinePerAccessWithRepeatsCollapsed) {
  // A failing check: the run still ends by giving the timer back.
  const std::string image = Write("image.hex", HexDataLine(0x0800, {0x00}) + kHexEndLine);
  Outcome run = Cli({"-d", "AT89C51", "-p", "sim", "--trace", Path("trace.txt"), "verify", image});
  EXPECT_EQ(run.status, 1) << run.err;

  const std::regex shape("([0-9]+) ([WR]) ([0-9A-F]{4}) ([0-9A-F]{2})( x([0-9]+))?");
  std::istringstream lines(ReadFile(Path("trace.txt")));
  std::string line;
  uint64_t lastMicros = 0;
  size_t count = 0, writes = 0, reads = 0, collapsed = 0;
  std::string first, last;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << "line " << count + 1 << ": " << line;
    uint64_t micros = std::stoull(m[1]);
    EXPECT_GE(micros, lastMicros) << line;
    lastMicros = micros;
    (m[2] == "W" ? writes : reads)++;
    if (m[5].matched) {
      EXPECT_GE(std::stoul(m[6]), 2u) << line;
      ++collapsed;
    }
    ++count;
    if (first.empty()) first = line;
    last = line;
  }
  EXPECT_GT(writes, 0u);
  EXPECT_GT(reads, 0u);  // the device bytes are shifted in through the status port
  EXPECT_GT(collapsed, 0u);
  // TimerInit takes the gate port first; TimerRestore reloads channel 2 last.
  EXPECT_NE(first.find(" R 0061 "), std::string::npos) << first;
  EXPECT_NE(last.find(" W 0042 00"), std::string::npos) << last;
}

TEST_F(CliRun, VerboseSaysWhatTheRunTalksToAndHowLongItsPulsesWere) {
  const std::string image = Write("image.hex", HexDataLine(0x0000, Counting(16, 0x10)) + kHexEndLine);
  Outcome run = Cli(Sim("AT89C52", {"-v", "program", image}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Programming/Verify OK\n");
  // The board's virtual clock times the run: the 10 ms erase pulse is the one
  // pulse held, a little longer than its 11930 ticks.
  const std::regex expected(
      "zantu-cli: port: simulated board\n"
      "zantu-cli: real-time priority: not used \\(no real port\\)\n"
      "zantu-cli: timer: the simulated board's interval timer \\(virtual clock\\)\n"
      "zantu-cli: program pulses timed: 1, the most stretched 10\\.0[0-9]{2} ms against 9\\.998 ms nominal "
      "\\(\\+[0-9]+ µs\\)\n"
      "zantu-cli: waits timed: [0-9]+, the most stretched [0-9.]+ ms against [0-9.]+ ms nominal "
      "\\(\\+[0-9]+ µs\\)\n");
  EXPECT_TRUE(std::regex_match(run.err, expected)) << run.err;
}

// A base below 0x100 (the system timer, the interrupt controllers) is never
// taken for a printer port, from the command line or anywhere else.
TEST_F(CliRun, BaseBelow0x100IsAPortError) {
  Outcome run = Cli({"-d", "AT89C51", "-p", "0x40", "blank"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.err.rfind("zantu-cli: Cannot use I/O base 0x40 as a printer port", 0), 0u) << run.err;
}

// reset idles the board and does nothing else: no device needed, nothing
// on standard output, and only the reset's control writes.
TEST_F(CliRun, ResetIdlesTheBoardAndNothingElse) {
  Outcome run = Cli({"-p", "sim", "--trace", Path("trace.txt"), "reset"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::istringstream lines(ReadFile(Path("trace.txt")));
  const std::regex write("[0-9]+ W (000[02]) ([0-9A-F]{2})(?: x([0-9]+))?");
  std::vector<std::string> controls;
  size_t data = 0;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, write)) continue;
    const size_t times = m[3].matched ? std::stoul(m[3]) : 1;
    if (m[1] == "0002") controls.insert(controls.end(), times, m[2]);
    else data += times;
  }
  EXPECT_EQ(controls, (std::vector<std::string>{"07", "07"}));
  EXPECT_EQ(data, 27u * 2) << "two shift-outs: the reset's, then Vcc off";

  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"-p", "0x37A", "reset"}, 4,
       "zantu-cli: Cannot use I/O base 0x37A as a printer port: it is the control register of LPT1, whose base is "
       "0x378."},
      {{"-d", "AT89C51", "-p", "0x27C", "blank"}, 4,
       "zantu-cli: Cannot use I/O base 0x27C as a printer port: it is the EPP data register of LPT2"},
      {{"-p", "0x2E9", "reset"}, 4, "zantu-cli: Cannot use I/O base 0x2E9 as a printer port: a printer port's base"},
      {{"-p", "sim", "-l", "1", "reset"}, 2, "zantu-cli: -l applies to program, lock and batch only"},
      {{"-p", "sim", "-F", "reset"}, 2, "zantu-cli: -F applies to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    Outcome refused = Cli(c.args);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(refused.err.rfind(c.says, 0), 0u) << refused.err;
    EXPECT_EQ(refused.out, "");
  }
}

}  // namespace
}  // namespace zantu

namespace zantu {
namespace {

// A chip file made for one device, used with another: the signature stops
// the run before anything is written, and -F goes on.
TEST_F(CliRun, ASignatureThatIsNotTheDevicesStopsTheRun) {
  const std::string image = Write("image.hex", HexDataLine(0x0000, Counting(16, 0x10)) + kHexEndLine);
  ASSERT_EQ(Cli(Sim("AT89S52", {"program", image})).status, 0);
  const std::string chip = ReadFile(Path("chip"));

  for (const char* command : {"program", "verify", "lock", "erase"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> rest = {command};
    if (std::string(command) == "program" || std::string(command) == "verify") rest.push_back(image);
    if (std::string(command) == "lock") rest = {"-l", "1", "lock"};
    Outcome run = Cli(Sim("AT89C51", rest));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The second group does not answer the first group's signature mode.
    EXPECT_EQ(run.err,
              "zantu-cli: no chip answers in the socket (signature FF FF FF, the AT89C51's is 1E 51 FF): "
              "is a chip seated, and is it an AT89C51? -F goes on anyway\n");
    EXPECT_EQ(ReadFile(Path("chip")), chip);
  }

  // With -F the run goes on: the AT89C51's sequence meets the AT89S52, which
  // the simulated board reports as the rules it breaks.
  Outcome run = Cli(Sim("AT89C51", {"-F", "program", image}));
  EXPECT_EQ(run.err.find("signature"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Program Verify Error"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("rules broken"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 5);

  // A chip of the same group answers with its own bytes.
  std::filesystem::remove(Path("chip"));
  ASSERT_EQ(Cli(Sim("AT89C52", {"program", image})).status, 0);
  run = Cli(Sim("AT89C51", {"verify", image}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "zantu-cli: signature 1E 52 FF is not the AT89C51's (1E 51 FF): wrong chip or wrong -d? -F goes on "
            "anyway\n");
  // Forced, the AT89C51's address 0 (high byte 0x10) reaches the AT89C52's 0x1000.
  run = Cli(Sim("AT89C51", {"--force", "verify", image}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Buffer Verify Error @ Address  0000\nData Read  =  FF\nProg Data   =  10\n");

  // Blank, read and signature do not check.
  EXPECT_EQ(Cli(Sim("AT89C51", {"signature"})).status, 0);
}

// Every device of the table from a chip file that names it, with no -d:
// the rules a foreign family's sequence breaks are not listed.
TEST_F(CliRun, DetectNamesTheChipOfEveryChipFile) {
  for (int type = 0; type < kDeviceCount; ++type) {
    const DeviceRow& device = DeviceTable[type];
    SCOPED_TRACE(device.name);
    const std::string chip =
        Write("chip", std::string("ZANTU SIMULATED CHIP 1\r\nDEVICE ") + device.name + "\r\nEND\r\n");
    const Outcome run = Cli({"-p", "sim", "--sim-chip", chip, "detect"});
    if (device.signature.count == 0) {  // the EPROMs
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.substr(0, 55), "unknown chip in the 40-pin socket: it answers 89 5" +
                                            std::string(device.size == 0x1000 ? "8" : "9") + " to ");
    } else {
      EXPECT_EQ(run.status, 0) << run.err;
      std::string bytes = SignatureText(device.signature);
      if (device.signature.count < 3) bytes.resize(bytes.size() - 2);  // no " -"
      EXPECT_EQ(run.out, std::string(device.name) + " (" + bytes + ") in the " + SocketName(device.socket) +
                             " socket\n");
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST_F(CliRun, DetectSaysWhatEachSequenceReadAndWhenNothingAnswers) {
  Outcome run = Cli({"-d", "AT89C52", "-p", "sim", "-v", "detect"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "AT89C52 (1E 52 FF) in the 40-pin socket\n");
  EXPECT_NE(run.err.find("zantu-cli: AT89C51 signature read (40-pin): 1E 52 FF\n"
                         "zantu-cli: AT89C52/AT89C55 signature read (40-pin): 1E 52 FF\n"
                         "zantu-cli: AT89S51/AT89S52/AT89C55WD/AT89C51RC signature read (40-pin): FF FF FF\n"
                         "zantu-cli: AT89C1051/AT89C1051U/AT89C2051/AT89C4051 signature read (20-pin): FF FF\n"
                         "zantu-cli: D87C51/D87C52 signature read (40-pin): 1E 52\n"
                         "zantu-cli: AT89S53/AT89S8252 signature read (40-pin, Vpp on): not run, no chip "
                         "answered as one of them without Vpp\n"),
            std::string::npos)
      << run.err;

  run = Cli({"-d", "D87C52", "-p", "sim", "detect"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "unknown chip in the 40-pin socket: it answers 89 59 to the D87C51/D87C52 signature read, and the "
            "device table has no device with these bytes\n");

  // No -d and no chip file: the socket is empty; so it is with no-chip.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-p", "sim", "detect"},
                                               {"-d", "AT89S53", "-p", "sim", "--sim-fault", "no-chip", "detect"}}) {
    SCOPED_TRACE(CommandLine(args));
    run = Cli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "no chip answers in the socket (every signature read gives all FF or all 00)\n");
  }
}

// Vpp rises (AUTOFEED, bit 1 of the control register, goes low) once in a
// detect of an AT89S53, from its own sequence, which runs last; never for
// any other chip or an empty socket.
TEST_F(CliRun, DetectRaisesVppOnlyToConfirmAnAT89S53) {
  Outcome last;
  auto vppRises = [&](const std::vector<std::string>& args) {
    std::vector<std::string> traced = {"-p", "sim", "--trace", Path("trace.txt")};
    traced.insert(traced.end(), args.begin(), args.end());
    last = Cli(traced);
    // Control-port writes: "<µs> W 0002 <value>[ x<repeats>]". A trace holds
    // millions of lines, so they are picked out by hand, not by a regex.
    std::istringstream lines(ReadFile(Path("trace.txt")));
    int rises = 0;
    bool vppOn = false;
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find(" W 0002 ");
      if (at == std::string::npos || line.size() < at + 10) continue;
      const bool on = (std::stoul(line.substr(at + 8, 2), nullptr, 16) & 0x02) == 0;
      rises += on && !vppOn;
      vppOn = on;
    }
    return rises;
  };
  EXPECT_EQ(vppRises({"-d", "AT89S53", "-v", "detect"}), 1);
  EXPECT_EQ(last.out, "AT89S53 (1E 53) in the 40-pin socket\n");
  // Read without Vpp, its bytes point to the AT89S53; its own sequence runs last.
  EXPECT_NE(last.err.find("zantu-cli: AT89C51 signature read (40-pin): 1E 53 FF\n"), std::string::npos) << last.err;
  EXPECT_NE(last.err.find("zantu-cli: D87C51/D87C52 signature read (40-pin): 1E 53\n"
                          "zantu-cli: AT89S53/AT89S8252 signature read (40-pin, Vpp on): 1E 53\n"
                          "zantu-cli: timer: "),
            std::string::npos)
      << last.err;

  EXPECT_EQ(vppRises({"-d", "AT89S8252", "detect"}), 1);
  EXPECT_EQ(last.out, "AT89S8252 (1E 72) in the 40-pin socket\n");
  for (const char* device : {"AT89C51", "AT89S52", "AT89C55WD", "AT89C4051", "D87C51"}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(vppRises({"-d", device, "detect"}), 0);
  }
  EXPECT_EQ(vppRises({"detect"}), 0);
  EXPECT_EQ(last.status, 1);
}

TEST_F(CliRun, EraseLeavesABlankChipAndSaysSo) {
  const std::string image = Write("image.hex", HexDataLine(0x0100, Counting(16, 0x10)) + kHexEndLine);
  for (const char* device : {"AT89C52", "AT89S51", "AT89S8252", "AT89C55WD", "AT89C4051"}) {
    SCOPED_TRACE(device);
    std::filesystem::remove(Path("chip"));
    ASSERT_EQ(Cli(Sim(device, {"program", image})).status, 0);
    Outcome run = Cli(Sim(device, {"erase"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Chip Erase O.K\nBlank Check O.K\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Cli(Sim(device, {"blank"})).status, 0);
  }
}

// The third signature byte names the programming voltage: a chip off in
// that byte alone is refused before anything reaches it.
TEST_F(CliRun, ASignatureOffOnlyInItsVoltageByteIsRefusedBeforeAnythingIsWritten) {
  const std::string image = Write("image.hex", HexDataLine(0x0000, {0x12}) + kHexEndLine);
  for (const auto& [inSocket, selected, message] :
       {std::tuple{"AT89C51RC", "AT89S51", "signature 1E 51 07 is not the AT89S51's (1E 51 06)"},
        std::tuple{"AT89S51", "AT89C51RC", "signature 1E 51 06 is not the AT89C51RC's (1E 51 07)"}}) {
    SCOPED_TRACE(selected);
    std::filesystem::remove(Path("chip"));
    ASSERT_EQ(Cli(Sim(inSocket, {"blank"})).status, 0);
    const std::string chip = ReadFile(Path("chip"));
    Outcome run = Cli(Sim(selected, {"program", image}));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string("zantu-cli: ") + message + ": wrong chip or wrong -d? -F goes on anyway\n");
    EXPECT_EQ(ReadFile(Path("chip")), chip);
  }
}

// A file with no data would only erase the chip; -F does that on purpose.
TEST_F(CliRun, ProgramRefusesAFileWithoutDataUnlessForced) {
  const std::string image = Write("image.hex", HexDataLine(0x0000, {0x12}) + kHexEndLine);
  const std::string empty = Write("empty.hex", kHexEndLine);
  ASSERT_EQ(Cli(Sim("AT89C2051", {"program", image})).status, 0);
  const std::string chip = ReadFile(Path("chip"));
  Outcome run = Cli(Sim("AT89C2051", {"program", empty}));
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(ReadFile(Path("chip")), chip);
  run = Cli(Sim("AT89C2051", {"-F", "program", empty}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Cli(Sim("AT89C2051", {"blank"})).status, 0);
}

TEST_F(CliRun, PlainProgramTurnsTheIspFuseOffAndWarns) {
  const std::string image = Write("image.hex", HexDataLine(0x0000, {0x12}) + kHexEndLine);
  const uint16_t s53 = static_cast<uint16_t>(FindDeviceType("AT89S53"));
  struct Case {
    std::vector<std::string> args;
    bool warned, ispOn;
  };
  const Case cases[] = {
      {{"program", image}, true, false},
      {{"-l", "isp", "program", image}, false, true},
      {{"-l", "1", "lock"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::filesystem::remove(Path("chip"));
    Outcome run = Cli(Sim("AT89S53", c.args));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("warning: the AT89S53's ISP fuse was written off") != std::string::npos, c.warned)
        << run.err;
    ResetDataModel();
    DeviceType = s53;
    SetDeviceSize();
    sim::Board board;
    board.Socket().LoadChipFile(Path("chip"));
    EXPECT_EQ(board.Socket().ChipIspFuse(s53), c.ispOn);
  }
}

TEST_F(CliRun, DevicesShowSocketAndSignatureAndPortsTheChoices) {
  Outcome run = Cli({"devices"});
  ASSERT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "Device       Bytes  Socket  Signature  Lock features");
  for (const DeviceRow& row : DeviceTable) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_NE(line.find(std::string("  ") + SocketName(row.socket) + "  " + SignatureText(row.signature)),
              std::string::npos)
        << line;
  }
  EXPECT_NE(run.out.find("AT89C2051     2048  20-pin  1E 21 -    1, 2\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("D87C52        8192  40-pin  -          1, 2, 3\n"), std::string::npos) << run.out;

  run = Cli({"ports"});
  EXPECT_EQ(run.status, 0);
  for (const char* choice : {"\nlpt1             0x0378", "\nlpt2             0x0278", "\nlpt3             0x03BC",
                             "\nsim              -"})
    EXPECT_NE(run.out.find(choice), std::string::npos) << run.out;
}

// The same bytes in the three formats, made by srec_cat from an sdcc build,
// program and verify alike; what read writes in each format converts back
// to the same bytes with srec_cat.
class CliFormats : public CliRun {
 protected:
  void SetUp() override {
    CliRun::SetUp();
    ZANTU_SKIP_WITHOUT_TOOL("srec_cat", "srecord");
  }
  void SrecCat(const std::string& arguments) {
    ASSERT_EQ(std::system(("srec_cat " + arguments + " 2> /dev/null").c_str()), 0) << arguments;
  }
};

TEST_F(CliFormats, AnSdccProgramInEveryFormatProgramsAndVerifies) {
  const std::string ihx = std::string(ZANTU_TEST_DATA) + "/../model/fixtures/blink.ihx";
  SrecCat(ihx + " -intel -o " + Path("blink.bin") + " -binary");
  SrecCat(ihx + " -intel -o " + Path("blink.s19") + " -motorola");
  SrecCat(ihx + " -intel -o " + Path("blink.s28") + " -motorola -address-length=3");
  SrecCat(ihx + " -intel -o " + Path("blink.s37") + " -motorola -address-length=4");
  std::filesystem::copy_file(Path("blink.s19"), Path("blink.txt"));  // -f names the format
  const std::vector<std::vector<std::string>> inputs = {
      {ihx}, {Path("blink.bin")}, {Path("blink.s19")}, {Path("blink.s28")}, {Path("blink.s37")},
      {"-f", "srec", Path("blink.txt")}};
  for (const std::vector<std::string>& input : inputs) {
    SCOPED_TRACE(input.back());
    std::filesystem::remove(Path("chip"));
    std::vector<std::string> program = {"program"}, verify = {"verify"};
    program.insert(program.end(), input.begin(), input.end());
    verify.insert(verify.end(), input.begin(), input.end());
    Outcome run = Cli(Sim("AT89C52", program));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    run = Cli(Sim("AT89C52", verify));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Verify OK\n");
  }

  // Read back in each format; srec_cat turns each into the same 8 KB image:
  // the program's bytes, 0xFF elsewhere.
  std::string expected = ReadFile(Path("blink.bin"));
  expected.resize(0x2000, '\xFF');
  ASSERT_EQ(Cli(Sim("AT89C52", {"read", "-o", Path("back.bin")})).status, 0);
  EXPECT_EQ(ReadFile(Path("back.bin")), expected);
  ASSERT_EQ(Cli(Sim("AT89C52", {"read", "-o", Path("back.s19")})).status, 0);
  ASSERT_EQ(Cli(Sim("AT89C52", {"read", "-o", Path("back.hex")})).status, 0);
  ASSERT_EQ(Cli(Sim("AT89C52", {"-f", "srec", "read"}), nullptr, Path("stdout.srec").c_str()).status, 0);
  SrecCat(Path("back.s19") + " -motorola -o " + Path("s19.bin") + " -binary");
  SrecCat(Path("back.hex") + " -intel -o " + Path("hex.bin") + " -binary");
  SrecCat(Path("stdout.srec") + " -motorola -o " + Path("stdout.bin") + " -binary");
  EXPECT_EQ(ReadFile(Path("s19.bin")), expected);
  EXPECT_EQ(ReadFile(Path("hex.bin")), expected);
  EXPECT_EQ(ReadFile(Path("stdout.bin")), expected);
}

// Each fault a user can ask for shows the report a real board would give.
TEST_F(CliRun, SimFaultsShowTheirReports) {
  const std::string image = Write("image.hex", HexDataLine(0x0000, Counting(16, 0x10)) + kHexEndLine);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;  // a failure's report goes to standard error
  };
  const Case cases[] = {
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "no-chip", "program", image}, 1, "",
       "zantu-cli: no chip answers in the socket (signature FF FF FF, the AT89C52's is 1E 52 FF): is a chip "
       "seated, and is it an AT89C52? -F goes on anyway\n"},
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "no-chip", "-F", "program", image}, 1, "",
       "Program Verify Error @ Address  0000\nData Read  =  FF\nProg Data   =  10\n"},
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "no-board", "signature"}, 0,
       "Signature Bytes Info For 89C52\nByte-1  = FF\nByte-2  = FF\nByte-3  = FF\n", ""},
      // An empty socket or no board reads as an erased chip: never a blank
      // chip, never a file of FF; -F lets the board's word stand.
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "no-chip", "blank"}, 1, "",
       "zantu-cli: no chip answers in the socket (signature FF FF FF, the AT89C52's is 1E 52 FF): is a chip "
       "seated, and is it an AT89C52? -F goes on anyway\n"},
      {{"-d", "AT89C2051", "-p", "sim", "--sim-fault", "no-board", "blank"}, 1, "",
       "zantu-cli: no chip answers in the socket (signature FF FF, the AT89C2051's is 1E 21): is a chip "
       "seated, and is it an AT89C2051? -F goes on anyway\n"},
      {{"-d", "D87C51", "-p", "sim", "--sim-fault", "no-chip", "read", "-o", Path("nochip.hex")}, 1, "",
       "zantu-cli: no chip answers in the socket (signature FF FF): is a chip seated, and is it a D87C51? "
       "-F goes on anyway\n"},
      {{"-d", "AT89S53", "-p", "sim", "--sim-fault", "no-board", "read", "-o", Path("noboard.hex")}, 1, "",
       "zantu-cli: no chip answers in the socket (signature FF FF, the AT89S53's is 1E 53): is a chip "
       "seated, and is it an AT89S53? -F goes on anyway\n"},
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "no-chip", "-F", "blank"}, 0, "Blank Check O.K\n", ""},
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "no-board", "-F", "read", "-o", Path("forced.hex")}, 0,
       "Data Reading Complete\n", ""},
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "stuck:0009:81:01", "--sim-fault",
        "stuck:0005:01:00", "blank"},
       1, "", "Blank Check Error @ Address  0005\nData Read  =  FE\n"},
      {{"-d", "AT89C2051", "-p", "sim", "--sim-fault", "stuck:0x000F:0x01:0x00", "program", image},
       1, "", "Program Verify Error @ Address  000F\nData Read  =  1E\nProg Data   =  1F\n"},
      // The erase's own blank check fails: a failed erase, not "Chip Erase O.K".
      {{"-d", "AT89S52", "-p", "sim", "--sim-fault", "stuck:0123:10:00", "erase"}, 1, "",
       "Blank Check Error @ Address  0123\nData Read  =  EF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLine(c.args));
    Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err) << "a fault of the board is no broken rule";
  }
  EXPECT_FALSE(fs::exists(Path("nochip.hex")));
  EXPECT_FALSE(fs::exists(Path("noboard.hex")));
  EXPECT_TRUE(fs::exists(Path("forced.hex")));
}

// The sdcc program among the HEX reader's fixtures, programmed and read back
// through zantu-cli, comes back as srec_cat writes the same file filled to
// the device's size: one device of each chip model.
TEST_F(CliRun, SdccProgramReadsBackAsSrecCatWritesIt) {
  ZANTU_SKIP_WITHOUT_TOOL("srec_cat", "srecord");
  const std::string fixture = std::string(ZANTU_TEST_DATA) + "/../model/fixtures/blink.ihx";
  for (const char* device : {"AT89C51", "AT89S52", "AT89C55WD", "AT89S53", "AT89C2051", "D87C51"}) {
    SCOPED_TRACE(device);
    char end[8];
    std::snprintf(end, sizeof end, "0x%04X",
                  static_cast<unsigned>(DeviceTable[FindDeviceType(device)].size));
    const Outcome expected =
        Spawn("srec_cat", {fixture, "-Intel", "-fill", "0xFF", "0x0000", end, "-o", "-", "-Intel",
                           "-address-length=2", "-output_block_size=16", "-line-termination=crlf"});
    ASSERT_EQ(expected.status, 0) << expected.err;
    fs::remove(Path("chip"));
    Outcome run = Cli(Sim(device, {"program", fixture}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Programming/Verify OK\n");
    run = Cli(Sim(device, {"read"}));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected.out);
  }
}

// What a command prints to standard output and standard error in this
// process, with its exit status.
Outcome RunInProcess(const std::vector<std::string>& args, const fs::path& dir) {
  const std::string outPath = (dir / "in-process.out").string();
  const std::string errPath = (dir / "in-process.err").string();
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = dup(1), savedErr = dup(2);
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(err, 2);
  Outcome run;
  run.status = cli::RunCli(args);
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  for (int fd : {out, err, savedOut, savedErr}) close(fd);
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

// A rule broken on the simulated board (here Vpp switched on with Vcc off
// before the command) is listed after the report and fails the run.
TEST_F(CliRun, BrokenRulesFollowTheReportAndFailTheRun) {
  sim::Board& board = sim::DefaultBoard();
  board.Reset();
  DeviceType = 1;
  board.Write(kSimulatedPortBase + 2, 0x05);  // AUTOFEED low: Vpp on
  board.Write(kSimulatedPortBase + 2, 0x07);
  Outcome run = RunInProcess({"-d", "AT89C52", "-p", "sim", "blank"}, dir_);
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.out, "Blank Check O.K\n");
  EXPECT_TRUE(std::regex_match(run.err, std::regex("zantu-cli: the simulated board saw 1 rule broken:\n"
                                                   "  [0-9]+ µs: Vpp on while Vcc is off\n")))
      << run.err;

  board.ClearViolations();
  run = RunInProcess({"-d", "AT89C52", "-p", "sim", "blank"}, dir_);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// compare: equal over a file shorter than the device; the bit table of a
// stuck bit over the whole chip; -o keeps the chip's image.
TEST_F(CliRun, CompareListsEveryDifferenceAndCountsThemByBit) {
  const std::string image = Write("image.hex", HexDataLine(0x0000, Counting(16, 0x10)) + kHexEndLine);
  sim::Board& board = sim::DefaultBoard();
  board.Reset();
  const std::vector<std::string> compare = {"-d", "AT89C2051", "-p", "sim", "compare", image};
  Outcome run = RunInProcess({"-d", "AT89C2051", "-p", "sim", "program", image}, dir_);
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunInProcess(compare, dir_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Chip and file are equal (2048 bytes)\n");
  EXPECT_EQ(run.err, "");

  const uint16_t type = static_cast<uint16_t>(FindDeviceType("AT89C2051"));
  for (uint16_t a = 0; a < 0x800; ++a) board.Socket().SetStuckBits(type, a, 0x01, 0x00);
  std::vector<std::string> keep = compare;
  keep.insert(keep.begin(), {"-o", Path("chip.hex")});
  run = RunInProcess(keep, dir_);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "0001: chip 10, file 11\n0003: chip 12, file 13\n0005: chip 14, file 15\n0007: chip 16, file 17\n"
            "0009: chip 18, file 19\n000B: chip 1A, file 1B\n000D: chip 1C, file 1D\n000F: chip 1E, file 1F\n"
            "0010: chip FE, file FF\n0011: chip FE, file FF\n0012: chip FE, file FF\n0013: chip FE, file FF\n"
            "0014: chip FE, file FF\n0015: chip FE, file FF\n0016: chip FE, file FF\n0017: chip FE, file FF\n"
            "0018: chip FE, file FF\n0019: chip FE, file FF\n001A: chip FE, file FF\n001B: chip FE, file FF\n"
            "\u2026 and 2020 more\n"
            "2040 of 2048 bytes differ\n"
            "bit                  7     6     5     4     3     2     1     0\n"
            "chip 0, file 1       0     0     0     0     0     0     0  2040\n"
            "chip 1, file 0       0     0     0     0     0     0     0     0\n");
  std::vector<uint8_t> read = Counting(16, 0x10);
  for (uint8_t& byte : read) byte &= 0xFE;
  EXPECT_EQ(ReadFile(Path("chip.hex")).substr(0, 45), HexDataLine(0x0000, read));
  board.Reset();

  // The signature check comes first, as for verify.
  Write("chip", "ZANTU SIMULATED CHIP 1\r\nDEVICE AT89C2051\r\nEND\r\n");
  run = Cli(Sim("AT89C51", {"compare", image}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("no chip answers in the socket"), std::string::npos) << run.err;
}

TEST(ReportBoardViolations, ListsEachRuleAndKeepsAnEarlierFailure) {
  struct Case {
    std::vector<std::string> violations;
    int status, expectedStatus;
    std::string text;
  };
  const Case cases[] = {
      {{}, 0, 0, ""},
      {{}, 1, 1, ""},
      {{"a"}, 0, 5, "zantu-cli: the simulated board saw 1 rule broken:\n  a\n"},
      {{"a", "b"}, 1, 5, "zantu-cli: the simulated board saw 2 rules broken:\n  a\n  b\n"},
      {{"a"}, 3, 3, "zantu-cli: the simulated board saw 1 rule broken:\n  a\n"},
  };
  for (const Case& c : cases) {
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(cli::ReportBoardViolations(err, c.violations, c.status), c.expectedStatus);
    std::rewind(err);
    std::string text;
    for (int ch; (ch = std::fgetc(err)) != EOF;) text += static_cast<char>(ch);
    std::fclose(err);
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
}  // namespace zantu
