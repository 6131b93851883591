// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/options.h"

#include <array>
#include <cctype>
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
constexpr std::array<CommandName, 9> kCommands = {{
    {"read", Command::Read},
    {"blank", Command::Blank},
    {"verify", Command::Verify},
    {"program", Command::Program},
    {"lock", Command::Lock},
    {"signature", Command::Signature},
    {"devices", Command::Devices},
    {"erase", Command::Erase},
    {"ports", Command::Ports},
}};

// What every option is called and whether it takes a value.
enum class Opt {
  Device, Port, SimChip, SimFault, Trace, Lock, Output, Quiet, Help, Version, Force, Format, Verbose,
  SimRealtime
};
struct OptionName {
  char shortName;  // 0: long form only
  const char* longName;
  Opt opt;
  bool takesValue;
};
constexpr std::array kOptions = std::to_array<OptionName>({
    {'d', "device", Opt::Device, true},
    {'p', "port", Opt::Port, true},
    {0, "sim-chip", Opt::SimChip, true},
    {0, "sim-fault", Opt::SimFault, true},
    {0, "trace", Opt::Trace, true},
    {'l', "lock", Opt::Lock, true},
    {'o', "output", Opt::Output, true},
    {'q', "quiet", Opt::Quiet, false},
    {'h', "help", Opt::Help, false},
    {0, "version", Opt::Version, false},
    {'F', "force", Opt::Force, false},
    {'f', "format", Opt::Format, true},
    {'v', "verbose", Opt::Verbose, false},
    {0, "sim-realtime", Opt::SimRealtime, false},
});

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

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
  for (const PortChoice& choice : PortChoices) {
    if (!EqualsNoCase(text, choice.cliName)) continue;
    options.portBase = choice.base;
    options.simulated = choice.base == kSimulatedPortBase;
    return;
  }
  // A base is typed with its 0x; 0 is how the core addresses the simulated
  // board, and "sim" says so plainly.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::optional<uint32_t> value = ParseHexDigits(text.substr(2), 4);
    if (value && *value != 0) {
      options.portBase = static_cast<uint16_t>(*value);
      options.simulated = false;
      return;
    }
  }
  if (std::optional<uint16_t> base = DecimalBase(text)) {
    options.portBase = *base;
    options.simulated = false;
    return;
  }
  if (!text.empty() && text[0] == '/') {
    for (const KernelParport& port : KernelParports()) {
      if (text != port.node) continue;
      options.portBase = port.base;
      options.simulated = false;
      return;
    }
    throw UsageError("'" + std::string(text) +
                     "' is not a parallel port the kernel knows (see 'zantu-cli ports')");
  }
  if (FindDeviceType(text) >= 0)
    throw UsageError("'" + std::string(text) + "' is a device, not a port: choose the device with -d " +
                     std::string(text) + " and the port with -p (" + PortNameList() + ")");
  throw UsageError("invalid port '" + std::string(text) + "' (choose " + PortNameList() + ")");
}

constexpr const char* kSimFaultForms = "no-chip, no-board or stuck:ADDR:MASK:VALUE (hexadecimal)";

// "no-chip", "no-board" or "stuck:ADDR:MASK:VALUE"; the address is checked
// against the device once it is known.
SimFault ParseSimFault(std::string_view text) {
  const std::string quoted = "'--sim-fault " + std::string(text) + "'";
  if (text == "no-chip") return {SimFault::Kind::NoChip};
  if (text == "no-board") return {SimFault::Kind::NoBoard};
  constexpr std::string_view kStuck = "stuck:";
  if (text.substr(0, kStuck.size()) != kStuck)
    throw UsageError("invalid fault in " + quoted + " (choose " + kSimFaultForms + ")");
  std::string_view rest = text.substr(kStuck.size());
  std::optional<uint32_t> fields[3];
  const size_t widths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    const size_t colon = i < 2 ? rest.find(':') : std::string_view::npos;
    if (i < 2 && colon == std::string_view::npos) break;
    fields[i] = ParseHexNumber(rest.substr(0, colon), widths[i]);
    if (!fields[i]) break;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  if (!fields[0] || !fields[1] || !fields[2])
    throw UsageError("invalid " + quoted +
                     ": write stuck:ADDR:MASK:VALUE in hexadecimal, as stuck:0123:01:00");
  SimFault fault{SimFault::Kind::Stuck, static_cast<uint16_t>(*fields[0]),
                 static_cast<uint8_t>(*fields[1]), static_cast<uint8_t>(*fields[2])};
  if (fault.mask == 0) throw UsageError("invalid " + quoted + ": MASK names no bit");
  if (fault.value & ~fault.mask)
    throw UsageError("invalid " + quoted + ": VALUE sets bits outside MASK");
  return fault;
}

// As getopt_long: the exact name, else the one option the name begins; a
// beginning that several options share is a usage error.
const OptionName* FindLong(std::string_view name) {
  std::vector<const OptionName*> begun;
  for (const OptionName& option : kOptions) {
    const std::string_view longName = option.longName;
    if (name == longName) return &option;
    if (!name.empty() && longName.starts_with(name)) begun.push_back(&option);
  }
  if (begun.size() <= 1) return begun.empty() ? nullptr : begun.front();
  std::string names;
  for (const OptionName* option : begun) names += (names.empty() ? "--" : ", --") + std::string(option->longName);
  throw UsageError("option '--" + std::string(name) + "' is ambiguous (" + names + ")");
}

const OptionName* FindShort(char name) {
  for (const OptionName& option : kOptions)
    if (option.shortName != 0 && option.shortName == name) return &option;
  return nullptr;
}

// The raw text of the options; checked together once the whole line is read.
struct RawLine {
  std::optional<std::string> device, port, simChip, trace, lock, output;
  std::vector<std::string> simFaults;
  bool quiet = false, help = false, version = false, verbose = false, simRealtime = false;
  bool force = false;
  std::optional<std::string> format;
  std::vector<std::string> positional;
};

void Take(RawLine& raw, const OptionName& option, const std::string& value) {
  switch (option.opt) {
    case Opt::Device: raw.device = value; break;
    case Opt::Port: raw.port = value; break;
    case Opt::SimChip: raw.simChip = value; break;
    case Opt::SimFault: raw.simFaults.push_back(value); break;
    case Opt::Trace: raw.trace = value; break;
    case Opt::Lock: raw.lock = value; break;
    case Opt::Output: raw.output = value; break;
    case Opt::Quiet: raw.quiet = true; break;
    case Opt::Help: raw.help = true; break;
    case Opt::Version: raw.version = true; break;
    case Opt::Force: raw.force = true; break;
    case Opt::Format: raw.format = value; break;
    case Opt::Verbose: raw.verbose = true; break;
    case Opt::SimRealtime: raw.simRealtime = true; break;
  }
}

RawLine Scan(const std::vector<std::string>& args) {
  RawLine raw;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      raw.positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      std::string name = arg.substr(2);
      std::optional<std::string> value;
      if (size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
      const OptionName* option = FindLong(name);
      if (option == nullptr) throw UsageError("unknown option '--" + name + "'");
      name = option->longName;
      if (!option->takesValue && value)
        throw UsageError("option '--" + name + "' takes no value");
      if (option->takesValue && !value) {
        if (i + 1 >= args.size()) throw UsageError("option '--" + name + "' needs a value");
        value = args[++i];
      }
      Take(raw, *option, value.value_or(""));
      continue;
    }
    // A cluster of short options; one that takes a value ends it ("-qdAT89C51").
    for (size_t k = 1; k < arg.size(); ++k) {
      const OptionName* option = FindShort(arg[k]);
      if (option == nullptr) throw UsageError(std::string("unknown option '-") + arg[k] + "'");
      if (!option->takesValue) {
        Take(raw, *option, "");
        continue;
      }
      std::string value = arg.substr(k + 1);
      if (value.empty()) {
        if (i + 1 >= args.size())
          throw UsageError(std::string("option '-") + arg[k] + "' needs a value");
        value = args[++i];
      }
      Take(raw, *option, value);
      break;
    }
  }
  return raw;
}

}  // namespace

std::string LockFeatureNames(uint16_t features) {
  std::string names;
  for (const LockFeature& feature : kLockFeatures) {
    if ((features & feature.bit) == 0) continue;
    if (!names.empty()) names += ", ";
    names += feature.name;
  }
  return names.empty() ? "none" : names;
}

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

Options ParseArguments(const std::vector<std::string>& args) {
  RawLine raw = Scan(args);
  Options options;
  options.help = raw.help;
  options.version = raw.version;
  options.quiet = raw.quiet;
  options.verbose = raw.verbose;
  if (options.help || options.version) return options;

  if (raw.positional.empty()) throw UsageError("no command given");
  const std::string& word = raw.positional[0];
  for (const CommandName& command : kCommands)
    if (word == command.name) options.command = command.command;
  if (options.command == Command::None) throw UsageError("unknown command '" + word + "'");

  const bool needsFile = options.command == Command::Verify || options.command == Command::Program;
  if (needsFile) {
    if (raw.positional.size() < 2) throw UsageError(word + " needs a file (Intel HEX, binary or S-record)");
    options.hexFile = raw.positional[1];
  }
  if (raw.positional.size() > (needsFile ? 2u : 1u))
    throw UsageError("unexpected argument '" + raw.positional[needsFile ? 2 : 1] + "'");

  if (raw.output) {
    if (options.command != Command::Read) throw UsageError("-o applies to read only");
    if (raw.output->empty()) throw UsageError("-o needs a file name");
    options.outputFile = *raw.output;
  }
  if (raw.port) ParsePort(*raw.port, options);
  if (raw.simChip) {
    if (!options.simulated) throw UsageError("--sim-chip needs --port sim");
    if (raw.simChip->empty()) throw UsageError("--sim-chip needs a file name");
    options.simChipFile = *raw.simChip;
  }
  if (raw.simRealtime) {
    if (!options.simulated) throw UsageError("--sim-realtime needs --port sim");
    options.simRealtime = true;
  }
  for (const std::string& text : raw.simFaults) {
    if (!options.simulated) throw UsageError("--sim-fault needs --port sim");
    options.simFaults.push_back(ParseSimFault(text));
  }
  if (raw.trace) {
    if (raw.trace->empty()) throw UsageError("--trace needs a file name");
    options.traceFile = *raw.trace;
  }

  if (raw.device) {
    options.deviceType = FindDeviceType(*raw.device);
    if (options.deviceType < 0)
      throw UsageError("unknown device '" + *raw.device + "' (see 'zantu-cli devices')");
  }
  if (raw.format) {
    if (!needsFile && options.command != Command::Read)
      throw UsageError("-f applies to read, verify and program only");
    options.format = FindImageFormat(*raw.format);
    if (!options.format)
      throw UsageError("invalid format '" + *raw.format + "' (choose " + kImageFormatNames + ")");
  }
  if (raw.force) {
    const Command c = options.command;
    if (!needsFile && c != Command::Read && c != Command::Blank && c != Command::Lock && c != Command::Erase)
      throw UsageError("-F applies to read, blank, program, verify, lock and erase only");
    options.force = true;
  }
  if (options.command == Command::Devices || options.command == Command::Ports) return options;
  if (options.deviceType < 0) throw UsageError(word + " needs a device: -d NAME");
  const DeviceRow& device = DeviceTable[options.deviceType];
  if (options.command == Command::Erase && device.family == DeviceFamily::Eprom)
    throw UsageError("the " + std::string(device.name) + " " + kEpromEraseText);

  for (const SimFault& fault : options.simFaults)
    if (fault.kind == SimFault::Kind::Stuck && fault.address >= device.size) {
      char text[96];
      std::snprintf(text, sizeof text,
                    "--sim-fault stuck address %04X lies beyond the %s's %u bytes (0000 to %04X)",
                    fault.address, device.name, static_cast<unsigned>(device.size),
                    static_cast<unsigned>(device.size - 1));
      throw UsageError(text);
    }

  if (raw.lock) {
    if (options.command != Command::Program && options.command != Command::Lock)
      throw UsageError("-l applies to program and lock only");
    options.lockBits = ParseLockList(*raw.lock, device.lockFeatures, device.name);
  }
  return options;
}

std::string HelpText() {
  return "Usage: zantu-cli [options] <command> [file]\n"
         "\n"
         "Drives the printer-port programmer board for 8051-family microcontrollers,\n"
         "or the built-in simulated board (--port sim).\n"
         "\n"
         "Options:\n"
         "  -d, --device NAME    device type, case-insensitive; needed by every command\n"
         "                       but devices and ports (see 'zantu-cli devices')\n"
         "  -p, --port PORT      the printer port (default lpt1):\n"
         "                       " + PortNameList() + "\n"
         "                       lpt1 = 0x378, lpt2 = 0x278, lpt3 = 0x3BC; NNN: a base in\n"
         "                       decimal (888) as the kernel shows it; a kernel port's\n"
         "                       node; sim is the built-in simulated board (see\n"
         "                       'zantu-cli ports')\n"
         "      --sim-chip FILE  with --port sim: the simulated chip's state file; the\n"
         "                       chip it names sits in the socket, whatever -d says; a\n"
         "                       blank chip of the -d type when FILE is missing; saved\n"
         "                       after the command\n"
         "      --sim-realtime   with --port sim: run at a real board's pace (also when\n"
         "                       ZANTU_SIM_REALTIME=1), so a run can be stopped part-way\n"
         "      --sim-fault F    with --port sim, repeatable: no-chip (empty socket),\n"
         "                       no-board (status line stuck low: every byte reads FF) or\n"
         "                       stuck:ADDR:MASK:VALUE (hexadecimal: the MASK bits of the\n"
         "                       byte at ADDR read VALUE for ever), to see a failure's report\n"
         "      --trace FILE     write every port access of the run to FILE\n"
         "  -l, --lock LIST      lock features for program and lock: a comma list of\n"
         "                       1, 2, 3 and isp, as far as the device offers them.\n"
         "                       AT89S53 and AT89S8252: program and lock always write\n"
         "                       the ISP fuse, and turn serial programming (ISP) off\n"
         "                       unless the list holds isp\n"
         "  -o, --output FILE    with read: the file to write (default, and with FILE\n"
         "                       '-': standard output)\n"
         "  -f, --format FORMAT  ihex, bin or srec: the format of the file read or\n"
         "                       written (default: by its extension, see below)\n"
         "  -F, --force          go on when the chip's signature is not the device's or\n"
         "                       no chip answers; program a file that holds no data\n"
         "                       (the chip is only erased)\n"
         "  -q, --quiet          no progress bar\n"
         "  -v, --verbose        say which port backend, device node or base and timer\n"
         "                       the run uses, whether it got real-time priority, and\n"
         "                       how long its program pulses really were\n"
         "  -h, --help           show this help and exit\n"
         "      --version        show the version and exit\n"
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
         "  devices              list the devices: name, size, socket, signature bytes,\n"
         "                       lock features\n"
         "  ports                list the kernel's parallel ports, the standard bases\n"
         "                       and sim\n"
         "\n"
         "On the simulated board every rule the run broke (a pulse on the wrong line, a\n"
         "wait too short for the chip, a voltage it does not take) is listed on standard\n"
         "error after the report, and the exit status is 5.\n"
         "\n"
         "Files: Intel HEX (.hex .ihx, and any other extension), raw binary (.bin,\n"
         "starting at address 0) or Motorola S-record (.s19 .s28 .s37 .srec .mot).\n"
         "Bytes of a file above the device's size are ignored, with a warning saying\n"
         "how many. program refuses a file that holds no data for the device\n"
         "(use erase to erase a chip).\n"
         "\n"
         "Before every device command but signature the chip's signature is read and\n"
         "compared with the device's identification bytes (see 'zantu-cli devices';\n"
         "for the EPROMs only whether a chip answers); a wrong or missing chip stops\n"
         "the run before anything is written, unless -F is given: an empty socket\n"
         "reads all FF, and would pass a blank check.\n"
         "\n"
         "Results and data go to standard output; the report of a failure, errors and\n"
         "warnings to standard error. While standard error is a terminal a progress bar\n"
         "shows the operation, the address block and the percentage.\n"
         "\n"
         "Exit status:\n"
         "  0  success\n"
         "  1  the device check failed (a blank, verify or program mismatch, a chip\n"
         "     whose signature is not the device's, or no chip in the socket)\n"
         "  2  usage error\n"
         "  3  file error (unreadable file; format, checksum or range error; a file\n"
         "     that holds no data; a file or standard output that cannot be written)\n"
         "  4  port access error\n"
         "  5  any other failure, and any rule the simulated board saw broken\n"
         "  128+N  stopped by signal N: 129 SIGHUP, 130 SIGINT (Ctrl-C), 131 SIGQUIT,\n"
         "     143 SIGTERM. The operation ends at its next safe point (a pulse in\n"
         "     progress runs to its full length), the board is reset with the supplies\n"
         "     off, the trace and the simulated chip file are saved, and no output\n"
         "     file is written.\n";
}

}  // namespace zantu::cli
