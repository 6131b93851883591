// SPDX-License-Identifier: GPL-2.0-or-later
// Between two chips the board rests as every sequence leaves it, reset with
// Vcc and Vpp off, and nothing touches the port: a chip is only looked at
// once the user says it is in the socket, never by powering the socket to
// find one. Standard input carries the key presses; standard output a line
// per chip and the summary, the product of the run.
#include "cli/batch.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/options.h"
#include "cli/progress_bar.h"
#include "cli/run.h"
#include "devices/batch.h"
#include "devices/display.h"
#include "hw/port.h"
#include "hw/stop.h"
#include "model/file_lock.h"
#include "model/hex_number.h"
#include "model/program_buffer.h"
#include "model/run_time_error.h"
#include "model/text_file.h"
#include "sim/board.h"

namespace zantu::cli {

namespace {

// The result of a chip in one line.
std::string ChipLine(const ChipRecord& chip) {
  const bool passed = chip.verdict == ChipVerdict::Programmed;
  std::string line = "chip " + std::to_string(chip.number) + ": " +
                     (passed ? "programmed" : chip.verdict == ChipVerdict::Stopped ? "STOPPED" : "FAILED");
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " in %.1f s", chip.seconds);
  line += seconds;
  if (chip.serial) line += ", serial " + std::to_string(*chip.serial) + (passed ? "" : " not used");
  line += ", checksum " + HexText(chip.checksum, 6);
  if (!passed) line += ": " + ReportOnOneLine(chip.report);
  return line;
}

// The next Enter: false for 'q' or the end of input. InputStopped after a stop.
bool NextChipAsked(LineReader& keys, unsigned number) {
  if (isatty(STDIN_FILENO))
    std::fprintf(stderr, "Chip %u: put it in the socket and press Enter ('q' ends the batch) ", number);
  std::string line;
  if (!keys.Next(line)) return false;
  return line != "q" && line != "Q";
}

// Each chip of a batch on the simulated board is a new one of the selected
// type, unless the chip file is the socket's chip; a fault may be for one chip.
void PrepareSimulatedChip(const Options& options, unsigned number) {
  if (!options.simulated) return;
  sim::Board& board = sim::DefaultBoard();
  if (options.simChipFile.empty()) {
    board.Socket().InsertBlankChip(DeviceType);
    board.SetBoardPresent(true);
  }
  ApplySimFaults(options.simFaults, number);
}

void KeepSimulatedChip(const Options& options, unsigned number) {
  if (!options.simulated) return;
  const auto save = [](const std::string& path) {
    try {
      sim::DefaultBoard().Socket().SaveChipFile(path);
    } catch (const RunTimeError& error) {
      throw Failure{kExitFile, error.what()};
    }
  };
  if (!options.simChipFile.empty()) save(options.simChipFile);
  if (!options.simChipDir.empty()) save((std::filesystem::path(options.simChipDir) / ("chip-" + std::to_string(number) + ".sim")).string());
}

// Runs the core's chip step with a progress bar while standard error is a terminal.
void ProgramNextChip(const Options& options) {
  std::optional<ProgressBar> bar;
  if (!options.quiet && isatty(STDERR_FILENO)) {
    bar.emplace(stderr, DeviceSize);
    SetProgressDisplay(&*bar);
    bar->Start("Programming");
  }
  try {
    DoBatchChip();
  } catch (...) {
    SetProgressDisplay(nullptr);
    if (bar) bar->Finish(false);
    throw;
  }
  SetProgressDisplay(nullptr);
  if (bar) bar->Finish(LastBatchChip().verdict == ChipVerdict::Programmed);
}

void StartTheBatch(const Options& options) {
  if (!options.simChipDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.simChipDir, error);
    if (error) throw Failure{kExitFile, FileError(options.simChipDir, error.message()).what()};
  }
  std::string notice;
  try {
    StartBatch({options.logFile, options.serial, options.force}, &notice);
  } catch (const FileInUse& error) {
    throw Failure{kExitPort, error.what()};
  } catch (const RunTimeError& error) {
    throw Failure{kExitFile, error.what()};
  }
  if (!notice.empty()) std::fprintf(stderr, "zantu-cli: warning: %s\n", FileDisplayName(notice).c_str());
}

}  // namespace

void CheckSerialRange(const Options& options, const std::vector<bool>& setByFile) {
  if (!options.serial) return;
  const std::optional<SerialRefusal> refusal = SerialRangeRefusal(*options.serial, DeviceSize, setByFile);
  if (refusal && !(refusal->forcible && options.force))
    throw Failure{kExitUsage, "--serial: " + refusal->text + (refusal->forcible ? "; -F writes the serial over it" : "")};
}

bool RunBatchChips(const Options& options) {
  StartTheBatch(options);
  struct Ending {
    ~Ending() { EndBatch(); }
  } ending;
  LineReader keys(STDIN_FILENO, 1);  // a byte at a time: what follows the Enter is the user's
  auto summary = [] {
    std::printf("%s\n", BatchSummary().c_str());
    std::fflush(stdout);
  };
  unsigned number = 0;
  try {
    while (options.count == 0 || number < options.count) {
      if (const std::optional<std::string> refusal = NextChipRefusal()) {
        std::fprintf(stderr, "zantu-cli: %s; the batch ends\n", refusal->c_str());
        break;
      }
      ++number;
      if (!NextChipAsked(keys, number)) break;
      PrepareSimulatedChip(options, number);
      try {
        ProgramNextChip(options);
      } catch (...) {
        if (LastBatchChip().number == BatchTallySoFar().Chips()) std::printf("%s\n", ChipLine(LastBatchChip()).c_str());
        throw;
      }
      std::printf("%s\n", ChipLine(LastBatchChip()).c_str());
      std::fflush(stdout);
      KeepSimulatedChip(options, number);
      if (LastBatchChip().verdict == ChipVerdict::Stopped || StopRequested())
        throw OperationStopped(0, "Interrupted during chip " + std::to_string(number) +
                                      ": the board was reset, supplies off; the batch ends.");
    }
  } catch (const InputStopped&) {
    summary();
    throw OperationStopped(0, "Interrupted while waiting for chip " + std::to_string(number) +
                                  ": the board is idle, supplies off; the batch ends.");
  } catch (const RunTimeError& error) {
    summary();
    throw Failure{kExitFile, error.what()};
  } catch (...) {
    summary();
    throw;
  }
  summary();
  const BatchTally& tally = BatchTallySoFar();
  return tally.failed == 0 && tally.stopped == 0;
}

}  // namespace zantu::cli
