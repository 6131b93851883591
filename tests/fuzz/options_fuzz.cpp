// SPDX-License-Identifier: GPL-2.0-or-later
// The option parser on any command line (arguments separated by NUL bytes):
// only UsageError escapes, and what it accepts is consistent with the table.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "fuzz_check.h"
#include "model/device_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zantu;
  using namespace zantu::cli;
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[i]);
  }
  Options options;
  try {
    options = ParseArguments(args);
  } catch (const UsageError& error) {
    FUZZ_CHECK(error.what()[0] != '\0');
    return 0;
  }
  if (options.help || options.version || options.command == Command::Devices) return 0;
  FUZZ_CHECK(options.command != Command::None);
  FUZZ_CHECK(options.deviceType >= 0 && options.deviceType < kDeviceCount);
  FUZZ_CHECK((options.lockBits & ~DeviceTable[options.deviceType].lockFeatures) == 0);
  const bool needsFile = options.command == Command::Verify || options.command == Command::Program;
  if (!needsFile) FUZZ_CHECK(options.hexFile.empty());
  FUZZ_CHECK(options.simChipFile.empty() || options.simulated);
  FUZZ_CHECK(options.outputFile.empty() || options.command == Command::Read);
  return 0;
}
