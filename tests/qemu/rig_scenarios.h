// SPDX-License-Identifier: GPL-2.0-or-later
// What the QEMU rig's guest runs, in order: everything on direct I/O while
// no parallel-port module is loaded (zantu-cli takes direct I/O for a base
// the kernel does not list), then the modules, then everything on ppdev,
// then the printer driver lp beside it. Each scenario is one shell command
// run in its own folder of the guest; "t" there is zantu-cli's trace.
#pragma once

#include <string>
#include <vector>

namespace zantu {

inline constexpr unsigned kRigBase = 0x378;

// Sixteen zero bytes at address 0: what the chipless port reads back, so
// program and verify get as far as address 0x10 on QEMU, and on the
// simulated board with that address stuck at zero.
inline constexpr const char* kZeros16Hex =
    ":1000000000000000000000000000000000000000F0\r\n:00000001FF\r\n";

enum class RigKind { Command, Stop, TwoAtOnce, Other };

struct RigScenario {
  std::string name;
  std::string guestCommand;
  RigKind kind = RigKind::Other;
  bool ppdev = false;
  int expectedRc = 0;
  std::string device;
  std::string simArgs;    // the same command on the simulated board ("": none)
  std::string reference;  // a finished run to compare an ending with
};

inline const std::vector<RigScenario>& RigScenarios() {
  static const std::vector<RigScenario> list = [] {
    struct Family {
      const char* device;
      // The largest reads run on direct I/O only and without zantu-cli's
      // trace: each would cost the emulator more than a minute. The same
      // read sequence is traced on the smaller devices of the 40-pin group.
      bool largeRead;
    };
    const Family families[] = {
        {"AT89C2051", false}, {"AT89C52", false}, {"AT89S53", true}, {"D87C51", false}, {"AT89C51RC", true}};
    struct Operation {
      const char* name;
      const char* args;
      int rc;                // against a port that reads 00 everywhere
      const char* simArgs;   // run beside the fixture file z16.hex
    };
    const Operation operations[] = {
        {"signature", "signature", 0, "signature"},
        {"read", "-F read -o r.hex", 0, "-F read -o r.hex"},
        {"program", "-F program /z16.hex", 1, "-F --sim-fault stuck:0010:FF:00 program z16.hex"},
        {"verify", "-F verify /z16.hex", 1, "-F --sim-fault stuck:0010:FF:00 verify z16.hex"},
        {"lock", "-F -l 1 lock", 0, "-F -l 1 lock"},
    };
    // A program long enough to be stopped part-way: 2 KB of zeros. It is
    // stopped once its trace shows it well into the bytes.
    const std::string longProgram = "dd if=/dev/zero of=z.bin bs=2048 count=1 2>/dev/null; ";
    const auto whenUnderWay = [](const std::string& pid) {
      return "while kill -0 " + pid + " 2>/dev/null && { [ ! -f t ] || [ $(wc -c <t) -lt 400000 ]; }; " +
             "do sleep 0.2; done; ";
    };
    std::vector<RigScenario> v;
    const auto plain = [&v](std::string name, std::string command) {
      RigScenario s;
      s.name = std::move(name);
      s.guestCommand = std::move(command);
      v.push_back(s);
    };
    for (const bool ppdev : {false, true}) {
      const std::string backend = ppdev ? "ppdev" : "direct";
      const std::string port = ppdev ? " -p /dev/parport0" : " -p 0x378";
      const std::string cli = "zantu-cli -q" + port;
      if (ppdev) {
        plain("modules",
                     "insmod /lib/modules/parport.ko && insmod /lib/modules/parport_pc.ko && "
                     "insmod /lib/modules/ppdev.ko");
        plain("ppdev_ports", "zantu-cli ports");
      }
      for (const Family& f : families) {
        for (const Operation& op : operations) {
          const bool read = std::string(op.name) == "read";
          if (read && f.largeRead && ppdev) continue;
          RigScenario s;
          s.name = backend + "_" + f.device + "_" + op.name;
          const bool traced = !(read && f.largeRead);
          s.guestCommand = cli + " -d " + f.device + (traced ? " --trace t " : " ") + op.args;
          s.kind = RigKind::Command;
          s.ppdev = ppdev;
          s.expectedRc = op.rc;
          s.device = f.device;
          s.simArgs = std::string("-d ") + f.device + " " + op.simArgs;
          v.push_back(s);
        }
      }
      for (const auto& [signal, number] : {std::pair{"INT", 2}, std::pair{"TERM", 15}}) {
        RigScenario s;
        s.name = backend + "_stop_" + signal;
        // exec: zantu-cli becomes the shell that the timer signals, in the
        // foreground, where a stop signal is not ignored.
        s.guestCommand = longProgram + "(" + whenUnderWay("$$") + "kill -" + signal + " $$) & exec " + cli +
                         " -d AT89C2051 -F --trace t -f bin program z.bin";
        s.kind = RigKind::Stop;
        s.ppdev = ppdev;
        s.expectedRc = 128 + number;
        s.reference = backend + "_AT89C2051_program";
        v.push_back(s);
      }
      RigScenario two;
      two.name = backend + "_two_at_once";
      two.guestCommand = longProgram + cli + " -d AT89C2051 -F --trace t -f bin program z.bin & " +
                         whenUnderWay("$!") + cli +
                         " -d AT89C2051 -F program /z16.hex; echo \"second rc $?\"; kill -TERM $!; wait";
      two.kind = RigKind::TwoAtOnce;
      two.ppdev = ppdev;
      v.push_back(two);
      plain(backend + "_reset", cli + " reset");
    }
    // Runs on direct I/O once the modules are loaded: LPT1's control register
    // at 0x37A taken as a base, and LPT2 where nothing answers.
    plain("direct_base_37A", "zantu-cli -q -p 0x37A -d AT89C2051 signature");
    plain("direct_absent_lpt2", "zantu-cli -q -p lpt2 -d AT89C2051 signature");
    plain("ppdev_port_888", "zantu-cli -v -p 888 -d AT89C2051 signature");
    plain("ppdev_port_lpt1", "zantu-cli -v -p lpt1 -d AT89C2051 signature");
    plain("lp_module", "insmod /lib/modules/lp.ko");
    plain("lp_AT89C2051_signature", "zantu-cli -q -p /dev/parport0 -d AT89C2051 signature");
    return v;
  }();
  return list;
}

}  // namespace zantu
