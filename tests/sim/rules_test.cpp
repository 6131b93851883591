// SPDX-License-Identifier: GPL-2.0-or-later
// Each rule a real chip would punish: the board lists it, and the chip does
// what it would (here: its memory stays as it was).
#include <gtest/gtest.h>

#include <functional>

#include "sim_fixture.h"

namespace zantu::sim {
namespace {

// Breaks one rule per case on a chip holding 0xFF everywhere except 0x33 at 0x11, then expects the
// rule's violation to be listed and the chip to have done what a real one would. WriteByteWith
// enters write code mode 0x6E, presents 0x00 at address 0x10, calls the given pulse, waits 2 ms
// and clears ProgramModeFlag, so cases can vary only how the byte is strobed. The at10 field holds
// what 0x10 should read afterwards: 0xFF where the write had no effect, 0x00 or 0x0F where the
// chip still took a byte. Every case starts from a reset board, registers and timer and a cleared
// violation list.
class RuleTest : public SimTest {
 public:
  void WriteByteWith(std::function<void()> pulse) {
    Mode(0x6E);
    Present(0x10, 0x00, 0x00);
    pulse();
    DelayMs(2);
    ProgramModeFlag = 0;
  }
};

TEST_F(RuleTest, EachViolationIsListedAndHasNoEffect) {
  struct Case {
    const char* name;
    uint16_t type;
    std::function<void(RuleTest&)> run;
    const char* reason;
    uint8_t at10 = 0xFF;  // what address 0x10 holds afterwards
  };
  const Case cases[] = {
      {"read with Vcc off", kAT89C52, [](RuleTest& t) { t.Mode(0x66); ShiftInData(); },
       "data read with Vcc off"},
      {"pulse without Vpp", kAT89C52,
       [](RuleTest& t) { VccOn(); t.WriteByteWith(PulseStrobe); }, "program pulse without Vpp"},
      {"pulse in a read mode", kAT89C52,
       [](RuleTest& t) {
         VccOn();
         t.Vpp12V();
         t.Mode(0x66);
         PulseStrobe();
       },
       "outside a write mode"},
      {"short erase", kAT89C52,
       [](RuleTest& t) {
         VccOn();
         t.Vpp12V();
         t.Mode(0x16);
         t.StrobePulse(5);
       },
       "shorter than the 10000 µs the AT89C52 needs"},
      {"Vpp not settled", kAT89C52,
       [](RuleTest& t) {
         VccOn();
         VppSelect12V();
         // Vpp is switched on by writing the control port directly and the pulse follows at once,
         // so it comes before Vpp has settled.
         PortControlImage &= ~kVppOff;
         PortWrite(PortBase + 2, static_cast<uint8_t>(PortControlImage));
         t.WriteByteWith(PulseStrobe);
       },
       "before Vpp settled"},
      {"12.75 V on flash", kAT89C52,
       [](RuleTest& t) {
         VccOn();
         VppSelect12V75();
         VppOn();
         t.WriteByteWith(PulseStrobe);
       },
       "12.75 V Vpp on a flash chip", 0x00},  // it programs, under stress
      {"data contention", kAT89C52,
       [](RuleTest& t) {
         VccOn();
         // Driving data while in a read mode puts the programmer and the chip on the data lines
         // together.
         ProgramModeFlag = 1;
         t.Mode(0x66);
       },
       "drives the data lines while the chip drives them"},
      {"data contention from Vpp on", kAT89S53,
       [](RuleTest& t) {
         VccOn();
         ProgramModeFlag = 1;
         t.Mode(0x66);  // the chip answers only once Vpp is on
         VppOn();
       },
       "drives the data lines while the chip drives them"},
      {"Vpp before Vcc", kAT89C52, [](RuleTest&) { VppOn(); }, "Vpp on while Vcc is off"},
      {"lines into an unpowered chip", kAT89C52,
       [](RuleTest& t) { t.ReadAt(0x55, 0x00); }, "driven high into the chip with Vcc off"},
      {"EPROM at 12 V", kD87C52,
       [](RuleTest& t) {
         VccOn();
         t.Vpp12V();
         // Five pulses are enough for an EPROM byte at 12.75 V; here the voltage alone breaks the
         // rule.
         t.WriteByteWith([&t] { t.EpromPulses(5); });
       },
       "needs 12.75 V"},
      {"erase at 5 V", kAT89C55WD,
       [](RuleTest& t) {
         VccOn();
         t.Vpp12V();
         t.Mode(0x16);
         PulseSelect();
         DelayMs(150);
       },
       "erases only at 6.5 V"},
      {"erase cut short", kAT89S52,
       [](RuleTest& t) {
         VccOn();
         t.Vpp12V();
         t.Mode(0x16);
         PulseSelect();
         // Vpp drops 20 ms into the erase, well before the 150 ms a full pass is given.
         DelayMs(20);
         VppOff();
       },
       "Vpp switched off during the chip erase cycle"},
      {"pulse inside the write cycle", kAT89C52,
       [](RuleTest& t) {
         VccOn();
         t.Vpp12V();
         t.Mode(0x6E);
         t.Present(0x10, 0x00, 0x0F);
         PulseStrobe();
         // The second byte is strobed without the 2 ms wait, inside the first byte's write cycle,
         // so only 0x0F at 0x10 takes and 0x11 keeps 0x33.
         t.Present(0x11, 0x00, 0x00);
         PulseStrobe();
         DelayMs(2);
       },
       "program pulse during the write code cycle", 0x0F},  // only the first byte takes
      {"one erase pass of two", kAT89S52,
       [](RuleTest& t) {
         VccOn();
         t.Vpp12V();
         t.Mode(0x16);
         PulseSelect();
         DelayMs(150);
         VppOff();
         // Powering down and waiting 500 ms counts one erase pass; the AT89S52 needs two, so the
         // write that follows breaks the rule, though 0x00 still lands on the 0xFF cell.
         ResetProgrammer();
         DelayMs(500);
         VccOn();
         t.Vpp12V();
         t.Mode(0x6E);
         t.Present(0x10, 0x00, 0x00);
         PulseSelect();
         Delay50us();
         ProgramModeFlag = 0;
       },
       "write code at address 0x0010 after 1 of the 2 erase passes the AT89S52 needs; its "
       "memory was not erased", 0x00},
      {"write without data", kAT89C52,
       [](RuleTest& t) {
         VccOn();
         t.Vpp12V();
         t.Mode(0x6E);
         // Nothing was presented, so the pulse comes with the data lines undriven.
         PulseStrobe();
         DelayMs(2);
       },
       "data lines not driven"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case resets everything, so neither violations nor chip memory from the previous case
    // carry over.
    board.Reset();
    ResetRegisterImages();
    ResetTimerState();
    TimerInit();
    ResetProgrammer();
    Select(c.type);
    // Sized to the selected device so the image matches each chip's memory.
    std::vector<uint8_t> image(DeviceSize, 0xFF);
    image[0x11] = 0x33;
    board.Socket().SetChipImage(c.type, image);
    board.ClearViolations();
    c.run(*this);
    ResetProgrammer();
    EXPECT_TRUE(HasViolation(c.reason)) << AllViolations();
    std::vector<uint8_t> memory = board.Socket().ChipMemory(c.type);
    EXPECT_EQ(memory[0x10], c.at10);
    EXPECT_EQ(memory[0x11], 0x33) << "nothing erased";
  }
}

TEST_F(RuleTest, AFloodOfViolationsIsCapped) {
  Select(kAT89C52);
  Mode(0x66);
  // With Vcc never on, each ShiftInData is a data-read-with-Vcc-off violation; 1100 of them exceed
  // the 1000 the board lists before its closing marker.
  for (int i = 0; i < 1100; ++i) ShiftInData();
  ASSERT_EQ(board.Violations().size(), 1001u);
  EXPECT_EQ(board.Violations().back(), "further violations not listed");
  board.ClearViolations();
  EXPECT_TRUE(board.Violations().empty());
}

}  // namespace
}  // namespace zantu::sim
