// SPDX-License-Identifier: GPL-2.0-or-later
// zantu-cli against input that never ends, files named twice, two runs on
// one chip file, names with control characters and files that are almost
// right: each run ends soon, says why, and loses nothing.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/cli_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zantu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A record of two bytes at 0000, and the end record.
const std::string kData = testing::HexDataLine(0x0000, {0x01, 0x02});
const std::string& kEnd = testing::kHexEndLine;
const std::string kStopped = "zantu-cli: Interrupted before the device operation; the board was not touched.\n";

struct Outcome {
  int status = -1;  // -1: still running when its time was up (then killed)
  std::string out, err;
};

class CliHostile : public CliFolder {
 protected:
  // `program` with standard input from `input` (-1: /dev/null), standard
  // output to a file (closed with `closeOutput`), standard error to a file.
  pid_t Start(const std::string& program, const std::vector<std::string>& args, int input = -1,
              bool closeOutput = false) const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
      posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (closeOutput)
      posix_spawn_file_actions_addclose(&actions, 1);
    else
      posix_spawn_file_actions_addopen(&actions, 1, Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words = args;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    DefaultStopSignals signals;
    if (posix_spawnp(&pid, program.c_str(), &actions, &signals.attr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_GT(pid, 0) << "cannot start " << program;
    return pid;
  }

  // The exit status (128 + N for signal N), or -1 when `pid` still ran
  // after `limit`; it is then killed.
  static int WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  Outcome Finish(pid_t pid, std::chrono::milliseconds limit = 20s) const {
    Outcome run;
    run.status = WaitFor(pid, limit);
    run.out = ReadFile(Path("stdout.txt"));
    run.err = ReadFile(Path("stderr.txt"));
    return run;
  }

  Outcome Cli(const std::vector<std::string>& args, bool closeOutput = false) const {
    return Finish(Start(ZANTU_CLI, args, -1, closeOutput));
  }
};

// Processor time `pid` has used, in clock ticks; -1 once it is gone.
long long ProcessorTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t name = text.rfind(')');
  if (name == std::string::npos) return -1;
  std::istringstream fields(text.substr(name + 1));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::stoll(field);  // utime, stime
  return ticks;
}

// Returns once `pid` has stopped using the processor, as it does when it waits
// for input, or after `limit` (a run that reads for ever never does). A loaded
// machine or a sanitizer build may take a while to get there.
void WaitUntilIdle(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  long long before = ProcessorTicks(pid);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(150ms);
    const long long now = ProcessorTicks(pid);
    if (now < 0 || now == before) return;
    before = now;
  }
}

// A run waiting for input that does not come, or never ends, stops at once
// on a signal: nothing written, the usual report, 128 + the signal.
TEST_F(CliHostile, EveryWaitForInputEndsAtAStopSignal) {
  struct Case {
    const char* what;
    int signal;
    // Makes the input; the arguments after the simulated board's, and
    // standard input (-1: none). Descriptors it opens stay open until the end.
    std::function<std::vector<std::string>(int& input, std::vector<int>& held, pid_t& feeder)> prepare;
    std::string report = kStopped;  // standard error
    bool chipSaved = false;         // the run got as far as saving the chip file
  };
  const Case cases[] = {
      {"a FIFO that no one writes", SIGTERM,
       [&](int&, std::vector<int>&, pid_t&) {
         EXPECT_EQ(mkfifo(Path("in.fifo").c_str(), 0600), 0);
         return std::vector<std::string>{"verify", Path("in.fifo")};
       }},
      {"a chip file that is a FIFO no one writes", SIGTERM,
       [&](int&, std::vector<int>&, pid_t&) {
         EXPECT_EQ(mkfifo(Path("chip.fifo").c_str(), 0600), 0);
         return std::vector<std::string>{"--sim-chip", Path("chip.fifo"), "blank"};
       }},
      {"a trace into a FIFO that no one reads", SIGTERM,
       [&](int&, std::vector<int>&, pid_t&) {
         EXPECT_EQ(mkfifo(Path("trace.fifo").c_str(), 0600), 0);
         return std::vector<std::string>{"--trace", Path("trace.fifo"), "blank"};
       },
       "zantu-cli: Interrupted while waiting for a reader of " + Path("trace.fifo") + "; the board was not touched.\n"},
      {"a waveform into a FIFO that no one reads", SIGHUP,
       [&](int&, std::vector<int>&, pid_t&) {
         EXPECT_EQ(mkfifo(Path("wave.fifo").c_str(), 0600), 0);
         return std::vector<std::string>{"--vcd", Path("wave.fifo"), "blank"};
       },
       "zantu-cli: Interrupted while waiting for a reader of " + Path("wave.fifo") + "; the board was not touched.\n"},
      {"read -o into a FIFO that no one reads", SIGINT,
       [&](int&, std::vector<int>&, pid_t&) {
         EXPECT_EQ(mkfifo(Path("out.fifo").c_str(), 0600), 0);
         return std::vector<std::string>{"read", "-o", Path("out.fifo")};
       },
       "zantu-cli: Interrupted after the device operation while waiting for a reader of " + Path("out.fifo") +
           "; it was not written.\n",
       true},
      {"a pipe on standard input that stays open", SIGTERM,
       [&](int& input, std::vector<int>& held, pid_t&) {
         int ends[2];
         EXPECT_EQ(pipe(ends), 0);
         input = ends[0];
         held = {ends[0], ends[1]};
         return std::vector<std::string>{"verify", "-"};
       }},
      {"a terminal on standard input, Ctrl-C", SIGINT,
       [&](int& input, std::vector<int>& held, pid_t&) {
         const int master = posix_openpt(O_RDWR | O_NOCTTY);
         EXPECT_GE(master, 0);
         grantpt(master);
         unlockpt(master);
         input = open(ptsname(master), O_RDWR | O_NOCTTY);
         held = {master, input};
         return std::vector<std::string>{"verify", "-"};
       }},
      {"endless empty lines through a pipe", SIGTERM,
       [&](int& input, std::vector<int>& held, pid_t& feeder) {
         int ends[2];
         EXPECT_EQ(pipe(ends), 0);
         feeder = [&] {
           posix_spawn_file_actions_t actions;
           posix_spawn_file_actions_init(&actions);
           posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
           posix_spawn_file_actions_addclose(&actions, ends[0]);
           char yes[] = "yes", empty[] = "";
           char* argv[] = {yes, empty, nullptr};
           pid_t pid = -1;
           EXPECT_EQ(posix_spawnp(&pid, "yes", &actions, nullptr, argv, environ), 0);
           posix_spawn_file_actions_destroy(&actions);
           return pid;
         }();
         close(ends[1]);
         input = ends[0];
         held = {ends[0]};
         return std::vector<std::string>{"verify", "-"};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    int input = -1;
    std::vector<int> held;
    pid_t feeder = -1;
    const std::vector<std::string> args = Sim("AT89C2051", c.prepare(input, held, feeder));
    const pid_t pid = Start(ZANTU_CLI, args, input);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(300ms);
    WaitUntilIdle(pid, 5s);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "it did not wait for input";
    kill(pid, c.signal);
    const Outcome run = Finish(pid, 1s);
    EXPECT_EQ(run.status, 128 + c.signal);
    EXPECT_EQ(run.err, c.report);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(fs::exists(Path("chip")), c.chipSaved) << "a stopped wait writes nothing";
    for (int fd : held) close(fd);
    if (feeder > 0) {
      kill(feeder, SIGKILL);
      waitpid(feeder, nullptr, 0);
    }
  }
}

// Each pair of files a run reads and writes, or writes twice, given as one
// file however it is named (standard input and output are in.hex and
// stdout.txt): refused before anything is read or written.
TEST_F(CliHostile, OneFileNamedTwiceIsAUsageErrorAndNothingIsWritten) {
  const std::string in = Write("in.hex", kData + kEnd);
  const std::string same = Write("same.sim", "not even a chip file\r\n");
  fs::create_symlink(in, Path("link.hex"));
  fs::create_symlink(Path("new.sim"), Path("dangling.hex"));
  fs::create_symlink("new.vcd", Path("dangling.trace"));
  struct Case {
    std::vector<std::string> args;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {{"--trace", in, "program", in}, "program FILE", "--trace"},
      {{"read", "-o", same, "--sim-chip", same}, "-o", "--sim-chip"},
      {{"--trace", same, "--sim-chip", same, "blank"}, "--trace", "--sim-chip"},
      {{"--sim-chip", in, "verify", Path("link.hex")}, "verify FILE", "--sim-chip"},
      {{"compare", in, "-o", Path("link.hex")}, "compare FILE", "-o"},
      // Not there yet: the same path, however written.
      {{"--trace", Path("new.hex"), "read", "-o", (dir_ / "." / "new.hex").string()}, "-o", "--trace"},
      // Standard input and output, by "-" or by their /dev names.
      {{"compare", "-", "-o", in}, "compare FILE", "-o"},
      {{"program", "-", "--trace", "/dev/stdin"}, "program FILE", "--trace"},
      {{"verify", "/dev/fd/0", "--vcd", in}, "verify FILE", "--vcd"},
      {{"read", "--vcd", "/dev/stdout"}, "read's data", "--vcd"},
      {{"--vcd", "-", "--trace", "/dev/stdout", "blank"}, "--trace", "--vcd"},
      {{"--vcd", "-", "--trace", "-", "blank"}, "--trace", "--vcd"},
      // A dangling link, to a file that does not exist yet.
      {{"read", "-o", Path("dangling.hex"), "--sim-chip", Path("new.sim")}, "-o", "--sim-chip"},
      {{"--trace", Path("dangling.trace"), "--vcd", Path("new.vcd"), "blank"}, "--trace", "--vcd"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-q", "-d", "AT89C2051", "-p", "sim"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const int input = open(in.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    const Outcome run = Finish(Start(ZANTU_CLI, args, input));
    close(input);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind(std::string("zantu-cli: ") + c.first + " and " + c.second + " name the same file, ", 0), 0u)
        << run.err;
    EXPECT_EQ(ReadFile(in), kData + kEnd);
    EXPECT_EQ(ReadFile(same), "not even a chip file\r\n");
    EXPECT_FALSE(fs::exists(Path("new.hex")));
    EXPECT_FALSE(fs::exists(Path("new.sim")));
    EXPECT_FALSE(fs::exists(Path("new.vcd")));
    EXPECT_EQ(run.out, "");
  }
}

// A slow run holds the chip file: a second run on it stops before it
// touches anything, naming the first; what the first wrote is kept.
TEST_F(CliHostile, TwoRunsOnOneChipFileDoNotLoseWork) {
  std::string image;
  for (int line = 0; line < 0x200; ++line) {
    char record[64];
    unsigned sum = 0x10 + ((line * 16) >> 8) + ((line * 16) & 0xFF);
    std::snprintf(record, sizeof record, ":10%04X00", line * 16);
    image += record;
    for (int i = 0; i < 16; ++i) {
      std::snprintf(record, sizeof record, "%02X", 0x5A);
      image += record;
      sum += 0x5A;
    }
    std::snprintf(record, sizeof record, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    image += record;
  }
  const std::string big = Write("big.hex", image + kEnd);
  // At a real board's pace: about 20 s, the erase the first 2 s of them.
  const pid_t slow = Start(ZANTU_CLI, Sim("AT89C52", {"-F", "--sim-realtime", "program", big}));
  ASSERT_GT(slow, 0);
  const std::string held = "zantu-cli: " + Path("chip") + " is in use by zantu-cli (PID " + std::to_string(slow) +
                           "); wait for it to finish.\n";
  // Until the slow run has loaded its file, a fast one may still go first.
  Outcome fast;
  for (int attempt = 0; attempt < 100 && fast.err != held; ++attempt) {
    std::this_thread::sleep_for(20ms);
    fast = Finish(Start(ZANTU_CLI, Sim("AT89C52", {"blank"})));
  }
  EXPECT_EQ(fast.err, held);
  EXPECT_EQ(fast.status, 4);
  std::this_thread::sleep_for(4s);  // well into the programming
  ASSERT_EQ(waitpid(slow, nullptr, WNOHANG), 0) << "the slow run ended too soon";
  kill(slow, SIGTERM);
  EXPECT_EQ(WaitFor(slow, 5s), 128 + SIGTERM);

  // The stopped run saved what it programmed, and no one saved over it.
  const Outcome blank = Cli(Sim("AT89C52", {"blank"}));
  EXPECT_EQ(blank.status, 1) << blank.err;
  EXPECT_NE(ReadFile(Path("chip")).find("\r\n0000 5A5A"), std::string::npos);
}

// File errors with the system's reason; names that would break a message
// or reach the terminal as a sequence are shown escaped.
TEST_F(CliHostile, FileErrorsSayTheRealReasonWithTheNameEscaped) {
  fs::create_directory(Path("dir.hex"));
  Write("plain.hex", kData + kEnd);
  fs::create_symlink(Path("loop"), Path("loop"));
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  const std::string escape = Path("esc\x1b[31mred.hex");
  const std::string newline = Path("new\nline.hex");
  struct Case {
    std::vector<std::string> args;
    bool closeOutput;
    std::string err;  // standard error, after "zantu-cli: "
  };
  const Case cases[] = {
      {Sim("AT89C2051", {"verify", Path("dir.hex")}), false, Path("dir.hex") + ": I/O error 21 (Is a directory)"},
      {Sim("AT89C2051", {"verify", Path("plain.hex/x")}), false,
       Path("plain.hex/x") + ": I/O error 20 (Not a directory)"},
      {Sim("AT89C2051", {"verify", Path("loop")}), false,
       Path("loop") + ": I/O error 40 (Too many levels of symbolic links)"},
      {Sim("AT89C2051", {"verify", Path(std::string(300, 'n'))}), false,
       Path(std::string(300, 'n')) + ": I/O error 36 (File name too long)"},
      {Sim("AT89C2051", {"read", "-o", "-"}), true,
       "cannot write the data to standard output: I/O error 9 (Bad file descriptor)"},
      {Sim("AT89C2051", {"verify", escape}), false, Path("esc\\x1B[31mred.hex") + ": File not found"},
      {Sim("AT89C2051", {"--trace", Path("gone") + "/\ttab", "blank"}), false,
       Path("gone") + "/\\ttab: File not found"},
      {Sim("AT89C2051", {"verify", newline}), false, Path("new\\nline.hex") + ": File not found"},
      // An endless line is a format error, not a wait.
      {Sim("AT89C2051", {"verify", "/dev/zero"}), false, "/dev/zero:1: line longer than 1 MiB"},
      {{"-q", "-d", "AT89C2051", "-p", "sim", "--sim-chip", "/dev/zero", "blank"}, false,
       "/dev/zero:1: line longer than 1 MiB"},
      // A chip file is never made at a dangling link's far end.
      {{"-q", "-d", "AT89C2051", "-p", "sim", "--sim-chip", Path("dangling"), "blank"}, false,
       Path("dangling") + ": File not found: the link leads to no file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    fs::remove(Path("chip"));
    const Outcome run = Cli(c.args, c.closeOutput);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "zantu-cli: " + c.err + "\n");
    // The file made to be locked goes with a run that never saved it.
    if (!c.closeOutput) {
      EXPECT_FALSE(fs::exists(Path("chip")));
    }
  }
}

// A read-only file system is named as one, where this machine lets the test
// make one (a read-only bind mount needs root and a mount namespace that
// allows it).
TEST_F(CliHostile, AReadOnlyFileSystemIsNamed) {
  fs::create_directory(Path("ro"));
  if (mount(Path("ro").c_str(), Path("ro").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here: " << strerror(errno);
  if (mount(nullptr, Path("ro").c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    umount(Path("ro").c_str());
    GTEST_SKIP() << "cannot make a read-only mount here: " << strerror(errno);
  }
  const Outcome run = Cli(Sim("AT89C2051", {"read", "-o", Path("ro/out.hex")}));
  umount(Path("ro").c_str());
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "zantu-cli: " + Path("ro/out.hex") + ": I/O error 30 (Read-only file system)\n");
}

// A -p value that cannot be a port is a usage error; one that could be but
// cannot be opened is a port error.
TEST_F(CliHostile, PortValuesGetOneRule) {
  ASSERT_FALSE(fs::exists("/dev/parport9"));
  struct Case {
    const char* port;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"/dev/parport9", 4, "'/dev/parport9' is not a parallel port the kernel knows (see 'zantu-cli ports')"},
      {"/dev/null", 4, "'/dev/null' is not a parallel port the kernel knows"},
      {"0x40", 4, "0x40"},
      {"lpt4", 2, "invalid port 'lpt4'"},
      {"0xG0", 2, "invalid port '0xG0'"},
      {"AT89C51", 2, "is a device, not a port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    const Outcome run = Cli({"-q", "-d", "AT89C51", "-p", c.port, "blank"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

// Nothing almost right passes in silence.
TEST_F(CliHostile, NoSilentAcceptance) {
  // verify against a file with no data would pass on any blank chip.
  const std::string empty = Write("empty.hex", kEnd);
  Outcome run = Cli(Sim("AT89C2051", {"verify", empty}));
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "zantu-cli: no data in " + empty + " (-F verifies against the blank image)\n");
  run = Cli(Sim("AT89C2051", {"-F", "verify", empty}));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Verify OK\n");
  run = Cli(Sim("AT89C2051", {"compare", empty}));
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "zantu-cli: no data in " + empty + " (-F compares with the blank image)\n");

  // A chip file that gives a row twice: which one is the chip is unknown.
  const std::string row = "0000 " + std::string(64, '0') + "\r\n";
  const std::string chip = "ZANTU SIMULATED CHIP 1\r\nDEVICE AT89C2051\r\nLOCK 0\r\nISP OFF\r\n" + row +
                           "0020 " + std::string(64, '1') + "\r\n" + row + "END\r\n";
  Write("chip", chip);
  run = Cli(Sim("AT89C2051", {"blank"}));
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err, "zantu-cli: " + Path("chip") + ":7: address 0000 is given twice (first on line 5)\n");
  EXPECT_EQ(ReadFile(Path("chip")), chip);
}

// What the HEX reader lets pass, zantu-cli mentions; the run goes on.
TEST_F(CliHostile, HexFilesThatAreAlmostRightGetAWarning) {
  struct Case {
    const char* what;
    std::string text;
    std::string warning;  // after "zantu-cli: warning: FILE"; empty: none
  };
  const Case cases[] = {
      {"a whole file", kData + kEnd, ""},
      {"no end record", kData, ": no end-of-file record (:00000001FF): is the file cut short?"},
      {"characters after a checksum", kData + kData.substr(0, 15) + "xyz\r\n" + kData + kData.substr(0, 15) + "  \r\n" + kEnd,
       ":2: characters after the record's checksum ignored (and on 1 more line)"},
      {"an end record with a bad checksum", kData + ":00000001FE\r\n", ": the end-of-file record's checksum is wrong"},
      {"records of unknown types", ":0000000AF6\r\n" + kData + ":0000000BF5\r\n" + kEnd,
       ": 2 records of an unknown type skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Path("chip"));
    const std::string file = Write("almost.hex", c.text);
    const Outcome run = Cli(Sim("AT89C2051", {"program", file}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Programming/Verify OK\n");
    EXPECT_EQ(run.err, c.warning.empty() ? "" : "zantu-cli: warning: " + file + c.warning + "\n");
  }
}

}  // namespace
}  // namespace zantu
