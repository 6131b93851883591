// SPDX-License-Identifier: GPL-2.0-or-later
// Command line of zantu-cli: what the user asked for, checked against the
// device table and the port choices before anything touches a port or a file.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <optional>

#include "devices/batch.h"
#include "model/image_format.h"

#include "zantu_version.h"

namespace zantu::cli {

enum class Command { None, Read, Blank, Verify, Program, Lock, Signature, Devices, Erase, Ports, Detect, Compare, Reset,
                     Batch };

// The command a word names ("blank"), or None.
Command CommandNamed(const std::string& word);

// A fault of the simulated board, to see a failure's report without hardware.
struct SimFault {
  enum class Kind { NoChip, NoBoard, Stuck };
  Kind kind = Kind::NoChip;
  uint16_t address = 0;  // Stuck: the bits of MASK at ADDR read VALUE for ever
  uint8_t mask = 0;
  uint8_t value = 0;
  unsigned chip = 0;  // batch: only the chip of this number (from 1); 0: every chip
};

struct Options {
  Command command = Command::None;
  std::string hexFile;      // verify / program / compare / batch input (any image format)
  std::string outputFile;   // read and compare -o; empty: standard output (read), none (compare)
  int deviceType = -1;      // row of DeviceTable; -1 when not given (detect only)
  uint16_t portBase = 0x378;
  bool simulated = false;   // --port sim
  std::string unknownPortNode;  // -p /dev/...: a node with no kernel port behind it (a port error)
  std::string simChipFile;  // --sim-chip
  std::vector<SimFault> simFaults;  // --sim-fault, in the order given
  std::string simChipDir;   // --sim-chip-dir: each chip of a batch saved there
  std::string logFile;      // batch --log
  std::optional<SerialLayout> serial;  // batch --serial
  unsigned count = 0;       // batch --count; 0: until the user ends it
  std::string traceFile;    // --trace
  std::string vcdFile;      // --vcd; "-": standard output
  bool vcdBuses = false;    // --vcd-format buses: each bus also as a vector
  uint16_t lockBits = 0;    // LockBitSelection bits chosen with -l
  bool quiet = false;
  bool verbose = false;      // -v: backend, timer, real-time priority, pulse lengths
  bool simRealtime = false;  // --sim-realtime: the simulated board at a real board's pace
  bool help = false;
  bool version = false;
  bool force = false;       // -F: no signature check, program an empty file
  std::optional<ImageFormat> format;  // -f; else each file's extension decides
};

// A command line that cannot run; the message says what is wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `args` excludes the program name. Throws UsageError.
Options ParseArguments(const std::vector<std::string>& args);

// "1,2,isp" -> LockBitSelection bits, each of which must be in `offered`
// (DeviceTable[type].lockFeatures); `device` names the device in the message.
uint16_t ParseLockList(std::string_view list, uint16_t offered, std::string_view device);
// "1, 2, 3, isp" for the bits set in `features`; "none" when there are none.
std::string LockFeatureNames(uint16_t features);

std::string HelpText();
inline constexpr const char* kVersionText = "zantu-cli " ZANTU_VERSION;

}  // namespace zantu::cli
