// Runs the zantu-cli program against the simulated board and checks what a
// user or a script sees: standard output, standard error, exit status, files.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One data record in the form the writer uses.
std::string Record(uint16_t address, const std::vector<uint8_t>& bytes) {
  unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF);
  char head[16];
  std::snprintf(head, sizeof head, ":%02X%04X00", static_cast<unsigned>(bytes.size()), address);
  std::string line = head;
  for (uint8_t b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
    sum += b;
  }
  char check[3];
  std::snprintf(check, sizeof check, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
  return line + check + "\r\n";
}

const std::string kEnd = ":00000001FF\r\n";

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

class CliRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "zantu-cli-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }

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

  // The simulated board's arguments with a chip file kept in the test folder.
  std::vector<std::string> Sim(const std::string& device, std::vector<std::string> rest) const {
    std::vector<std::string> args = {"-d", device, "-p", "sim", "--sim-chip", Path("chip")};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  }

  fs::path dir_;
};

TEST_F(CliRun, ProgramsThenVerifiesAcrossRuns) {
  const std::string image = Write("image.hex", Record(0x0000, Counting(16, 0x10)) +
                                                   Record(0x07F0, Counting(16, 0xA0)) + kEnd);
  // Same as image but 0x07F5 holds 0x00 where the chip has 0xA5.
  std::vector<uint8_t> changed = Counting(16, 0xA0);
  changed[5] = 0x00;
  const std::string other =
      Write("other.hex", Record(0x0000, Counting(16, 0x10)) + Record(0x07F0, changed) + kEnd);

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

  run = Cli(Sim("AT89C2051", {"verify", other}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Buffer Verify Error @ Address  07F5\nData Read  =  A5\nProg Data   =  00\n");

  run = Cli(Sim("AT89C2051", {"blank"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Blank Check Error @ Address  0000\nData Read  =  10\n");

  // A chip file made for another device is refused and left as it was.
  const std::string chip = ReadFile(Path("chip"));
  run = Cli(Sim("AT89C51", {"blank"}));
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err.rfind("zantu-cli: " + Path("chip") + ": ", 0), 0u) << run.err;
  EXPECT_EQ(ReadFile(Path("chip")), chip);

  // Without the chip file every run starts from a blank chip.
  run = Cli({"-d", "AT89C2051", "-p", "sim", "verify", image});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Buffer Verify Error @ Address  0000\nData Read  =  FF\nProg Data   =  10\n");
}

TEST_F(CliRun, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
  const std::string image = Write("image.hex", Record(0x0000, Counting(16, 0x10)) + kEnd);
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
      Write("checksum.hex", Record(0, {1, 2}) + ":02001000AABB00\r\n" + kEnd);
  const std::string format = Write("format.hex", "hello\r\n");
  const std::string range = Write("range.hex", Record(0x7FF8, Counting(16, 0)) + kEnd);
  const std::string notHex = Write("nothex.hex", ":0Z000000\r\n");
  const std::string missing = Path("missing.hex");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errorText;  // on standard error
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, 2, "unknown option '--bogus'"},
      {{"-d", "AT89C51", "verify"}, 2, "verify needs a HEX file"},
      {{"-d", "AT89C2051", "-l", "isp", "lock"}, 2,
       "AT89C2051 has the lock features: 1, 2"},
      {{"-d", "AT89C51", "-p", "sim", "lock"}, 2, "No Lock Bit is Selected"},
      {Sim("AT89C51", {"program", missing}), 3, missing + ": File not found"},
      {Sim("AT89C51", {"program", checksum}), 3, checksum + ": Data Checksum Error . . ."},
      {Sim("AT89C51", {"verify", format}), 3, format + ": Invalid Hex File Format . . ."},
      {Sim("AT89C51", {"program", range}), 3, range + ": Address out of range . . ."},
      {Sim("AT89C51", {"program", notHex}), 3, "'$0Z' is not a valid integer value"},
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
  const std::string image = Write("image.hex", Record(0, {0x12}) + kEnd);
  const Case cases[] = {
      {Sim("AT89C51", {"signature"}), 3},
      {Sim("AT89C51", {"blank"}), 3},
      {{"devices"}, 3},
      {{"--version"}, 3},
      {Sim("AT89C51", {"read"}), 3},
      // A failed check keeps its own status; the lost report is still said.
      {Sim("AT89C51", {"verify", image}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLine(c.args));
    Outcome run = Cli(c.args, nullptr, "/dev/full");
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find("standard output: Disk full"), std::string::npos) << run.err;
  }
}

TEST_F(CliRun, ATraceThatCannotBeWrittenIsAFileError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Outcome run = Cli(Sim("AT89C51", {"--trace", "/dev/full", "blank"}));
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("/dev/full: Disk full"), std::string::npos) << run.err;
}

TEST_F(CliRun, VersionHelpAndDeviceList) {
  Outcome run = Cli({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "zantu-cli 3.1\n");

  run = Cli({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* command : {"read", "blank", "verify", "program", "lock", "signature", "devices"})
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
  const std::string image = Write("image.hex", Record(0x0100, Counting(16, 0x00)) +
                                                   Record(0x03F8, Counting(8, 0x80)) + kEnd);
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
      Write("big.hex", Record(0x0000, {1, 2, 3, 4}) + Record(0x0400, Counting(16, 0)) +
                           Record(0x7000, {5, 6, 7, 8}) + kEnd);
  Outcome run = Cli(Sim("AT89C1051", {"program", image}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "Programming/Verify OK\n");
  EXPECT_NE(run.err.find("warning: " + image + ": 20 bytes above the AT89C1051's 1024 bytes ignored"),
            std::string::npos)
      << run.err;
  // The bytes inside the device were programmed all the same.
  run = Cli(Sim("AT89C1051", {"verify", Write("inside.hex", Record(0, {1, 2, 3, 4}) + kEnd)}));
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST_F(CliRun, LockBitsReachTheChip) {
  const std::string image = Write("image.hex", Record(0, {0x12}) + kEnd);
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
  board.LoadChipFile(Path("chip"));
  EXPECT_EQ(board.ChipLockBits(DeviceType), 0x03);
  DeviceType = s53;
  SetDeviceSize();
  board.LoadChipFile(Path("s53"));
  EXPECT_EQ(board.ChipLockBits(s53), 0x04);
  EXPECT_TRUE(board.ChipIspFuse(s53));
}

TEST_F(CliRun, TraceFileHasOneLinePerAccessWithRepeatsCollapsed) {
  // A failing check: the run still ends by giving the timer back.
  const std::string image = Write("image.hex", Record(0x0800, {0x00}) + kEnd);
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

// Each fault a user can ask for shows the report a real board would give.
TEST_F(CliRun, SimFaultsShowTheirReports) {
  const std::string image = Write("image.hex", Record(0x0000, Counting(16, 0x10)) + kEnd);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "no-chip", "program", image}, 1,
       "Program Verify Error @ Address  0000\nData Read  =  FF\nProg Data   =  10\n"},
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "no-board", "signature"}, 0,
       "Signature Bytes Info For 89C52\nByte-1  = FF\nByte-2  = FF\nByte-3  = FF\n"},
      {{"-d", "AT89C52", "-p", "sim", "--sim-fault", "stuck:0009:81:01", "--sim-fault",
        "stuck:0005:01:00", "blank"},
       1, "Blank Check Error @ Address  0005\nData Read  =  FE\n"},
      {{"-d", "AT89C2051", "-p", "sim", "--sim-fault", "stuck:0x000F:0x01:0x00", "program", image},
       1, "Program Verify Error @ Address  000F\nData Read  =  1E\nProg Data   =  1F\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CommandLine(c.args));
    Outcome run = Cli(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "") << "a fault of the board is no broken rule";
  }
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  return false;
}

// The sdcc program among the HEX reader's fixtures, programmed and read back
// through zantu-cli, comes back as srec_cat writes the same file filled to
// the device's size: one device of each chip model.
TEST_F(CliRun, SdccProgramReadsBackAsSrecCatWritesIt) {
  if (!OnPath("srec_cat")) GTEST_SKIP() << "srec_cat not found on PATH (package srecord)";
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
