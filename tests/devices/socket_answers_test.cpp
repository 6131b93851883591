// SPDX-License-Identifier: GPL-2.0-or-later
// What the socket answers decides what a run may do: nothing answering (an
// empty socket, or no board with the status line stuck either way) is no
// chip; a signature off only in its programming-voltage byte is another chip
// that wants another Vpp; and an erase whose blank check then fails is a
// failed erase.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devices/detect.h"
#include "devices/dispatchers.h"
#include "devices/operations.h"
#include "devices/signature_check.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "model/device_table.h"
#include "model/result.h"
#include "sim/board.h"
#include "tests/devices/clean_state.h"

namespace zantu {
namespace {

void NoteVppOn(void* ctx, bool isWrite, uint16_t port, uint8_t value, uint64_t) {
  if (isWrite && port == PortBase + 2 && !(value & kVppOff)) *static_cast<bool*>(ctx) = true;
}

class SocketAnswers : public ::testing::Test {
 protected:
  void SetUp() override { OverridePortBackend(&sim::BoardPortOps(), &board_); }
  void TearDown() override { OverridePortBackend(nullptr, nullptr); }
  void Fresh(const char* device) {
    board_.Reset();
    StartClean();
    SelectDevice(static_cast<uint16_t>(FindDeviceType(device)));
    ResetProgrammer();
  }
  sim::Board board_;
};

TEST_F(SocketAnswers, NothingAnsweringIsNoChipWhetherTheLinesReadAllFFOrAll00) {
  struct Socket {
    const char* what;
    std::function<void(sim::Board&)> set;
    const char* bytes;  // every byte read
  };
  const Socket sockets[] = {
      {"empty socket", [](sim::Board& b) { b.Socket().SetChipPresent(false); }, "FF"},
      {"no board, status line low", [](sim::Board& b) { b.SetBoardPresent(false, false); }, "FF"},
      {"no board, status line stuck high", [](sim::Board& b) { b.SetBoardPresent(false, true); }, "00"},
  };
  for (const char* device : {"AT89C52", "AT89S52", "AT89S53", "AT89C2051", "D87C51"}) {
    for (const Socket& socket : sockets) {
      SCOPED_TRACE(std::string(device) + ", " + socket.what);
      Fresh(device);
      socket.set(board_);
      const SignatureCheck check = CheckSocketSignature();
      EXPECT_EQ(check.verdict, SocketVerdict::NoChip) << check.read;
      EXPECT_EQ(check.read.substr(0, 2), socket.bytes);

      const Detection detection = DetectChip();
      EXPECT_EQ(detection.verdict, DetectVerdict::NoChip);
      EXPECT_NE(DetectionReport(detection).find("no chip answers in the socket"), std::string::npos);
    }
  }
}

// Same maker, same part number byte; the third byte names the programming
// voltage. The check must compare it, or the wrong Vpp goes on the chip.
TEST_F(SocketAnswers, ASignatureOffOnlyInItsVoltageByteIsAnotherChip) {
  struct Case {
    const char* selected;
    const char* inSocket;
    const char* read;
    const char* expected;
  };
  for (const Case& c : {Case{"AT89S51", "AT89C51RC", "1E 51 07", "1E 51 06"},
                        Case{"AT89C51RC", "AT89S51", "1E 51 06", "1E 51 07"}}) {
    SCOPED_TRACE(c.selected);
    Fresh(c.selected);
    board_.Socket().InsertChip(FindDeviceType(c.inSocket));
    bool vppRose = false;
    AddPortObserver(NoteVppOn, &vppRose, true);
    const SignatureCheck check = CheckSocketSignature();
    RemovePortObserver(NoteVppOn, &vppRose);
    EXPECT_EQ(check.verdict, SocketVerdict::Mismatch);
    EXPECT_EQ(check.read, c.read);
    EXPECT_EQ(check.expected, c.expected);
    EXPECT_FALSE(vppRose) << "the check itself raises no Vpp";
  }
}

TEST_F(SocketAnswers, AnEraseWhoseBlankCheckFailsReportsTheFailure) {
  for (const char* device : {"AT89C52", "AT89S52", "AT89S53", "AT89C2051"}) {
    SCOPED_TRACE(device);
    Fresh(device);
    board_.Socket().SetStuckBits(DeviceType, 0x0123, 0x10, 0x00);  // a bit the erase cannot set
    RowOf(Operation::Erase).dispatcher();
    EXPECT_EQ(ResultMessage, "Blank Check Error @ Address  0123\rData Read  =  EF");
    const OperationReport report = ReportAfter(RowOf(Operation::Erase));
    EXPECT_FALSE(report.passed);
    EXPECT_EQ(report.text, ResultMessage);
    EXPECT_TRUE(board_.Violations().empty()) << board_.Violations().front();
  }
}

}  // namespace
}  // namespace zantu
