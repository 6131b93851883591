// SPDX-License-Identifier: GPL-2.0-or-later
// Exact port traffic of short cases, through the recording backend. The
// data-port writes are decoded back into the latched register bytes
// ("L d=12 lo=BC hi=1A c=6E drive") and input loads ("IN"), interleaved with
// the control-port writes ("C 05") and, where a test asks, the timer runs
// ("ms10", "100us"), so each expectation reads like the sequence it pins.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "devices/dispatchers.h"
#include "tests/devices/clean_state.h"
#include "devices/display.h"
#include "hw/port.h"
#include "hw/recording_port.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/result.h"

namespace zantu {
namespace {

constexpr uint16_t kBase = 0x378;

std::string Fmt(const char* format, unsigned a, unsigned b = 0, unsigned c = 0,
                unsigned d = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// Decodes log entries [from, to) of the board's data and control ports; with
// `delays`, each timer run too: "50us", "100us", or "ms<n>" for n back-to-back
// millisecond runs (a settle time and a DelayMs that follows it add up).
std::vector<std::string> Events(const std::vector<RecordingPort::Access>& log, size_t from,
                                size_t to, bool delays = false) {
  std::vector<std::string> events;
  uint8_t previous = 0, d = 0, lo = 0, hi = 0, c = 0;
  std::vector<uint8_t> count;  // bytes written to the count register since the control word
  for (size_t i = from; i < to; ++i) {
    const auto& access = log[i];
    if (!access.isWrite) continue;
    if (delays && access.port == kTimerModePort) count.clear();
    if (delays && access.port == kTimerCountPort) {
      count.push_back(access.value);
      if (count.size() != 2) continue;
      const unsigned ticks = count[0] | count[1] << 8;
      unsigned ms = 0;
      if (ticks == 1193 && !events.empty() && std::sscanf(events.back().c_str(), "ms%u", &ms) == 1)
        events.back() = Fmt("ms%u", ms + 1);
      else if (ticks == 1193)
        events.push_back("ms1");
      else
        events.push_back(ticks == 119 ? "100us" : ticks == 60 ? "50us" : Fmt("T%u", ticks));
    }
    if (access.port == kBase + 2) {
      events.push_back(Fmt("C %02X", access.value));
      continue;
    }
    if (access.port != kBase) continue;
    const uint8_t v = access.value;
    if ((v & kD1Clock) && !(previous & kD1Clock)) {
      if (v & kD3Load) {
        events.push_back("IN");
      } else {
        d = static_cast<uint8_t>(d << 1 | (v & kD0Data ? 1 : 0));
        lo = static_cast<uint8_t>(lo << 1 | (v & kD4AddrLow ? 1 : 0));
        hi = static_cast<uint8_t>(hi << 1 | (v & kD5AddrHigh ? 1 : 0));
        c = static_cast<uint8_t>(c << 1 | (v & kD6Control ? 1 : 0));
      }
    }
    if ((v & kD7Latch) && !(previous & kD7Latch))
      events.push_back(Fmt("L d=%02X lo=%02X hi=%02X c=%02X", d, lo, hi, c) +
                       (v & kD2OutputOff ? "" : " drive"));
    previous = v;
  }
  return events;
}

// Where in the port log each progress call came.
struct Marks : ProgressDisplay {
  const RecordingPort* port = nullptr;
  std::vector<std::pair<uint16_t, size_t>> addresses;
  std::vector<std::pair<std::string, size_t>> commands;
  void UpdateAdresDisp(uint16_t address) override {
    addresses.emplace_back(address, port->Log().size());
  }
  void UpdateCmdDisp(const std::string& text) override {
    commands.emplace_back(text, port->Log().size());
  }
  // Log position of the first progress call with `address`.
  size_t At(uint16_t address) const {
    for (const auto& [a, position] : addresses)
      if (a == address) return position;
    ADD_FAILURE() << "no progress call for " << address;
    return 0;
  }
};

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartClean();
    PortBase = kBase;
    marks_ = Marks{};
    marks_.port = &port_;
    SetProgressDisplay(&marks_);
    ResetProgrammer();  // the idle board a sequence starts from
    port_.ClearLog();
  }
  void TearDown() override { SetProgressDisplay(nullptr); }

  std::vector<std::string> AllEvents() const {
    return Events(port_.Log(), 0, port_.Log().size());
  }
  // Each status bit of `bytes`, MSB first, as three identical inputs
  // (a data bit counts as 1 when status bit 7 reads 0).
  void ScriptStatus(std::initializer_list<uint8_t> bytes) {
    for (uint8_t byte : bytes) ScriptStatusByte(port_, kBase + 1, byte);
  }

  RecordingPort port_;
  ScopedPortBackend use_{port_};
  Marks marks_;
};

std::vector<std::string> Repeat(std::vector<std::string> block, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), block.begin(), block.end());
  return out;
}

TEST_F(RecordingTest, EpromProgramsOneByteWithFivePulses) {
  struct Case {
    uint16_t type;
    const char* latch;
  };
  for (const Case& tc : {Case{13, "L d=12 lo=BC hi=1A c=6E drive"},
                         Case{14, "L d=12 lo=BC hi=0A c=6E drive"}}) {
    SCOPED_TRACE(DeviceTable[tc.type].name);
    SetUp();
    SelectDevice(tc.type);
    ProgramBuffer[0x0ABC] = 0x12;
    port_.SetDefaultRead(kBase + 1, 0x00);  // the device reads 0xFF everywhere
    DoProgram();

    // Addresses 0x0A00..0x0AFF are 0xFF but for one: its traffic is all there is.
    const size_t from = marks_.At(0x0A00), to = marks_.At(0x0B00);
    std::vector<std::string> expected{tc.latch};
    auto pulses = Repeat({"C 05", "C 04"}, 5);  // Vcc 5 V, Vpp on: strobe up, down
    expected.insert(expected.end(), pulses.begin(), pulses.end());
    EXPECT_EQ(Events(port_.Log(), from, to), expected);

    if (tc.type == 13) {
      std::vector<uint8_t> dataWrites;
      for (size_t i = from; i < to; ++i)
        if (port_.Log()[i].isWrite && port_.Log()[i].port == kBase)
          dataWrites.push_back(port_.Log()[i].value);
      // D2 low at the latch: the board drives the byte.
      EXPECT_EQ(dataWrites, (std::vector<uint8_t>{
                                0x04, 0x14, 0x16, 0x14, 0x44, 0x46, 0x44, 0x54, 0x56,
                                0x54, 0x35, 0x37, 0x35, 0x74, 0x76, 0x74, 0x54, 0x56,
                                0x54, 0x65, 0x67, 0x65, 0x04, 0x06, 0x04, 0x80, 0x00}));
    }
    // The byte never arrived, so the verify pass stops there.
    EXPECT_EQ(ResultMessage.substr(0, 36), "Program Verify Error @ Address  0ABC");
  }
}

TEST_F(RecordingTest, Flash40SignatureOfAt89c51CarriesBit4InTheHighAddress) {
  SelectDevice(0);
  ScriptStatus({0x1E, 0x51, 0xFF});
  DoSignature();
  const std::vector<std::string> expected{
      "L d=00 lo=00 hi=00 c=01", "C 06",        // VccOn: Vcc on, strobe cleared
      "L d=00 lo=00 hi=00 c=07",                // read-signature mode
      "L d=00 lo=30 hi=10 c=07", "IN",          //
      "L d=1E lo=31 hi=10 c=07", "IN",          // DataImage holds the last byte read
      "L d=51 lo=32 hi=10 c=07", "IN",          //
      "L d=00 lo=00 hi=00 c=01", "C 07", "C 07",  // ResetProgrammer
      "L d=00 lo=00 hi=00 c=81"};
  EXPECT_EQ(AllEvents(), expected);
  EXPECT_EQ(ResultMessage, "Signature Bytes Info For 89C51\rByte-1  = 1E\rByte-2  = 51\rByte-3  = FF");
}

TEST_F(RecordingTest, Flash40LockBit1OnAt89c55wdIsWrittenAt6V5) {
  SelectDevice(7);
  LockBitSelection = kLockBit1;
  DoLockBits();
  const std::vector<std::string> expected{
      "L d=00 lo=00 hi=00 c=01", "C 06", "ms500",  // VccOn
      "C 02", "ms150",                    // 6.5 V
      "L d=00 lo=00 hi=00 c=01", "ms150", // VppSelect12V
      "C 00", "ms300",                    // Vpp on
      "L d=00 lo=00 hi=00 c=7F",          // write lock bit 1
      "C 01", "100us", "C 00",            // strobe held about 100 us
      "C 04", "ms150",                    // back to 5 V
      "C 06", "ms150",                    // Vpp off
      "L d=00 lo=00 hi=00 c=01", "C 07", "C 07", "ms150", "L d=00 lo=00 hi=00 c=81", "ms200"};
  EXPECT_EQ(Events(port_.Log(), 0, port_.Log().size(), true), expected);
}

TEST_F(RecordingTest, At89s53LockBitsWriteFuseThenLockByte) {
  struct Case {
    uint16_t selection;
    std::string fuse, lock;  // the bytes written
  };
  for (const Case& tc : {Case{kLockBit1 | kLockBit3, "FF", "5F"}, Case{kIspFuse, "FE", "FF"}}) {
    SCOPED_TRACE(tc.selection);
    SetUp();
    SelectDevice(5);
    LockBitSelection = tc.selection;
    DoLockBits();
    const std::vector<std::string> expected{
        "L d=" + tc.fuse + " lo=00 hi=00 c=01", "C 06",  // VccOn with the fuse byte loaded
        "L d=" + tc.fuse + " lo=00 hi=00 c=01", "C 04",  // VppSelect12V, VppOn
        "L d=" + tc.fuse + " lo=00 hi=00 c=4F drive",    // write ISP fuse
        "C 05", "C 04", "C 06",                          // 10 ms pulse, Vpp off
        "C 04", "L d=" + tc.lock + " lo=00 hi=00 c=37 drive",  // Vpp on, write lock bits
        "C 05", "C 04", "C 06",                          // pulse, Vpp off
        "L d=00 lo=00 hi=00 c=01", "C 07", "C 07", "L d=00 lo=00 hi=00 c=81"};
    EXPECT_EQ(AllEvents(), expected);
  }
}

// Signature bytes at 0x30 and 0x31, then lock bits and fuse with the address
// lines still at 0x31, all with Vpp on.
TEST_F(RecordingTest, At89s53SignatureReadsLockBitsAndFuseAtTheLastAddress) {
  SelectDevice(5);
  ScriptStatus({0x1E, 0x53, 0xFA, 0xFF});
  DoSignature();
  const std::vector<std::string> expected{
      "L d=00 lo=00 hi=00 c=01", "C 06",  // VccOn
      "L d=00 lo=00 hi=00 c=01", "C 04",  // VppSelect12V, VppOn
      "L d=00 lo=00 hi=00 c=07",          // read signature
      "L d=00 lo=30 hi=00 c=07", "IN",
      "L d=1E lo=31 hi=00 c=07", "IN",
      "L d=53 lo=31 hi=00 c=1F", "IN",    // read lock bits
      "L d=FA lo=31 hi=00 c=5F", "IN",    // read ISP fuse
      "C 06",                             // Vpp off
      "L d=00 lo=00 hi=00 c=01", "C 07", "C 07", "L d=00 lo=00 hi=00 c=81"};
  EXPECT_EQ(AllEvents(), expected);
  EXPECT_EQ(ResultMessage,
            "Signature & Program Bits Info For 89S53\rByte-1          1E\rByte-2          53"
            "\rLock Bit-1    ON\rLock Bit-2    OFF\rLock Bit-3    ON\rISP Bit         OFF");
}

TEST_F(RecordingTest, Pin20SignatureReadsMirroredBytesAndAdvancesTheCounter) {
  SelectDevice(10);  // AT89C1051U: the AT89C1051's slot and heading
  // The board sees the device's 0x1E and 0x11 mirrored: 0x78 and 0x88.
  ScriptStatus({0x78, 0x88});
  DoSignature();
  const std::vector<std::string> expected{
      "L d=00 lo=00 hi=FE c=01", "C 06",  // VccOn
      "L d=00 lo=00 hi=FE c=01",          // read-signature mode 0x00
      "IN", "L d=1E lo=00 hi=FF c=01", "L d=1E lo=00 hi=FE c=01",
      "IN", "L d=11 lo=00 hi=FF c=01", "L d=11 lo=00 hi=FE c=01",
      "L d=00 lo=00 hi=00 c=01", "C 07", "C 07", "L d=00 lo=00 hi=00 c=81"};
  EXPECT_EQ(AllEvents(), expected);
  EXPECT_EQ(ResultMessage, "Signature Bytes Info For 89C1051\rByte-1  = 1E\rByte-2  = 11");
}

TEST_F(RecordingTest, Pin20ProgramShiftsTheByteOutMirrored) {
  SelectDevice(9);
  ProgramBuffer[0x100] = 0x12;
  DoProgram();
  const auto events = Events(port_.Log(), marks_.At(0x100), marks_.At(0x200));
  // 0x12 leaves as 0x48, one short strobe, then every byte advances the counter.
  std::vector<std::string> expected{"L d=48 lo=00 hi=FE c=1D drive", "C 05", "C 04",
                                    "L d=48 lo=00 hi=FF c=1D drive",
                                    "L d=48 lo=00 hi=FE c=1D drive"};
  auto advances = Repeat({"L d=FF lo=00 hi=FF c=1D drive", "L d=FF lo=00 hi=FE c=1D drive"}, 255);
  expected.insert(expected.end(), advances.begin(), advances.end());
  EXPECT_EQ(events, expected);
}

TEST_F(RecordingTest, OutOfRangeDeviceTypeTouchesNoPort) {
  DeviceType = 15;
  DeviceSize = 0x1000;
  LockBitSelection = kLockBit1;
  for (void (*dispatcher)() : {DoRead, DoBlankCheck, DoVerify, DoProgram, DoSignature, DoLockBits})
    EXPECT_THROW(dispatcher(), DeviceTypeError);
  EXPECT_TRUE(port_.Log().empty());
  try {
    SelectedSlot();
  } catch (const DeviceTypeError& e) {
    EXPECT_NE(std::string(e.what()).find("15"), std::string::npos) << e.what();
  }
}

using Steps = std::vector<std::vector<std::string>>;

std::vector<std::string> Join(const Steps& steps) {
  std::vector<std::string> out;
  for (const auto& step : steps) out.insert(out.end(), step.begin(), step.end());
  return out;
}

// With the images at 0 and Vpp at 12.0 V: the supply switches and the reset,
// each with its settle time.
const std::vector<std::string> kVccOn{"L d=00 lo=00 hi=00 c=01", "C 06", "ms500"};
const std::vector<std::string> kVppSelect12V{"L d=00 lo=00 hi=00 c=01", "ms150"};
const std::vector<std::string> kVppOff{"C 06", "ms150"};
const std::vector<std::string> kReset{"L d=00 lo=00 hi=00 c=01", "C 07", "C 07", "ms150",
                                      "L d=00 lo=00 hi=00 c=81", "ms200"};
// The same with a 500 ms wait after it.
const std::vector<std::string> kResetAndSettle{"L d=00 lo=00 hi=00 c=01", "C 07", "C 07",
                                               "ms150", "L d=00 lo=00 hi=00 c=81", "ms700"};

// A whole Write of a two-byte device (DeviceSize cut down; 0x12 then a 0xFF
// hole) that verifies clean, with lock bit 2 chosen: every supply switch,
// mode, pulse and wait in the order the program and lock-bit steps give, for
// every 40-pin flash device and one device of each other family.
TEST_F(RecordingTest, WriteRunsEveryStepInOrderWithItsWaits) {
  const auto strobe2ms = std::vector<std::string>{"C 05", "C 04", "ms2"};
  const std::vector<std::string> eprom{"C 05", "100us", "C 04", "50us"};  // one pulse
  struct Case {
    uint16_t type;
    std::vector<std::string> expected;
  };
  // AT89C52 and AT89C55: one held erase pulse, Vpp on from the erase to the
  // end of programming.
  const auto firstGroup = Join({kVccOn, kVppSelect12V,
      {"L d=00 lo=00 hi=00 c=17"}, {"C 04", "ms300"},     // chip erase, VppOn
      {"C 05", "ms10", "C 04"},                           // 10 ms erase pulse
      {"L d=00 lo=00 hi=00 c=6F"},                        // write code
      {"L d=12 lo=00 hi=00 c=6F drive"}, strobe2ms,       // byte 0; byte 1 is a hole
      kVppOff, {"L d=FF lo=00 hi=00 c=67"},               // read code
      {"L d=FF lo=00 hi=00 c=67", "IN", "L d=12 lo=01 hi=00 c=67", "IN"}, kReset,
      kVccOn, kVppSelect12V, {"C 04", "ms300"},           // lock bits
      {"L d=00 lo=00 hi=00 c=1F"}, strobe2ms, kVppOff, kReset});
  // The AT89C51 the same, with bit 4 of the high byte on every formed address.
  const auto at89c51 = Join({kVccOn, kVppSelect12V,
      {"L d=00 lo=00 hi=00 c=17"}, {"C 04", "ms300"}, {"C 05", "ms10", "C 04"},
      {"L d=00 lo=00 hi=00 c=6F"}, {"L d=12 lo=00 hi=10 c=6F drive"}, strobe2ms,
      kVppOff, {"L d=FF lo=00 hi=10 c=67"},
      {"L d=FF lo=00 hi=10 c=67", "IN", "L d=12 lo=01 hi=10 c=67", "IN"}, kReset,
      kVccOn, kVppSelect12V, {"C 04", "ms300"},
      {"L d=00 lo=00 hi=00 c=1F"}, strobe2ms, kVppOff, kReset});
  // AT89S51 and AT89S52: two erase passes, each reset and followed by 500 ms.
  const auto secondGroup = Join({kVccOn, kVppSelect12V,
      {"L d=00 lo=00 hi=00 c=17", "C 04", "ms300"},
      {"C 0C", "C 04", "ms150"}, kVppOff, kResetAndSettle,  // PulseSelect, 150 ms
      kVccOn, kVppSelect12V, {"L d=00 lo=00 hi=00 c=17", "C 04", "ms300"},
      {"C 0C", "C 04", "ms150"}, kVppOff, kResetAndSettle,
      kVccOn, kVppSelect12V, {"L d=00 lo=00 hi=00 c=6F", "C 04", "ms300"},
      {"L d=12 lo=00 hi=00 c=6F drive", "C 0C", "C 04", "50us"},
      {"C 06", "ms650"},                                    // VppOff, then 500 ms
      {"L d=FF lo=00 hi=00 c=63"},
      {"L d=FF lo=00 hi=00 c=63", "IN", "L d=12 lo=01 hi=00 c=63", "IN"}, kReset,
      kVccOn, kVppSelect12V, {"C 04", "ms300"},
      {"L d=00 lo=00 hi=00 c=1F", "C 0C", "C 04", "50us"}, kVppOff, kReset});
  // AT89C55WD and AT89C51RC: erase at 6.5 V, program at 5 V, lock at 6.5 V;
  // only the AT89C55WD waits 500 ms after each erase pass's reset.
  auto wide = [&](const std::vector<std::string>& erasePassReset) {
    return Join({kVccOn, kVppSelect12V, {"C 02", "ms150"},           // VccSelect6V5
        {"L d=00 lo=00 hi=00 c=17", "C 00", "ms300"}, {"C 08", "C 00", "ms150"},
        {"C 02", "ms150"}, erasePassReset,
        kVccOn, kVppSelect12V, {"C 02", "ms150"},
        {"L d=00 lo=00 hi=00 c=17", "C 00", "ms300"}, {"C 08", "C 00", "ms150"},
        {"C 02", "ms150"}, erasePassReset,
        kVccOn, kVppSelect12V, {"L d=00 lo=00 hi=00 c=6F", "C 04", "ms300"},
        {"L d=12 lo=00 hi=00 c=6F drive", "C 0C", "C 04", "100us"}, {"C 06", "ms650"},
        {"L d=FF lo=00 hi=00 c=63"},
        {"L d=FF lo=00 hi=00 c=63", "IN", "L d=12 lo=01 hi=00 c=63", "IN"}, kReset,
        kVccOn, {"C 02", "ms150"}, kVppSelect12V, {"C 00", "ms300"},
        {"L d=00 lo=00 hi=00 c=1F", "C 01", "100us", "C 00"},  // strobe held 100 us
        {"C 04", "ms150"}, kVppOff, kReset});                  // back to 5 V, VppOff
  };
  const Case cases[] = {
      {0, at89c51},
      {1, firstGroup},
      {2, firstGroup},
      {3, secondGroup},
      {4, secondGroup},
      {7, wide(kResetAndSettle)},
      {8, wide(kReset)},
      {5,  // AT89S53: Vpp on from power-up through the verify pass; fuse, then lock byte
       Join({kVccOn, kVppSelect12V, {"C 04", "ms300"},
             {"L d=00 lo=00 hi=00 c=17", "C 05", "ms10", "C 04"},
             {"L d=00 lo=00 hi=00 c=6F"}, {"L d=12 lo=00 hi=00 c=6F drive"}, strobe2ms,
             {"L d=FF lo=00 hi=00 c=67"},                        // read code, Vpp still on
             {"L d=FF lo=00 hi=00 c=67", "IN", "L d=12 lo=01 hi=00 c=67", "IN"},
             kVppOff, kReset,
             {"L d=FF lo=00 hi=00 c=01", "C 06", "ms500"},        // VccOn, fuse byte 0xFF
             {"L d=FF lo=00 hi=00 c=01", "ms150", "C 04", "ms300"},
             {"L d=FF lo=00 hi=00 c=4F drive", "C 05", "ms10", "C 04"}, kVppOff,
             {"C 04", "ms300", "L d=BF lo=00 hi=00 c=37 drive"}, strobe2ms, kVppOff,
             kReset})},
      {11,  // AT89C2051: counter advance after every byte, hole included
       Join({{"L d=00 lo=00 hi=00 c=81", "ms150"},                // VppSelect12V, Vcc off
             {"L d=00 lo=00 hi=FE c=01", "C 06", "ms500"},        // VccOn
             {"L d=00 lo=00 hi=FE c=03", "C 04", "ms300"},        // erase mode, then VppOn
             {"C 05", "ms10", "C 04"}, {"L d=00 lo=00 hi=FE c=1D"},
             {"L d=48 lo=00 hi=FE c=1D drive"}, strobe2ms,        // 0x12 mirrored
             {"L d=48 lo=00 hi=FF c=1D drive", "L d=48 lo=00 hi=FE c=1D drive"},
             {"L d=FF lo=00 hi=FF c=1D drive", "L d=FF lo=00 hi=FE c=1D drive"},
             {"C 06", "ms650", "C 06"},                          // VppOff, 500 ms, ClearStrobe
             {"L d=FF lo=00 hi=FE c=15"},
             {"IN", "L d=12 lo=00 hi=FF c=15", "L d=12 lo=00 hi=FE c=15"},
             {"IN", "L d=FF lo=00 hi=FF c=15", "L d=FF lo=00 hi=FE c=15"}, kReset,
             {"L d=00 lo=00 hi=00 c=81", "ms150"}, {"L d=00 lo=00 hi=FE c=01", "C 06", "ms500"},
             {"C 04", "ms300"}, {"L d=00 lo=00 hi=FE c=0B"}, strobe2ms, kVppOff, kReset})},
      {14,  // D87C52: 12.75 V, 5 pulses per byte, 25 per lock bit
       Join({kVccOn, {"L d=00 lo=00 hi=00 c=00", "ms150"}, {"C 04", "ms300"},
             {"L d=00 lo=00 hi=00 c=6E"}, {"L d=12 lo=00 hi=00 c=6E drive"},
             Repeat(eprom, 5), kVppOff, {"L d=12 lo=00 hi=00 c=66"},
             {"L d=12 lo=00 hi=00 c=66", "IN", "L d=12 lo=01 hi=00 c=66", "IN"},
             {"L d=00 lo=00 hi=00 c=00", "C 07", "C 07", "ms150", "L d=00 lo=00 hi=00 c=80",
              "ms200"},
             {"L d=00 lo=00 hi=00 c=00", "C 06", "ms500"}, {"L d=00 lo=00 hi=00 c=00", "ms150"},
             {"C 04", "ms300"}, {"L d=00 lo=00 hi=00 c=1E"}, Repeat(eprom, 25), kVppOff,
             {"L d=00 lo=00 hi=00 c=00", "C 07", "C 07", "ms150", "L d=00 lo=00 hi=00 c=80",
              "ms200"}})},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(DeviceTable[tc.type].name);
    SetUp();
    SelectDevice(tc.type);
    DeviceSize = 2;
    ProgramBuffer[0] = 0x12;
    LockBitSelection = kLockBit2;
    // The verify pass reads 0x12 (mirrored on the 20-pin socket), then 0xFF.
    ScriptStatus({static_cast<uint8_t>(tc.type == 11 ? 0x48 : 0x12)});
    port_.SetDefaultRead(kBase + 1, 0x00);
    DoProgram();
    EXPECT_EQ(ResultMessage, "OK");
    EXPECT_EQ(Events(port_.Log(), 0, port_.Log().size(), true), tc.expected);
  }
}

// A failing byte powers the AT89S53 down as a clean scan does: Vpp off, with
// its settle time, before the reset moves the mode lines.
TEST_F(RecordingTest, At89s53ScanTurnsVppOffBeforeTheResetOnTheFailurePathToo) {
  const auto scan = Join({kVccOn, kVppSelect12V, {"C 04", "ms300"},
                          {"L d=00 lo=00 hi=00 c=67"},
                          {"L d=00 lo=00 hi=00 c=67", "IN", "L d=FF lo=01 hi=00 c=67", "IN"}});
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    SetUp();
    SelectDevice(5);
    DeviceSize = 2;
    port_.SetDefaultRead(kBase + 1, 0x00);
    ScriptStatus({0xFF, static_cast<uint8_t>(fails ? 0x7F : 0xFF)});
    DoBlankCheck();
    EXPECT_EQ(ResultMessage, fails ? "Blank Check Error @ Address  0001\rData Read  =  7F" : "OK");
    EXPECT_EQ(Events(port_.Log(), 0, port_.Log().size(), true),
              Join({scan, kVppOff, kReset}));
  }
}

// The last address of a read, as the high address register carries it in
// each address form: bit 4 added, bit 14 kept on bit 6, or moved to bit 7.
TEST_F(RecordingTest, ReadSendsTheLastAddressInTheDevicesForm) {
  struct Case {
    uint16_t type;
    const char* latch;
  };
  for (const Case& tc : {Case{0, "lo=FF hi=1F c=67"}, Case{1, "lo=FF hi=1F c=67"},
                         Case{2, "lo=FF hi=4F c=67"}, Case{3, "lo=FF hi=0F c=63"},
                         Case{4, "lo=FF hi=1F c=63"},
                         Case{7, "lo=FF hi=8F c=63"}, Case{8, "lo=FF hi=BF c=63"},
                         Case{13, "lo=FF hi=1F c=67"}, Case{14, "lo=FF hi=1F c=67"}}) {
    SCOPED_TRACE(DeviceTable[tc.type].name);
    SetUp();
    SelectDevice(tc.type);
    DoRead();
    // ..., the last address, its input load, then the reset's four writes.
    const auto events = AllEvents();
    ASSERT_GE(events.size(), 6u);
    EXPECT_NE(events[events.size() - 6].find(tc.latch), std::string::npos)
        << events[events.size() - 6];
    EXPECT_EQ(events[events.size() - 5], "IN");
  }
}

}  // namespace
}  // namespace zantu
