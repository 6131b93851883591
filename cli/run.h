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

// `args` excludes the program name. Reports go to standard output, errors,
// warnings and the progress bar to standard error.
int RunCli(const std::vector<std::string>& args);

// The simulated board's rule violations, listed on `err` after the report;
// a run that broke a rule fails with kExitOther unless it failed otherwise.
int ReportBoardViolations(std::FILE* err, const std::vector<std::string>& violations, int status);

// The system's report text with its '\r' line separators as '\n', ending in '\n'.
std::string ReportLines(const std::string& report);

}  // namespace zantu::cli
