// SPDX-License-Identifier: GPL-2.0-or-later
// Naming the chip in the socket from its signature, on the simulated board:
// each chip model answers only its own family's modes, so the test sees
// which sequence named it, and when Vpp rose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/detect.h"
#include "devices/dispatchers.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "hw/stop.h"
#include "model/device_table.h"
#include "model/result.h"
#include "sim/board.h"
#include "tests/devices/clean_state.h"

namespace zantu {
namespace {

class DetectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartClean();
    OverridePortBackend(&sim::BoardPortOps(), &board_);
    SetPortObserver(&DetectTest::Observe, this);
    DeviceType = kDeviceCount;  // nothing selected: the socket holds what the test inserts
    ResetProgrammer();
  }
  void TearDown() override {
    ClearStopRequest();
    SetPortObserver(nullptr, nullptr);
    EXPECT_FALSE(board_.VccIsOn());
    EXPECT_FALSE(board_.VppIsOn());
    OverridePortBackend(nullptr, nullptr);
  }

  // Vpp rises when the port's AUTOFEED line goes low.
  static void Observe(void* ctx, bool isWrite, uint16_t port, uint8_t value, uint64_t) {
    auto* self = static_cast<DetectTest*>(ctx);
    if (!isWrite || port != PortBase + 2) return;
    const bool vppOn = (value & kVppOff) == 0;
    if (vppOn && !self->vppOn_) self->vppRisesIn_.push_back(self->running_);
    self->vppOn_ = vppOn;
  }

  // As zantu-cli runs it: the rules broken by a sequence the chip does not
  // answer are a foreign chip's, and dropped; any other is kept.
  Detection Detect() {
    size_t before = 0;
    DetectHooks hooks;
    hooks.before = [&](const SignatureRead& read) {
      running_ = read.Name();
      before = board_.Violations().size();
    };
    hooks.after = [&](const SignatureRead& read) {
      running_.clear();
      if (!read.Answered()) board_.KeepFirstViolations(before);
    };
    return DetectChip(hooks);
  }

  sim::Board board_;
  bool vppOn_ = false;
  std::string running_;
  std::vector<std::string> vppRisesIn_;  // the sequence running at each rise
};

// Every chip of the table: the devices with identification bytes are named
// by their own sequence, the EPROMs are unknown with their bytes, and only
// an AT89S53-class chip ever sees Vpp, from the last sequence.
TEST_F(DetectTest, NamesEachChipAndRaisesVppOnlyToConfirmTheAT89S53Class) {
  for (int type = 0; type < kDeviceCount; ++type) {
    const DeviceRow& device = DeviceTable[type];
    SCOPED_TRACE(device.name);
    board_.Reset();
    board_.InsertChip(type);
    vppRisesIn_.clear();
    ResultMessage = "kept";

    const Detection detection = Detect();
    EXPECT_EQ(ResultMessage, "kept");
    EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
    const std::string report = DetectionReport(detection);
    if (device.signature.count == 0) {
      EXPECT_EQ(detection.verdict, DetectVerdict::Unknown);
      EXPECT_EQ(report, "unknown chip in the 40-pin socket: it answers 89 " +
                            std::string(type == FindDeviceType("D87C51") ? "58" : "59") +
                            " to the D87C51/D87C52 signature read, and the device table has "
                            "no device with these bytes\n");
    } else {
      EXPECT_EQ(detection.verdict, DetectVerdict::Named);
      EXPECT_EQ(detection.named, std::vector<int>{type});
      std::string bytes = SignatureText(device.signature);
      if (device.signature.count < 3) bytes.resize(bytes.size() - 2);  // no " -"
      EXPECT_EQ(report, std::string(device.name) + " (" + bytes + ") in the " + SocketName(device.socket) +
                            " socket\n");
    }

    const SignatureRead& last = detection.reads.back();
    ASSERT_TRUE(last.raisesVpp);
    EXPECT_EQ(last.ran, device.family == DeviceFamily::AT89S53);
    if (last.ran) {
      EXPECT_EQ(vppRisesIn_, std::vector<std::string>{last.Name()});
    } else {
      EXPECT_EQ(vppRisesIn_, std::vector<std::string>{});
      EXPECT_EQ(SignatureReadLine(last),
                "AT89S53/AT89S8252 signature read (40-pin, Vpp on): not run, no chip answered as one of "
                "them without Vpp");
    }
    for (const SignatureRead& read : detection.reads)
      EXPECT_TRUE(read.ran || read.raisesVpp) << read.Name();
  }
}

// One entry per distinct sequence, table order, the Vpp one last.
TEST_F(DetectTest, EachSignatureSequenceRunsOnce) {
  board_.InsertChip(FindDeviceType("AT89C2051"));
  const Detection detection = Detect();
  std::vector<std::string> lines;
  for (const SignatureRead& read : detection.reads) lines.push_back(SignatureReadLine(read));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "AT89C51 signature read (40-pin): FF FF FF",
                       "AT89C52/AT89C55 signature read (40-pin): FF FF FF",
                       "AT89S51/AT89S52/AT89C55WD/AT89C51RC signature read (40-pin): FF FF FF",
                       "AT89C1051/AT89C1051U/AT89C2051/AT89C4051 signature read (20-pin): 1E 21",
                       "D87C51/D87C52 signature read (40-pin): FF FF",
                       "AT89S53/AT89S8252 signature read (40-pin, Vpp on): not run, no chip answered as one "
                       "of them without Vpp",
                   }));
}

TEST_F(DetectTest, AnEmptySocketOrNoBoardAnswersNothing) {
  for (bool boardPresent : {true, false}) {
    SCOPED_TRACE(boardPresent ? "no chip" : "no board");
    board_.Reset();
    board_.InsertChip(FindDeviceType("AT89S53"));
    board_.SetChipPresent(!boardPresent);
    board_.SetBoardPresent(boardPresent);
    vppRisesIn_.clear();
    const Detection detection = Detect();
    EXPECT_EQ(detection.verdict, DetectVerdict::NoChip);
    EXPECT_EQ(DetectionReport(detection),
              "no chip answers in the socket (every signature read gives all FF or all 00)\n");
    EXPECT_TRUE(vppRisesIn_.empty());
    EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
  }
}

TEST_F(DetectTest, AStopEndsTheRunBetweenTwoSequencesWithTheBoardReset) {
  board_.InsertChip(FindDeviceType("AT89S53"));
  int ran = 0;
  DetectHooks hooks;
  hooks.after = [&](const SignatureRead&) {
    if (++ran == 2) RequestStop();
  };
  EXPECT_THROW(DetectChip(hooks), OperationStopped);
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(vppRisesIn_.empty());
}

TEST(DevicesAnswering, MatchesTheKnownBytesOnly) {
  struct Case {
    std::vector<uint8_t> read;
    std::vector<int> devices;
  } cases[] = {
      {{0x1E, 0x52, 0xFF}, {FindDeviceType("AT89C52")}},
      {{0x1E, 0x52, 0x06}, {FindDeviceType("AT89S52")}},
      {{0x1E, 0x53, 0xFF}, {FindDeviceType("AT89S53")}},  // its third byte is not known
      {{0x1E, 0x21}, {FindDeviceType("AT89C2051")}},
      {{0x1E, 0x52}, {}},  // fewer bytes than the AT89C52 knows
      {{0x89, 0x58}, {}},  // the EPROMs know none
      {{0xFF, 0xFF, 0xFF}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DevicesAnswering(c.read), c.devices) << int(c.read[1]);

  // Two devices that share their bytes are both named.
  auto row = [](const char* name, DeviceSignature signature) {
    return DeviceRow{name, 0x1000, 0, Socket::Pin40, DeviceFamily::Flash40, 0, signature};
  };
  const std::array<DeviceRow, 3> table = {
      row("A", {2, {0x1E, 0x11}}), row("B", {0, {}}), row("C", {3, {0x1E, 0x11, 0x06}})};
  EXPECT_EQ(DevicesAnswering(std::vector<uint8_t>{0x1E, 0x11, 0x06}, table), (std::vector<int>{0, 2}));
}

TEST(DetectionReport, NamesEveryDeviceThatAnswers) {
  Detection detection;
  SignatureRead read;
  read.devices = {FindDeviceType("AT89C1051"), FindDeviceType("AT89C1051U")};
  read.socket = Socket::Pin20;
  read.ran = true;
  read.count = 2;
  read.bytes = {0x1E, 0x11};
  detection.reads = {read};
  detection.named = read.devices;
  detection.verdict = DetectVerdict::Named;
  EXPECT_EQ(DetectionReport(detection),
            "AT89C1051 (1E 11) in the 20-pin socket\nAT89C1051U (1E 11) in the 20-pin socket\n");
}

}  // namespace
}  // namespace zantu
