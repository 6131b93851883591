// SPDX-License-Identifier: GPL-2.0-or-later
// Accuracy of the delays on the monotonic-clock path (the ppdev case, or
// after the timer poll timed out): measured length / nominal length for
// DelayMs(1), DelayMs(10), Delay100us and Delay50us, as median, p99 and
// minimum. The minimum must never be below 1.0; the aim is a median within
// +2 %.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "hw/recording_port.h"
#include "hw/timer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Subject {
  const char* name;
  void (*delay)();
  double ticks;
  int runs;
};

double Percentile(std::vector<double>& sorted, double p) {
  size_t index = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[index];
}

}  // namespace

int main() {
  // A backend without timer ports: every delay waits on the monotonic clock.
  zantu::RecordingPort noTimer(false);
  zantu::ScopedPortBackend use(noTimer);

  const Subject subjects[] = {
      {"DelayMs(1)", [] { zantu::DelayMs(1); }, zantu::kTicksPerMs, 2000},
      {"DelayMs(10)", [] { zantu::DelayMs(10); }, 10.0 * zantu::kTicksPerMs, 300},
      {"Delay100us", zantu::Delay100us, zantu::kTicksPer100us, 10000},
      {"Delay50us", zantu::Delay50us, zantu::kTicksPer50us, 10000},
  };
  std::printf("%-12s %6s %10s %10s %10s %10s\n", "delay", "runs", "nominal", "median", "p99", "min");
  bool belowNominal = false;
  for (const Subject& s : subjects) {
    double nominal = s.ticks / zantu::kTimerHz;
    std::vector<double> ratios;
    ratios.reserve(static_cast<size_t>(s.runs));
    for (int i = 0; i < s.runs; ++i) {
      auto start = Clock::now();
      s.delay();
      double took = std::chrono::duration<double>(Clock::now() - start).count();
      ratios.push_back(took / nominal);
    }
    std::sort(ratios.begin(), ratios.end());
    belowNominal |= ratios.front() < 1.0;
    std::printf("%-12s %6d %8.2fus %10.4f %10.4f %10.4f\n", s.name, s.runs, nominal * 1e6, Percentile(ratios, 0.5),
                Percentile(ratios, 0.99), ratios.front());
  }
  if (belowNominal) std::printf("ERROR: a delay was shorter than its nominal length\n");
  return belowNominal ? 1 : 0;
}
