// SPDX-License-Identifier: GPL-2.0-or-later
// ResetCoreState against every module-level variable of the core, including
// ones nobody has told this test about.
//
// main() copies the bytes of each variable that the core library defines
// (its data symbols, found with nm) before any test runs: a fresh process's
// state. The test then drives the core through a run that changes as much as
// it can, calls ResetCoreState and compares. A variable added to the core
// and missed by the reset shows up here under its own name. The few the reset
// leaves alone on purpose are listed with the reason; the strings are
// compared by value, since their bytes hold a buffer's address.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devices/core_state.h"
#include "devices/dispatchers.h"
#include "devices/signature_check.h"
#include "hw/port.h"
#include "hw/port_backends.h"
#include "hw/port_lock.h"
#include "hw/recording_port.h"
#include "hw/registers.h"
#include "hw/stop.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/image_format.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "sim/board.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

namespace fs = std::filesystem;

struct Variable {
  uintptr_t address;
  size_t size;
};

// Hooks and locations that a front end or a test installs, and state that
// lives as long as the process by design: ResetCoreState leaves them alone.
const std::map<std::string, const char*> kLeftAlone = {
    {"zantu::(anonymous namespace)::SimulatedBoard", "the simulated board a front end installs"},
    {"zantu::(anonymous namespace)::Override", "a test's backend"},
    {"zantu::(anonymous namespace)::Observers", "the access trace's and the waveform's hooks"},
    {"zantu::(anonymous namespace)::InputStopQuery", "the stop check a front end gives the file readers"},
    {"zantu::(anonymous namespace)::ExitHookRegistered", "atexit runs once per process"},
    {"zantu::(anonymous namespace)::installedDisplay", "the front end's progress display"},
    {"zantu::(anonymous namespace)::settingsDirectory", "where the settings file lives"},
    {"zantu::(anonymous namespace)::LockFolderOverride", "where the lock files live"},
    {"zantu::(anonymous namespace)::ParportProcDir", "where the kernel's ports are looked up"},
    {"zantu::(anonymous namespace)::ParportNodePrefix", "where the kernel's ports are looked up"},
    {"zantu::(anonymous namespace)::Calls", "the ppdev system calls, a test's seam"},
    {"zantu::sim::DefaultBoard()::board", "the simulated board, an object with its own Reset"},
};

// Strings, and structs whose padding an assignment need not clear, compared
// by value.
const std::map<std::string, std::function<std::string()>> kStrings = {
    {"zantu::HexFilename[abi:cxx11]", [] { return HexFilename; }},
    {"zantu::FilePath[abi:cxx11]", [] { return FilePath; }},
    {"zantu::ResultMessage[abi:cxx11]", [] { return ResultMessage; }},
    {"zantu::(anonymous namespace)::Checked",
     [] {
       const TimerCheck check = LastTimerCheck();
       return std::to_string(static_cast<int>(check.verdict)) + " " + std::to_string(check.measuredHz);
     }},
};

// "<address> <size> <type> <name>" lines of `nm -C -S --defined-only FILE`
// (without -S: "<address> <type> <name>"), data symbols only.
std::multimap<std::string, Variable> DataSymbols(const std::string& file, bool withSizes) {
  std::multimap<std::string, Variable> symbols;
  const std::string command = std::string("nm -C ") + (withSizes ? "-S " : "") + "--defined-only '" + file + "'";
  FILE* nm = ::popen(command.c_str(), "r");
  if (nm == nullptr) return symbols;
  char line[4096];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    unsigned long long address = 0, size = 0;
    char type = 0;
    int used = 0;
    const int fields = withSizes ? std::sscanf(text.c_str(), "%llx %llx %c %n", &address, &size, &type, &used)
                                 : std::sscanf(text.c_str(), "%llx %c %n", &address, &type, &used);
    if (fields != (withSizes ? 3 : 2) || used == 0) continue;
    if (std::strchr("bBdD", type) == nullptr) continue;
    const std::string name = text.substr(static_cast<size_t>(used));
    if (name.rfind("zantu::", 0) != 0) continue;
    symbols.emplace(name, Variable{static_cast<uintptr_t>(address), static_cast<size_t>(size)});
  }
  ::pclose(nm);
  return symbols;
}

struct Snapshot {
  std::map<std::pair<std::string, uintptr_t>, std::vector<uint8_t>> bytes;
  std::map<std::string, std::string> strings;
  std::string error;  // why no snapshot could be taken
};

// The core's variables in this executable, at their run-time addresses.
std::multimap<std::string, Variable> CoreVariables(std::string& error) {
  std::set<std::string> core;
  for (const auto& [name, unused] : DataSymbols(ZANTU_CORE_LIBRARY, false)) core.insert(name);
  // The path itself: nm would read its own /proc/self/exe.
  std::error_code failed;
  const std::string self = fs::read_symlink("/proc/self/exe", failed).string();
  const std::multimap<std::string, Variable> all = DataSymbols(self, true);
  // The executable's addresses are relative to where it was loaded.
  const auto anchor = all.find("zantu::PortBase");
  if (core.empty() || anchor == all.end()) {
    error = "nm found no variables of the core (nm -C in " ZANTU_CORE_LIBRARY " and " + self + ")";
    return {};
  }
  const uintptr_t bias = reinterpret_cast<uintptr_t>(&PortBase) - anchor->second.address;
  std::multimap<std::string, Variable> found;
  for (const auto& [name, v] : all)
    if (core.count(name) != 0) found.emplace(name, Variable{v.address + bias, v.size});
  return found;
}

// Byte by byte and not instrumented: under AddressSanitizer a symbol's size
// can take in the red zone behind the variable, which this only reads.
__attribute__((no_sanitize("address"))) std::vector<uint8_t> CopyOf(const Variable& v) {
  std::vector<uint8_t> bytes(v.size);
  const volatile uint8_t* from = reinterpret_cast<const volatile uint8_t*>(v.address);
  for (size_t i = 0; i < v.size; ++i) bytes[i] = from[i];
  return bytes;
}

Snapshot Take() {
  Snapshot s;
  for (const auto& [name, v] : CoreVariables(s.error)) {
    if (kStrings.count(name) != 0) continue;
    s.bytes[{name, v.address}] = CopyOf(v);
  }
  for (const auto& [name, value] : kStrings) s.strings[name] = value();
  return s;
}

Snapshot& Fresh() {
  static Snapshot fresh;
  return fresh;
}

// A run that leaves a mark on as much of the core as it can reach: every
// family's sequences on a simulated board, failures, a stop request, a port
// that cannot be opened, a measured timer.
void ChangeEverything(const fs::path& dir) {
  sim::Board board;
  OverridePortBackend(&sim::BoardPortOps(), &board);
  PortBase = kSimulatedPortBase;
  for (const char* name : {"AT89C52", "AT89S53", "AT89C2051", "D87C51"}) {
    DeviceType = static_cast<uint16_t>(FindDeviceType(name));
    SetDeviceSize();
    LockBitSelection = kLockBit1 | kLockBit2;
    ProgramBuffer.fill(kErasedCell);
    for (uint16_t a = 0; a < 64; ++a) ProgramBuffer[a] = static_cast<uint8_t>(a * 7);
    TimerInit();
    ResetProgrammer();
    DoProgram();
    DoVerify();
    DoRead();
    DoSignature();
    DoBlankCheck();  // fails: the error fields
    CheckSocketSignature();
  }
  // A load that puts bytes beyond the device and stops at a bad line.
  HexFilename = (dir / "a file name too long for a string's own buffer.hex").string();
  std::ofstream(HexFilename, std::ios::binary) << testing::HexDataLine(0x7FF0, {1, 2}) << ":zz\r\n";
  EXPECT_THROW(ReadImageFile(ImageFormat::IntelHex), RunTimeError);
  GetFilePath();
  ResultMessage = "a report longer than the few characters a string keeps in place";
  SetSleepMargin(kRealtimeSleepMargin);
  RequestStop();
  OverridePortBackend(nullptr, nullptr);

  // A port the kernel knows but whose node is missing, and a channel 2 of
  // the PC's own that never counts.
  fs::create_directories(dir / "proc/parport0");
  std::ofstream(dir / "proc/parport0/base-addr") << "632\t0\n";
  SetParportLocations((dir / "proc").string(), (dir / "dev/parport").string());
  PortBase = kLpt2Base;
  EXPECT_THROW(OpenPort(), PortError);
  SetParportLocations("/proc/sys/dev/parport", "/dev/parport");
  RecordingPort pit;
  PortOps shared = *pit.Ops();
  shared.sharedTimer = true;
  SetLockFolder(dir.string());
  OverridePortBackend(&shared, pit.Context());
  TimerInit();
  EXPECT_TRUE(LastTimerCheck().Distrusted());
  DelayMs(1);
  // The port and the timer are still held: the reset lets them go.
  ResetCoreState();
  OverridePortBackend(nullptr, nullptr);
  SetLockFolder("");
}

TEST(CoreStateTest, ResetGivesEveryVariableOfTheCoreItsStartValue) {
  const Snapshot& fresh = Fresh();
  ASSERT_EQ(fresh.error, "");
  ASSERT_GT(fresh.bytes.size(), 30u) << "the core's variables were not all found";

  {
    testing::TempDir dir;
    ChangeEverything(dir.path());
  }

  const Snapshot after = Take();
  for (const auto& [key, bytes] : fresh.bytes) {
    if (kLeftAlone.count(key.first) != 0) continue;
    const auto it = after.bytes.find(key);
    ASSERT_NE(it, after.bytes.end()) << key.first;
    EXPECT_TRUE(it->second == bytes)
        << key.first << " differs from a fresh process's after ResetCoreState: reset it there (or, if it "
        << "is a string, compare it by value here; if it is a hook that a front end installs, list it "
        << "among those left alone)";
  }
  for (const auto& [name, value] : fresh.strings) EXPECT_EQ(after.strings.at(name), value) << name;
  // Every one left alone exists: a renamed variable must not hide behind an old name.
  for (const auto& [name, why] : kLeftAlone) {
    bool found = false;
    for (const auto& [key, unused] : fresh.bytes) found = found || key.first == name;
    EXPECT_TRUE(found) << name << " (" << why << ") is no longer in the core";
  }
  for (const auto& [name, value] : kStrings) EXPECT_EQ(fresh.strings.count(name), 1u) << name;
}

}  // namespace
}  // namespace zantu

int main(int argc, char** argv) {
  // Before anything runs: the state of a fresh process.
  zantu::Fresh() = zantu::Take();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
