// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

#include "devices/dispatchers.h"
#include "hw/parports.h"
#include "hw/port.h"
#include "model/device_table.h"
#include "model/hex_number.h"
#include "model/no_case.h"

namespace zantu::cli {

namespace {

// Pairs a lock-feature bit with its name in -l lists and listings; the array order is the order
// LockFeatureNames prints them in.
struct LockFeature {
  uint16_t bit;
  const char* name;
};
constexpr std::array<LockFeature, 4> kLockFeatures = {{
    {kLockBit1, "1"}, {kLockBit2, "2"}, {kLockBit3, "3"}, {kIspFuse, "isp"}}};

struct CommandName {
  const char* name;
  Command command;
};
// Command words are compared exactly, so case matters here: "Read" names no command, unlike device
// and port names.
constexpr std::array<CommandName, 13> kCommands = {{
    {"read", Command::Read},
    {"blank", Command::Blank},
    {"verify", Command::Verify},
    {"program", Command::Program},
    {"lock", Command::Lock},
    {"signature", Command::Signature},
    {"devices", Command::Devices},
    {"erase", Command::Erase},
    {"ports", Command::Ports},
    {"detect", Command::Detect},
    {"compare", Command::Compare},
    {"reset", Command::Reset},
    {"batch", Command::Batch},
}};

}  // namespace

// Linear search over kCommands; Command::None for any other word, which ParseArguments reports as
// an unknown command.
Command CommandNamed(const std::string& word) {
  for (const CommandName& command : kCommands)
    if (word == command.name) return command.command;
  return Command::None;
}

namespace {

// Strips whitespace at both ends, so that the items of "-l 1, 2" match; an item of spaces alone
// becomes empty.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// The port forms for messages and --help; the simulated row is skipped here because "sim" is
// written at the end with the numeric and node forms.
std::string PortNameList() {
  std::string names;
  for (const PortChoice& choice : PortChoices) {
    if (choice.base == kSimulatedPortBase) continue;
    names += choice.cliName;
    names += " | ";
  }
  return names + "0xHHHH | NNN | /dev/parportN | sim";
}

// A base written in decimal, as /proc/sys/dev/parport/*/base-addr shows it.
std::optional<uint16_t> DecimalBase(std::string_view text) {
  // At most five digits, since 65535 is the largest base; the loop cannot overflow with five, and
  // 0 as well as values such as 99999 are refused afterwards.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// Sets base/simulated from a --port value, or throws UsageError.
void ParsePort(std::string_view text, Options& options) {
  // Named choices are tried first and case-insensitively, so "LPT1" and "Sim" work and a name
  // never reaches the number forms below.
  for (const PortChoice& choice : PortChoices) {
    if (!EqualsNoCase(text, choice.cliName)) continue;
    options.portBase = choice.base;
    options.simulated = choice.base == kSimulatedPortBase;
    return;
  }
  // A base is typed with its 0x; 0 is how the core addresses the simulated
  // board, and "sim" says so plainly.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // A hex value that does not parse or is zero falls through; having an 'x' it fails the decimal
    // form and the node form too, and ends in the invalid-port error.
    const std::optional<uint32_t> value = ParseHexDigits(text.substr(2), 4);
    if (value && *value != 0) {
      options.portBase = static_cast<uint16_t>(*value);
      options.simulated = false;
      return;
    }
  }
  // Digits alone, as the kernel shows bases: "888" gives 0x378.
  if (std::optional<uint16_t> base = DecimalBase(text)) {
    options.portBase = *base;
    options.simulated = false;
    return;
  }
  // A node is well-formed whatever it names; one that is no kernel port
  // cannot be opened, which is the run's port error, not a usage error.
  if (!text.empty() && text[0] == '/') {
    // A node must equal a kernel port's node exactly to take its base.
    options.simulated = false;
    for (const KernelParport& port : KernelParports()) {
      if (text != port.node) continue;
      options.portBase = port.base;
      return;
    }
    // An unmatched node keeps whatever portBase already held and is remembered for the run to
    // report as a port error.
    options.unknownPortNode = text;
    return;
  }
  // A device name typed as a port gets a message that points to -d instead of the plain
  // invalid-port one.
  if (FindDeviceType(text) >= 0)
    throw UsageError("'" + std::string(text) + "' is a device, not a port: choose the device with -d " +
                     std::string(text) + " and the port with -p (" + PortNameList() + ")");
  throw UsageError("invalid port '" + std::string(text) + "' (choose " + PortNameList() + ")");
}

constexpr const char* kSimFaultForms = "no-chip, no-board or stuck:ADDR:MASK:VALUE (hexadecimal)";

// "no-chip", "no-board" or "stuck:ADDR:MASK:VALUE"; the address is checked
// against the device once it is known.
SimFault ParseSimFaultKind(std::string_view text, const std::string& quoted) {
  // The fault words are compared exactly, in lower case only.
  if (text == "no-chip") return {SimFault::Kind::NoChip};
  if (text == "no-board") return {SimFault::Kind::NoBoard};
  constexpr std::string_view kStuck = "stuck:";
  if (text.substr(0, kStuck.size()) != kStuck)
    throw UsageError("invalid fault in " + quoted + " (choose " + kSimFaultForms + ")");
  std::string_view rest = text.substr(kStuck.size());
  // Address, mask and value in hexadecimal, parsed in turn with the widths below; "0123:01:00"
  // gives 0x0123, 0x01 and 0x00.
  std::optional<uint32_t> fields[3];
  const size_t widths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    // The first two fields end at the next colon; the third takes all that is left of the text.
    const size_t colon = i < 2 ? rest.find(':') : std::string_view::npos;
    // A missing colon leaves the later fields empty, and the check after the loop turns that into
    // the usage error.
    if (i < 2 && colon == std::string_view::npos) break;
    fields[i] = ParseHexNumber(rest.substr(0, colon), widths[i]);
    if (!fields[i]) break;
    // After the third field nothing is left to scan.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  if (!fields[0] || !fields[1] || !fields[2])
    throw UsageError("invalid " + quoted +
                     ": write stuck:ADDR:MASK:VALUE in hexadecimal, as stuck:0123:01:00");
  SimFault fault{SimFault::Kind::Stuck, static_cast<uint16_t>(*fields[0]),
                 static_cast<uint8_t>(*fields[1]), static_cast<uint8_t>(*fields[2])};
  // A zero mask would make the fault change no bit at all.
  if (fault.mask == 0) throw UsageError("invalid " + quoted + ": MASK names no bit");
  // The value may only set bits the mask names: mask 01 with value 02 is refused, mask 03 with
  // value 02 is taken.
  if (fault.value & ~fault.mask)
    throw UsageError("invalid " + quoted + ": VALUE sets bits outside MASK");
  return fault;
}

// A fault, or "N:" and a fault for chip N of a batch alone (in decimal).
SimFault ParseSimFault(std::string_view text) {
  const std::string quoted = "'--sim-fault " + std::string(text) + "'";
  // Decimal digits alone before the first colon mark a chip number, as "2:stuck:0010:01:00";
  // "stuck:…", "no-chip" and "no-board" have no such prefix and are parsed whole.
  const size_t colon = text.find(':');
  const std::string_view number = text.substr(0, colon);
  if (colon == std::string_view::npos || number.empty() ||
      !std::all_of(number.begin(), number.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return ParseSimFaultKind(text, quoted);
  unsigned chip = 0;
  // from_chars fails when the number overflows unsigned, and 0 is refused because chips count from
  // 1; a fault without a prefix keeps chip at 0, which ParseArguments reads as naming no chip of a
  // batch.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), chip);
  if (error != std::errc() || chip == 0)
    throw UsageError("invalid chip number in " + quoted + ": the chips of a batch count from 1");
  SimFault fault = ParseSimFaultKind(text.substr(colon + 1), quoted);
  fault.chip = chip;
  return fault;
}

// Every option once: what getopt_long is given and what --help shows come
// from these rows, in the order --help lists them.
enum class Opt {
  // Each value has a case in Take; an option needs a value here, a row in OptionRows and a field
  // in RawLine.
  Device, Port, SimChip, SimRealtime, SimFault, SimChipDir, Trace, Vcd, VcdFormat, Lock, Output, Log, Serial, Count,
  Format, Force, Quiet, Verbose, Help, Version
};
// One option as both getopt_long and --help see it; the row's index also fixes a long-only
// option's getopt value.
struct OptionRow {
  char shortName;         // 0: long form only
  const char* longName;
  const char* valueName;  // nullptr: takes no value
  Opt opt;
  std::string help;       // lines of the help column, '\n' between them
};

// Built on the first call and kept; the -p help is assembled at run time from PortNameList, which
// is why the help column is a std::string.
const std::vector<OptionRow>& OptionRows() {
  static const std::vector<OptionRow> rows = {
      {'d', "device", "NAME", Opt::Device,
       "device type, case-insensitive; needed by every command\n"
       "but devices, ports, detect and reset (see 'zantu-cli\n"
       "devices')"},
      {'p', "port", "PORT", Opt::Port,
       "the printer port (default lpt1):\n" + PortNameList() +
           "\n"
           "lpt1 = 0x378, lpt2 = 0x278, lpt3 = 0x3BC; NNN: a base in\n"
           "decimal (888) as the kernel shows it; a kernel port's\n"
           "node; sim is the built-in simulated board (see\n"
           "'zantu-cli ports')"},
      {0, "sim-chip", "FILE", Opt::SimChip,
       "with --port sim: the simulated chip's state file; the\n"
       "chip it names sits in the socket, whatever -d says; a\n"
       "blank chip of the -d type when FILE is missing; saved\n"
       "after the command"},
      {0, "sim-realtime", nullptr, Opt::SimRealtime,
       "with --port sim: run at a real board's pace (also when\n"
       "ZANTU_SIM_REALTIME=1), so a run can be stopped part-way"},
      {0, "sim-fault", "F", Opt::SimFault,
       "with --port sim, repeatable: no-chip (empty socket),\n"
       "no-board (status line stuck low: every byte reads FF) or\n"
       "stuck:ADDR:MASK:VALUE (hexadecimal: the MASK bits of the\n"
       "byte at ADDR read VALUE for ever), to see a failure's\n"
       "report; N:F (stuck:, no-chip, no-board) applies F to\n"
       "chip N of a batch alone, as 2:stuck:0010:01:00"},
      {0, "sim-chip-dir", "DIR", Opt::SimChipDir,
       "with --port sim and batch: save each chip in DIR\n"
       "as chip-N.sim, to look at afterwards"},
      {0, "trace", "FILE", Opt::Trace, "write every port access of the run to FILE ('-':\nstandard output)"},
      {0, "vcd", "FILE", Opt::Vcd,
       "write the board's lines over the run to FILE as a\n"
       "waveform ('-': standard output), a Value Change Dump\n"
       "for GTKWave, PulseView and sigrok-cli"},
      {0, "vcd-format", "F", Opt::VcdFormat,
       "with --vcd: wires (default: every bus as single wires,\n"
       "which every viewer reads) or buses (each bus also as a\n"
       "vector, for GTKWave; Debian 12's sigrok cannot read it)"},
      {'l', "lock", "LIST", Opt::Lock,
       "lock features for program and lock: a comma list of\n"
       "1, 2, 3 and isp, as far as the device offers them.\n"
       "AT89S53 and AT89S8252: program and lock always write\n"
       "the ISP fuse, and turn serial programming (ISP) off\n"
       "unless the list holds isp"},
      {'o', "output", "FILE", Opt::Output,
       "with read: the file to write (default, and with FILE\n"
       "'-': standard output); with compare: keep the chip's\n"
       "image in FILE too"},
      {0, "log", "FILE", Opt::Log,
       "with batch: append a CSV line per chip to FILE (time,\n"
       "device, signature, checksum, serial, lock bits,\n"
       "result, duration); one batch at a time per log"},
      {0, "serial", "LAYOUT", Opt::Serial,
       "with batch and --log, ADDR:WIDTH:START[:STEP][:le|be|\n"
       "bcd] (0x for hexadecimal): WIDTH bytes at ADDR of each\n"
       "chip hold a counter from START, which a chip that passes\n"
       "advances by STEP (default 1); le (default) puts the\n"
       "low byte first, be the high byte, bcd two decimal\n"
       "digits a byte, high first. The next serial is kept in\n"
       "FILE.serial beside the log, so a batch continues"},
      {0, "count", "N", Opt::Count, "with batch: end after N chips"},
      {'f', "format", "FORMAT", Opt::Format,
       "ihex, bin or srec: the format of the file read or\n"
       "written (default: by its extension, see below)"},
      {'F', "force", nullptr, Opt::Force,
       "go on when the chip's signature is not the device's or\n"
       "no chip answers; take a file that holds no data\n"
       "(program only erases, verify and compare check\n"
       "against the blank image)"},
      {'q', "quiet", nullptr, Opt::Quiet, "no progress bar"},
      {'v', "verbose", nullptr, Opt::Verbose,
       "say which port backend, device node or base and timer\n"
       "the run uses, whether it got real-time priority, and\n"
       "how long its program pulses really were"},
      {'h', "help", nullptr, Opt::Help, "show this help and exit"},
      {0, "version", nullptr, Opt::Version, "show the version and exit"},
  };
  return rows;
}

// getopt_long's value for a row: its short name, or past every character.
int OptionValue(size_t row) {
  const char shortName = OptionRows()[row].shortName;
  // Long-only options get 256 plus their row index, beyond any char a short option can be, so no
  // two rows share a value; --sim-chip, row 2, gets 258.
  return shortName != 0 ? shortName : 256 + static_cast<int>(row);
}

// Reverse of OptionValue by linear search; nullptr for a value no row gives, such as the 0
// getopt_long leaves in optopt when no long option matched.
const OptionRow* RowOfValue(int value) {
  for (size_t row = 0; row < OptionRows().size(); ++row)
    if (OptionValue(row) == value) return &OptionRows()[row];
  return nullptr;
}

// The Options block of --help.
std::string OptionHelp() {
  // Labels are padded to column 23; one that would come within two columns of it, as "
  // --sim-chip-dir DIR" of 24, gets two spaces and pushes only its first help line right. "  -d,
  // --device NAME" is 19 long and gets 4 spaces.
  constexpr size_t kHelpColumn = 23;
  std::string text;
  for (const OptionRow& row : OptionRows()) {
    std::string label = row.shortName != 0 ? std::string("  -") + row.shortName + ", --" : "      --";
    label += row.longName;
    if (row.valueName != nullptr) label += std::string(" ") + row.valueName;
    label.append(label.size() + 2 > kHelpColumn ? 2 : kHelpColumn - label.size(), ' ');
    std::string_view help = row.help;
    // Each line of the help text gets its own output line; after the first, the label is blanks so
    // the text stays in its column.
    while (true) {
      const size_t newline = help.find('\n');
      text += label;
      text += help.substr(0, newline);
      text += '\n';
      if (newline == std::string_view::npos) break;
      help.remove_prefix(newline + 1);
      label.assign(kHelpColumn, ' ');
    }
  }
  return text;
}

// The raw text of the options; checked together once the whole line is read.
struct RawLine {
  // An optional tells an option not given from one given an empty value, which the checks report
  // as needing a value.
  std::optional<std::string> device, port, simChip, trace, vcd, vcdFormat, lock, output, simChipDir, log, serial, count;
  // Every --sim-fault is kept, in order; the other options keep the last value given, since Take
  // overwrites them.
  std::vector<std::string> simFaults;
  bool quiet = false, help = false, version = false, verbose = false, simRealtime = false;
  bool force = false;
  std::optional<std::string> format;
  std::vector<std::string> positional;
};

void Take(RawLine& raw, Opt opt, const char* value) {
  // Flags come with no value from getopt_long; their cases never read text.
  const std::string text = value != nullptr ? value : "";
  switch (opt) {
    case Opt::Device: raw.device = text; break;
    case Opt::Port: raw.port = text; break;
    case Opt::SimChip: raw.simChip = text; break;
    case Opt::SimFault: raw.simFaults.push_back(text); break;
    case Opt::Trace: raw.trace = text; break;
    case Opt::Vcd: raw.vcd = text; break;
    case Opt::VcdFormat: raw.vcdFormat = text; break;
    case Opt::Lock: raw.lock = text; break;
    case Opt::Output: raw.output = text; break;
    case Opt::Quiet: raw.quiet = true; break;
    case Opt::Help: raw.help = true; break;
    case Opt::Version: raw.version = true; break;
    case Opt::Force: raw.force = true; break;
    case Opt::Format: raw.format = text; break;
    case Opt::Verbose: raw.verbose = true; break;
    case Opt::SimRealtime: raw.simRealtime = true; break;
    case Opt::SimChipDir: raw.simChipDir = text; break;
    case Opt::Log: raw.log = text; break;
    case Opt::Serial: raw.serial = text; break;
    case Opt::Count: raw.count = text; break;
  }
}

// getopt_long's complaint about `element` (a long option: "--name" or
// "--name=value"), in our words; `value` is the row getopt_long matched, 0
// when it matched none. An unknown name and a shared beginning both come
// back unmatched: the rows tell them apart.
[[noreturn]] void LongOptionError(std::string_view element, int value, bool missingValue) {
  // The typed name runs from after "--" to any '=': "--dev=x" gives "dev"; with no '=', the npos
  // count makes substr take the rest.
  const std::string name(element.substr(2, element.find('=') - 2));
  // A matched row means the name was right but the form was not: a value missing, or one given
  // with '=' to a flag.
  if (const OptionRow* row = RowOfValue(value)) {
    const std::string quoted = "option '--" + std::string(row->longName) + "'";
    throw UsageError(quoted + (missingValue ? " needs a value" : " takes no value"));
  }
  // Unmatched: gather the rows whose long name begins with the typed text; two or more make it
  // ambiguous, as "--sim" does, and fewer make it unknown.
  std::vector<std::string_view> begun;
  for (const OptionRow& row : OptionRows())
    if (!name.empty() && std::string_view(row.longName).starts_with(name)) begun.push_back(row.longName);
  if (begun.size() < 2) throw UsageError("unknown option '--" + name + "'");
  // Sorted so that the listed names come in alphabetical order, not in row order.
  std::sort(begun.begin(), begun.end());
  std::string names;
  for (std::string_view longName : begun) (names += names.empty() ? "--" : ", --") += longName;
  throw UsageError("option '--" + name + "' is ambiguous (" + names + ")");
}

// getopt_long in the order the words were given ('-' first), so that
// options may follow the command and the positional words keep their order;
// ':' makes a missing value its own answer. Its messages are off: ours say
// the same in the words of the rest of zantu-cli.
RawLine Scan(const std::vector<std::string>& args) {
  // The leading '-' makes getopt_long return each non-option word as value 1 where it stands; the
  // ':' makes a missing value come back as ':' rather than '?'.
  std::string shortNames = "-:";
  std::vector<option> longOptions;
  for (size_t row = 0; row < OptionRows().size(); ++row) {
    const OptionRow& option = OptionRows()[row];
    const int hasArg = option.valueName != nullptr ? required_argument : no_argument;
    if (option.shortName != 0) {
      shortNames += option.shortName;
      if (hasArg == required_argument) shortNames += ':';
    }
    // Every row has a long form, with the same value as its short name, so "-d" and "--device"
    // reach the same row.
    longOptions.push_back({option.longName, hasArg, nullptr, OptionValue(row)});
  }
  // getopt_long finds the end of the table by this all-zero entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // A program name is put first, because getopt_long starts scanning at the second word; the copy
  // gives the mutable char pointers it takes.
  std::vector<std::string> words = args;
  words.insert(words.begin(), "zantu-cli");
  std::vector<char*> argv;
  // The pointers stay valid because words is not resized after this.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  RawLine raw;
  // getopt_long prints nothing itself; every complaint is raised below.
  opterr = 0;
  // glibc's getopt takes an optind of 0 as a request to reinitialise its whole scan.
  optind = 0;  // a fresh scan, whatever an earlier one left behind
  while (true) {
    // The word getopt_long works on: a short cluster keeps optind until its end.
    const int current = optind == 0 ? 1 : optind;
    const int value = getopt_long(argc, argv.data(), shortNames.c_str(), longOptions.data(), nullptr);
    if (value == -1) break;
    // A non-option word, kept in its place among the positional words.
    if (value == 1) {
      raw.positional.emplace_back(optarg);
      continue;
    }
    if (value == '?' || value == ':') {
      // The word decides between the long-option messages and the short ones, since optopt alone
      // does not say which form was typed.
      const std::string_view element = current < argc ? argv[current] : "";
      if (element.starts_with("--")) LongOptionError(element, optopt, value == ':');
      if (value == ':') throw UsageError(std::string("option '-") + static_cast<char>(optopt) + "' needs a value");
      throw UsageError(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    }
    // Any other value is a short name or an OptionValue, so RowOfValue always finds its row here.
    Take(raw, RowOfValue(value)->opt, optarg);
  }
  // After "--", every word is positional.
  for (int i = optind; i < argc; ++i) raw.positional.emplace_back(argv[i]);
  return raw;
}
// The options of batch alone; the serial's range is checked against the
// device and the file once both are loaded.
void ParseBatchOptions(const RawLine& raw, bool batch, Options& options) {
  // The pairs refer to the RawLine's optionals, so nothing is copied.
  const std::pair<const std::optional<std::string>&, const char*> batchOnly[] = {
      {raw.log, "--log"}, {raw.serial, "--serial"}, {raw.count, "--count"}, {raw.simChipDir, "--sim-chip-dir"}};
  for (const auto& [value, name] : batchOnly) {
    if (!value) continue;
    if (!batch) throw UsageError(std::string(name) + " applies to batch only");
    // A given but empty value, as "--log=", is refused like a missing one.
    if (value->empty()) throw UsageError(std::string(name) + " needs a value");
  }
  if (!batch) return;
  // Standard input is kept for the Enter presses, so the image must come from a named file.
  if (options.hexFile == "-") throw UsageError("batch needs a file: standard input carries the key presses");
  if (raw.trace || raw.vcd) throw UsageError("--trace and --vcd record one command, not a batch");
  if (raw.simChipDir && !options.simulated) throw UsageError("--sim-chip-dir needs --port sim");
  if (raw.log) options.logFile = *raw.log;
  if (raw.simChipDir) options.simChipDir = *raw.simChipDir;
  if (raw.serial) {
    // The serial state file sits beside the log, so a layout without a log has nowhere to keep it.
    if (!raw.log) throw UsageError("--serial needs --log: the next serial is kept beside the log");
    try {
      options.serial = ParseSerialLayout(*raw.serial);
    } catch (const SerialLayoutError& error) {
      // The layout's own message becomes a usage error, so a bad layout exits with the usage
      // status.
      throw UsageError(error.what());
    }
  }
  if (raw.count) {
    const std::string& text = *raw.count;
    // The whole text must be the number: "5x" and "0" are both refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.count);
    if (error != std::errc() || end != text.data() + text.size() || options.count == 0)
      throw UsageError("invalid '--count " + text + "': a number of chips from 1");
  }
}

}  // namespace

// Names in kLockFeatures order, joined by ", "; "none" when no named bit is set: kLockBit1 with
// kIspFuse gives "1, isp".
std::string LockFeatureNames(uint16_t features) {
  std::string names;
  for (const LockFeature& feature : kLockFeatures) {
    if ((features & feature.bit) == 0) continue;
    if (!names.empty()) names += ", ";
    names += feature.name;
  }
  return names.empty() ? "none" : names;
}

// Each comma-separated item is trimmed and matched case-insensitively; an empty item (from "" or
// "1,") is invalid, a repeated item just sets its bit again, and the invalid-item message quotes
// the list from the failing item on, as the loop consumes it.
uint16_t ParseLockList(std::string_view list, uint16_t offered, std::string_view device) {
  const std::string has =
      std::string(device) + " has the lock features: " + LockFeatureNames(offered);
  uint16_t bits = 0;
  while (true) {
    size_t comma = list.find(',');
    std::string_view item = Trim(list.substr(0, comma));
    const LockFeature* found = nullptr;
    for (const LockFeature& feature : kLockFeatures)
      if (EqualsNoCase(item, feature.name)) found = &feature;
    if (found == nullptr)
      throw UsageError("invalid lock feature '" + std::string(item) + "' in '-l " +
                       std::string(list) + "'; " + has);
    if ((offered & found->bit) == 0)
      throw UsageError("lock feature '" + std::string(found->name) + "' is not offered; " + has);
    bits |= found->bit;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return bits;
}

// The order matters: the port comes before the --sim- options, which test options.simulated; the
// batch options come after the faults; the device checks come last, once the command is known to
// need one.
Options ParseArguments(const std::vector<std::string>& args) {
  RawLine raw = Scan(args);
  Options options;
  options.help = raw.help;
  options.version = raw.version;
  options.quiet = raw.quiet;
  options.verbose = raw.verbose;
  // Help and version return before any other check, so no command or other option is looked at
  // with them.
  if (options.help || options.version) return options;

  if (raw.positional.empty()) throw UsageError("no command given");
  const std::string& word = raw.positional[0];
  options.command = CommandNamed(word);
  if (options.command == Command::None) throw UsageError("unknown command '" + word + "'");

  const bool batch = options.command == Command::Batch;
  // The commands whose second word is the image file.
  const bool needsFile = options.command == Command::Verify || options.command == Command::Program ||
                         options.command == Command::Compare || batch;
  if (needsFile) {
    if (raw.positional.size() < 2) throw UsageError(word + " needs a file (Intel HEX, binary or S-record)");
    options.hexFile = raw.positional[1];
  }
  // Any word past the command and its file is refused: "blank x" names x.
  if (raw.positional.size() > (needsFile ? 2u : 1u))
    throw UsageError("unexpected argument '" + raw.positional[needsFile ? 2 : 1] + "'");

  if (raw.output) {
    if (options.command != Command::Read && options.command != Command::Compare)
      throw UsageError("-o applies to read and compare only");
    if (raw.output->empty()) throw UsageError("-o needs a file name");
    // compare writes its differences to standard output, so its kept image must go to a file.
    if (options.command == Command::Compare && *raw.output == "-")
      throw UsageError("compare -o needs a file: standard output carries the differences");
    options.outputFile = *raw.output;
  }
  // Without -p the Options defaults stay as they are.
  if (raw.port) ParsePort(*raw.port, options);
  if (raw.simChip) {
    if (!options.simulated) throw UsageError("--sim-chip needs --port sim");
    if (raw.simChip->empty()) throw UsageError("--sim-chip needs a file name");
    // The chip file is read and then written: no standard stream is both.
    if (*raw.simChip == "-")
      throw UsageError("--sim-chip needs a file: '-' (standard input or output) cannot hold the chip");
    options.simChipFile = *raw.simChip;
  }
  if (raw.simRealtime) {
    if (!options.simulated) throw UsageError("--sim-realtime needs --port sim");
    options.simRealtime = true;
  }
  for (const std::string& text : raw.simFaults) {
    if (!options.simulated) throw UsageError("--sim-fault needs --port sim");
    options.simFaults.push_back(ParseSimFault(text));
    // A fault for one chip of a batch is only meaningful in batch, and needs the fresh chip per
    // chip that --sim-chip would replace.
    if (options.simFaults.back().chip != 0 && !batch)
      throw UsageError("--sim-fault " + text + " names a chip of a batch: it applies to batch only");
    if (options.simFaults.back().chip != 0 && raw.simChip)
      throw UsageError("--sim-fault " + text + " needs a fresh chip for each chip of the batch: not with --sim-chip");
  }
  ParseBatchOptions(raw, batch, options);
  if (raw.trace) {
    if (raw.trace->empty()) throw UsageError("--trace needs a file name");
    // A read with no -o, or with -o -, already writes its image to standard output.
    if (*raw.trace == "-" && options.command == Command::Read &&
        (options.outputFile.empty() || options.outputFile == "-"))
      throw UsageError("--trace - and the read's output cannot both go to standard output: give -o FILE");
    options.traceFile = *raw.trace;
  }
  if (raw.vcd) {
    if (raw.vcd->empty()) throw UsageError("--vcd needs a file name");
    if (*raw.vcd == "-" && options.command == Command::Read &&
        (options.outputFile.empty() || options.outputFile == "-"))
      throw UsageError("--vcd - and the read's output cannot both go to standard output: give -o FILE");
    options.vcdFile = *raw.vcd;
  }
  if (raw.vcdFormat) {
    if (!raw.vcd) throw UsageError("--vcd-format needs --vcd");
    if (*raw.vcdFormat != "wires" && *raw.vcdFormat != "buses")
      throw UsageError("invalid --vcd-format '" + *raw.vcdFormat + "': write wires or buses");
    // Only "wires" and "buses" are accepted, compared exactly.
    options.vcdBuses = *raw.vcdFormat == "buses";
  }

  if (raw.device) {
    // A negative index means the name matched no device.
    options.deviceType = FindDeviceType(*raw.device);
    if (options.deviceType < 0)
      throw UsageError("unknown device '" + *raw.device + "' (see 'zantu-cli devices')");
  }
  if (raw.format) {
    if (!needsFile && options.command != Command::Read)
      throw UsageError("-f applies to read, verify, program, compare and batch only");
    options.format = FindImageFormat(*raw.format);
    if (!options.format)
      throw UsageError("invalid format '" + *raw.format + "' (choose " + kImageFormatNames + ")");
  }
  if (raw.force) {
    const Command c = options.command;
    // Commands that touch no chip data (signature, detect, reset, devices, ports) refuse -F.
    if (!needsFile && c != Command::Read && c != Command::Blank && c != Command::Lock && c != Command::Erase)
      throw UsageError("-F applies to read, blank, program, verify, compare, lock, erase and batch only");
    options.force = true;
  }
  // Devices and ports need no device, so -l and the faults are not looked at for them.
  if (options.command == Command::Devices || options.command == Command::Ports) return options;
  // detect names the chip itself, and reset touches no chip; on the
  // simulated board -d only says which chip sits in the socket.
  if ((options.command == Command::Detect || options.command == Command::Reset) && options.deviceType < 0) {
    if (raw.lock) throw UsageError("-l applies to program, lock and batch only");
    for (const SimFault& fault : options.simFaults)
      if (fault.kind == SimFault::Kind::Stuck) throw UsageError("--sim-fault stuck needs a device: -d NAME");
    return options;
  }
  // Every command from here on works on a chip of a known type.
  if (options.deviceType < 0) throw UsageError(word + " needs a device: -d NAME");
  const DeviceRow& device = DeviceTable[options.deviceType];
  // kEpromEraseText finishes the sentence that begins with the device's name.
  if (options.command == Command::Erase && device.family == DeviceFamily::Eprom)
    throw UsageError("the " + std::string(device.name) + " " + kEpromEraseText);

  for (const SimFault& fault : options.simFaults)
    if (fault.kind == SimFault::Kind::Stuck && fault.address >= device.size) {
      throw UsageError("--sim-fault stuck address " + HexText(fault.address, 4) + " lies beyond the " +
                       device.name + "'s " + std::to_string(device.size) + " bytes (0000 to " +
                       HexText(device.size - 1, 4) + ")");
    }

  if (raw.lock) {
    if (options.command != Command::Program && options.command != Command::Lock && !batch)
      throw UsageError("-l applies to program, lock and batch only");
    // The list is checked against the lock features this device offers.
    options.lockBits = ParseLockList(*raw.lock, device.lockFeatures, device.name);
  }
  return options;
}

// The Options block comes from OptionHelp, so --help lists exactly the rows getopt_long is given.
std::string HelpText() {
  return "Usage: zantu-cli [options] <command> [file]\n"
         "\n"
         "Drives the printer-port programmer board for 8051-family microcontrollers,\n"
         "or the built-in simulated board (--port sim).\n"
         "\n"
         "Options:\n" +
         OptionHelp() +
         "Long options may be shortened to any unique beginning (--dev).\n"
         "\n"
         "Commands:\n"
         "  read [-o FILE]       read the device into a file (Intel HEX by default)\n"
         "  blank                blank check\n"
         "  verify FILE          verify the device against a file\n"
         "  program FILE         erase, program and verify, then the selected lock bits\n"
         "                       (FILE '-' of verify and program: standard input)\n"
         "  erase                erase the chip, then blank-check it (flash devices;\n"
         "                       the D87C51/D87C52 EPROMs are erased under UV light)\n"
         "  lock                 program the lock bits selected with -l\n"
         "  signature            print the signature report\n"
         "  detect               name the chip in the socket from its signature, with no\n"
         "                       -d (with --port sim, -d or --sim-chip puts a chip there)\n"
         "  compare FILE         read the device and list where it differs from FILE,\n"
         "                       with how often each data bit differs (FILE '-':\n"
         "                       standard input)\n"
         "  batch FILE           program one chip after another: each time the board is\n"
         "                       idle, put the next chip in and press Enter ('q' or\n"
         "                       end of input ends the batch); a line per chip, a\n"
         "                       failed chip does not stop it; at the end a summary\n"
         "                       as '3 chips: 2 programmed, 1 failed'\n"
         "  devices              list the devices: name, size, socket, signature bytes,\n"
         "                       lock features\n"
         "  ports                list the kernel's parallel ports, the standard bases\n"
         "                       and sim\n"
         "  reset                put the board in its idle state (supplies off, device\n"
         "                       lines low) and exit; run by the udev rule when a\n"
         "                       parallel port appears\n"
         "\n"
         "On the simulated board every rule the run broke (a pulse on the wrong line, a\n"
         "wait too short for the chip, a voltage it does not take) is listed on standard\n"
         "error after the report, and the exit status is 5.\n"
         "\n"
         "Files: Intel HEX (.hex .ihx, and any other extension), raw binary (.bin,\n"
         "starting at address 0) or Motorola S-record (.s19 .s28 .s37 .srec .mot).\n"
         "Bytes of a file above the device's size are ignored, with a warning saying\n"
         "how many. program, verify and compare refuse a file that holds no data\n"
         "for the device (use erase to erase a chip). No file is both read and\n"
         "written in one run, and a simulated chip file serves one run at a time.\n"
         "\n"
         "Before every device command but signature and detect the chip's signature is\n"
         "read and compared with the device's identification bytes (see 'zantu-cli\n"
         "devices'; for the EPROMs only whether a chip answers); a wrong or missing chip\n"
         "stops the run before anything is written, unless -F is given: an empty socket\n"
         "reads all FF, and would pass a blank check.\n"
         "\n"
         "Results and data go to standard output; the report of a failure, errors and\n"
         "warnings to standard error. While standard error is a terminal a progress bar\n"
         "shows the operation, the address block and the percentage.\n"
         "\n"
         "Exit status:\n"
         "  0  success\n"
         "  1  the device check failed (a blank, verify, program or compare mismatch, a\n"
         "     chip whose signature is not the device's, no chip in the socket, or one\n"
         "     detect cannot name; any chip of a batch that failed)\n"
         "  2  usage error\n"
         "  3  file error (unreadable file; format, checksum or range error; a file\n"
         "     that holds no data; a file or standard output that cannot be written)\n"
         "  4  port access error, or a simulated chip file or batch log in use by\n"
         "     another run\n"
         "  5  any other failure, and any rule the simulated board saw broken\n"
         "  128+N  stopped by signal N: 129 SIGHUP, 130 SIGINT (Ctrl-C), 131 SIGQUIT,\n"
         "     143 SIGTERM. The operation ends at its next safe point (a pulse in\n"
         "     progress runs to its full length), the board is reset with the supplies\n"
         "     off, the trace and the simulated chip file are saved, and no output\n"
         "     file is written. A batch ends with the chip in progress logged and its\n"
         "     summary printed.\n";
}

}  // namespace zantu::cli
