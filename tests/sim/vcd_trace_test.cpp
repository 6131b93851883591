// SPDX-License-Identifier: GPL-2.0-or-later
// The waveform of a run, read back as a waveform viewer would: every value
// change of every named wire, set against the chip's programming rules and
// against the access trace of the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/result.h"
#include "model/run_time_error.h"
#include "sim/access_trace.h"
#include "sim/vcd_trace.h"
#include "sim_fixture.h"
#include "tests/support/test_files.h"

namespace zantu::sim {
namespace {

using testing::ReadBytes;
using testing::TempDir;

// A VCD file as its changes: for each variable name, (time, value) in order.
struct Waveform {
  std::string timescale;
  std::map<std::string, std::vector<std::pair<uint64_t, uint32_t>>> changes;
  std::vector<std::pair<uint64_t, std::string>> comments;
  std::vector<std::string> scopes;

  // The value after every change at or before `t`.
  uint32_t At(const std::string& name, uint64_t t) const {
    uint32_t value = 0;
    for (const auto& [time, v] : changes.at(name)) {
      if (time > t) break;
      value = v;
    }
    return value;
  }
  // The time of the first change of `name` after `t`; 0 when none.
  uint64_t NextChange(const std::string& name, uint64_t t) const {
    for (const auto& [time, v] : changes.at(name))
      if (time > t) return time;
    return 0;
  }
  // Times at which `name` went from 0 to 1 (the dump's first value aside).
  std::vector<uint64_t> Rises(const std::string& name) const {
    std::vector<uint64_t> rises;
    const auto& list = changes.at(name);
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i].second == 1 && list[i - 1].second == 0) rises.push_back(list[i].first);
    return rises;
  }
};

Waveform ParseVcd(const std::string& text) {
  Waveform wave;
  std::map<std::string, std::string> nameOf;
  std::istringstream in(text);
  std::string word;
  uint64_t now = 0;
  bool timed = false;
  while (in >> word) {
    if (word == "$timescale") {
      in >> wave.timescale;
    } else if (word == "$scope") {
      std::string kind, name;
      in >> kind >> name;
      wave.scopes.push_back(name);
    } else if (word == "$var") {
      std::string type, width, id, name;
      in >> type >> width >> id >> name;
      nameOf[id] = name;
      wave.changes[name];
    } else if (word == "$comment") {
      std::string part, comment;
      while (in >> part && part != "$end") comment += (comment.empty() ? "" : " ") + part;
      wave.comments.emplace_back(now, comment);
      continue;
    } else if (word[0] == '#') {
      const uint64_t t = std::stoull(word.substr(1));
      EXPECT_TRUE(!timed || t >= now) << "time runs back to " << t;
      now = t;
      timed = true;
    } else if (word[0] == 'b') {
      std::string id;
      in >> id;
      wave.changes.at(nameOf.at(id)).emplace_back(now, std::stoul(word.substr(1), nullptr, 2));
    } else if ((word[0] == '0' || word[0] == '1') && timed) {
      wave.changes.at(nameOf.at(word.substr(1))).emplace_back(now, word[0] - '0');
    }
    if (word != "$end" && word[0] == '$' && word != "$dumpvars" && word != "$comment")
      while (word != "$end" && in >> word) {
      }
  }
  return wave;
}

uint8_t Reversed(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (v & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  return r;
}

class VcdTraceTest : public SimTest, public ::testing::WithParamInterface<const char*> {
 protected:
  TempDir dir;
};

// A few bytes, one of them FF, programmed with the trace and the waveform
// both on: one pulse per other byte in the write mode at 12 V, each holding
// its byte on the data lines and followed by its 2 ms wait, on the trace's clock.
TEST_P(VcdTraceTest, ProgramPulsesCarryTheirBytesAtTwelveVoltsOnTheTracesClock) {
  const uint16_t type = static_cast<uint16_t>(FindDeviceType(GetParam()));
  Select(type);
  const std::vector<uint8_t> bytes = {0x12, 0xFF, 0x00, 0xA5, 0x3C};
  std::fill(ProgramBuffer.begin(), ProgramBuffer.end(), 0xFF);
  std::copy(bytes.begin(), bytes.end(), ProgramBuffer.begin());
  LockBitSelection = 0;
  {
    AccessTrace trace(dir / "trace.txt");
    VcdTrace vcd(dir / "run.vcd", &board);
    DoProgram();
    vcd.Close();
    trace.Close();
  }
  ASSERT_EQ(ResultMessage, "OK") << AllViolations();
  EXPECT_TRUE(board.Violations().empty()) << AllViolations();
  const Waveform wave = ParseVcd(ReadBytes(dir / "run.vcd"));
  EXPECT_EQ(wave.timescale, "1us");
  EXPECT_EQ(wave.scopes, (std::vector<std::string>{"port", "board", "chip"}));

  const ModelRow& model = ModelOf(ChipRows[type].model);
  const bool pin20 = model.pin20;
  uint8_t writeCode = 0;
  for (const ModeCode& mode : model.modes)
    if (mode.op == ChipOp::WriteCode) writeCode = mode.code;

  std::vector<uint64_t> pulses;
  for (uint64_t t : wave.Rises("PULSE"))
    if (wave.At("VCC_ON", t) && wave.At("MODE", t) == (writeCode >> 1u)) pulses.push_back(t);
  std::vector<uint8_t> written;
  for (uint8_t b : bytes)
    if (b != 0xFF) written.push_back(b);
  ASSERT_EQ(pulses.size(), written.size());

  const auto& portData = wave.changes.at("D");
  for (size_t i = 0; i < pulses.size(); ++i) {
    const uint64_t t = pulses[i];
    SCOPED_TRACE("pulse " + std::to_string(i) + " at " + std::to_string(t));
    EXPECT_EQ(wave.At("VPP_ON", t), 1u);
    EXPECT_EQ(wave.At("VPP_12V75", t), 0u);
    EXPECT_EQ(wave.At("DRIVE", t), 1u);
    // Each mode pin on its own wire, as sigrok shows them.
    for (unsigned bit = 1; bit <= 6; ++bit)
      EXPECT_EQ(wave.At("MODE" + std::to_string(bit), t), (writeCode >> bit) & 1u) << bit;
    // The 20-pin socket's data lines are wired in reverse order.
    const uint8_t latched = pin20 ? Reversed(written[i]) : written[i];
    EXPECT_EQ(wave.At("DATA", t), latched);
    for (unsigned bit = 0; bit < 8; ++bit)
      EXPECT_EQ(wave.At("DATA" + std::to_string(bit), t), (latched >> bit) & 1u) << bit;
    // The pulse ends, and nothing moves on the port for the 2 ms wait.
    const uint64_t fall = wave.NextChange("PULSE", t);
    ASSERT_GT(fall, t);
    EXPECT_GE(wave.NextChange("D", fall) - fall, 2000u);
  }

  // Every write to the data port that changed it is in the trace at the same time.
  std::istringstream trace(ReadBytes(dir / "trace.txt"));
  std::string line;
  std::vector<std::pair<uint64_t, uint32_t>> traced;
  uint32_t last = 0x100;
  while (std::getline(trace, line)) {
    unsigned long long t = 0;
    char kind = 0;
    unsigned port = 0, value = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%llu %c %x %x", &t, &kind, &port, &value), 4) << line;
    if (kind != 'W' || port != 0 || value == last) continue;
    last = value;
    traced.emplace_back(t, value);
  }
  std::vector<std::pair<uint64_t, uint32_t>> dumped(portData.begin() + 1, portData.end());
  if (!traced.empty() && traced.front().second == portData.front().second) traced.erase(traced.begin());
  EXPECT_EQ(dumped, traced);
}

INSTANTIATE_TEST_SUITE_P(TwentyAndFortyPins, VcdTraceTest, ::testing::Values("AT89C2051", "AT89C51"),
                         [](const auto& info) { return std::string(info.param); });

class VcdRuleTest : public SimTest {};

TEST_F(VcdRuleTest, VcdMarksABrokenRuleAtTheTimeTheViolationGives) {
  TempDir dir;
  {
    VcdTrace vcd(dir / "rule.vcd", &board);
    ShiftOutRegisters();
    ShiftInData();  // Vcc is off: the chip's pins clamp low
    vcd.Close();
  }
  ASSERT_FALSE(board.Violations().empty());
  const std::string& violation = board.Violations().front();
  const uint64_t at = std::stoull(violation);
  const Waveform wave = ParseVcd(ReadBytes(dir / "rule.vcd"));
  EXPECT_EQ(wave.Rises("RULE"), std::vector<uint64_t>{at});
  EXPECT_EQ(wave.At("RULE", at + 1), 0u);
  ASSERT_EQ(wave.comments.size(), 1u);
  EXPECT_EQ(wave.comments[0].first, at);
  EXPECT_EQ(wave.comments[0].second, "data read with Vcc off");
  EXPECT_EQ(violation, std::to_string(at) + " µs: data read with Vcc off");
  EXPECT_EQ(wave.At("CHIP_D", at), 0u);
}

// Times are counted on in the text from the last one written: steps of one
// digit and of many, carries through every digit, a digit gained, the largest
// clock. A comment longer than the writer's buffer comes through whole, and
// what follows it stays in order. Without the board's own clock (no chip
// scope) the test's clock alone sets the times.
TEST_F(VcdRuleTest, VcdTimesCarryAndLongCommentsComeThroughWhole) {
  static uint64_t clock = 0;
  PortOps timed = BoardPortOps();
  timed.nowMicros = [](void*) { return clock; };
  OverridePortBackend(&timed, &board);
  const std::vector<uint64_t> times = {5,       9,           10,          19,
                                       28,      99,          100,         1'009,
                                       9'999,   10'008,      99'990,      100'100,
                                       999'999, 1'000'000,   123'456'789, 123'456'790,
                                       999'999'999'999, 9'999'999'999'999'999'999u,
                                       18'446'744'073'709'551'614u};
  const std::string longReason(200'000, 'r');
  TempDir dir;
  {
    VcdTrace vcd(dir / "clock.vcd", nullptr);
    uint8_t value = 0;
    for (uint64_t t : times) {
      clock = t;
      PortWrite(PortBase, ++value);
      if (t == 100'100) vcd.RuleBroken(longReason, t);
      if (t == 999'999) vcd.RuleBroken("short", t);
    }
    vcd.Close();
  }
  const Waveform wave = ParseVcd(ReadBytes(dir / "clock.vcd"));
  std::vector<std::pair<uint64_t, uint32_t>> expected;
  for (size_t i = 0; i < times.size(); ++i) expected.emplace_back(times[i], i + 1);
  const auto& portData = wave.changes.at("D");
  EXPECT_EQ(std::vector(portData.begin() + 1, portData.end()), expected);
  ASSERT_EQ(wave.comments.size(), 2u);
  EXPECT_EQ(wave.comments[0], std::make_pair(uint64_t{100'100}, longReason));
  EXPECT_EQ(wave.comments[1], std::make_pair(uint64_t{999'999}, std::string("short")));
}

TEST_F(VcdRuleTest, VcdThatCannotBeOpenedSaysWhichFile) {
  TempDir dir;
  try {
    VcdTrace vcd(dir / "no/such/folder/run.vcd", &board);
    FAIL() << "opened";
  } catch (const RunTimeError& error) {
    EXPECT_NE(std::string(error.what()).find("no/such/folder/run.vcd"), std::string::npos);
  }
  EXPECT_EQ(dir.EntryCount(), 0u);
}

}  // namespace
}  // namespace zantu::sim
