// SPDX-License-Identifier: GPL-2.0-or-later
// Every test gets a fresh board of its own behind the real port layer (at
// PortBase 0), start-up register images and a timer taken over by TimerInit.
// The helpers drive a chip through its mode codes with the hardware link's
// operations, the way any sequence would.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/core_state.h"
#include "devices/dispatchers.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "hw/supply.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "sim/board.h"

namespace zantu::sim {

enum : uint16_t {
  kAT89C51 = 0, kAT89C52 = 1, kAT89C55 = 2, kAT89S51 = 3, kAT89S52 = 4, kAT89S53 = 5,
  kAT89S8252 = 6, kAT89C55WD = 7, kAT89C51RC = 8, kAT89C1051 = 9, kAT89C1051U = 10,
  kAT89C2051 = 11, kAT89C4051 = 12, kD87C51 = 13, kD87C52 = 14,
};

class SimTest : public ::testing::Test {
 public:
  SimTest() {
    ResetCoreState();
    PortBase = kSimulatedPortBase;
    OverridePortBackend(&BoardPortOps(), &board);
    TimerInit();
    ResetProgrammer();  // start-up leaves the board idle
  }
  ~SimTest() override { OverridePortBackend(nullptr, nullptr); }

  void Select(uint16_t type) {
    DeviceType = type;
    SetDeviceSize();
  }

  void Mode(uint8_t code) {
    ControlImage = code;
    ShiftOutRegisters();
  }
  void Address(uint16_t low, uint16_t high) {
    AddrLowImage = low;
    AddrHighImage = high;
  }
  // One byte in the current read mode.
  uint8_t ReadAt(uint16_t low, uint16_t high) {
    Address(low, high);
    ShiftOutRegisters();
    ShiftInData();
    return static_cast<uint8_t>(DataImage);
  }
  // Latches address and data driven onto the chip, ready for a pulse.
  void Present(uint16_t low, uint16_t high, uint8_t data) {
    Address(low, high);
    DataImage = data;
    ProgramModeFlag = 1;
    ShiftOutRegisters();
  }
  void StrobePulse(uint16_t ms) {
    SetStrobe();
    DelayMs(ms);
    ClearStrobe();
  }
  void EpromPulses(int n) {
    for (int i = 0; i < n; ++i) {
      SetStrobe();
      Delay100us();
      ClearStrobe();
      Delay50us();
    }
  }
  void Vpp12V() {
    VppSelect12V();
    VppOn();
  }

  std::string AllViolations() const {
    std::string all;
    for (const std::string& v : board.Violations()) all += v + "\n";
    return all;
  }
  bool HasViolation(const std::string& part) const {
    return AllViolations().find(part) != std::string::npos;
  }

  Board board;
};

}  // namespace zantu::sim
