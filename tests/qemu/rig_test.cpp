// SPDX-License-Identifier: GPL-2.0-or-later
// zantu-cli on a real kernel: Debian's parport, parport_pc and ppdev under
// QEMU, whose emulated ISA port at 0x378 and interval timer nobody here
// wrote. The guest boots once and runs every scenario (rig_scenarios.h);
// the checks read QEMU's own trace of the port, which is what a board on
// that port would see, and compare its writes with zantu-cli's --trace and
// with the simulated board's trace of the same command.
//
// There is no chip in QEMU's socket: the status register reads 0xD9, so
// every byte the board shifts in is 00. The commands are chosen so that
// their writes do not depend on that (program and verify work with a file
// of zeros, and the simulated chip is made to fail at the same address).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/qemu/rig_scenarios.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

namespace fs = std::filesystem;

// One write to the port, at an address relative to its base (0 data, 2 control).
struct PortWrite {
  uint8_t addr;
  uint8_t value;
  bool operator==(const PortWrite&) const = default;
};
using Writes = std::vector<PortWrite>;

// Bit 4 of the control register enables the port's interrupt; it drives no
// line, and the kernel's driver keeps it set on every PPWCONTROL.
constexpr uint8_t kIrqEnable = 0x10;
constexpr uint8_t kIdleControl = 0x07;

std::string Text(const fs::path& path) { return testing::ReadBytes(path.string()); }

// The board's lines decoded from the writes: what the four output registers
// latched last, the data and control lines as last written.
struct BoardState {
  uint8_t latched[4] = {};
  uint8_t data = 0;
  uint8_t control = 0;
  bool seen = false;
  bool operator==(const BoardState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const BoardState& s) {
  char text[80];
  std::snprintf(text, sizeof text, "latched %02X %02X %02X %02X, data %02X, control %02X", s.latched[0],
                s.latched[1], s.latched[2], s.latched[3], s.data, s.control);
  return out << text;
}

BoardState Decode(const Writes& writes) {
  // Serial inputs of the data, address-low, address-high and control registers.
  static constexpr uint8_t kSerial[4] = {0x01, 0x10, 0x20, 0x40};
  constexpr uint8_t kClock = 0x02, kLatch = 0x80;
  BoardState s;
  uint8_t shifting[4] = {};
  for (const PortWrite& w : writes) {
    s.seen = true;
    if (w.addr == 2) {
      s.control = w.value;
      continue;
    }
    const bool rise = (w.value & ~s.data) != 0;
    if (rise && (w.value & ~s.data & kClock))
      for (int i = 0; i < 4; ++i) shifting[i] = static_cast<uint8_t>(shifting[i] << 1 | ((w.value & kSerial[i]) != 0));
    if (rise && (w.value & ~s.data & kLatch))
      for (int i = 0; i < 4; ++i) s.latched[i] = shifting[i];
    s.data = w.value;
  }
  return s;
}

// zantu-cli's --trace: "<time> W 0378 44 x2"; the printer port's writes,
// made relative to `base`, repeats spelled out.
Writes TraceWrites(const std::string& text, unsigned base) {
  Writes writes;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string time, kind, port, value, repeat;
    if (!(fields >> time >> kind >> port >> value) || kind != "W") continue;
    const unsigned addr = static_cast<unsigned>(std::stoul(port, nullptr, 16)) - base;
    if (addr != 0 && addr != 2) continue;
    int count = 1;
    if (fields >> repeat && repeat.size() > 1 && repeat[0] == 'x') count = std::stoi(repeat.substr(1));
    const auto v = static_cast<uint8_t>(std::stoul(value, nullptr, 16) & ~(addr == 2 ? kIrqEnable : 0));
    writes.insert(writes.end(), static_cast<size_t>(count), PortWrite{static_cast<uint8_t>(addr), v});
  }
  return writes;
}

// What a run's open writes before its first traced access: the kernel's
// claim (ppdev), and the open's idle write where the trace does not list it.
struct Preamble {
  int claimWrites = 0;
  bool idleWrite = false;
};

// QEMU's writes of one scenario with the preamble taken off, so that they
// line up with a trace of the same run.
Writes LinedUp(Writes port, const Writes& trace, Preamble* preamble) {
  Preamble p;
  size_t at = 0;
  // parport_pc's claim restores the port's saved control: 0x0C, twice.
  while (at < port.size() && port[at] == PortWrite{2, 0x0C}) ++at, ++p.claimWrites;
  const PortWrite idle{2, kIdleControl};
  if (at < port.size() && port[at] == idle && (trace.empty() || trace.front() != idle)) ++at, p.idleWrite = true;
  port.erase(port.begin(), port.begin() + static_cast<long>(at));
  if (preamble != nullptr) *preamble = p;
  return port;
}

// Where two write sequences first differ, for a readable failure.
std::string FirstDifference(const Writes& a, const Writes& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i == a.size() && i == b.size()) return "";
  char text[160];
  auto show = [](const Writes& w, size_t at) {
    if (at >= w.size()) return std::string("(end)");
    char one[16];
    std::snprintf(one, sizeof one, "%s %02X", w[at].addr == 0 ? "data" : "ctrl", w[at].value);
    return std::string(one);
  };
  std::snprintf(text, sizeof text, "lengths %zu and %zu, first difference at write %zu: %s against %s", a.size(),
                b.size(), i, show(a, i).c_str(), show(b, i).c_str());
  return text;
}

struct Outcome {
  int rc = -1;
  std::string out, err;
  bool traced = false;
  Writes trace;  // zantu-cli's own trace of the run
  Writes port;   // QEMU's trace of the port between the scenario's markers
};

// The guest's results and QEMU's trace, read once for all tests.
class Rig {
 public:
  static Rig& Get() {
    static Rig rig;
    return rig;
  }
  std::string skipped;  // why the rig could not run
  std::string failed;   // why it ran but left no usable results
  std::map<std::string, Outcome> results;
  Writes simulated(const std::string& name) const {
    auto it = sim_.find(name);
    return it == sim_.end() ? Writes{} : it->second;
  }
  const Outcome& operator[](const std::string& name) const {
    static const Outcome none;
    auto it = results.find(name);
    return it == results.end() ? none : it->second;
  }

 private:
  Rig() {
    const auto& scenarios = RigScenarios();
    fs::path work = temp_.path();
    // ZANTU_RIG_KEEP=DIR keeps the rig's files; a DIR that holds a finished
    // boot is analysed again without booting (for working on the checks).
    bool reuse = false;
    if (const char* keep = std::getenv("ZANTU_RIG_KEEP"); keep != nullptr && *keep != '\0') {
      work = keep;
      reuse = fs::exists(work / "out" / "guest" / "dmesg");
    }
    fs::create_directories(work / "files");
    testing::WriteBytes((work / "files" / "z16.hex").string(), kZeros16Hex);
    {
      std::ofstream list(work / "scenarios");
      for (const RigScenario& s : scenarios) list << s.name << '\t' << s.guestCommand << '\n';
    }
    const std::string command = std::string("bash ") + ZANTU_RIG_DIR + "/run_rig.sh " + ZANTU_CLI + " " +
                                (work / "scenarios").string() + " " + (work / "files").string() + " " +
                                (work / "out").string() + " > " + (work / "rig.log").string() + " 2>&1";
    const int status = reuse ? 0 : std::system(command.c_str());
    const std::string log = Text(work / "rig.log");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
      skipped = log;
      return;
    }
    if (status != 0) {
      failed = "the rig failed (" + std::to_string(status) + "):\n" + log;
      return;
    }
    ReadPortTrace(work / "out" / "port.trace", scenarios);
    for (const RigScenario& s : scenarios) {
      Outcome& o = results[s.name];
      const fs::path dir = work / "out" / "guest" / s.name;
      const std::string rc = Text(dir / "rc");
      o.rc = rc.empty() ? -1 : std::stoi(rc);
      o.out = Text(dir / "stdout");
      o.err = Text(dir / "stderr");
      o.traced = fs::exists(dir / "t");
      if (o.traced) o.trace = TraceWrites(Text(dir / "t"), kRigBase);
    }
    RunSimulatedBoard(work / "sim", scenarios);
  }

  // Splits QEMU's trace at the markers the guest writes to base + 7
  // (0x5A n before scenario n, 0xA5 n after it).
  void ReadPortTrace(const fs::path& path, const std::vector<RigScenario>& scenarios) {
    std::ifstream in(path);
    Writes* current = nullptr;
    int pendingMark = 0;
    for (std::string line; std::getline(in, line);) {
      const size_t write = line.find("write [SW] addr 0x");
      if (write == std::string::npos) continue;
      const unsigned addr = static_cast<unsigned>(std::stoul(line.substr(write + 16, 4), nullptr, 16));
      const size_t val = line.find("val 0x", write);
      const auto value = static_cast<uint8_t>(std::stoul(line.substr(val + 6, 2), nullptr, 16));
      if (addr == 7) {
        if (pendingMark == 0) {
          pendingMark = value;
          continue;
        }
        const size_t index = static_cast<size_t>(value) - 1;
        current = pendingMark == 0x5A && index < scenarios.size() ? &results[scenarios[index].name].port : nullptr;
        pendingMark = 0;
        continue;
      }
      if (current != nullptr && (addr == 0 || addr == 2))
        current->push_back({static_cast<uint8_t>(addr), static_cast<uint8_t>(value & ~(addr == 2 ? kIrqEnable : 0))});
    }
  }

  // The same commands on the simulated board, one chip file per backend and
  // device, so that verify finds what program wrote and nothing else.
  void RunSimulatedBoard(const fs::path& dir, const std::vector<RigScenario>& scenarios) {
    fs::create_directories(dir);
    testing::WriteBytes((dir / "z16.hex").string(), kZeros16Hex);
    for (const RigScenario& s : scenarios) {
      if (s.simArgs.empty()) continue;
      const std::string trace = (dir / (s.name + ".trace")).string();
      const std::string chip = "chip-" + s.name.substr(0, s.name.find('_')) + "-" + s.device;
      const std::string command = "cd " + dir.string() + " && " + ZANTU_CLI + " -q -p sim --sim-chip " + chip +
                                  " --trace " + trace + " " + s.simArgs + " >/dev/null 2>&1";
      if (std::system(command.c_str()) < 0) continue;
      sim_[s.name] = TraceWrites(Text(trace), 0);
    }
  }

  testing::TempDir temp_;
  std::map<std::string, Writes> sim_;
};

class QemuRig : public ::testing::Test {
 protected:
  void SetUp() override {
    const Rig& rig = Rig::Get();
    if (!rig.skipped.empty()) GTEST_SKIP() << "QEMU rig not run: " << rig.skipped;
    ASSERT_TRUE(rig.failed.empty()) << rig.failed;
  }
  static const Rig& R() { return Rig::Get(); }
};

TEST_F(QemuRig, EveryCommandReachesThePortExactlyAsTraced) {
  for (const RigScenario& s : RigScenarios()) {
    if (s.kind != RigKind::Command) continue;
    SCOPED_TRACE(s.name);
    const Outcome& o = R()[s.name];
    EXPECT_EQ(o.rc, s.expectedRc) << o.err;
    ASSERT_FALSE(o.port.empty());
    if (!o.traced) continue;
    Preamble p;
    const Writes port = LinedUp(o.port, o.trace, &p);
    EXPECT_EQ(p.claimWrites, s.ppdev ? 2 : 0);
    // The open's idle write comes first, listed in the trace or not.
    EXPECT_TRUE(p.idleWrite || (!o.trace.empty() && o.trace.front() == PortWrite{2, kIdleControl}));
    EXPECT_TRUE(port == o.trace) << FirstDifference(port, o.trace);
  }
}

// Bit 0 of the data register shifts DataImage out, and after a read that
// holds the byte read: 00 from QEMU's chipless port, the chip's own bytes on
// the simulated board. Every other line must match, write for write.
Writes WithoutSerialData(Writes writes) {
  for (PortWrite& w : writes)
    if (w.addr == 0) w.value &= 0xFE;
  return writes;
}

TEST_F(QemuRig, PortSeesTheSimulatedBoardsWrites) {
  for (const RigScenario& s : RigScenarios()) {
    if (s.simArgs.empty()) continue;
    SCOPED_TRACE(s.name);
    const Writes sim = WithoutSerialData(R().simulated(s.name));
    ASSERT_FALSE(sim.empty());
    Writes port = R()[s.name].port;
    // Direct I/O first asks whether a port is there at all, right after the
    // open's idle control: the idle data byte written and read back, a
    // question the simulated board is never asked.
    if (!s.ppdev && port.size() > 1 && port[0] == PortWrite{2, kIdleControl} && port[1] == PortWrite{0, 0x44})
      port.erase(port.begin() + 1);
    port = WithoutSerialData(LinedUp(std::move(port), sim, nullptr));
    EXPECT_TRUE(port == sim) << FirstDifference(port, sim);
  }
}

TEST_F(QemuRig, StopBySignalLeavesTheBoardAsAFinishedRunDoes) {
  for (const RigScenario& s : RigScenarios()) {
    if (s.kind != RigKind::Stop) continue;
    SCOPED_TRACE(s.name);
    const Outcome& o = R()[s.name];
    EXPECT_EQ(o.rc, s.expectedRc) << o.err;
    const Writes port = LinedUp(o.port, o.trace, nullptr);
    EXPECT_TRUE(port == o.trace) << FirstDifference(port, o.trace);
    // A finished run (this one would have ended with 0, a chipless port
    // reading back the zeros it wrote) resets the board; a stopped one must
    // leave the same lines behind.
    EXPECT_EQ(Decode(port), Decode(R()[s.reference].port));
  }
}

TEST_F(QemuRig, SecondRunOnABusyPortIsRefusedAndWritesNothing) {
  for (const RigScenario& s : RigScenarios()) {
    if (s.kind != RigKind::TwoAtOnce) continue;
    SCOPED_TRACE(s.name);
    const Outcome& o = R()[s.name];
    EXPECT_NE(o.out.find("second rc 4\n"), std::string::npos) << o.out << o.err;
    // Every write the port saw is the first run's.
    const Writes port = LinedUp(o.port, o.trace, nullptr);
    EXPECT_TRUE(port == o.trace) << FirstDifference(port, o.trace);
  }
}

TEST_F(QemuRig, KernelPortIsNamedEveryWay) {
  const Outcome& ports = R()["ppdev_ports"];
  EXPECT_EQ(ports.rc, 0) << ports.err;
  EXPECT_NE(ports.out.find("/dev/parport0"), std::string::npos) << ports.out;
  EXPECT_NE(ports.out.find("0x0378"), std::string::npos) << ports.out;
  const Outcome& node = R()["ppdev_AT89C2051_signature"];
  for (const char* name : {"ppdev_port_888", "ppdev_port_lpt1"}) {
    SCOPED_TRACE(name);
    const Outcome& o = R()[name];
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_NE(o.err.find("ppdev, /dev/parport0"), std::string::npos) << o.err;
    EXPECT_TRUE(o.port == node.port) << FirstDifference(o.port, node.port);
  }
}

// lp registers every port it finds, and the kernel then refuses ppdev's
// exclusive claim: the run is refused before it writes anything.
TEST_F(QemuRig, PrinterDriverLoadedRefusesTheRunBeforeAnyWrite) {
  EXPECT_TRUE(R()["lp_module"].port.empty()) << "loading lp wrote to the port";
  const Outcome& o = R()["lp_AT89C2051_signature"];
  EXPECT_EQ(o.rc, 4) << o.err;
  EXPECT_NE(o.err.find("printer driver lp"), std::string::npos) << o.err;
  EXPECT_TRUE(o.port.empty()) << o.port.size() << " writes";
}

TEST_F(QemuRig, BaseThatIsNoPortsBaseIsRefusedBeforeAnyWrite) {
  for (const char* name : {"direct_base_37A", "direct_absent_lpt2"}) {
    SCOPED_TRACE(name);
    const Outcome& o = R()[name];
    EXPECT_EQ(o.rc, 4) << o.err;
    EXPECT_TRUE(o.port.empty()) << o.port.size() << " writes reached LPT1";
  }
  EXPECT_NE(R()["direct_absent_lpt2"].err.find("no parallel port answers at 0x278"), std::string::npos);
}

TEST_F(QemuRig, ResetLeavesTheBoardAsAFinishedRunDoes) {
  for (const char* backend : {"direct", "ppdev"}) {
    SCOPED_TRACE(backend);
    const Outcome& o = R()[std::string(backend) + "_reset"];
    EXPECT_EQ(o.rc, 0) << o.err;
    EXPECT_EQ(Decode(o.port), Decode(R()[std::string(backend) + "_AT89C2051_program"].port));
  }
}

}  // namespace
}  // namespace zantu
