// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/run_time_error.h"
#include "sim/access_trace.h"
#include "hw/recording_port.h"
#include "sim_fixture.h"
#include "tests/support/test_files.h"

namespace zantu::sim {
namespace {

class AccessTraceTest : public SimTest {};

TEST_F(AccessTraceTest, OneLinePerAccessAndRunsCollapse) {
  std::string path =
      (std::filesystem::temp_directory_path() / ("zantu_trace_" + std::to_string(::getpid()))).string();
  uint64_t start = board.NowMicros();
  {
    AccessTrace trace(path);
    PortWrite(0x0000, 0x04);
    PortWrite(0x0000, 0x04);
    PortWrite(0x0002, 0x07);
    PortRead(0x0001);  // three identical inputs
    PortWrite(0x0043, 0xB0);
  }
  PortWrite(0x0000, 0x00);  // after the trace is gone: not recorded
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  // The observer sees each access after it, on the board's clock.
  std::ostringstream want;
  want << start + 1 << " W 0000 04 x2\n"
       << start + 3 << " W 0002 07\n"
       << start + 4 << " R 0001 FF x3\n"
       << start + 7 << " W 0043 B0\n";
  EXPECT_EQ(text.str(), want.str());
}

// A backend without the timer's ports (ppdev) makes no access while it waits;
// the wait still parts two identical writes. The open's idle write is listed.
TEST_F(AccessTraceTest, AWaitPartsARunAndTheOpensIdleWriteIsListed) {
  testing::TempDir dir;
  const std::string path = dir / "trace.txt";
  RecordingPort ppdevLike(false);
  PortOps ops = *ppdevLike.Ops();
  ops.atOpen = PortOps::AtOpen::IdleControl;
  ScopedPortBackend use(&ops, ppdevLike.Context());
  PortBase = kLpt1Base;
  AccessTrace trace(path);
  PortWrite(0x378, 0x04);  // opens the port
  DelayMs(1);
  PortWrite(0x378, 0x04);
  PortWrite(0x378, 0x04);
  trace.Close();
  PortBase = kSimulatedPortBase;
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
  EXPECT_EQ(lines, (std::vector<std::string>{"W 037A 07", "W 0378 04", "W 0378 04 x2"}));
}

TEST_F(AccessTraceTest, UnopenableFileThrows) {
  EXPECT_THROW(AccessTrace("/nonexistent_dir/trace.txt"), RunTimeError);
}

}  // namespace
}  // namespace zantu::sim
