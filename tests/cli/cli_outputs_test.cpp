// SPDX-License-Identifier: GPL-2.0-or-later
// Outputs that take nothing or fail part-way: a FIFO whose reader does not
// read, a full pipe, a closed pipe, a full device, a file size limit. None
// holds the board: the device operation runs to its end, the chip file is
// saved, the report is printed and the output's error follows; where the run
// waits for a reader, a stop signal ends the wait at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "model/text_file.h"
#include "tests/cli/cli_folder.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the test programs: a whole AT89C2051, so the waveform is far larger
// than a pipe holds.
std::string Image() {
  std::string text;
  for (unsigned a = 0; a < 0x800; a += 16) {
    std::vector<uint8_t> bytes(16);
    for (unsigned i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>((a + i) * 7 + 3);
    text += testing::HexDataLine(a, bytes);
  }
  return text + testing::kHexEndLine;
}

struct Ended {
  int status = -1;  // -1: still running when its time was up (then killed)
  std::string out, err;
  std::chrono::milliseconds afterSignal{0};
};

class CliOutputs : public CliFolder {
 protected:
  // zantu-cli with `out` as standard output (-1: a file, read back) and
  // standard error to a file; `fileLimit` bytes as RLIMIT_FSIZE, SIGXFSZ
  // ignored, as a shell's `ulimit -f` leaves a program.
  pid_t Start(const std::vector<std::string>& args, int out = -1, rlim_t fileLimit = RLIM_INFINITY) const {
    std::vector<std::string> words = args;
    words.insert(words.begin(), ZANTU_CLI);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string outPath = Path("stdout.txt"), errPath = Path("stderr.txt");
    const pid_t pid = fork();
    if (pid == 0) {  // only async-signal-safe calls from here on
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int signal : kStopSignals) ::signal(signal, SIG_DFL);
      const rlimit limit{fileLimit, fileLimit};
      if (fileLimit != RLIM_INFINITY && (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0))
        _exit(120);
      const int in = open("/dev/null", O_RDONLY);
      const int o = out >= 0 ? out : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(121);
      execv(ZANTU_CLI, argv.data());
      _exit(122);
    }
    EXPECT_GT(pid, 0);
    return pid;
  }

  // Waits for `pid` up to `limit`; with `signal`, sends it once `ready`
  // says so (the run now waits for its output) and times the exit from there.
  Ended Finish(pid_t pid, std::function<bool()> ready = nullptr, int signal = 0) const {
    Ended run;
    const auto end = Clock::now() + 30s;
    auto signalled = Clock::time_point::max();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (Clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        run.err = ReadFile(Path("stderr.txt"));
        return run;
      }
      if (signal != 0 && signalled == Clock::time_point::max() && ready()) {
        std::this_thread::sleep_for(200ms);  // well into its wait
        signalled = Clock::now();
        kill(pid, signal);
      }
      std::this_thread::sleep_for(5ms);
    }
    if (signalled != Clock::time_point::max())
      run.afterSignal = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = fs::exists(Path("stdout.txt")) ? ReadFile(Path("stdout.txt")) : "";
    run.err = ReadFile(Path("stderr.txt"));
    return run;
  }

  // The chip file holds the programmed image: it was saved before the run
  // waited for its output.
  bool ChipProgrammed() const {
    if (!fs::exists(Path("chip"))) return false;
    const std::string chip = ReadFile(Path("chip"));
    return chip.find("0000 030A11181F262D343B") != std::string::npos && chip.find("END") != std::string::npos;
  }
};

constexpr const char* kReport = "Programming/Verify OK\n";

// Each output that takes nothing, or fails: the program runs to its end, the
// chip file is saved, the report is printed, then the output's error.
TEST_F(CliOutputs, AnOutputThatTakesNothingOrFailsNeitherHoldsTheBoardNorHidesTheResult) {
  struct Case {
    const char* what;
    // The output's arguments; `out` is standard output (-1: a file); `held`
    // are closed after the run.
    std::function<std::vector<std::string>(int& out, std::vector<int>& held)> prepare;
    int signal;                 // sent once the chip is saved and the run waits; 0: none
    rlim_t fileLimit;
    int status;
    std::string report;         // on standard output ("" : on standard error)
    std::string error;          // the output's error, after the report on standard error
  };
  const auto pipeFor = [](int& out, std::vector<int>& held, bool closeReader) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    out = ends[1];
    held = {ends[1]};
    if (closeReader)
      close(ends[0]);
    else
      held.push_back(ends[0]);
  };
  const Case cases[] = {
      {"a FIFO whose reader does not read",
       [&](int&, std::vector<int>& held) {
         EXPECT_EQ(mkfifo(Path("wave.fifo").c_str(), 0600), 0);
         held = {open(Path("wave.fifo").c_str(), O_RDONLY | O_NONBLOCK)};
         return std::vector<std::string>{"--vcd", Path("wave.fifo")};
       },
       SIGTERM, RLIM_INFINITY, 128 + SIGTERM, kReport,
       "zantu-cli: " + Path("wave.fifo") + ": interrupted while waiting for its reader; the rest is left out\n"
       "zantu-cli: Interrupted after the device operation.\n"},
      {"a full pipe on standard output",
       [&](int& out, std::vector<int>& held) {
         pipeFor(out, held, false);
         return std::vector<std::string>{"--vcd", "-"};
       },
       SIGHUP, RLIM_INFINITY, 128 + SIGHUP, "",
       "zantu-cli: standard output: interrupted while waiting for its reader; the rest is left out\n"
       "zantu-cli: Interrupted after the device operation.\n"},
      {"a trace into a full pipe",
       [&](int& out, std::vector<int>& held) {
         pipeFor(out, held, false);
         return std::vector<std::string>{"--trace", "-"};
       },
       SIGINT, RLIM_INFINITY, 128 + SIGINT, "",
       "zantu-cli: standard output: interrupted while waiting for its reader; the rest is left out\n"
       "zantu-cli: Interrupted after the device operation.\n"},
      {"a pipe whose reader has gone",
       [&](int& out, std::vector<int>& held) {
         pipeFor(out, held, true);
         return std::vector<std::string>{"--vcd", "-"};
       },
       0, RLIM_INFINITY, 3, "", "zantu-cli: standard output: I/O error 32 (Broken pipe)\n"},
      {"a file size limit",
       [&](int&, std::vector<int>&) {
         return std::vector<std::string>{"--trace", Path("big.trace"), "--vcd", Path("big.vcd")};
       },
       0, 16 << 10, 3, kReport,
       "zantu-cli: " + Path("big.trace") + ": I/O error 27 (File too large)\n"
       "zantu-cli: " + Path("big.vcd") + ": I/O error 27 (File too large)\n"},
  };
  const std::string image = Write("in.hex", Image());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Path("chip"));
    fs::remove(Path("stdout.txt"));
    int out = -1;
    std::vector<int> held;
    std::vector<std::string> args = Sim("AT89C2051", c.prepare(out, held));
    args.insert(args.end(), {"-q", "program", image});
    const pid_t pid = Start(args, out, c.fileLimit);
    if (out >= 0) close(out);
    held.erase(std::remove(held.begin(), held.end(), out), held.end());
    const Ended run = Finish(pid, [&] { return ChipProgrammed(); }, c.signal);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.signal != 0) {
      EXPECT_LT(run.afterSignal, 3s) << "a stop ends the wait for the reader";
    }
    if (!c.report.empty()) {
      EXPECT_EQ(run.out, c.report);
    }
    EXPECT_EQ(run.err, (c.report.empty() ? std::string(kReport) : "") + c.error);
    EXPECT_TRUE(ChipProgrammed()) << "the chip file keeps what was programmed";
    for (int fd : held) close(fd);
  }
}

// A stop in the middle of a sequence while the waveform's reader does not
// read: the sequence stops at its next safe point, the chip file is saved,
// and the output is given up soon after.
TEST_F(CliOutputs, AStopMidSequenceIsNotHeldByAStalledReader) {
  ASSERT_EQ(mkfifo(Path("wave.fifo").c_str(), 0600), 0);
  const int reader = open(Path("wave.fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string image = Write("in.hex", Image());
  const pid_t pid = Start(Sim("AT89C2051", {"-q", "--sim-realtime", "--vcd", Path("wave.fifo"), "program", image}));
  const Ended run = Finish(pid, [&] {
    int queued = 0;
    return ioctl(reader, FIONREAD, &queued) == 0 && queued >= 65536;
  }, SIGTERM);
  close(reader);
  EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
  EXPECT_LT(run.afterSignal, 3s);
  EXPECT_EQ(run.err.rfind("zantu-cli: Interrupted ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("\nzantu-cli: " + Path("wave.fifo") +
                         ": interrupted while waiting for its reader; the rest is left out\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(ReadFile(Path("chip")).find("END"), std::string::npos) << "the chip file is saved";
}

// A read's data on standard output that no one reads: the stop ends the write.
TEST_F(CliOutputs, AStopEndsTheReadsDataWaitingOnAFullPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t pid = Start(Sim("AT89C51RC", {"-q", "read"}), ends[1]);
  close(ends[1]);
  const Ended run = Finish(pid, [&] {
    int queued = 0;
    return ioctl(ends[0], FIONREAD, &queued) == 0 && queued >= 65536;  // the pipe is full
  }, SIGTERM);
  close(ends[0]);
  EXPECT_EQ(run.status, 128 + SIGTERM);
  EXPECT_LT(run.afterSignal, 3s);
  EXPECT_EQ(run.err,
            "zantu-cli: Interrupted after the device operation while waiting for a reader of standard output; "
            "the data there is cut short.\n");
}

// A full device on standard output is named as standard output.
TEST_F(CliOutputs, AFullDeviceOnStandardOutputIsNamedSo) {
  if (mknod(Path("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << strerror(errno);
  const int full = open(Path("full").c_str(), O_WRONLY);
  ASSERT_GE(full, 0);
  const pid_t pid = Start(Sim("AT89C2051", {"-q", "--vcd", "-", "program", Write("in.hex", Image())}), full);
  close(full);
  const Ended run = Finish(pid);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, std::string(kReport) + "zantu-cli: standard output: Disk full\n");
  EXPECT_TRUE(ChipProgrammed());
}

// The longest line a file may hold loads; one byte more is a file error.
TEST_F(CliOutputs, TheLineLimitIsOneMebibyte) {
  const std::string record = testing::HexRecord(0, 0, {0x12});
  struct Case {
    size_t length;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {LineReader::kMaxLineBytes, 0, "characters after the record's checksum ignored"},
      {LineReader::kMaxLineBytes + 1, 3, Path("long.hex") + ":1: line longer than 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string line = record;
    line.resize(c.length, '0');
    const std::string file = Write("long.hex", line + "\r\n" + testing::kHexEndLine);
    const Ended run = Finish(Start(Sim("AT89C2051", {"-q", "program", file})));
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace zantu
