// SPDX-License-Identifier: GPL-2.0-or-later
// One run of zantu-cli, in this order:
//   1. the command line, checked in full (usage errors touch nothing), and
//      the files it names: no file is both read and written, nor written twice;
//   2. the input file, loaded before the port is opened, so a bad file never
//      reaches the chip;
//   3. the simulated chip's file (locked until it is saved, so that no other
//      run loads it meanwhile) and the trace file, for the same reason;
//   4. the port: OpenPort, TimerInit and ResetProgrammer, the signature check
//      of the commands that write or compare, the command, and TimerRestore
//      on every way out once the timer was taken; ReleasePort;
//   5. what the command produced: the simulated chip saved, then the trace
//      and the waveform waited for (their own thread writes them, so no
//      reader holds the board), the output file written, the report printed
//      (a failure's on standard error), then an output's failure (exit 3).
// A stop signal (StopSignals) ends the command at its next safe point, where
// the dispatcher resets the board; steps 4 and 5 still give the timer back,
// release the port, close the trace and save the simulated chip (it holds
// what was written), but no output file is written. The exit status is then
// 128 + the signal, wherever in the run it arrived.
//   6. on the simulated board, every rule the run broke, after the report.
#include "cli/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "cli/batch.h"
#include "cli/listings.h"
#include "cli/options.h"
#include "cli/progress_bar.h"
#include "cli/stop_signals.h"
#include "devices/core_state.h"
#include "devices/detect.h"
#include "devices/dispatchers.h"
#include "devices/display.h"
#include "devices/operations.h"
#include "devices/signature_check.h"
#include "hw/port.h"
#include "hw/realtime.h"
#include "hw/registers.h"
#include "hw/stop.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/image_format.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "model/text_file.h"
#include "sim/access_trace.h"
#include "sim/board.h"
#include "sim/chip_file_lock.h"
#include "sim/vcd_trace.h"

namespace zantu::cli {

namespace {

// No loader can write a 16-bit cell value, so cells still holding it after a
// load are the ones the file did not touch.
constexpr uint16_t kUntouchedCell = 0xFFFF;

// The way out of a port error, in this tool's own terms.
constexpr const char* kPortHint =
    "To work without the programmer board, use --port sim; 'zantu-cli ports' lists the ports this PC has.";

// Whatever a message quotes (a file name, an argument) reaches the terminal
// with its control characters escaped.
void PrintError(const std::string& message) {
  std::fprintf(stderr, "zantu-cli: %s\n", FileDisplayName(message).c_str());
}

void PrintWarning(const std::string& message) { PrintError("warning: " + message); }

std::string FileMessage(const std::string& path, const std::string& message) {
  return FileError(path, message).what();
}

// Errors that name their file already are passed on as they are.
std::string FileMessage(const std::string& path, const RunTimeError& error) {
  if (dynamic_cast<const FileError*>(&error) != nullptr) return error.what();
  return FileMessage(path, error.what());
}

// "-" stands for standard input and standard output, as in other programmer tools.
constexpr const char* kStandardStream = "-";
constexpr const char* kStandardInputName = "standard input";
constexpr const char* kStandardOutputName = "standard output";

// An output's name in messages.
std::string OutputName(const std::string& path) { return path == kStandardStream ? kStandardOutputName : path; }

// What the HEX reader let pass: the window takes such files as they are,
// the command line says what a careful user would want to know.
void WarnOfHexNotes(const std::string& path) {
  const HexReadNotes& notes = LastHexReadNotes;
  if (!notes.sawEndRecord)
    PrintWarning(path + ": no end-of-file record (:00000001FF): is the file cut short?");
  else if (notes.endChecksumWrong)
    PrintWarning(path + ": the end-of-file record's checksum is wrong");
  if (notes.trailingLines > 0) {
    const size_t more = notes.trailingLines - 1;
    PrintWarning(path + ":" + std::to_string(notes.firstTrailingLine) +
                 ": characters after the record's checksum ignored" +
                 (more > 0 ? " (and on " + std::to_string(more) + " more line" + (more == 1 ? "" : "s") + ")" : ""));
  }
  if (notes.unknownRecords > 0)
    PrintWarning(path + ": " + std::to_string(notes.unknownRecords) + " record" +
                 (notes.unknownRecords == 1 ? "" : "s") + " of an unknown type skipped");
}

}  // namespace

// Lays the input file ("-": standard input) over an erased buffer, as the
// window's open command does, and warns about the bytes above the device
// that nothing will use. A bad record is named by its line, as a compiler
// names a line of source. A file with no byte for the device (a failed build)
// would leave the chip merely erased: refused unless forced.
void LoadImageInput(const Options& options, std::vector<bool>* setByFile) {
  const bool standardInput = options.hexFile == kStandardStream;
  const std::string path = standardInput ? kStandardInputName : options.hexFile;
  const ImageFormat format =
      options.format.value_or(standardInput ? ImageFormat::IntelHex : FormatOfPath(path));
  ProgramBuffer.fill(kUntouchedCell);
  std::optional<LineReader> lines;
  try {
    FileHandle file;
    if (!standardInput) file = OpenForReading(path);
    const int fd = standardInput ? STDIN_FILENO : file.get();
    lines.emplace(fd);
    ReadImageFrom(format, fd, *lines);
  } catch (const InputStopped&) {
    throw;
  } catch (const RunTimeError& error) {
    throw Failure{kExitFile, FileError(path, error.what(), lines ? lines->LineNumber() : 0).what()};
  }
  if (ResultMessage != kResultOk)
    throw Failure{kExitFile, FileError(path, ResultMessage, lines ? lines->LineNumber() : 0).what()};
  if (format == ImageFormat::IntelHex) WarnOfHexNotes(path);

  size_t ignored = 0, inside = 0;
  if (setByFile != nullptr) setByFile->assign(kBufferCells, false);
  for (uint32_t i = 0; i < kBufferCells; ++i) {
    if (setByFile != nullptr) (*setByFile)[i] = ProgramBuffer[i] != kUntouchedCell;
    if (ProgramBuffer[i] == kUntouchedCell)
      ProgramBuffer[i] = kErasedCell;
    else if (i >= DeviceSize)
      ++ignored;
    else
      ++inside;
  }
  const std::string device = DeviceTable[DeviceType].name;
  if (ignored > 0)
    PrintWarning(path + ": " + std::to_string(ignored) + " byte" + (ignored == 1 ? "" : "s") + " above the " +
                 device + "'s " + std::to_string(DeviceSize) + " bytes ignored");
  // Verifying against nothing would pass on any blank chip.
  if (inside == 0 && !options.force)
    throw Failure{kExitFile, "no data in " + path + (ignored > 0 ? " for the " + device : "") +
                                 (options.command == Command::Program || options.command == Command::Batch
                                      ? " (to erase the chip, use erase; -F programs it anyway)"
                                  : options.command == Command::Compare ? " (-F compares with the blank image)"
                                                                        : " (-F verifies against the blank image)")};
}

namespace {

// The file behind `st`, unless it is a terminal or other character
// device, which may stand for several files: writing it twice loses nothing.
std::optional<std::string> InodeIdentity(const struct stat& st) {
  if (S_ISCHR(st.st_mode)) return std::nullopt;
  return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// What a path that names no file yet will create: its links followed by
// hand (the kernel follows a dangling one when it creates), then its folders.
std::string PathIdentity(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) break;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target.string() : (std::filesystem::path(path).parent_path() / target).string();
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return "path " + std::filesystem::weakly_canonical(absolute, error).lexically_normal().string();
}

// What each path opens: "-" the standard stream and the file behind it,
// /dev/stdin, /dev/stdout and /dev/fd/N the file behind them (stat follows
// their links), a missing file the path it will be made at.
std::vector<std::string> IdentitiesOf(const std::string& path, bool output) {
  std::vector<std::string> identities;
  struct stat st {};
  if (path == kStandardStream) {
    identities.push_back(output ? kStandardOutputName : kStandardInputName);
    if (::fstat(output ? STDOUT_FILENO : STDIN_FILENO, &st) == 0)
      if (std::optional<std::string> inode = InodeIdentity(st)) identities.push_back(*inode);
  } else if (::stat(path.c_str(), &st) == 0) {
    if (std::optional<std::string> inode = InodeIdentity(st)) identities.push_back(*inode);
  } else {
    identities.push_back(PathIdentity(path));
  }
  return identities;
}

// Reading a file and writing it in one run loses it (a trace over the HEX
// file being programmed, a read saved over the chip file), and writing one
// file twice keeps only the last, or mixes the two.
void CheckFilesDiffer(const Options& options) {
  struct Named {
    std::string option;
    std::string path;
    bool output;
  };
  const std::string commandFile = options.command == Command::Program   ? "program FILE"
                                  : options.command == Command::Compare ? "compare FILE"
                                  : options.command == Command::Batch   ? "batch FILE"
                                                                        : "verify FILE";
  const bool readToStdout = options.command == Command::Read && options.outputFile.empty();
  const Named named[] = {{commandFile, options.hexFile, false},
                         {readToStdout ? "read's data" : "-o", readToStdout ? kStandardStream : options.outputFile,
                          true},
                         {"--trace", options.traceFile, true},
                         {"--vcd", options.vcdFile, true},
                         {"--sim-chip", options.simChipFile, true},
                         {"--log", options.logFile, true}};
  std::map<std::string, const Named*> seen;
  for (const Named& file : named) {
    if (file.path.empty()) continue;
    for (const std::string& identity : IdentitiesOf(file.path, file.output)) {
      const auto [first, added] = seen.emplace(identity, &file);
      if (added || first->second == &file) continue;
      const std::string name = file.path == kStandardStream ? identity : FileDisplayName(file.path);
      throw UsageError(first->second->option + " and " + file.option + " name the same file, " + name +
                       "; a run never reads and writes one file, nor writes it twice");
    }
  }
}

// Past stdio, so that a reader that does not read cannot hold a stop.
void WriteImageToStdout(ImageFormat format) {
  const std::string data = FormatImageFile(format);
  try {
    if (std::fflush(stdout) != 0) ThrowIoError(errno);
    WriteOutput(STDOUT_FILENO, data);
  } catch (const OutputStopped&) {
    throw Failure{StopExitStatus(), "Interrupted after the device operation while waiting for a reader of "
                                    "standard output; the data there is cut short."};
  } catch (const RunTimeError& error) {
    throw Failure{kExitFile, std::string("cannot write the data to standard output: ") + error.what()};
  }
}

// The row of the operations table a command runs; nullptr for the listings,
// which run none.
const OperationRow* RowOfCommand(Command command) {
  for (const OperationRow& row : OperationTable)
    if (CommandNamed(row.command) == command) return &row;
  return nullptr;
}

bool ChecksTheSocketFirst(Command command) {
  const OperationRow* row = RowOfCommand(command);
  return row != nullptr && row->checksSocketFirst;
}

// Stops the run before anything is written when the socket does not hold
// the selected device.
void CheckTheChip(bool simulated) {
  const size_t rulesBefore = simulated ? sim::DefaultBoard().Violations().size() : 0;
  const SignatureCheck check = CheckSocketSignature();
  const std::string device = DeviceTable[DeviceType].name;
  // "an AT89C51", "a D87C51": the article goes with the sound of the first letter's name.
  const std::string article = std::string_view("AEFHILMNORSX").find(device[0]) != std::string_view::npos ? "an " : "a ";
  if (check.verdict == SocketVerdict::NotChecked || check.verdict == SocketVerdict::Match) return;
  // A chip that is not the device answers the identification read as no
  // device of its own would; that is what the message says, not a fault of
  // the sequence.
  if (simulated) sim::DefaultBoard().KeepFirstViolations(rulesBefore);
  if (check.verdict == SocketVerdict::NoChip) {
    const std::string theirs = check.expected.empty() ? "" : ", the " + device + "'s is " + check.expected;
    throw Failure{kExitCheckFailed, "no chip answers in the socket (signature " + check.read + theirs +
                                        "): is a chip seated, and is it " + article + device + "? -F goes on anyway"};
  }
  throw Failure{kExitCheckFailed, "signature " + check.read + " is not the " + device + "'s (" + check.expected +
                                      "): wrong chip or wrong -d? -F goes on anyway"};
}

// The AT89S53 class's lock sequence writes the ISP fuse byte every time, so
// a run that did not ask for isp has just switched serial programming off.
void WarnOfIspOff(const Options& options) {
  if (options.command != Command::Program && options.command != Command::Lock) return;
  const DeviceRow& device = DeviceTable[DeviceType];
  if ((device.lockFeatures & kIspFuse) == 0 || (options.lockBits & kIspFuse) != 0) return;
  std::fprintf(stderr,
               "zantu-cli: warning: the %s's ISP fuse was written off: serial programming (ISP) "
               "is now disabled (-l isp keeps it on)\n",
               device.name);
}

// The label the window shows while the command runs.
const char* OperationName(Command command) {
  const OperationRow* row = RowOfCommand(command);
  return row != nullptr ? row->progressLabel : nullptr;
}

// The dispatcher of the command; the report, and whether the check passed.
struct Outcome {
  std::string report;
  bool passed = true;
  bool product = false;  // the report is what the command is for, passed or not
  std::vector<std::string> outputErrors = {};  // the trace's and the waveform's, said after the report
};

// A failed check's report is the failure's message: standard error. So is
// every report while the waveform goes to standard output, which carries it
// alone, as it carries a read's data alone.
void PrintReport(const Outcome& outcome, const Options& options) {
  const bool toStdout = (outcome.passed || outcome.product) && options.vcdFile != kStandardStream &&
                        options.traceFile != kStandardStream;
  std::fputs(ReportLines(outcome.report).c_str(), toStdout ? stdout : stderr);
}

// A sequence the chip does not answer meets it as a foreign chip, and the
// simulated chip lists the rules that breaks; asking every family is what
// detect is for, so only the rules broken where the chip answered are kept.
// -v: what each sequence read.
void PrepareDetect(const Options& options) {
  auto rulesBefore = std::make_shared<size_t>(0);
  DetectRunHooks.before = [&options, rulesBefore](const SignatureRead&) {
    if (options.simulated) *rulesBefore = sim::DefaultBoard().Violations().size();
  };
  DetectRunHooks.after = [&options, rulesBefore](const SignatureRead& read) {
    if (options.simulated && !read.Answered()) sim::DefaultBoard().KeepFirstViolations(*rulesBefore);
    if (options.verbose) std::fprintf(stderr, "zantu-cli: %s\n", SignatureReadLine(read).c_str());
  };
}

void SayWhatDidNotRun(const Options& options) {
  if (!options.verbose) return;
  for (const SignatureRead& read : LastDetection.reads)
    if (!read.ran) std::fprintf(stderr, "zantu-cli: %s\n", SignatureReadLine(read).c_str());
}

Outcome RunDeviceCommand(const Options& options) {
  if (options.command == Command::Batch) return {"", RunBatchChips(options)};
  const OperationRow* row = RowOfCommand(options.command);
  if (row == nullptr) return {};
  // The hooks hold `options`: they go with the run.
  struct ClearHooks {
    ~ClearHooks() { DetectRunHooks = {}; }
  } clearHooks;
  if (row->operation == Operation::Detect) PrepareDetect(options);
  row->dispatcher();
  if (row->operation == Operation::Detect) SayWhatDidNotRun(options);
  const OperationReport report = ReportAfter(*row);
  return {report.text, report.passed, row->reportIsProduct};
}

// The exit status of a failure by the operations table's class of it.
int ExitStatusOf(FailureClass failureClass) {
  switch (failureClass) {
    case FailureClass::DeviceCheck: return kExitCheckFailed;
    case FailureClass::File: return kExitFile;
    case FailureClass::Port: return kExitPort;
    case FailureClass::Other: break;
  }
  return kExitOther;
}

std::string MessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unexpected failure";
  }
}

// Gives the timer back however the command ends, once TimerInit has taken it.
class TimerSession {
 public:
  TimerSession() { TimerInit(); }
  ~TimerSession() {
    if (!restored_) {
      try {
        TimerRestore();
      } catch (...) {
        // The command's own failure is the one to report.
      }
    }
  }
  void Restore() {
    restored_ = true;
    TimerRestore();
  }

 private:
  bool restored_ = false;
};

// A stop asked for at a point where no device operation runs.
void StopIfRequested(const char* where) {
  if (StopRequested()) throw Failure{StopExitStatus(), std::string("Interrupted ") + where + "."};
}

std::string Milliseconds(std::chrono::nanoseconds length) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(length.count()) / 1e6);
  return text;
}

std::string LengthAgainstNominal(const WaitLength& wait) {
  return Milliseconds(wait.measured) + " against " + Milliseconds(wait.nominal) + " nominal (" +
         (wait.Stretch().count() >= 0 ? "+" : "") +
         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(wait.Stretch()).count()) +
         " µs)";
}

// What the measurement of channel 2 found, when it distrusted the channel.
std::string TimerFacts(const TimerCheck& check) {
  if (check.verdict == TimerVerdict::Stalled) return "interval timer channel 2 does not count";
  char text[128];
  std::snprintf(text, sizeof text, "interval timer channel 2 counts at %.0f Hz, %.1f %% %s of %.0f Hz",
                check.measuredHz, std::abs(check.DeviationPercent()),
                check.DeviationPercent() > 0 ? "fast" : "slow", kTimerHz);
  return text;
}

// Said whether or not -v asks: the run's pulses are timed otherwise than the user expects.
void WarnOfDistrustedTimer() {
  TimerCheck check;
  if (TakeTimerWarning(check))
    PrintError("warning: " + TimerFacts(check) + ", measured against the monotonic clock: the run is timed on "
               "the monotonic clock instead");
}

// -v, before the command: what the run talks to.
void PrintPortSummary(const RealtimeSession& realtime) {
  const PortOps* ops = ActivePortOps();
  const std::string location = ActivePortLocation();
  if (location == ops->name)
    std::fprintf(stderr, "zantu-cli: port: %s\n", ops->name);
  else
    std::fprintf(stderr, "zantu-cli: port: %s, %s\n", ops->name, location.c_str());
  std::fprintf(stderr, "zantu-cli: real-time priority: %s\n", realtime.Summary());
}

// -v, after the command: how it was timed.
void PrintTimingSummary() {
  std::string source = ActivePortOps()->nowMicros != nullptr ? "the simulated board's interval timer (virtual clock)"
                       : TimerUsesMonotonicClock()           ? "the monotonic clock"
                                                             : "interval timer channel 2";
  const TimerCheck check = LastTimerCheck();
  if (check.Distrusted()) source += " (" + TimerFacts(check) + ")";
  std::fprintf(stderr, "zantu-cli: timer: %s\n", source.c_str());
  const MeasuredWaits& waits = WaitMeasurements();
  std::fprintf(stderr, "zantu-cli: program pulses timed: %llu", static_cast<unsigned long long>(waits.pulseCount));
  if (waits.pulseCount > 0)
    std::fprintf(stderr, ", the most stretched %s", LengthAgainstNominal(waits.longestPulse).c_str());
  std::fprintf(stderr, "\nzantu-cli: waits timed: %llu", static_cast<unsigned long long>(waits.count));
  if (waits.count > 0) std::fprintf(stderr, ", the most stretched %s", LengthAgainstNominal(waits.longestWait).c_str());
  std::fputc('\n', stderr);
}

}  // namespace

void ApplySimFaults(const std::vector<SimFault>& faults, unsigned chip) {
  sim::Board& board = sim::DefaultBoard();
  for (const SimFault& fault : faults) {
    if (fault.chip != 0 && fault.chip != chip) continue;
    switch (fault.kind) {
      case SimFault::Kind::NoChip: board.Socket().SetChipPresent(false); break;
      case SimFault::Kind::NoBoard: board.SetBoardPresent(false); break;
      case SimFault::Kind::Stuck:
        // The chip in the socket: the one the chip file names, if it names another.
        board.Socket().SetStuckBits(board.Socket().SocketDeviceType() >= 0 ? static_cast<uint16_t>(board.Socket().SocketDeviceType())
                                                         : DeviceType,
                           fault.address, fault.mask, fault.value);
        break;
    }
  }
}

namespace {

// Steps 4 and 5 of the run; throws Failure.
Outcome RunOnPort(const Options& options) {
  if (!options.unknownPortNode.empty())
    throw Failure{kExitPort, "'" + options.unknownPortNode +
                                 "' is not a parallel port the kernel knows (see 'zantu-cli ports')"};
  std::optional<sim::ChipFileLock> chipLock;
  if (options.simulated) {
    sim::InstallDefaultBoard();
    PortBase = kSimulatedPortBase;
    sim::DefaultBoard().SetRealtime(options.simRealtime || sim::SimRealtimeRequested());
    if (!options.simChipFile.empty()) {
      try {
        chipLock.emplace(options.simChipFile);
        sim::DefaultBoard().Socket().LoadChipFile(options.simChipFile, chipLock->Created());
      } catch (const sim::ChipFileInUse& error) {
        throw Failure{kExitPort, error.what()};
      } catch (const InputStopped&) {
        throw;
      } catch (const RunTimeError& error) {
        throw Failure{kExitFile, FileMessage(options.simChipFile, error)};
      }
    }
    ApplySimFaults(options.simFaults);
  } else {
    PortBase = options.portBase;
  }

  // A FIFO's open waits for its reader, before the board is touched.
  const auto openFailure = [](const std::string& path, const RunTimeError& error) {
    if (dynamic_cast<const InputStopped*>(&error) != nullptr)
      return Failure{StopExitStatus(), "Interrupted while waiting for a reader of " + FileDisplayName(path) +
                                           "; the board was not touched."};
    return Failure{kExitFile, FileMessage(OutputName(path), error)};
  };
  std::optional<sim::AccessTrace> trace;
  if (!options.traceFile.empty()) {
    try {
      trace.emplace(options.traceFile);
    } catch (const RunTimeError& error) {
      throw openFailure(options.traceFile, error);
    }
  }

  std::optional<sim::VcdTrace> vcd;
  if (!options.vcdFile.empty()) {
    try {
      vcd.emplace(options.vcdFile, options.simulated ? &sim::DefaultBoard() : nullptr,
                  options.vcdBuses ? sim::VcdFormat::Buses : sim::VcdFormat::Wires);
    } catch (const RunTimeError& error) {
      throw openFailure(options.vcdFile, error);
    }
  }

  const char* operation = OperationName(options.command);
  std::optional<ProgressBar> bar;
  if (operation != nullptr && !options.quiet && isatty(STDERR_FILENO)) bar.emplace(stderr, DeviceSize);

  Outcome outcome;
  std::string stopReport;  // set when a stop ended the command
  try {
    OpenPort();
    TimerSession timer;
    WarnOfDistrustedTimer();
    RealtimeSession realtime;
    if (options.verbose) PrintPortSummary(realtime);
    ResetProgrammer();
    if (ChecksTheSocketFirst(options.command) && !options.force) CheckTheChip(options.simulated);
    ResetWaitMeasurements();
    if (bar) {
      SetProgressDisplay(&*bar);
      bar->Start(operation);
    }
    try {
      if (StopRequested())
        throw OperationStopped(0, "Interrupted before the device operation: the board was reset, "
                                  "supplies off; the chip is unchanged.");
      outcome = RunDeviceCommand(options);
    } catch (const OperationStopped& stop) {
      stopReport = stop.what();
    } catch (...) {
      SetProgressDisplay(nullptr);
      if (bar) bar->Finish(false);
      throw;
    }
    SetProgressDisplay(nullptr);
    if (bar) bar->Finish(stopReport.empty() && outcome.passed);
    if (options.verbose) PrintTimingSummary();
    timer.Restore();
  } catch (...) {
    ReleasePort();
    const std::exception_ptr failure = std::current_exception();
    if (ClassOf(failure) != FailureClass::Port) throw;
    throw Failure{ExitStatusOf(FailureClass::Port), MessageOf(failure) + " " + kPortHint};
  }
  ReleasePort();

  // The chip is saved before the outputs are waited for: a reader that does
  // not read, or an output that fails, loses none of what the chip holds.
  if (options.simulated && !options.simChipFile.empty()) {
    try {
      sim::DefaultBoard().Socket().SaveChipFile(options.simChipFile);
    } catch (const InputStopped&) {
      throw Failure{StopExitStatus(), "Interrupted after the device operation; the simulated chip file was not saved."};
    } catch (const RunTimeError& error) {
      throw Failure{kExitFile, FileMessage(options.simChipFile, error)};
    }
  }
  // An output's failure follows the device's report: the chip's state is what the user needs first.
  const auto closeOutput = [&](auto& output, const std::string& path) {
    try {
      output->Close();
    } catch (const OutputStopped&) {
      outcome.outputErrors.push_back(
          FileMessage(OutputName(path), "interrupted while waiting for its reader; the rest is left out"));
    } catch (const RunTimeError& error) {
      outcome.outputErrors.push_back(FileMessage(OutputName(path), error));
    }
  };
  if (trace) closeOutput(trace, options.traceFile);
  if (vcd) {
    closeOutput(vcd, options.vcdFile);
    if (options.verbose)
      std::fprintf(stderr, "zantu-cli: waveform: %s, %llu bytes\n", OutputName(options.vcdFile).c_str(),
                   static_cast<unsigned long long>(vcd->Size()));
  }
  if (!stopReport.empty()) throw Failure{StopExitStatus(), stopReport, outcome.outputErrors};
  return outcome;
}

int Run(const std::vector<std::string>& args) {
  Options options;
  try {
    options = ParseArguments(args);
  } catch (const UsageError& error) {
    PrintError(error.what());
    std::fputs("Try 'zantu-cli --help' for more information.\n", stderr);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("%s\n", kVersionText);
    return kExitOk;
  }
  if (options.command == Command::Devices) {
    std::fputs(DeviceListing().c_str(), stdout);
    return kExitOk;
  }
  if (options.command == Command::Ports) {
    std::fputs(PortListing().c_str(), stdout);
    return kExitOk;
  }

  try {
    CheckFilesDiffer(options);
  } catch (const UsageError& error) {
    PrintError(error.what());
    return kExitUsage;
  }

  // detect without -d: no device is selected, and no simulated chip sits in the socket.
  DeviceType = static_cast<uint16_t>(options.deviceType >= 0 ? options.deviceType : kDeviceCount);
  SetDeviceSize();
  LockBitSelection = options.lockBits;
  if (const OperationRow* row = RowOfCommand(options.command)) {
    if (const std::optional<std::string> refusal = RefusalBefore(*row)) {
      PrintError(*refusal + " (choose the features with -l)");
      return kExitUsage;
    }
  }

  int status = kExitOk;
  try {
    std::vector<bool> setByFile;
    if (options.command == Command::Verify || options.command == Command::Program ||
        options.command == Command::Compare || options.command == Command::Batch)
      LoadImageInput(options, &setByFile);
    if (options.command == Command::Batch) CheckSerialRange(options, setByFile);
    StopIfRequested("before the device operation; the board was not touched");
    Outcome outcome = RunOnPort(options);
    const auto printOutputErrors = [&] {
      for (const std::string& error : outcome.outputErrors) PrintError(error);
    };
    if (StopRequested()) {
      // The operation ran to its end; only what it would have written is left out.
      PrintReport(outcome, options);
      printOutputErrors();
      StopIfRequested(!options.outputFile.empty() || options.command == Command::Read
                          ? "after the device operation; no output file was written"
                          : "after the device operation");
    }
    if (outcome.passed) WarnOfIspOff(options);

    if (options.command == Command::Read &&
        (options.outputFile.empty() || options.outputFile == kStandardStream)) {
      WriteImageToStdout(options.format.value_or(ImageFormat::IntelHex));
      outcome.report.clear();  // standard output carries the data alone
    } else if (!options.outputFile.empty()) {  // read, or the chip's image that compare read
      HexFilename = options.outputFile;
      try {
        WriteImageFile(options.format.value_or(FormatOfPath(options.outputFile)));
      } catch (const InputStopped&) {
        if (StopRequested())
          throw Failure{StopExitStatus(), "Interrupted after the device operation while waiting for a reader of " +
                                              FileDisplayName(options.outputFile) + "; it was not written."};
        throw;
      } catch (const RunTimeError& error) {
        throw Failure{kExitFile, FileMessage(options.outputFile, error)};
      }
    }
    if (!outcome.report.empty()) PrintReport(outcome, options);
    printOutputErrors();
    status = !outcome.outputErrors.empty() ? kExitFile : outcome.passed ? kExitOk : kExitCheckFailed;
  } catch (const Failure& failure) {
    PrintError(failure.message);
    for (const std::string& error : failure.after) PrintError(error);
    status = failure.status;
  } catch (const InputStopped&) {
    // A stop while the input or the chip file was being read: nothing was touched.
    PrintError("Interrupted before the device operation; the board was not touched.");
    status = StopExitStatus();
  }
  if (options.simulated) status = ReportBoardViolations(stderr, sim::DefaultBoard().Violations(), status);
  return status;
}

// Standard output is buffered, so a full disk shows only now. A report that
// never arrived must not pass as success: for signature and devices it is the
// product of the run. Other statuses have already said what went wrong.
int FlushReport(int status) {
  if (status != kExitOk && status != kExitCheckFailed) return status;
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  PrintError("cannot write to standard output: " + IoErrorMessage(errno != 0 ? errno : EIO));
  return status == kExitOk ? kExitFile : status;
}

}  // namespace

int ReportBoardViolations(std::FILE* err, const std::vector<std::string>& violations, int status) {
  if (violations.empty()) return status;
  std::fflush(stdout);  // the report comes first
  std::fprintf(err, "zantu-cli: the simulated board saw %zu rule%s broken:\n", violations.size(),
               violations.size() == 1 ? "" : "s");
  for (const std::string& violation : violations) std::fprintf(err, "  %s\n", violation.c_str());
  return status == kExitOk || status == kExitCheckFailed ? kExitOther : status;
}

std::string ReportLines(const std::string& report) {
  std::string lines = report;
  for (char& c : lines)
    if (c == '\r') c = '\n';
  if (lines.empty() || lines.back() != '\n') lines += '\n';
  return lines;
}

int RunCli(const std::vector<std::string>& args) {
  // Before the signals are caught: a stop asked for from here on is honoured.
  ResetCoreState();
  StopSignals signals;
  try {
    const int status = FlushReport(Run(args));
    // A signal that came while the output was being written: the file is
    // whole (saves are atomic), and the status still says the run was stopped.
    return StopRequested() ? StopExitStatus() : status;
  } catch (const DeviceTypeError& error) {
    PrintError(std::string("device type error: ") + error.what());
  } catch (const std::exception& error) {
    PrintError(std::string("unexpected failure: ") + error.what());
  } catch (...) {
    PrintError("unexpected failure");
  }
  return kExitOther;
}

}  // namespace zantu::cli
