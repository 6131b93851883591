// SPDX-License-Identifier: GPL-2.0-or-later
// A stop signal during a zantu-cli run on the simulated board: the run ends at
// the next safe point, the pulse in progress keeps its full length, the board
// is reset with the supplies off, the trace is closed and the chip file holds
// what the chip holds. In-process runs raise the signal from inside the port
// backend at an exact moment; one run of the real program is interrupted from
// outside, as a user's Ctrl-C would.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/run.h"
#include "hw/port.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "sim/board.h"
#include "tests/cli/cli_folder.h"
#include "tests/support/test_files.h"

extern char** environ;

namespace zantu {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes the test programs: every cell but a few 0xFF ones (skipped by
// the sequences) differs from the erased value.
uint8_t Pattern(uint32_t a) { return static_cast<uint8_t>(a * 7 + 3); }

// A HEX file of the whole device written by the window's own writer.
void WriteImage(uint16_t type, const std::string& path) {
  ResetDataModel();
  DeviceType = type;
  SetDeviceSize();
  for (uint32_t a = 0; a < DeviceSize; ++a) ProgramBuffer[a] = Pattern(a);
  HexFilename = path;
  WriteHexFile();
}

// The chip a chip file holds.
struct ChipState {
  std::vector<uint8_t> memory;
  uint8_t lockBits = 0;
};
ChipState LoadChip(uint16_t type, const std::string& path) {
  DeviceType = type;
  SetDeviceSize();
  sim::Board board;
  board.Socket().LoadChipFile(path);
  return {board.Socket().ChipMemory(type), board.Socket().ChipLockBits(type)};
}

// The supplies as the last accesses of a trace left them: Vpp from the last
// control-register write, Vcc from the control byte last latched into the
// board (replayed from the data-register writes).
struct TraceEnd {
  bool complete = false;  // ends with a whole line
  bool vccOn = true;
  bool vppOn = true;
};
TraceEnd ReadTraceEnd(const std::string& path, uint16_t base) {
  const std::string text = ReadText(path);
  TraceEnd end;
  end.complete = !text.empty() && text.back() == '\n';
  std::istringstream lines(text);
  std::string line;
  uint8_t previous = 0, shifted = 0, latched = 0x81, control = 0x00;
  while (std::getline(lines, line)) {
    unsigned long long micros = 0;
    char kind = 0;
    unsigned port = 0, value = 0;
    if (std::sscanf(line.c_str(), "%llu %c %x %x", &micros, &kind, &port, &value) != 4 || kind != 'W') continue;
    if (port == base + 2u) control = static_cast<uint8_t>(value);
    if (port != base) continue;
    if ((value & 0x02) && !(previous & 0x02)) shifted = static_cast<uint8_t>(shifted << 1 | ((value >> 6) & 1));
    if ((value & 0x80) && !(previous & 0x80)) latched = shifted;
    previous = static_cast<uint8_t>(value);
  }
  end.vccOn = !(latched & 0x80);
  end.vppOn = !(control & 0x02);
  return end;
}

// The supplies as the last value changes of a waveform left them.
TraceEnd ReadVcdEnd(const std::string& path) {
  const std::string text = ReadText(path);
  TraceEnd end;
  end.complete = !text.empty() && text.back() == '\n' && text.find("$enddefinitions $end") != std::string::npos;
  std::istringstream words(text);
  std::string word, vcc = "?", vpp = "?";
  while (words >> word) {
    if (word == "$var") {
      std::string type, width, id, name;
      words >> type >> width >> id >> name;
      if (name == "VCC_ON") vcc = id;
      if (name == "VPP_ON") vpp = id;
    } else if (word[0] == '0' || word[0] == '1') {
      if (word.substr(1) == vcc) end.vccOn = word[0] == '1';
      if (word.substr(1) == vpp) end.vppOn = word[0] == '1';
    }
  }
  return end;
}

// A backend in front of the process's simulated board that raises a signal
// right after the access a row picks, then notes when the pulse and the wait
// in progress ended: the first control write with both program lines low,
// and the first with Vpp off.
struct SignalAt {
  std::function<bool(bool isWrite, uint16_t port, uint8_t value)> trigger;
  int signal = SIGINT;
  bool secondSignal = false;  // SIGTERM as the reset switches Vpp off

  int accesses = 0;
  bool raised = false;
  uint64_t raisedAt = 0, pulseEndAt = 0, vppOffAt = 0;

  static sim::Board& Board() { return sim::DefaultBoard(); }
  void Seen(bool isWrite, uint16_t port, uint8_t value) {
    ++accesses;
    const uint64_t now = Board().NowMicros();
    if (!raised) {
      if (!trigger(isWrite, port, value)) return;
      raised = true;
      raisedAt = now;
      raise(signal);
      return;
    }
    if (!isWrite || port != 2) return;
    if (pulseEndAt == 0 && !(value & 0x09)) pulseEndAt = now;
    if (vppOffAt == 0 && (value & 0x02)) {
      vppOffAt = now;
      if (secondSignal) raise(SIGTERM);
    }
  }
  const PortOps* Ops() {
    static const PortOps ops = {
        "simulated board", true, [](void*, uint16_t base) { Board().SetPortBase(base); }, [](void*) {},
        [](void* ctx, uint16_t port, uint8_t value) {
          Board().Write(port, value);
          static_cast<SignalAt*>(ctx)->Seen(true, port, value);
        },
        [](void* ctx, uint16_t port) {
          uint8_t value = Board().Read(port);
          static_cast<SignalAt*>(ctx)->Seen(false, port, value);
          return value;
        },
        [](void*) { return Board().NowMicros(); }};
    return &ops;
  }
};

// Board states a trigger asks about.
uint8_t LatchedMode() { return sim::DefaultBoard().LatchedOutputs().control & 0x7E; }
bool LatchedAt(uint8_t low, uint8_t highLowBits) {
  const sim::Board::Outputs out = sim::DefaultBoard().LatchedOutputs();
  return out.addrLow == low && (out.addrHigh & 0x0F) == highLowBits;
}
bool ControlWrite(bool isWrite, uint16_t port) { return isWrite && port == 2; }

class CliStop : public ::testing::Test {
 protected:
  void TearDown() override { OverridePortBackend(nullptr, nullptr); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  testing::TempDir temp_;
  fs::path dir_ = temp_.path();
};

TEST_F(CliStop, EverySignalStopsAtASafePointWithTheBoardResetAndTheFilesClosed) {
  const uint16_t c52 = static_cast<uint16_t>(FindDeviceType("AT89C52"));
  const uint16_t s52 = static_cast<uint16_t>(FindDeviceType("AT89S52"));
  const uint16_t d87 = static_cast<uint16_t>(FindDeviceType("D87C51"));
  const uint16_t c2051 = static_cast<uint16_t>(FindDeviceType("AT89C2051"));
  const uint16_t c1051 = static_cast<uint16_t>(FindDeviceType("AT89C1051"));
  int statusReads = 0;
  bool wroteCode = false;

  struct Row {
    const char* what;
    uint16_t type;
    std::vector<std::string> command;  // after the simulated board's options
    std::function<bool(bool, uint16_t, uint8_t)> trigger;
    int signal;
    std::string report;  // on standard error, after "zantu-cli: "
    uint32_t heldUs;     // the program line, raised by the trigger, stays up this long
    uint32_t waitUs;     // and Vpp stays on this long after the trigger (an EPROM byte: 5 pulses)
    uint32_t programmedBelow;
    uint8_t lockBits;
    bool secondSignal;
  };
  const std::string image = "image.hex";
  const std::string reset = ": the board was reset, supplies off; ";
  const std::vector<Row> rows = {
      {"erase pulse held 10 ms", c52, {"program", image},
       [](bool w, uint16_t p, uint8_t v) { return ControlWrite(w, p) && (v & 0x01) && LatchedMode() == 0x16; },
       SIGINT, "Interrupted at 0000" + reset + "no byte is programmed yet.", 10000, 10000, 0, 0, false},
      {"first of two erase passes", s52, {"program", image},
       [](bool w, uint16_t p, uint8_t v) { return ControlWrite(w, p) && (v & 0x08) && LatchedMode() == 0x16; },
       SIGTERM, "Interrupted during the chip erase" + reset + "the chip may be only partly erased.", 0, 150000, 0,
       0, false},
      {"byte programming, a second signal during the reset", c52, {"program", image},
       [](bool w, uint16_t p, uint8_t v) {
         return ControlWrite(w, p) && (v & 0x01) && LatchedMode() == 0x6E && LatchedAt(0x23, 0x01);
       },
       SIGHUP, "Interrupted at 0124" + reset + "the chip is partly programmed.", 0, 2000, 0x124, 0, true},
      {"an EPROM byte's pulse train", d87, {"program", image},
       [](bool w, uint16_t p, uint8_t v) {
         return ControlWrite(w, p) && (v & 0x01) && LatchedMode() == 0x6E && LatchedAt(0x40, 0x00);
       },
       SIGQUIT, "Interrupted at 0041" + reset + "the chip is partly programmed.", 99, 740, 0x41, 0, false},
      {"verify pass of a program run", c52, {"program", image},
       [&](bool w, uint16_t p, uint8_t) {
         wroteCode = wroteCode || LatchedMode() == 0x6E;
         return !w && p == 1 && wroteCode && LatchedMode() == 0x66 && LatchedAt(0x00, 0x02);
       },
       SIGINT, "Interrupted at 0201 while verifying" + reset + "the chip is programmed but not verified.", 0, 0,
       0x2000, 0, false},
      // -F: the signature check's own status reads would shift the count.
      {"the last byte of the verify, before the lock bits", c1051, {"-F", "-l", "1,2", "program", image},
       [&](bool w, uint16_t p, uint8_t) { return !w && p == 1 && ++statusReads == 24 * 0x400; }, SIGINT,
       "Interrupted after the verify" + reset + "the chip is programmed and verified, its lock bits are not.", 0,
       0, 0x400, 0, false},
      {"lock bit 1 of three", c52, {"-l", "1,2,3", "lock"},
       [](bool w, uint16_t p, uint8_t v) { return ControlWrite(w, p) && (v & 0x01) && LatchedMode() == 0x7E; },
       SIGINT, "Interrupted during the lock-bit write" + reset + "the lock bits may be only partly programmed.", 0,
       2000, 0, 0x01, false},
      {"reading byte 0x30", c2051, {"-F", "read", "-o", "out.hex"},
       [&](bool w, uint16_t p, uint8_t) { return !w && p == 1 && ++statusReads == 24 * 0x30 + 1; }, SIGTERM,
       "Interrupted at 0031" + reset + "the chip is unchanged.", 0, 0, 0, 0, false},
      {"the run's first access, before the operation", c52, {"read", "-o", "out.hex"},
       [](bool, uint16_t, uint8_t) { return true; }, SIGINT,
       "Interrupted before the device operation" + reset + "the chip is unchanged.", 0, 0, 0, 0, false},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    statusReads = 0;
    wroteCode = false;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    WriteImage(row.type, Path(image));
    std::vector<std::string> args = {"-q", "-d", DeviceTable[row.type].name, "-p", "sim", "--sim-chip",
                                     Path("chip"), "--trace", Path("trace.txt"), "--vcd", Path("run.vcd")};
    for (const std::string& a : row.command) args.push_back(a == image || a == "out.hex" ? Path(a) : a);

    SignalAt at{row.trigger, row.signal, row.secondSignal};
    sim::DefaultBoard().ClearViolations();
    OverridePortBackend(at.Ops(), &at);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const int status = cli::RunCli(args);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    OverridePortBackend(nullptr, nullptr);

    ASSERT_TRUE(at.raised);
    EXPECT_EQ(status, 128 + row.signal);
    EXPECT_EQ(err, "zantu-cli: " + row.report + "\n");
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(Path("out.hex")));

    const sim::Board& board = sim::DefaultBoard();
    EXPECT_FALSE(board.VccIsOn());
    EXPECT_FALSE(board.VppIsOn());
    EXPECT_TRUE(board.Violations().empty()) << board.Violations().front();
    if (row.heldUs > 0) {
      EXPECT_GE(at.pulseEndAt - at.raisedAt, row.heldUs);
    }
    if (row.waitUs > 0) {
      EXPECT_GE(at.vppOffAt - at.raisedAt, row.waitUs);
    }

    const TraceEnd trace = ReadTraceEnd(Path("trace.txt"), 0);
    EXPECT_TRUE(trace.complete);
    EXPECT_FALSE(trace.vccOn);
    EXPECT_FALSE(trace.vppOn);
    const TraceEnd wave = ReadVcdEnd(Path("run.vcd"));
    EXPECT_TRUE(wave.complete);
    EXPECT_FALSE(wave.vccOn);
    EXPECT_FALSE(wave.vppOn);

    const ChipState chip = LoadChip(row.type, Path("chip"));
    EXPECT_EQ(chip.memory, board.Socket().ChipMemory(row.type));
    EXPECT_EQ(chip.lockBits, row.lockBits);
    for (uint32_t a = 0; a < chip.memory.size(); ++a) {
      const uint8_t expected = a < row.programmedBelow ? Pattern(a) : 0xFF;
      if (chip.memory[a] != expected) {
        ADD_FAILURE() << "chip byte " << a << " is " << int(chip.memory[a]) << ", not " << int(expected);
        break;
      }
    }
  }
}

TEST_F(CliStop, ASignalAfterTheOperationLeavesOutTheOutputFile) {
  SignalAt at{[](bool w, uint16_t p, uint8_t v) { return w && p == 0x42 && v == 0x00; }, SIGINT};
  OverridePortBackend(at.Ops(), &at);
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const int status = cli::RunCli({"-q", "-d", "AT89C52", "-p", "sim", "read", "-o", Path("out.hex")});
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  OverridePortBackend(nullptr, nullptr);

  ASSERT_TRUE(at.raised) << "the timer is given back after the read";
  EXPECT_EQ(status, 130);
  EXPECT_EQ(out, "Data Reading Complete\n");
  EXPECT_EQ(err, "zantu-cli: Interrupted after the device operation; no output file was written.\n");
  EXPECT_FALSE(fs::exists(Path("out.hex")));
}

TEST_F(CliStop, ASignalIgnoredByTheCallerStaysIgnored) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &previous);  // as nohup starts a program
  SignalAt at{[](bool w, uint16_t p, uint8_t) { return !w && p == 1 && LatchedMode() == 0x66; }, SIGHUP};
  OverridePortBackend(at.Ops(), &at);
  ::testing::internal::CaptureStdout();
  const int status = cli::RunCli({"-q", "-d", "AT89C52", "-p", "sim", "blank"});
  const std::string out = ::testing::internal::GetCapturedStdout();
  OverridePortBackend(nullptr, nullptr);
  struct sigaction after {};
  sigaction(SIGHUP, &previous, &after);

  ASSERT_TRUE(at.raised);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "Blank Check O.K\n");
  EXPECT_EQ(after.sa_handler, SIG_IGN) << "put back as it was";
}

// The real program at a real board's pace, stopped from outside after a
// while: whatever it was doing by then, the chip file and the report agree.
TEST_F(CliStop, CtrlCStopsThePacedProgramWithTheBoardResetAndTheChipSaved) {
  const uint16_t c52 = static_cast<uint16_t>(FindDeviceType("AT89C52"));
  WriteImage(c52, Path("big.hex"));
  std::vector<std::string> args = {ZANTU_CLI, "-d", "AT89C52", "-p", "sim", "--sim-chip", Path("c.sim"),
                                   "--sim-realtime", "--trace", Path("t.txt"), "program", Path("big.hex")};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, Path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, Path("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  DefaultStopSignals signals;
  ASSERT_EQ(posix_spawn(&pid, args[0].c_str(), &actions, &signals.attr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  // The reset, power-up and erase take about 1.3 s at the board's pace; the
  // program pass of 8 KB another 16 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(ReadText(Path("out.txt")), "");

  const TraceEnd trace = ReadTraceEnd(Path("t.txt"), 0);
  EXPECT_TRUE(trace.complete);
  EXPECT_FALSE(trace.vccOn);
  EXPECT_FALSE(trace.vppOn);

  // "zantu-cli: Interrupted at 01C3: ..." names the first byte not written.
  const std::string err = ReadText(Path("err.txt"));
  unsigned stoppedAt = 0;
  const bool atAddress = std::sscanf(err.c_str(), "zantu-cli: Interrupted at %4x:", &stoppedAt) == 1;
  ASSERT_TRUE(atAddress || err.find("zantu-cli: Interrupted ") == 0) << err;
  const ChipState chip = LoadChip(c52, Path("c.sim"));
  for (uint32_t a = 0; a < chip.memory.size(); ++a) {
    const uint8_t expected = atAddress && a < stoppedAt ? Pattern(a) : 0xFF;
    if (chip.memory[a] != expected) {
      ADD_FAILURE() << "chip byte " << a << " is " << int(chip.memory[a]) << ", not " << int(expected) << "; "
                    << err;
      break;
    }
  }
}

}  // namespace
}  // namespace zantu
