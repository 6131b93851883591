// SPDX-License-Identifier: GPL-2.0-or-later
// zantu-cli from the parsed command line to the exit status.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zantu::cli {

enum ExitStatus : int {
  kExitOk = 0,
  kExitCheckFailed = 1,  // blank, verify or program mismatch
  kExitUsage = 2,
  kExitFile = 3,
  kExitPort = 4,
  kExitOther = 5,
};

struct Options;
struct SimFault;

// A failure that ends the run with an exit status and a message on standard error.
struct Failure {
  int status;
  std::string message;
  std::vector<std::string> after = {};  // what failed too, said after the message
};

// The command's file laid over an erased buffer, with its warnings; marks
// in `setByFile`, when given, the cells the file set. Throws Failure.
void LoadImageInput(const Options& options, std::vector<bool>* setByFile = nullptr);

// The simulated board's faults for every chip, and those of chip number
// `chip` of a batch (from 1).
void ApplySimFaults(const std::vector<SimFault>& faults, unsigned chip = 0);

// `args` excludes the program name. Reports go to standard output, errors,
// warnings and the progress bar to standard error.
int RunCli(const std::vector<std::string>& args);

// The simulated board's rule violations, listed on `err` after the report;
// a run that broke a rule fails with kExitOther unless it failed otherwise.
int ReportBoardViolations(std::FILE* err, const std::vector<std::string>& violations, int status);

// The system's report text with its '\r' line separators as '\n', ending in '\n'.
std::string ReportLines(const std::string& report);

}  // namespace zantu::cli
