// SPDX-License-Identifier: GPL-2.0-or-later
// What the waveform costs: a 32 KB AT89C51RC program + verify on the
// simulated board without and with a VCD (single wires, and with the buses'
// vectors too), and a 2 KB AT89C2051 with one, each
// run in a child process of its own so that its peak memory is its own; the
// best of three runs of each, as the machine may be busy with other work.
// Prints the VCD's size, the wall time ratio and each run's peak resident size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devices/dispatchers.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "sim/board.h"
#include "sim/vcd_trace.h"

namespace {

struct Figures {
  double wallSeconds = 0;
  unsigned long long vcdBytes = 0;
  long peakKiB = 0;
  double cpuSeconds = 0;  // user + system, less moved by other work than wall time
  bool ok = false;
};

// In the child: one program + verify, its figures written to `fd`.
void RunOnce(const char* device, const std::string& vcdPath, zantu::sim::VcdFormat format, int fd) {
  using namespace zantu;
  sim::Board board;
  PortBase = kSimulatedPortBase;
  OverridePortBackend(&sim::BoardPortOps(), &board);
  TimerInit();
  ResetProgrammer();
  DeviceType = static_cast<uint16_t>(FindDeviceType(device));
  SetDeviceSize();
  for (uint32_t a = 0; a < DeviceSize; ++a) ProgramBuffer[a] = static_cast<uint16_t>((a * 37 + 11) & 0xFF);
  LockBitSelection = 0;

  Figures figures;
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_ptr<sim::VcdTrace> vcd;
    if (!vcdPath.empty()) vcd = std::make_unique<sim::VcdTrace>(vcdPath, &board, format);
    DoProgram();  // erase, program and verify
    figures.ok = ResultMessage == kResultOk;
    if (vcd) {
      vcd->Close();
      figures.vcdBytes = vcd->Size();
    }
  }
  figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  OverridePortBackend(nullptr, nullptr);
  if (write(fd, &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) std::_Exit(2);
}

Figures Measure(const char* device, const std::string& vcdPath, zantu::sim::VcdFormat format) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFd[0]);
    RunOnce(device, vcdPath, format, pipeFd[1]);
    std::_Exit(0);
  }
  close(pipeFd[1]);
  Figures figures;
  if (read(pipeFd[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures)) std::exit(1);
  close(pipeFd[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  figures.peakKiB = usage.ru_maxrss;
  figures.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return figures;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string folder = (fs::temp_directory_path() / "zantu-bench-vcd-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 1;
  const std::string vcd = (fs::path(folder) / "run.vcd").string();

  auto best = [&](const char* device, const std::string& path,
                  zantu::sim::VcdFormat format = zantu::sim::VcdFormat::Wires) {
    Figures result = Measure(device, path, format);
    for (int i = 0; i < 2; ++i) {
      const Figures again = Measure(device, path, format);
      if (again.wallSeconds < result.wallSeconds) result = again;
    }
    return result;
  };
  const Figures without = best("AT89C51RC", "");
  const Figures with = best("AT89C51RC", vcd);
  const Figures buses = best("AT89C51RC", vcd, zantu::sim::VcdFormat::Buses);
  const Figures small = best("AT89C2051", vcd);
  fs::remove_all(folder);

  std::printf("%-38s %8s %8s %14s %10s\n", "run", "wall s", "CPU s", "VCD bytes", "peak KiB");
  auto row = [](const char* name, const Figures& f) {
    std::printf("%-38s %8.3f %8.3f %14llu %10ld%s\n", name, f.wallSeconds, f.cpuSeconds, f.vcdBytes,
                f.peakKiB, f.ok ? "" : "  (failed)");
  };
  row("AT89C51RC 32 KB program + verify", without);
  row("  the same with --vcd", with);
  row("  the same, --vcd-format buses", buses);
  row("AT89C2051 2 KB program + verify, VCD", small);
  std::printf("\nwall time with the VCD / without: %.2f (CPU time %.2f)\n",
              with.wallSeconds / without.wallSeconds, with.cpuSeconds / without.cpuSeconds);
  std::printf("VCD: %.1f MB, %.0f bytes per programmed byte\n", with.vcdBytes / 1e6,
              static_cast<double>(with.vcdBytes) / 0x8000);
  std::printf("peak memory, 32 KB run with VCD against 2 KB run with VCD: %+ld KiB\n",
              with.peakKiB - small.peakKiB);
  return 0;
}
