// SPDX-License-Identifier: GPL-2.0-or-later
// The board's protocol decoder (sigrok/zantu), run by sigrok-cli over the
// waveforms of a program and a read of the same simulated chip: it must name
// each programmed byte at its address, and each byte the read shifted in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/cli_folder.h"
#include "tests/tool_check.h"

namespace zantu {
namespace {

using testing::HexDataLine;
using testing::kHexEndLine;

struct DecoderCase {
  const char* device;
  unsigned first, second;  // where two runs of bytes go: a 20-pin chip counts its address up to them
  const char* firstLatch;  // the board's registers as the first byte is programmed
};
// The device alone names a case in test listings.
void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.device; }


class SigrokDecoder : public CliFolder, public ::testing::WithParamInterface<DecoderCase> {
 protected:
  int Run(const std::string& command) const {
    const int status = std::system((command + " > '" + Path("out.txt") + "' 2>&1").c_str());
    EXPECT_EQ(status, 0) << command << "\n" << ReadFile(Path("out.txt"));
    return status;
  }
  // The texts of one annotation row, in order.
  std::vector<std::string> Decode(const std::string& vcd, const std::string& row) const {
    if (Run(std::string("SIGROKDECODE_DIR='" ZANTU_TEST_DATA "/../../sigrok' PYTHONDONTWRITEBYTECODE=1 ") +
            "sigrok-cli -I vcd -i '" + vcd + "' -P zantu:device=" + GetParam().device + " -A zantu=" + row) != 0)
      return {};
    std::istringstream lines(ReadFile(Path("out.txt")));
    std::vector<std::string> texts;
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("zantu-1: ")) texts.push_back(line.substr(9));
    return texts;
  }
};

TEST_P(SigrokDecoder, ProgramPulsesNameTheirBytesAndTheReadGivesThemBack) {
  ZANTU_SKIP_WITHOUT_TOOL("sigrok-cli", "sigrok-cli");
  const DecoderCase& c = GetParam();
  // FF is left as it is: no pulse.
  const std::vector<uint8_t> low = {0x12, 0xA5, 0xFF, 0x00}, high = {0x3C, 0x81};
  const std::string image = Write("image.hex", HexDataLine(c.first, low) + HexDataLine(c.second, high) + kHexEndLine);
  const std::string cli = std::string("'") + ZANTU_CLI + "' -d " + c.device + " -p sim -q --sim-chip '" +
                          Path("chip") + "' --vcd ";
  ASSERT_EQ(Run(cli + "'" + Path("program.vcd") + "' program '" + image + "'"), 0);
  ASSERT_EQ(Run(cli + "'" + Path("read.vcd") + "' read -f bin -o '" + Path("read.bin") + "'"), 0);

  char text[16];
  std::vector<std::string> programmed;
  for (const auto& [start, bytes] : {std::pair{c.first, low}, std::pair{c.second, high}})
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != 0xFF) {
        std::snprintf(text, sizeof text, "%04X: %02X", static_cast<unsigned>(start + i), bytes[i]);
        programmed.push_back(text);
      }
  // The erase pulse carries no byte; every other pulse is one programmed byte.
  std::vector<std::string> events = Decode(Path("program.vcd"), "latches:pulses"), pulses;
  for (const std::string& event : events)
    if (std::regex_match(event, std::regex("[0-9A-F]{4}: [0-9A-F]{2}"))) pulses.push_back(event);
  EXPECT_EQ(pulses, programmed);
  // The latch before the first byte's pulse: the address and data latched
  // (a 20-pin chip's reversed) and the write mode; the supplies the run went through.
  const auto firstPulse = std::find(events.begin(), events.end(), programmed.front());
  ASSERT_NE(firstPulse, events.end());
  ASSERT_NE(firstPulse, events.begin());
  EXPECT_EQ(*(firstPulse - 1), c.firstLatch);
  events = Decode(Path("program.vcd"), "supplies");
  for (const char* supply : {"Vcc off, Vpp off", "Vcc 5 V, Vpp off", "Vcc 5 V, Vpp 12.0 V"})
    EXPECT_NE(std::find(events.begin(), events.end(), supply), events.end()) << supply;

  // The read's last bytes are the whole chip, in order, as read.bin holds it.
  const std::string chip = ReadFile(Path("read.bin"));
  const std::vector<std::string> reads = Decode(Path("read.vcd"), "reads");
  ASSERT_GE(reads.size(), chip.size());
  for (size_t a = 0; a < chip.size(); ++a) {
    std::snprintf(text, sizeof text, "%04X: %02X", static_cast<unsigned>(a), static_cast<uint8_t>(chip[a]));
    ASSERT_EQ(reads[reads.size() - chip.size() + a], text);
  }
  for (const std::string& byte : programmed) {
    const unsigned address = std::stoul(byte.substr(0, 4), nullptr, 16);
    EXPECT_EQ(static_cast<uint8_t>(chip.at(address)), std::stoul(byte.substr(6), nullptr, 16)) << byte;
  }
}

INSTANTIATE_TEST_SUITE_P(TwentyAndFortyPins, SigrokDecoder,
                         ::testing::Values(DecoderCase{"AT89C52", 0x0010, 0x1234, "Latch 0010 12 mode 6E"},
                                           DecoderCase{"AT89C2051", 0x0010, 0x07F0, "Latch FE00 48 mode 1C"}),
                         [](const auto& info) { return std::string(info.param.device); });

}  // namespace
}  // namespace zantu
