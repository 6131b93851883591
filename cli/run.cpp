// One run of zantu-cli, in this order:
//   1. the command line, checked in full (usage errors touch nothing);
//   2. the HEX input, loaded before the port is opened, so a bad file never
//      reaches the chip;
//   3. the simulated chip's file and the trace file, for the same reason;
//   4. the port: OpenPort, TimerInit and ResetProgrammer, the command, and
//      TimerRestore on every way out once the timer was taken; ReleasePort;
//   5. what the command produced: the simulated chip saved, the HEX output
//      written, the report printed;
//   6. on the simulated board, every rule the run broke, after the report.
#include "cli/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "cli/options.h"
#include "cli/progress_bar.h"
#include "devices/dispatchers.h"
#include "devices/display.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "sim/access_trace.h"
#include "sim/board.h"

namespace zantu::cli {

namespace {

// No loader can write a 16-bit cell value, so cells still holding it after a
// load are the ones the file did not touch.
constexpr uint16_t kUntouchedCell = 0xFFFF;

// A failure that ends the run with an exit status and a message on standard error.
struct Failure {
  int status;
  std::string message;
};

void PrintError(const std::string& message) {
  std::fprintf(stderr, "zantu-cli: %s\n", message.c_str());
}

std::string FileMessage(const std::string& path, const std::string& message) {
  return path + ": " + message;
}

void ListDevices() {
  std::printf("%-11s %6s  %s\n", "Device", "Bytes", "Lock features");
  for (const DeviceRow& row : DeviceTable)
    std::printf("%-11s %6u  %s\n", row.name, static_cast<unsigned>(row.size),
                LockFeatureNames(row.lockFeatures).c_str());
}

// Lays the HEX file over an erased buffer, as the window's open command
// does, and warns about the bytes above the device that nothing will use.
void LoadHexInput(const std::string& path) {
  ProgramBuffer.fill(kUntouchedCell);
  HexFilename = path;
  try {
    ReadHexFile();
  } catch (const RunTimeError& error) {
    throw Failure{kExitFile, FileMessage(path, error.what())};
  }
  if (ResultMessage != kResultOk) throw Failure{kExitFile, FileMessage(path, ResultMessage)};

  size_t ignored = 0;
  for (uint32_t i = 0; i < kBufferCells; ++i) {
    if (ProgramBuffer[i] == kUntouchedCell)
      ProgramBuffer[i] = kErasedCell;
    else if (i >= DeviceSize)
      ++ignored;
  }
  if (ignored > 0)
    std::fprintf(stderr,
                 "zantu-cli: warning: %s: %zu byte%s above the %s's %u bytes ignored\n",
                 path.c_str(), ignored, ignored == 1 ? "" : "s", DeviceTable[DeviceType].name,
                 static_cast<unsigned>(DeviceSize));
}

void WriteHexToStdout() {
  const std::string text = FormatHexFile();
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    throw Failure{kExitFile, "cannot write the HEX text to standard output: " +
                                 IoErrorMessage(errno)};
}

// The operation name the window shows while the command runs.
const char* OperationName(Command command) {
  switch (command) {
    case Command::Read: return "Reading";
    case Command::Program: return "Programming";
    case Command::Verify: return "Verifying";
    case Command::Blank: return "Blank Checking";
    default: return nullptr;
  }
}

// The dispatcher of the command; the report, and whether the check passed.
struct Outcome {
  std::string report;
  bool passed = true;
};

Outcome RunDeviceCommand(Command command) {
  switch (command) {
    case Command::Read:
      DoRead();
      return {"Data Reading Complete", true};
    case Command::Blank:
      DoBlankCheck();
      if (ResultMessage == kResultOk) return {"Blank Check O.K", true};
      return {ResultMessage, false};
    case Command::Verify:
      DoVerify();
      if (ResultMessage == kResultOk) return {"Verify OK", true};
      return {ResultMessage, false};
    case Command::Program:
      DoProgram();
      if (ResultMessage != kResultOk) return {ResultMessage, false};
      if (LockBitSelection != 0) return {"Programming/Verify OK\rLock Bits Programmed", true};
      return {"Programming/Verify OK", true};
    case Command::Lock:
      DoLockBits();
      return {"Lock Bits are Programmed", true};
    case Command::Signature:
      DoSignature();
      return {ResultMessage, true};
    default:
      return {};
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

void ApplySimFaults(const std::vector<SimFault>& faults) {
  sim::Board& board = sim::DefaultBoard();
  for (const SimFault& fault : faults) {
    switch (fault.kind) {
      case SimFault::Kind::NoChip: board.SetChipPresent(false); break;
      case SimFault::Kind::NoBoard: board.SetBoardPresent(false); break;
      case SimFault::Kind::Stuck:
        board.SetStuckBits(DeviceType, fault.address, fault.mask, fault.value);
        break;
    }
  }
}

// Steps 4 and 5 of the run; throws Failure.
Outcome RunOnPort(const Options& options) {
  if (options.simulated) {
    sim::InstallDefaultBoard();
    PortBase = kSimulatedPortBase;
    if (!options.simChipFile.empty()) {
      try {
        sim::DefaultBoard().LoadChipFile(options.simChipFile);
      } catch (const RunTimeError& error) {
        throw Failure{kExitFile, FileMessage(options.simChipFile, error.what())};
      }
    }
    ApplySimFaults(options.simFaults);
  } else {
    PortBase = options.portBase;
  }

  std::optional<sim::AccessTrace> trace;
  if (!options.traceFile.empty()) {
    try {
      trace.emplace(options.traceFile);
    } catch (const RunTimeError& error) {
      throw Failure{kExitFile, FileMessage(options.traceFile, error.what())};
    }
  }

  const char* operation = OperationName(options.command);
  std::optional<ProgressBar> bar;
  if (operation != nullptr && !options.quiet && isatty(STDERR_FILENO)) bar.emplace(stderr, DeviceSize);

  Outcome outcome;
  try {
    OpenPort();
    TimerSession timer;
    ResetProgrammer();
    if (bar) {
      SetProgressDisplay(&*bar);
      bar->Start(operation);
    }
    try {
      outcome = RunDeviceCommand(options.command);
    } catch (...) {
      SetProgressDisplay(nullptr);
      if (bar) bar->Finish(false);
      throw;
    }
    SetProgressDisplay(nullptr);
    if (bar) bar->Finish(outcome.passed);
    timer.Restore();
  } catch (const PortError& error) {
    ReleasePort();
    throw Failure{kExitPort, error.what()};
  } catch (...) {
    ReleasePort();
    throw;
  }
  ReleasePort();
  if (trace) {
    try {
      trace->Close();
    } catch (const RunTimeError& error) {
      throw Failure{kExitFile, FileMessage(options.traceFile, error.what())};
    }
  }

  if (options.simulated && !options.simChipFile.empty()) {
    try {
      sim::DefaultBoard().SaveChipFile(options.simChipFile);
    } catch (const RunTimeError& error) {
      throw Failure{kExitFile, FileMessage(options.simChipFile, error.what())};
    }
  }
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
    ListDevices();
    return kExitOk;
  }
  if (options.command == Command::Lock && options.lockBits == 0) {
    PrintError("No Lock Bit is Selected (choose the features with -l)");
    return kExitUsage;
  }

  ResetDataModel();
  DeviceType = static_cast<uint16_t>(options.deviceType);
  SetDeviceSize();
  LockBitSelection = options.lockBits;

  int status = kExitOk;
  try {
    if (options.command == Command::Verify || options.command == Command::Program)
      LoadHexInput(options.hexFile);
    Outcome outcome = RunOnPort(options);

    if (options.command == Command::Read) {
      if (options.outputFile.empty()) {
        WriteHexToStdout();  // standard output carries the HEX text alone
        outcome.report.clear();
      } else {
        HexFilename = options.outputFile;
        try {
          WriteHexFile();
        } catch (const RunTimeError& error) {
          throw Failure{kExitFile, FileMessage(options.outputFile, error.what())};
        }
      }
    }
    if (!outcome.report.empty()) std::fputs(ReportLines(outcome.report).c_str(), stdout);
    status = outcome.passed ? kExitOk : kExitCheckFailed;
  } catch (const Failure& failure) {
    PrintError(failure.message);
    status = failure.status;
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
  try {
    return FlushReport(Run(args));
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
