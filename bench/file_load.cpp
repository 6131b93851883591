// SPDX-License-Identifier: GPL-2.0-or-later
// Loading a HEX file costs memory that does not grow with the file, and time
// that grows in step with it: files of 32 KB to 200 MB (made in a temporary
// folder) are loaded with ReadHexFile. For each size the benchmark reports
//   MB/s and s/MB        speed, which should stay flat across the sizes;
//   peak_MB              the rise of the process's peak resident memory
//                        (VmHWM) during the loads, over the level before.
// A case loads a 200 MB file whose first record is bad: the reader stops
// there, so it costs what a tiny file costs. A last one reads a 200 MB file
// whole into memory, to show that peak_MB sees what a load would hold.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/text_file.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMB = 1024.0 * 1024.0;

// A temporary folder for the generated files, removed at exit.
struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "zantu-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

Folder& TempFolder() {
  static Folder folder;
  return folder;
}

// 16-byte data records cycling over the buffer's 32 KB, about `bytes` long,
// with an end record; `badFirst` puts a line that is no record in front.
std::string MakeHexFile(size_t bytes, bool badFirst) {
  const std::string path = (TempFolder().path / ("load_" + std::to_string(bytes) +
                                                 (badFirst ? "_bad" : "") + ".hex"))
                               .string();
  if (fs::exists(path)) return path;
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  size_t written = 0;
  unsigned address = 0;
  if (badFirst) chunk += "not a record\r\n";
  while (written + chunk.size() < bytes) {
    char line[64];
    unsigned sum = 0x10 + (address >> 8) + (address & 0xFF);
    int n = std::snprintf(line, sizeof line, ":10%04X00", address);
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned byte = (address + i * 7) & 0xFF;
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X", byte);
      sum += byte;
    }
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    chunk += line;
    address = (address + 16) & 0x7FFF;
    if (chunk.size() >= (1 << 20)) {
      out << chunk;
      written += chunk.size();
      chunk.clear();
    }
  }
  out << chunk << ":00000001FF\r\n";
  return path;
}

// kB from a line of /proc/self/status ("VmHWM:   1234 kB").
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

// Sets the peak back to the present level where the kernel allows it, and
// returns the level the peak is measured from.
long PeakBaselineKb() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusKb("VmHWM:");
}

void LoadHex(benchmark::State& state, bool badFirst) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  const std::string path = MakeHexFile(bytes, badFirst);
  const double size = static_cast<double>(fs::file_size(path));
  const long baseline = PeakBaselineKb();
  for (auto _ : state) {
    zantu::HexFilename = path;
    zantu::ReadHexFile();
    benchmark::DoNotOptimize(zantu::ProgramBuffer.data());
  }
  if (zantu::ResultMessage != (badFirst ? zantu::kHexFormatError : zantu::kResultOk))
    state.SkipWithError("the load did not end as it should");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["s/MB"] =
      benchmark::Counter(size / kMB, benchmark::Counter::kIsIterationInvariantRate |
                                         benchmark::Counter::kInvert);
  state.counters["peak_MB"] = static_cast<double>(StatusKb("VmHWM:") - baseline) / 1024.0;
  state.counters["file_MB"] = size / kMB;
}

void BM_ReadWholeFileForContrast(benchmark::State& state) {
  const std::string path = MakeHexFile(static_cast<size_t>(state.range(0)), false);
  const long baseline = PeakBaselineKb();
  for (auto _ : state) benchmark::DoNotOptimize(zantu::ReadWholeFile(path).size());
  state.counters["peak_MB"] = static_cast<double>(StatusKb("VmHWM:") - baseline) / 1024.0;
}

void BM_LoadHex(benchmark::State& state) { LoadHex(state, false); }
void BM_LoadHexBadFirstRecord(benchmark::State& state) { LoadHex(state, true); }

BENCHMARK(BM_LoadHex)
    ->Arg(32 << 10)
    ->Arg(256 << 10)
    ->Arg(2 << 20)
    ->Arg(16 << 20)
    ->Arg(200 << 20)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK(BM_LoadHexBadFirstRecord)->Arg(200 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadWholeFileForContrast)->Arg(200 << 20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
