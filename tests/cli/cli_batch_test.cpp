// SPDX-License-Identifier: GPL-2.0-or-later
// zantu-cli batch on the simulated board, run in this process with standard
// input read from a file of key presses: three chips of which the second
// fails, a stop during a chip and the batch continued afterwards, and what
// is refused before any chip.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli/run.h"
#include "devices/batch.h"
#include "hw/port.h"
#include "model/device_table.h"
#include "model/file_lock.h"
#include "model/program_buffer.h"
#include "sim/board.h"
#include "tests/cli/cli_folder.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

namespace fs = std::filesystem;

// The test's chip; ChecksumWith sums exactly 0x800 bytes to match its size, and ChipMemory looks
// up its type by this name.
constexpr const char* kDevice = "AT89C2051";  // 2 KB: a quick chip
// The two serial bytes sit at 0x7F0 and 0x7F1, inside the 2048 bytes and far past the 16 bytes of
// the file, so no row without -F overlaps the data.
constexpr uint16_t kSerialAt = 0x7F0;

// Bytes 0 .. 0x0F; byte 0x10 stays erased, so a bit stuck at 0 there fails the verify.
std::vector<uint8_t> FileBytes() {
  std::vector<uint8_t> bytes;
  // Values 0x30 to 0x3F; the last, at 0x0F, is the 0x3F checked on the first chip.
  for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<uint8_t>(0x30 + i));
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline, so text ending in one gives no empty last line; the '\r' is cut
  // because the log and serial files end lines with CRLF.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The fields of a CSV line, quotes taken off.
std::vector<std::string> Fields(const std::string& line) {
  // Starts with one empty field, so an empty line yields one field and a trailing comma yields an
  // empty last one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Inside quotes a doubled quote stands for one quote: it is appended and the index skips the
    // second.
    if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
      fields.back() += line[++i];
    else if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

// The image's checksum with `serial` little-endian at kSerialAt, as the device holds 2 KB.
std::string ChecksumWith(uint16_t serial) {
  uint32_t sum = 0;
  const std::vector<uint8_t> bytes = FileBytes();
  // Unwritten bytes count as erased 0xFF; at most 2048 × 255 = 0x7F800, which fits the six digits
  // asked for.
  for (uint32_t a = 0; a < 0x800; ++a) {
    uint8_t byte = a < bytes.size() ? bytes[a] : 0xFF;
    // Example: serial 1000 is 0x03E8, so 0xE8 goes to 0x7F0 and 0x03 to 0x7F1, as the chip checks
    // further down expect.
    if (a == kSerialAt) byte = static_cast<uint8_t>(serial);
    if (a == kSerialAt + 1u) byte = static_cast<uint8_t>(serial >> 8);
    sum += byte;
  }
  return HexText(sum, 6);
}

std::vector<uint8_t> ChipMemory(const std::string& path) {
  // Sets the global device type and size before the chip file is loaded, on a local board separate
  // from the default board the runs use.
  DeviceType = static_cast<uint16_t>(FindDeviceType(kDevice));
  SetDeviceSize();
  sim::Board board;
  board.Socket().LoadChipFile(path);
  return board.Socket().ChipMemory(DeviceType);
}

// Raises SIGINT once, a while into the chip of `number`: the timer's
// accesses of a wait are many, the data-register writes of the shift chain
// few until the bytes are written.
struct StopDuringChip {
  unsigned number;
  // Counts writes to port 0 only, while the batch is on chip `number`.
  int dataWrites = 0;
  bool raised = false;

  void Seen(bool isWrite, uint16_t port) {
    // Fires on the 20000th such write and never again; `raised` also lets the test assert that the
    // stop really happened.
    if (raised || !isWrite || port != 0 || LastBatchChip().number != number || ++dataWrites != 20000) return;
    raised = true;
    // The signal is raised in this process, so RunCli's own handling sees it in the middle of the
    // chip; 130 below is 128 plus SIGINT's 2.
    raise(SIGINT);
  }
  const PortOps* Ops() {
    // Captureless lambdas, so they convert to plain function pointers; each forwards to the
    // default board and gets `this` back as ctx from OverridePortBackend. A write is seen after
    // the board takes it, a read before.
    static const PortOps ops = {
        "simulated board", true, [](void*, uint16_t base) { sim::DefaultBoard().SetPortBase(base); }, [](void*) {},
        [](void* ctx, uint16_t port, uint8_t value) {
          sim::DefaultBoard().Write(port, value);
          static_cast<StopDuringChip*>(ctx)->Seen(true, port);
        },
        [](void* ctx, uint16_t port) {
          static_cast<StopDuringChip*>(ctx)->Seen(false, port);
          return sim::DefaultBoard().Read(port);
        },
        [](void*) { return sim::DefaultBoard().NowMicros(); }};
    // The table is static, so the pointer outlives the call.
    return &ops;
  }
};

class CliBatch : public CliFolder {
 protected:
  struct Result {
    int status;
    std::string out, err;
  };

  void SetUp() override {
    CliFolder::SetUp();
    // One data record of the sixteen bytes at address 0, then the end record.
    Write("image.hex", testing::HexDataLine(0, FileBytes()) + testing::kHexEndLine);
  }
  void TearDown() override {
    // Resets the backend even when an ASSERT ended the stop test before it could.
    OverridePortBackend(nullptr, nullptr);
    CliFolder::TearDown();
  }

  // The board's and the batch's options, then `rest`.
  std::vector<std::string> Batch(std::vector<std::string> rest) const {
    std::vector<std::string> args = {"-q", "-d", kDevice, "-p", "sim", "batch", Path("image.hex"),
                                     "--log", Path("log.csv")};
    // `rest` comes after the batch's own arguments.
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  }

  // zantu-cli with `keys` as its standard input.
  Result Run(const std::vector<std::string>& args, const std::string& keys) {
    Write("keys", keys);
    // Standard input is saved, replaced by the keys file for RunCli, then restored; closing keysFd
    // leaves descriptor 0 as the file's only handle.
    const int saved = ::dup(STDIN_FILENO);
    const int keysFd = ::open(Path("keys").c_str(), O_RDONLY);
    ::dup2(keysFd, STDIN_FILENO);
    ::close(keysFd);
    sim::DefaultBoard().ClearViolations();  // a run before this one is not this run's doing
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = cli::RunCli(args);
    // Both streams are collected before standard input is restored.
    Result result{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return result;
  }
};

TEST_F(CliBatch, ThreeChipsTheSecondFailingIsLoggedAndTheFailedChipUsesNoSerial) {
  // Three Enters, three chips; the fault is set on chip 2 alone.
  const Result run = Run(Batch({"--serial", "0x7F0:2:1000", "--sim-fault", "2:stuck:0010:01:00",
                                "--sim-chip-dir", Path("chips")}),
                         "\n\n\n");
  // Status 1 because one chip failed, with nothing on stderr.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> out = Lines(run.out);
  ASSERT_EQ(out.size(), 4u) << run.out;
  EXPECT_TRUE(std::regex_match(out[0], std::regex(R"(chip 1: programmed in \d+\.\d s, serial 1000, checksum )" +
                                                   ChecksumWith(1000))))
      << out[0];
  // The failed chip reports the checksum it would have had with 1001; the report shows 0xFE read
  // at 0x10 where 0xFF was written, bit 0 stuck at 0.
  EXPECT_TRUE(std::regex_match(
      out[1], std::regex(R"(chip 2: FAILED in \d+\.\d s, serial 1001 not used, checksum )" + ChecksumWith(1001) +
                         ": Program Verify Error @ Address  0010; Data Read  =  FE; Prog Data   =  FF")))
      << out[1];
  // The failed chip did not use its serial, so chip 3 gets 1001.
  EXPECT_TRUE(std::regex_match(out[2], std::regex(R"(chip 3: programmed in \d+\.\d s, serial 1001, checksum )" +
                                                   ChecksumWith(1001))))
      << out[2];
  EXPECT_EQ(out[3], "3 chips: 2 programmed, 1 failed");

  const std::vector<std::string> log = Lines(ReadFile(Path("log.csv")));
  // The header plus one row for each chip.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "time,device,signature,checksum,serial,lock_bits,result,duration_s");
  const struct {
    const char* serial;
    std::string result;
  } expected[] = {{"1000", "Programming/Verify OK; Verify OK"},
                  {"1001", "Program Verify Error @ Address  0010; Data Read  =  FE; Prog Data   =  FF"},
                  {"1001", "Programming/Verify OK; Verify OK"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(log[i + 1]);
    const std::vector<std::string> fields = Fields(log[i + 1]);
    ASSERT_EQ(fields.size(), 8u);
    // Local time with its UTC offset.
    EXPECT_TRUE(std::regex_match(fields[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")));
    EXPECT_EQ(fields[1], kDevice);
    EXPECT_EQ(fields[2], "1E 21");
    EXPECT_EQ(fields[3], ChecksumWith(static_cast<uint16_t>(std::stoi(expected[i].serial))));
    EXPECT_EQ(fields[4], expected[i].serial);
    EXPECT_EQ(fields[5], "none");
    EXPECT_EQ(fields[6], expected[i].result);
    EXPECT_TRUE(std::regex_match(fields[7], std::regex(R"(\d+\.\d)")));
  }
  // NEXT is 1002: only 1000 and 1001 were used.
  EXPECT_EQ(ReadFile(Path("log.csv.serial")), "ZANTU BATCH SERIAL 1\r\nLAYOUT 0x07F0:2:1000:1:le\r\nNEXT 1002\r\n");

  // Each chip a fresh one, the fault on the second alone.
  const std::vector<uint8_t> first = ChipMemory(Path("chips/chip-1.sim"));
  const std::vector<uint8_t> third = ChipMemory(Path("chips/chip-3.sim"));
  // 1000 = 0x03E8 and 1001 = 0x03E9, low byte first.
  EXPECT_EQ(first[kSerialAt], 0xE8);
  EXPECT_EQ(first[kSerialAt + 1], 0x03);
  EXPECT_EQ(third[kSerialAt], 0xE9);
  EXPECT_EQ(third[kSerialAt + 1], 0x03);
  EXPECT_EQ(first[0x0F], 0x3F);
  // Chip 3's byte 0x10 is erased: the fault did not carry over from chip 2.
  EXPECT_EQ(third[0x10], 0xFF);
  EXPECT_TRUE(fs::exists(Path("chips/chip-2.sim")));
}

TEST_F(CliBatch, AStopDuringTheSecondChipEndsTheBatchAndANewRunContinuesItsSerials) {
  StopDuringChip stop{2};
  OverridePortBackend(stop.Ops(), &stop);
  const Result stopped = Run(Batch({"--serial", "0x7F0:2:1000"}), "\n\n\n");
  OverridePortBackend(nullptr, nullptr);
  // Without the raise, the rest would test a batch that was never stopped.
  ASSERT_TRUE(stop.raised);
  EXPECT_EQ(stopped.status, 130);
  const std::vector<std::string> out = Lines(stopped.out);
  ASSERT_EQ(out.size(), 3u) << stopped.out;
  EXPECT_TRUE(out[0].starts_with("chip 1: programmed in ")) << out[0];
  EXPECT_TRUE(std::regex_match(out[1], std::regex(R"(chip 2: STOPPED in .*, serial 1001 not used, .*: )"
                                                   R"(Interrupted at [0-9A-F]{4}: the board was reset, supplies off; )"
                                                   R"(the chip is partly programmed\.)")))
      << out[1];
  // Stopped chips are counted apart from failed ones.
  EXPECT_EQ(out[2], "2 chips: 1 programmed, 0 failed, 1 stopped");
  // The stop's report alone: the board came down as a finished run leaves it,
  // so the simulated board saw no rule broken.
  EXPECT_EQ(stopped.err, "zantu-cli: Interrupted during chip 2: the board was reset, supplies off; the batch ends.\n");
  EXPECT_FALSE(sim::DefaultBoard().VccIsOn());
  EXPECT_FALSE(sim::DefaultBoard().VppIsOn());
  std::vector<std::string> log = Lines(ReadFile(Path("log.csv")));
  ASSERT_EQ(log.size(), 3u);
  // The stopped chip is logged with the serial it would have used.
  EXPECT_EQ(Fields(log[2])[4], "1001");
  EXPECT_TRUE(Fields(log[2])[6].starts_with("Interrupted at ")) << log[2];

  // A new run with one Enter: the serial file resumes at 1001 and numbering restarts at chip 1;
  // end of input then ends the batch with status 0.
  const Result continued = Run(Batch({"--serial", "0x7F0:2:1000"}), "\n");
  EXPECT_EQ(continued.status, 0) << continued.err;
  EXPECT_TRUE(continued.out.starts_with("chip 1: programmed in ")) << continued.out;
  EXPECT_NE(continued.out.find(", serial 1001, "), std::string::npos) << continued.out;
  log = Lines(ReadFile(Path("log.csv")));
  ASSERT_EQ(log.size(), 4u) << "appended, the header once";
  EXPECT_EQ(Fields(log[3])[4], "1001");
  // The same NEXT as a run that was never stopped.
  EXPECT_EQ(ReadFile(Path("log.csv.serial")), "ZANTU BATCH SERIAL 1\r\nLAYOUT 0x07F0:2:1000:1:le\r\nNEXT 1002\r\n");
}

// The user gone with the board idle: a stop while the batch waits for the
// next Enter ends the wait at once, with the summary.
TEST_F(CliBatch, AStopWhileWaitingForTheNextChipEndsTheBatchWithItsSummary) {
  int keys[2];
  // A pipe instead of a file: with its write end open, standard input blocks after one newline
  // rather than ending.
  ASSERT_EQ(::pipe(keys), 0);
  ASSERT_EQ(::write(keys[1], "\n", 1), 1);  // the first chip, then nothing more
  const int saved = ::dup(STDIN_FILENO);
  ::dup2(keys[0], STDIN_FILENO);
  ::close(keys[0]);
  // Polls for up to 3000 × 10 ms for the header and chip 1, then waits 100 ms more for the batch
  // to reach its wait. If the log has moved on, it closes the pipe instead, so the test ends on a
  // wrong status rather than hanging.
  std::thread stopper([this, &keys] {
    // Once the first chip is in the log, the batch waits for the second.
    for (int i = 0; i < 3000 && Lines(ReadFile(Path("log.csv"))).size() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Lines(ReadFile(Path("log.csv"))).size() == 2)
      ::kill(::getpid(), SIGTERM);
    else
      ::close(keys[1]);  // the end of input ends a batch that never got that far
  });
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = cli::RunCli(Batch({}));
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  stopper.join();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);

  // 143 is 128 plus SIGTERM's 15.
  EXPECT_EQ(status, 143);
  const std::vector<std::string> lines = Lines(out);
  ASSERT_EQ(lines.size(), 2u) << out;
  EXPECT_TRUE(lines[0].starts_with("chip 1: programmed in ")) << lines[0];
  EXPECT_EQ(lines[1], "1 chip: 1 programmed, 0 failed");
  EXPECT_EQ(err, "zantu-cli: Interrupted while waiting for chip 2: the board is idle, supplies off; the batch ends.\n");
  EXPECT_FALSE(sim::DefaultBoard().VccIsOn());
  EXPECT_FALSE(sim::DefaultBoard().VppIsOn());
  // Closes the write end that the signal branch leaves open.
  if (status == 143) ::close(keys[1]);
}

// How a batch ends without a stop: the keys, --count, the serials running out.
TEST_F(CliBatch, TheUserTheCountOrTheSerialsEndTheBatch) {
  const struct {
    const char* what;
    std::vector<std::string> options;
    const char* keys;
    const char* summary;
    const char* err;
  } rows[] = {
      {"q", {}, "\nq\n\n", "1 chip: 1 programmed, 0 failed", ""},
      {"end of input", {}, "", "0 chips: 0 programmed, 0 failed", ""},
      {"--count", {"--count", "2"}, "\n\n\n", "2 chips: 2 programmed, 0 failed", ""},
      {"one-byte serial", {"--serial", "0x7F0:1:254"}, "\n\n\n", "2 chips: 2 programmed, 0 failed",
       "zantu-cli: the serials of --serial 0x07F0:1:254:1:le are used up (255 is the largest that fits); "
       "the batch ends\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Without this, each row would resume the previous row's serials and append to its log.
    fs::remove(Path("log.csv"));
    fs::remove(Path("log.csv.serial"));
    const Result run = Run(Batch(row.options), row.keys);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Lines(run.out).back(), row.summary);
    EXPECT_EQ(run.err, row.err);
  }
}

TEST_F(CliBatch, WhatCannotRunIsRefusedBeforeAnyChip) {
  // A CSV with another header, which the batch must refuse and leave as it is.
  Write("other.csv", "name,value\r\n");
  fs::create_directory(Path("folder"));
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
  } rows[] = {
      {"serial beyond the device", Batch({"--serial", "0x7FF:2:1"}), 2,
       "--serial: the serial's bytes 07FF to 0800 lie beyond the device's 2048 bytes (0000 to 07FF)"},
      {"serial over the file's data", Batch({"--serial", "0x0E:4:1"}), 2,
       "--serial: the serial's bytes 000E to 0011 overlap the file's data at 000E; -F writes the serial over it"},
      {"serial without a log",
       {"-d", kDevice, "-p", "sim", "batch", Path("image.hex"), "--serial", "0x7F0:2:1"}, 2,
       "--serial needs --log"},
      {"bad serial", Batch({"--serial", "0x7F0:2:70000"}), 2, "does not fit 2 bytes (at most 65535)"},
      {"chip fault outside a batch", {"-d", kDevice, "-p", "sim", "--sim-fault", "2:no-chip", "blank"}, 2,
       "applies to batch only"},
      {"a log of something else",
       {"-q", "-d", kDevice, "-p", "sim", "batch", Path("image.hex"), "--log", Path("other.csv")}, 3,
       "not a batch log"},
      {"a folder as the log",
       {"-q", "-d", kDevice, "-p", "sim", "batch", Path("image.hex"), "--log", Path("folder")}, 3,
       "not a regular file"},
      {"log and file the same",
       {"-q", "-d", kDevice, "-p", "sim", "batch", Path("image.hex"), "--log", Path("image.hex")}, 2,
       "name the same file"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets an Enter, yet none may reach a chip: no output and no log created.
    const Result run = Run(row.args, "\n");
    EXPECT_EQ(run.status, row.status);
    EXPECT_NE(run.err.find(row.err), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(Path("log.csv")));
  }
  EXPECT_EQ(ReadFile(Path("other.csv")), "name,value\r\n");

  // -F writes the serial over the file's bytes.
  const Result forced = Run(Batch({"-F", "--serial", "0x0E:4:1"}), "\n");
  EXPECT_EQ(forced.status, 0) << forced.err;
}

TEST_F(CliBatch, ASecondBatchOnALogInUseIsRefused) {
  Write("log.csv", BatchLogHeader());
  // The lock is held for the test's whole scope, so the run meets a log in use.
  FileLock running(Path("log.csv"));  // another batch holds it
  const Result run = Run(Batch({}), "\n");
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("log.csv is in use by "), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  // A refused run leaves the held log untouched.
  EXPECT_EQ(ReadFile(Path("log.csv")), BatchLogHeader());
}

}  // namespace
}  // namespace zantu
