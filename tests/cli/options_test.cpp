// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/options.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/listings.h"
#include "hw/port_backends.h"
#include "model/device_table.h"

namespace zantu::cli {
namespace {

using Args = std::vector<std::string>;

TEST(ParseArguments, AcceptsTheDocumentedForms) {
  // A lowercase device name is accepted; without -p the port base is 0x378.
  Options o = ParseArguments({"-d", "at89c2051", "blank"});
  EXPECT_EQ(o.command, Command::Blank);
  EXPECT_EQ(o.deviceType, FindDeviceType("AT89C2051"));
  EXPECT_EQ(o.portBase, 0x378);
  EXPECT_FALSE(o.simulated);
  EXPECT_FALSE(o.quiet);

  // -p sim sets the base to 0; the lock list "1, ISP" allows spaces and any case.
  o = ParseArguments({"--device=AT89S53", "-p", "sim", "--sim-chip", "chip.bin", "--trace=t.txt",
                      "-l", "1, ISP", "program", "in.hex"});
  EXPECT_EQ(o.command, Command::Program);
  EXPECT_EQ(o.hexFile, "in.hex");
  EXPECT_TRUE(o.simulated);
  EXPECT_EQ(o.portBase, 0);
  EXPECT_EQ(o.simChipFile, "chip.bin");
  EXPECT_EQ(o.traceFile, "t.txt");
  EXPECT_EQ(o.lockBits, kLockBit1 | kIspFuse);
  EXPECT_FALSE(o.simRealtime);
  EXPECT_FALSE(o.verbose);

  // In the cluster "-vd", -v is a flag and -d takes the next argument as its value.
  o = ParseArguments({"-vd", "AT89C52", "-p", "sim", "--sim-realtime", "blank"});
  EXPECT_TRUE(o.verbose);
  EXPECT_TRUE(o.simRealtime);
  EXPECT_FALSE(o.vcdBuses);

  // --vcd is also the start of --vcd-format: the exact name wins.
  o = ParseArguments({"-d", "AT89C52", "--vcd", "w.vcd", "--vcd-format=buses", "blank"});
  EXPECT_EQ(o.vcdFile, "w.vcd");
  EXPECT_TRUE(o.vcdBuses);
  EXPECT_FALSE(ParseArguments({"-d", "AT89C52", "--vcd", "w.vcd", "--vcd-format", "wires", "blank"}).vcdBuses);

  // Options after the command, a short cluster ending in a value, a hex base.
  o = ParseArguments({"-qdAT89C51", "read", "-o", "out.hex", "--port", "0x3bc"});
  EXPECT_EQ(o.command, Command::Read);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.outputFile, "out.hex");
  EXPECT_EQ(o.portBase, 0x3BC);
  EXPECT_FALSE(o.simulated);

  // "--" ends the options, so "-odd.hex" is the file to verify and not -o with "dd.hex".
  o = ParseArguments({"-p", "LPT2", "-d", "D87C52", "--", "verify", "-odd.hex"});
  EXPECT_EQ(o.portBase, 0x278);
  EXPECT_EQ(o.hexFile, "-odd.hex");

  // Repeatable simulated faults, hexadecimal with or without 0x.
  o = ParseArguments({"-d", "AT89C52", "-p", "sim", "--sim-fault", "no-chip", "--sim-fault=no-board",
                      "--sim-fault", "stuck:1fFf:0x81:80", "blank"});
  ASSERT_EQ(o.simFaults.size(), 3u);
  EXPECT_EQ(o.simFaults[0].kind, SimFault::Kind::NoChip);
  EXPECT_EQ(o.simFaults[1].kind, SimFault::Kind::NoBoard);
  EXPECT_EQ(o.simFaults[2].kind, SimFault::Kind::Stuck);
  EXPECT_EQ(o.simFaults[2].address, 0x1FFF);
  EXPECT_EQ(o.simFaults[2].mask, 0x81);
  EXPECT_EQ(o.simFaults[2].value, 0x80);

  // devices and detect run without -d; detect leaves deviceType at -1.
  EXPECT_EQ(ParseArguments({"devices"}).command, Command::Devices);
  o = ParseArguments({"-p", "sim", "detect"});
  EXPECT_EQ(o.command, Command::Detect);
  EXPECT_EQ(o.deviceType, -1);
  // "-" as the file of compare is accepted even though -o also names a file.
  o = ParseArguments({"-Fd", "AT89C52", "-f", "bin", "-o", "chip.hex", "compare", "-"});
  EXPECT_EQ(o.command, Command::Compare);
  EXPECT_EQ(o.hexFile, "-");
  EXPECT_EQ(o.outputFile, "chip.hex");
  EXPECT_EQ(ParseArguments({"ports"}).command, Command::Ports);

  // Long options by a unique beginning, as getopt_long takes them.
  o = ParseArguments({"--dev", "AT89C52", "--qu", "--forc", "--form=SREC", "--po=888", "program", "x.s19"});
  EXPECT_EQ(o.deviceType, FindDeviceType("AT89C52"));
  EXPECT_TRUE(o.quiet);
  EXPECT_TRUE(o.force);
  EXPECT_EQ(o.format, ImageFormat::SRecord);
  EXPECT_EQ(o.portBase, 0x378);  // decimal, as /proc shows a base

  o = ParseArguments({"-Fd", "AT89C51", "-f", "bin", "verify", "x.hex"});
  EXPECT_TRUE(o.force);
  EXPECT_EQ(o.format, ImageFormat::Binary);
  EXPECT_EQ(ParseArguments({"-d", "AT89S53", "erase"}).command, Command::Erase);

  // A batch, its serial in C's numbers, and a fault for one of its chips.
  o = ParseArguments({"-d", "AT89C2051", "-l", "1", "-p", "sim", "--sim-fault", "2:stuck:0010:01:00", "batch",
                      "fw.hex", "--log", "run.csv", "--serial", "0x7F0:3:0010:0x10:bcd", "--count", "50",
                      "--sim-chip-dir", "chips"});
  EXPECT_EQ(o.command, Command::Batch);
  EXPECT_EQ(o.hexFile, "fw.hex");
  EXPECT_EQ(o.lockBits, kLockBit1);
  EXPECT_EQ(o.logFile, "run.csv");
  EXPECT_EQ(o.count, 50u);
  EXPECT_EQ(o.simChipDir, "chips");
  ASSERT_TRUE(o.serial);
  EXPECT_EQ(o.serial->address, 0x7F0);
  EXPECT_EQ(o.serial->width, 3);
  EXPECT_EQ(o.serial->start, 10u);  // decimal, leading zero or not
  EXPECT_EQ(o.serial->step, 16u);
  EXPECT_EQ(o.serial->coding, SerialCoding::Bcd);
  ASSERT_EQ(o.simFaults.size(), 1u);
  EXPECT_EQ(o.simFaults[0].chip, 2u);
  EXPECT_EQ(o.simFaults[0].address, 0x10);
  // --help wins over an unknown command, so "bogus" raises no error.
  EXPECT_TRUE(ParseArguments({"bogus", "--help"}).help);
  EXPECT_TRUE(ParseArguments({"--version"}).version);
}

// Each case must throw UsageError, and its message must contain the expected text.
TEST(ParseArguments, RejectsWhatCannotRunWithAMessageThatSaysWhy) {
  struct Case {
    Args args;
    const char* message;
  };
  // Among the cases: ports must lie between 1 and 0xFFFF, so 0 and 65536 are refused; a stuck MASK
  // is one byte, so 100 is refused; VALUE 10 sets bit 4, which mask 0F does not hold; and address
  // 1000 is 4096, one past the AT89C51's last byte 0FFF.
  const Case cases[] = {
      {{}, "no command given"},
      {{"-d", "AT89C51", "erasure"}, "unknown command 'erasure'"},
      {{"blank"}, "blank needs a device: -d NAME"},
      {{"-d", "AT89C5", "blank"}, "unknown device 'AT89C5'"},
      {{"-d", "AT89C51", "verify"}, "verify needs a file"},
      {{"--for", "-d", "AT89C51", "erase"}, "option '--for' is ambiguous (--force, --format)"},
      {{"--f", "-d", "AT89C51", "erase"}, "is ambiguous"},
      {{"--dev=AT89C51", "-F", "signature"}, "-F applies to read, blank, program, verify, compare, lock, erase and batch only"},
      {{"-d", "AT89C51", "-f", "bin", "blank"}, "-f applies to read, verify, program, compare and batch only"},
      {{"-d", "AT89C51", "-f", "elf", "read"}, "invalid format 'elf' (choose ihex, bin, srec)"},
      {{"-d", "D87C51", "erase"}, "the D87C51 is a one-time EPROM: it is erased under UV light"},
      {{"-d", "AT89C51", "-p", "at89s52", "blank"},
       "'at89s52' is a device, not a port: choose the device with -d at89s52 and the port with -p"},
      {{"-d", "AT89C51", "-p", "0", "blank"}, "invalid port '0'"},
      {{"-d", "AT89C51", "-p", "65536", "blank"}, "invalid port '65536'"},
      {{"-d", "AT89C51", "blank", "x.hex"}, "unexpected argument 'x.hex'"},
      {{"-d", "AT89C51", "program", "a.hex", "b.hex"}, "unexpected argument 'b.hex'"},
      {{"-x", "devices"}, "unknown option '-x'"},
      {{"--devise", "AT89C51"}, "unknown option '--devise'"},
      {{"--quiet=yes", "devices"}, "option '--quiet' takes no value"},
      {{"devices", "--port"}, "option '--port' needs a value"},
      {{"devices", "-d"}, "option '-d' needs a value"},
      {{"-d", "AT89C51", "-p", "lpt4", "blank"}, "invalid port 'lpt4'"},
      {{"-d", "AT89C51", "-p", "0x0", "blank"}, "invalid port '0x0'"},
      {{"-d", "AT89C51", "-p", "0x12345", "blank"}, "invalid port '0x12345'"},
      {{"-d", "AT89C51", "-p", "0xG0", "blank"}, "invalid port '0xG0'"},
      {{"-d", "AT89C51", "--sim-chip", "c", "blank"}, "--sim-chip needs --port sim"},
      {{"-d", "AT89C51", "-p", "lpt1", "--sim-realtime", "blank"}, "--sim-realtime needs --port sim"},
      {{"-d", "AT89C51", "--vcd-format", "buses", "blank"}, "--vcd-format needs --vcd"},
      {{"-d", "AT89C51", "--vcd", "w.vcd", "--vcd-format", "vectors", "blank"},
       "invalid --vcd-format 'vectors': write wires or buses"},
      {{"-d", "AT89C51", "-o", "f.hex", "blank"}, "-o applies to read and compare only"},
      {{"-p", "sim", "-o", "f.hex", "detect"}, "-o applies to read and compare only"},
      {{"-p", "sim", "-l", "1", "detect"}, "-l applies to program, lock and batch only"},
      {{"-p", "sim", "--sim-fault", "stuck:10:01:00", "detect"}, "--sim-fault stuck needs a device: -d NAME"},
      {{"detect", "x.hex"}, "unexpected argument 'x.hex'"},
      {{"-d", "AT89C51", "compare"}, "compare needs a file"},
      {{"compare", "f.hex"}, "compare needs a device: -d NAME"},
      {{"-d", "AT89C51", "-o", "-", "compare", "f.hex"},
       "compare -o needs a file: standard output carries the differences"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-chip", "-", "blank"},
       "--sim-chip needs a file: '-' (standard input or output) cannot hold the chip"},
      {{"-d", "AT89C51", "-p", "sim", "--trace", "-", "read"},
       "--trace - and the read's output cannot both go to standard output: give -o FILE"},
      {{"-d", "AT89C51", "-l", "1", "verify", "f.hex"}, "-l applies to program, lock and batch only"},
      {{"-d", "AT89C51", "--log", "l.csv", "program", "f.hex"}, "--log applies to batch only"},
      {{"-d", "AT89C51", "batch", "f.hex", "--count", "0"}, "invalid '--count 0': a number of chips from 1"},
      {{"-d", "AT89C51", "batch", "-"}, "batch needs a file: standard input carries the key presses"},
      {{"-d", "AT89C51", "batch", "f.hex", "--trace", "t"}, "--trace and --vcd record one command, not a batch"},
      {{"-d", "AT89C51", "batch", "f.hex", "--sim-chip-dir", "d"}, "--sim-chip-dir needs --port sim"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-chip", "c", "--sim-fault", "2:no-chip", "batch", "f.hex"},
       "needs a fresh chip for each chip of the batch: not with --sim-chip"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-fault", "0:no-chip", "batch", "f.hex"},
       "invalid chip number in '--sim-fault 0:no-chip': the chips of a batch count from 1"},
      {{"-d", "AT89C51", "--log", "l", "--serial", "0x10:2", "batch", "f.hex"},
       "invalid '--serial 0x10:2': write ADDR:WIDTH:START[:STEP][:le|be|bcd]"},
      {{"-d", "AT89C2051", "-l", "1,isp", "lock"},
       "lock feature 'isp' is not offered; AT89C2051 has the lock features: 1, 2"},
      {{"-d", "AT89C51", "-l", "3,4", "lock"}, "invalid lock feature '4'"},
      {{"-d", "AT89C51", "-l", "1,,2", "lock"}, "invalid lock feature ''"},
      {{"-d", "AT89C51", "--sim-fault", "no-chip", "blank"}, "--sim-fault needs --port sim"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-fault", "nochip", "blank"},
       "invalid fault in '--sim-fault nochip' (choose no-chip, no-board or stuck:ADDR:MASK:VALUE"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-fault", "stuck:10:01", "blank"},
       "write stuck:ADDR:MASK:VALUE in hexadecimal"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-fault", "stuck:10:01:01:01", "blank"},
       "write stuck:ADDR:MASK:VALUE in hexadecimal"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-fault", "stuck:1G:01:01", "blank"},
       "write stuck:ADDR:MASK:VALUE in hexadecimal"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-fault", "stuck:10:100:01", "blank"},
       "write stuck:ADDR:MASK:VALUE in hexadecimal"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-fault", "stuck:10:00:00", "blank"}, "MASK names no bit"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-fault", "stuck:10:0F:10", "blank"},
       "VALUE sets bits outside MASK"},
      {{"-d", "AT89C51", "-p", "sim", "--sim-fault", "stuck:1000:01:01", "blank"},
       "--sim-fault stuck address 1000 lies beyond the AT89C51's 4096 bytes (0000 to 0FFF)"},
  };
  for (const Case& c : cases) {
    std::string joined;
    // The joined arguments name the failing case in the trace.
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    try {
      ParseArguments(c.args);
      // Reached only when parsing throws nothing. Any exception other than UsageError leaves the
      // loop and fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& error) {
      // A substring match, so a short expected text such as "is ambiguous" matches the full
      // message.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// -p /dev/parportN takes the base the kernel gives that port.
TEST(ParseArguments, KernelPortNodesStandForTheirBase) {
  // The process id keeps concurrent test runs from sharing the directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zantu_cli_ports_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "proc/parport2");
  // The base is the first field, in decimal: 53264 is 0xD010. The second field does not change the
  // base.
  std::ofstream(dir / "proc/parport2/base-addr") << "53264\t53272\n";
  // Only the proc entry is created; the dev node does not exist, and the listing reports that it
  // cannot be opened.
  const std::string node = (dir / "dev/parport2").string();
  // Points the lookup at the fake proc and dev trees; every later parse in this process uses them
  // until the restore at the end.
  SetParportLocations((dir / "proc").string(), (dir / "dev/parport").string());

  Options o = ParseArguments({"-d", "AT89C51", "-p", node, "blank"});
  EXPECT_EQ(o.portBase, 0xD010);
  EXPECT_FALSE(o.simulated);
  EXPECT_TRUE(o.unknownPortNode.empty());
  // A node the kernel has no port for is well-formed: the run's port error.
  const std::string other = (dir / "dev/parport0").string();
  // parport0 has no proc entry, so parsing does not throw; the node is kept for the run to report.
  EXPECT_EQ(ParseArguments({"-d", "AT89C51", "-p", other, "blank"}).unknownPortNode, other);

  // The listing names it, its base and that it cannot be opened (no node).
  const std::string listing = PortListing();
  EXPECT_NE(listing.find(node + " 0xD010  ppdev; not allowed"), std::string::npos) << listing;
  EXPECT_NE(listing.find("needs membership of the 'lp' group"), std::string::npos) << listing;
  EXPECT_NE(listing.find("lpt1             0x0378  direct I/O"), std::string::npos) << listing;
  EXPECT_NE(listing.find("sim              -"), std::string::npos) << listing;

  // Restores the real locations. The checks above are EXPECTs, which do not return early, so this
  // is reached after a failed check.
  SetParportLocations("/proc/sys/dev/parport", "/dev/parport");
  std::filesystem::remove_all(dir);
}

TEST(ParseLockList, NamesTheFeaturesEachDeviceOffers) {
  // A mask of zero is named "none".
  EXPECT_EQ(LockFeatureNames(0), "none");
  for (const DeviceRow& row : DeviceTable) {
    SCOPED_TRACE(row.name);
    // Every offered feature at once is accepted; "isp" only where the row has it.
    std::string all = LockFeatureNames(row.lockFeatures);
    // All of a row's features, written as their names, parse back to the same mask.
    EXPECT_EQ(ParseLockList(all, row.lockFeatures, row.name), row.lockFeatures);
    if ((row.lockFeatures & kIspFuse) == 0) {
      // A row without the ISP fuse refuses "isp".
      EXPECT_THROW(ParseLockList("isp", row.lockFeatures, row.name), UsageError);
    }
  }
}

}  // namespace
}  // namespace zantu::cli
