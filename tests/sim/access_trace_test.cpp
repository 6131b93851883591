// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/run_time_error.h"
#include "sim/access_trace.h"
#include "sim_fixture.h"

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

TEST_F(AccessTraceTest, UnopenableFileThrows) {
  EXPECT_THROW(AccessTrace("/nonexistent_dir/trace.txt"), RunTimeError);
}

}  // namespace
}  // namespace zantu::sim
