// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>
#include <vector>

#include "cli/run.h"

// Every word after the program name goes to RunCli, whose result is the exit status.
int main(int argc, char** argv) {
  return zantu::cli::RunCli(std::vector<std::string>(argv + 1, argv + argc));
}
