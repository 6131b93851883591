// SPDX-License-Identifier: GPL-2.0-or-later
// The waveform of a run, read back as a waveform viewer would: every value
// change of every named wire, set against the chip's programming rules and
// against the access trace of the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <ostream>
#include <string>
#include <tuple>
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
  uint64_t end = 0;  // the last time stamp
  std::map<std::string, std::vector<std::pair<uint64_t, uint32_t>>> changes;
  std::vector<std::pair<uint64_t, std::string>> comments;  // the broken rules: time, text
  std::vector<std::string> notes;                           // any other comment
  std::vector<std::string> scopes;
  std::set<std::string> vectors;  // the buses declared whole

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
  bool timed = false, ended = false;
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
      if (width != "1") wave.vectors.insert(name);
    } else if (word == "$comment") {
      // Each after the last change, "T µs: text".
      std::string part, comment;
      while (in >> part && part != "$end") comment += (comment.empty() ? "" : " ") + part;
      const size_t colon = comment.find(" µs: ");
      if (colon != std::string::npos)
        wave.comments.emplace_back(std::stoull(comment.substr(0, colon)), comment.substr(colon + 6));
      else
        wave.notes.push_back(comment);
      ended = true;
      continue;
    } else if (word[0] == '#') {
      EXPECT_FALSE(ended) << "a time after the comments";
      const uint64_t t = std::stoull(word.substr(1));
      EXPECT_TRUE(!timed || t >= now) << "time runs back to " << t;
      now = t;
      wave.end = t;
      timed = true;
    } else if (word[0] == 'b') {
      EXPECT_FALSE(ended) << "a change after the comments";
      std::string id;
      in >> id;
      wave.changes.at(nameOf.at(id)).emplace_back(now, std::stoul(word.substr(1), nullptr, 2));
    } else if ((word[0] == '0' || word[0] == '1') && timed) {
      EXPECT_FALSE(ended) << "a change after the comments";
      wave.changes.at(nameOf.at(word.substr(1))).emplace_back(now, word[0] - '0');
    }
    if (word != "$end" && word[0] == '$' && word != "$dumpvars" && word != "$comment")
      while (word != "$end" && in >> word) {
      }
  }
  // Each bus from its single wires; where the file has the vector too, it
  // must say the same at every change.
  for (const auto& [bus, lsb, width] : {std::tuple{"D", 0u, 8u}, {"MODE", 1u, 6u}, {"A", 0u, 16u},
                                         {"DATA", 0u, 8u}, {"CHIP_D", 0u, 8u}}) {
    const std::string prefix = bus;
    if (!wave.changes.contains(prefix + std::to_string(lsb))) continue;
    std::map<uint64_t, std::pair<uint32_t, uint32_t>> steps;  // time: (bits set, bits cleared)
    for (unsigned bit = 0; bit < width; ++bit)
      for (const auto& [t, v] : wave.changes.at(prefix + std::to_string(lsb + bit))) {
        auto& [set, cleared] = steps[t];  // the last change at a time counts
        (v ? set : cleared) |= 1u << bit;
        (v ? cleared : set) &= ~(1u << bit);
      }
    std::vector<std::pair<uint64_t, uint32_t>> composed;
    uint32_t value = 0;
    for (const auto& [t, step] : steps) {
      value = (value | step.first) & ~step.second;
      if (composed.empty() || composed.back().second != value) composed.emplace_back(t, value);
    }
    if (wave.vectors.contains(bus)) {
      // The last value at each time, as a viewer shows it.
      std::vector<std::pair<uint64_t, uint32_t>> vector;
      for (const auto& [t, v] : wave.changes.at(bus)) {
        if (!vector.empty() && vector.back().first == t) vector.pop_back();
        if (vector.empty() || vector.back().second != v) vector.emplace_back(t, v);
      }
      EXPECT_EQ(vector, composed) << bus;
    }
    wave.changes[bus] = composed;
  }
  return wave;
}

// One line of the access trace; `port` is relative to PortBase (0 on the board here).
struct Access {
  uint64_t t = 0;
  char kind = 0;
  unsigned port = 0, value = 0;
};

std::vector<Access> ReadTrace(const std::string& path) {
  std::istringstream trace(ReadBytes(path));
  std::string line;
  std::vector<Access> accesses;
  while (std::getline(trace, line)) {
    unsigned long long t = 0;
    Access a;
    EXPECT_EQ(std::sscanf(line.c_str(), "%llu %c %x %x", &t, &a.kind, &a.port, &a.value), 4) << line;
    a.t = t;
    accesses.push_back(a);
  }
  return accesses;
}

// The connector's levels that an access to the printer port sets: the port
// inverts STROBE, AUTOFEED and SELECT IN on the way out and BUSY on the way in.
std::vector<std::pair<std::string, unsigned>> PinsSetBy(const Access& a) {
  std::vector<std::pair<std::string, unsigned>> pins;
  if (a.kind == 'W' && a.port == 0) {
    for (unsigned bit = 0; bit < 8; ++bit) pins.emplace_back("D" + std::to_string(bit), (a.value >> bit) & 1);
  } else if (a.kind == 'W' && a.port == 2) {
    pins = {{"STROBE", !(a.value & 1)},
            {"AUTOFEED", !(a.value & 2)},
            {"INIT", (a.value >> 2) & 1},
            {"SELECT_IN", !(a.value & 8)}};
  } else if (a.kind == 'R' && a.port == 1) {
    pins = {{"BUSY", !(a.value & 0x80)}};
  }
  return pins;
}

uint8_t Reversed(uint8_t v) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (v & (1u << i)) r |= static_cast<uint8_t>(0x80u >> i);
  return r;
}

struct ProgramCase {
  const char* device;
  VcdFormat format;
};
// The device alone names a case in test listings.
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.device; }


class VcdTraceTest : public SimTest, public ::testing::WithParamInterface<ProgramCase> {
 protected:
  TempDir dir;
};

// A few bytes, one of them FF, programmed with the trace and the waveform
// both on: one pulse per other byte in the write mode at 12 V, each holding
// its byte on the data lines and followed by its 2 ms wait, on the trace's clock.
TEST_P(VcdTraceTest, ProgramPulsesCarryTheirBytesAtTwelveVoltsOnTheTracesClock) {
  const uint16_t type = static_cast<uint16_t>(FindDeviceType(GetParam().device));
  Select(type);
  const std::vector<uint8_t> bytes = {0x12, 0xFF, 0x00, 0xA5, 0x3C};
  std::fill(ProgramBuffer.begin(), ProgramBuffer.end(), 0xFF);
  std::copy(bytes.begin(), bytes.end(), ProgramBuffer.begin());
  LockBitSelection = 0;
  {
    AccessTrace trace(dir / "trace.txt");
    VcdTrace vcd(dir / "run.vcd", &board, GetParam().format);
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

  // The data port holds each byte the trace writes from its time on, and
  // changes at no other time.
  std::set<uint64_t> writes;
  size_t at = 0;  // the change in force; both lists run forward in time
  for (const Access& a : ReadTrace(dir / "trace.txt")) {
    if (a.kind != 'W' || a.port != 0) continue;
    while (at + 1 < portData.size() && portData[at + 1].first <= a.t) ++at;
    EXPECT_EQ(portData[at].second, a.value) << a.t;
    writes.insert(a.t);
  }
  for (size_t i = 1; i < portData.size(); ++i) EXPECT_TRUE(writes.contains(portData[i].first)) << portData[i].first;
}

INSTANTIATE_TEST_SUITE_P(TwentyAndFortyPins, VcdTraceTest,
                         ::testing::Values(ProgramCase{"AT89C2051", VcdFormat::Wires},
                                           ProgramCase{"AT89C51", VcdFormat::Buses}),
                         [](const auto& info) { return std::string(info.param.device); });

class VcdRuleTest : public SimTest {};

// Both formats declare every bus bit by bit; only Buses adds the vectors,
// which sigrok's reader cannot take.
TEST_F(VcdRuleTest, OnlyTheBusesFormatDeclaresVectors) {
  TempDir dir;
  for (const VcdFormat format : {VcdFormat::Wires, VcdFormat::Buses}) {
    {
      VcdTrace vcd(dir / "f.vcd", &board, format);
      ShiftOutRegisters();
      vcd.Close();
    }
    const Waveform wave = ParseVcd(ReadBytes(dir / "f.vcd"));
    EXPECT_TRUE(wave.changes.contains("A15") && wave.changes.contains("MODE6") && wave.changes.contains("CHIP_D7"));
    const std::set<std::string> vectors =
        format == VcdFormat::Buses ? std::set<std::string>{"D", "MODE", "A", "DATA", "CHIP_D"}
                                   : std::set<std::string>{};
    EXPECT_EQ(wave.vectors, vectors);
  }
}

// A short run that gives each port pin both levels without the supplies'
// long settle times: the sixteen combinations of the four control bits,
// data bytes, and bytes of a chip powered by a latch alone shifted in. It
// ends with a wait: its last access is a lone timer read.
class VcdPinsTest : public SimTest {
 protected:
  void Run(const std::string& vcdPath, const std::string& tracePath) {
    Select(kAT89C52);
    board.Socket().SetChipImage(kAT89C52, {0xA5, 0x3C, 0x0F, 0xF0});
    AccessTrace trace(tracePath);
    VcdTrace vcd(vcdPath, &board);
    for (uint8_t c = 0; c < 16; ++c) PortWrite(PortBase + 2, c);
    for (uint8_t d : {0x01, 0x80, 0x7E, 0x00}) PortWrite(PortBase, d);
    PortWrite(PortBase + 2, 0x06);  // Vpp off
    SupplyImage = 0x01;             // Vcc on
    Mode(0x66);                     // read code
    for (uint16_t a = 0; a < 4; ++a) ReadAt(a, 0);
    DelayMs(1);
    PortInput(0x61);
    vcd.Close();
    trace.Close();
  }
  TempDir dir;
};

TEST_F(VcdPinsTest, PinsAreTheConnectorsLevelsAndTheDumpEndsAtTheLastAccess) {
  Run(dir / "pins.vcd", dir / "trace.txt");
  const Waveform wave = ParseVcd(ReadBytes(dir / "pins.vcd"));
  const std::vector<Access> trace = ReadTrace(dir / "trace.txt");
  ASSERT_FALSE(trace.empty());
  std::set<std::pair<std::string, unsigned>> seen;
  for (const Access& a : trace)
    for (const auto& [pin, level] : PinsSetBy(a)) {
      EXPECT_EQ(wave.At(pin, a.t), level) << pin << " at " << a.t;
      seen.emplace(pin, level);
    }
  EXPECT_EQ(seen.size(), 26u) << "every pin at both levels";
  const Access& last = trace.back();
  EXPECT_EQ(last.port, 0x61u);
  EXPECT_EQ(wave.end, last.t);
  EXPECT_GT(wave.end, wave.changes.at("BUSY").back().first + 1000);
}

// sigrok-cli reads the samples back (libsigrok 0.5 stops at a vector value):
// every sample of the port's pins against the registers the trace gives.
TEST_F(VcdPinsTest, SigrokReadsEverySampleAsTheTraceHasIt) {
  if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "sigrok-cli is missing (Debian package sigrok-cli)";
  Run(dir / "pins.vcd", dir / "trace.txt");
  const std::string command = "sigrok-cli -I vcd -i '" + dir / "pins.vcd" +
                              "' -O csv:header=false:label=channel -C D0,D1,D7,STROBE,AUTOFEED,INIT,"
                              "SELECT_IN,BUSY > '" + dir / "samples.csv" + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadBytes(dir / "samples.csv");
  std::istringstream csv(ReadBytes(dir / "samples.csv"));
  std::string line;
  std::vector<std::string> labels;
  while (labels.empty() && std::getline(csv, line))
    if (line.starts_with("D0,"))
      for (std::istringstream fields(line); std::getline(fields, line, ',');) labels.push_back(line);
  ASSERT_EQ(labels.size(), 8u) << ReadBytes(dir / "samples.csv");

  // Samples are 1 µs apart from the dump's first time stamp on.
  const std::string text = ReadBytes(dir / "pins.vcd");
  const uint64_t first = std::stoull(text.substr(text.find("\n#") + 2));
  const std::vector<Access> trace = ReadTrace(dir / "trace.txt");
  std::map<std::string, unsigned> level;  // as the trace has set them so far
  size_t next = 0, rows = 0;
  for (uint64_t t = first; std::getline(csv, line); ++t, ++rows) {
    for (; next < trace.size() && trace[next].t <= t; ++next)
      for (const auto& [pin, value] : PinsSetBy(trace[next])) level[pin] = value;
    std::istringstream fields(line);
    for (const std::string& label : labels) {
      std::string sample;
      ASSERT_TRUE(std::getline(fields, sample, ',')) << line;
      if (level.contains(label)) {
        ASSERT_EQ(sample, std::to_string(level[label])) << label << " at " << t;
      }
    }
  }
  // Up to the last access, where the dump ends.
  EXPECT_EQ(first + rows, trace.back().t);
}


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
  EXPECT_EQ(wave.changes.at("D"), expected);
  ASSERT_EQ(wave.comments.size(), 2u);
  EXPECT_EQ(wave.comments[0], std::make_pair(uint64_t{100'100}, longReason));
  EXPECT_EQ(wave.comments[1], std::make_pair(uint64_t{999'999}, std::string("short")));
}

// The texts wait for the end in memory: as many as the board keeps, the rest counted.
TEST_F(VcdRuleTest, RuleTextsPastTheBoardsLimitAreCounted) {
  TempDir dir;
  {
    VcdTrace vcd(dir / "many.vcd", &board);
    for (size_t i = 0; i < Timeline::kMaxViolations + 2; ++i) vcd.RuleBroken("rule " + std::to_string(i), 10 + i);
    vcd.Close();
  }
  const Waveform wave = ParseVcd(ReadBytes(dir / "many.vcd"));
  ASSERT_EQ(wave.comments.size(), Timeline::kMaxViolations);
  EXPECT_EQ(wave.comments.back(), std::make_pair(uint64_t{9 + Timeline::kMaxViolations},
                                                 "rule " + std::to_string(Timeline::kMaxViolations - 1)));
  EXPECT_EQ(wave.notes, std::vector<std::string>{"2 more rules broken"});
  EXPECT_EQ(wave.Rises("RULE").size(), Timeline::kMaxViolations + 2);  // the marker for every one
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
