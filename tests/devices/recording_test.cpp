// Exact port traffic of short cases, through the recording backend. The
// data-port writes are decoded back into the latched register bytes
// ("L d=12 lo=BC hi=1A c=6E drive") and input loads ("IN"), interleaved with
// the control-port writes ("C 05"), so each expectation reads like the
// sequence it pins.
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

// Decodes log entries [from, to) of the board's data and control ports.
std::vector<std::string> Events(const std::vector<RecordingPort::Access>& log, size_t from,
                                size_t to) {
  std::vector<std::string> events;
  uint8_t previous = 0, d = 0, lo = 0, hi = 0, c = 0;
  for (size_t i = from; i < to; ++i) {
    const auto& access = log[i];
    if (!access.isWrite) continue;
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
    for (uint8_t byte : bytes)
      for (int k = 7; k >= 0; --k) {
        const uint8_t status = (byte >> k) & 1 ? 0x00 : 0x80;
        port_.ScriptReads(kBase + 1, {status, status, status});
      }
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
      "L d=00 lo=00 hi=00 c=01", "C 06",  // VccOn
      "C 02",                             // 6.5 V
      "L d=00 lo=00 hi=00 c=01",          // VppSelect12V
      "C 00",                             // Vpp on
      "L d=00 lo=00 hi=00 c=7F",          // write lock bit 1
      "C 01", "C 00",                     // strobe held about 100 us
      "C 04",                             // back to 5 V
      "C 06",                             // Vpp off
      "L d=00 lo=00 hi=00 c=01", "C 07", "C 07", "L d=00 lo=00 hi=00 c=81"};
  EXPECT_EQ(AllEvents(), expected);
}

TEST_F(RecordingTest, At89s53LockBitsWriteFuseThenLockByte) {
  SelectDevice(5);
  LockBitSelection = kLockBit1 | kLockBit3;
  DoLockBits();
  const std::vector<std::string> expected{
      "L d=FF lo=00 hi=00 c=01", "C 06",      // VccOn with the fuse byte loaded
      "L d=FF lo=00 hi=00 c=01", "C 04",      // VppSelect12V, VppOn
      "L d=FF lo=00 hi=00 c=4F drive",        // write ISP fuse: 0xFF, ISP not chosen
      "C 05", "C 04", "C 06",                 // 10 ms pulse, Vpp off
      "C 04", "L d=5F lo=00 hi=00 c=37 drive",  // Vpp on, write lock bits LB1+LB3
      "C 05", "C 04", "C 06",                 // pulse, Vpp off
      "L d=00 lo=00 hi=00 c=01", "C 07", "C 07", "L d=00 lo=00 hi=00 c=81"};
  EXPECT_EQ(AllEvents(), expected);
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

}  // namespace
}  // namespace zantu
