// SPDX-License-Identifier: GPL-2.0-or-later
// The six device commands against the simulated board, their frame, their
// message boxes, and a port that cannot be opened.
#include <unistd.h>

#include "app/language.h"
#include "hw/port_backends.h"
#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::HexDataLine;
using test::kHexEndLine;
using test::MainWindowTest;

// A chip image of the given size with every byte 0xFF, the erased state the blank checks and reads
// below compare against.
std::vector<uint8_t> Erased(size_t size) { return std::vector<uint8_t>(size, 0xFF); }

// The chip holds 0x02 at address 0 and 0x5A at 0x0FFF, with FF everywhere else. After the read,
// the buffer, the grid and the checksum show those bytes, and the loaded file's name is gone from
// the globals and the status bar.
TEST_F(MainWindowTest, ReadShowsProgressReplacesBufferAndDropsTheFileName) {
  const std::string hex = Path("old.hex");
  WriteFile(hex, HexDataLine(0x0000, {0x11}) + kHexEndLine);
  std::vector<uint8_t> chip = Erased(0x1000);
  chip[0x0000] = 0x02;
  chip[0x0FFF] = 0x5A;
  sim::DefaultBoard().Socket().SetChipImage(0, chip);
  // Starting with a hex file loaded lets the test see the read drop it. The status line names the
  // file before the command.
  StartSimulated(0, 0, hex);
  ASSERT_EQ(Status(), " Hex File :  OLD.HEX");

  WatchFrame();
  window->cmdRead->click();

  EXPECT_GT(accesses, 0);
  EXPECT_TRUE(frame.statusBarHidden);
  EXPECT_TRUE(frame.labelsShown);
  EXPECT_TRUE(frame.waitCursor);
  EXPECT_EQ(frame.commandTexts, QStringList{"Reading"});
  EXPECT_EQ(window->lblAdres->text(), "0FFF");  // last page shown
  EXPECT_TRUE(FrameAtRest());

  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Data Reading Complete");
  EXPECT_EQ(messages.shown[0].caption, "  READ");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Information);
  EXPECT_EQ(ProgramBuffer[0x0FFF], 0x5A);
  EXPECT_EQ(Cell(1, 1), "02");
  // The checksum sums all 0x1000 bytes. 0xFFE bytes of FF give 0xFEE02, and 0x02 + 0x5A adds 0x5C,
  // for 0xFEE5E. Zero-padded to six upper-case digits, that is "0FEE5E".
  EXPECT_EQ(window->lblCSdata->text(), QString("%1").arg(0xFFE * 0xFF + 0x02 + 0x5A, 6, 16, QChar('0')).toUpper());
  EXPECT_TRUE(HexFilename.empty());
  EXPECT_EQ(FilePath, Path(""));
  EXPECT_EQ(Status(), "  Atmel 89 Series Flash Programmer");
}

// Each row places one unusual byte in the chip and one in the buffer, runs a command, and expects
// exactly one box with its text, caption and icon. The checksum label must be unchanged.
TEST_F(MainWindowTest, BlankCheckAndVerifyReports) {
  struct Case {
    const char* name;
    void (TfrmMain::*command)();
    uint16_t chipAddress;  // byte the chip holds out of the ordinary
    uint8_t chipByte;
    uint16_t bufferAddress;  // byte the buffer holds out of the ordinary
    uint8_t bufferByte;
    QString operation;
    QString text;
    QString caption;
    MsgIcon icon;
  } cases[] = {
      {"blank", &TfrmMain::cmdBlankChkClick, 0, 0xFF, 0, 0xFF, "Blank Checking", "Blank Check O.K", "  BLANK CHECK",
       MsgIcon::Information},
      {"not blank", &TfrmMain::cmdBlankChkClick, 0x0123, 0x5A, 0, 0xFF, "Blank Checking",
       "Blank Check Error @ Address  0123\rData Read  =  5A", "  BLANK CHECK", MsgIcon::Warning},
      {"same", &TfrmMain::cmdVerifyClick, 0x0400, 0x12, 0x0400, 0x12, "Verifying", "Verify OK", "  VERIFY",
       MsgIcon::Information},
      {"differs", &TfrmMain::cmdVerifyClick, 0, 0xFF, 0x07FF, 0x00, "Verifying",
       "Buffer Verify Error @ Address  07FF\rData Read  =  FF\rProg Data   =  00", "  VERIFY", MsgIcon::Warning},
  };
  // The rows that put FF at address 0 leave that side fully erased. The "same" row shows that a
  // buffer matching the chip verifies, so in "differs" the first mismatch reported is 07FF: read
  // FF, buffer 00.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Window, boxes and board are reset for every row, so no row sees the chip, lock bits or
    // messages of the one before.
    window.reset();
    messages.shown.clear();
    sim::DefaultBoard().Reset();
    std::vector<uint8_t> chip = Erased(0x1000);
    chip[c.chipAddress] = c.chipByte;
    sim::DefaultBoard().Socket().SetChipImage(0, chip);
    StartSimulated();
    ProgramBuffer[c.bufferAddress] = c.bufferByte;
    // Read after the buffer edit and before the command, so the last check measures only what the
    // command did to the label.
    const QString checksum = window->lblCSdata->text();

    WatchFrame();
    (window.get()->*c.command)();
    // While the command runs, the status bar is hidden, the progress labels are shown and the wait
    // cursor is set. FrameAtRest then checks that all of it was undone.
    EXPECT_TRUE(frame.statusBarHidden && frame.labelsShown && frame.waitCursor);
    EXPECT_EQ(frame.commandTexts, QStringList{c.operation});
    EXPECT_TRUE(FrameAtRest());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, c.text);
    EXPECT_EQ(messages.shown[0].caption, c.caption);
    EXPECT_EQ(messages.shown[0].icon, c.icon);
    EXPECT_EQ(window->lblCSdata->text(), checksum);  // the buffer is left alone
  }
}

// Devices 1 and 5 are written with bytes at 0x0000 and 0x1FFF, then read back from the simulated
// chip together with its lock bits.
TEST_F(MainWindowTest, WriteProgramsVerifiesAndReportsLockBits) {
  struct Case {
    const char* name;
    int device;
    QCheckBox* TfrmMain::*box;  // nullptr: no lock bits
    QString text;
    // In the ISP row the report still says lock bits were programmed, while the chip's lock bits
    // stay 0.
    uint8_t chipLockBits;
  } cases[] = {
      {"plain", 1, nullptr, "Programming/Verify OK", 0},
      {"lock bit 1", 1, &TfrmMain::chkLB1, "Programming/Verify OK\rLock Bits Programmed", 1},
      {"isp fuse only", 5, &TfrmMain::chkISP, "Programming/Verify OK\rLock Bits Programmed", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    messages.shown.clear();
    sim::DefaultBoard().Reset();
    StartSimulated(c.device);
    // Clicks the box the row names through the member pointer. Rows with nullptr leave every box
    // unticked.
    if (c.box) (window.get()->*c.box)->click();
    ProgramBuffer[0x0000] = 0x02;
    ProgramBuffer[0x1FFF] = 0xA5;

    WatchFrame();
    window->cmdWrite->click();
    // A write is framed twice, programming first and verifying second, in that order.
    EXPECT_EQ(frame.commandTexts, QStringList({"Programming", "Verifying"}));
    EXPECT_TRUE(frame.statusBarHidden && frame.labelsShown && frame.waitCursor);
    EXPECT_TRUE(FrameAtRest());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, c.text);
    EXPECT_EQ(messages.shown[0].caption, "  WRITE");
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Information);
    const std::vector<uint8_t> chip = sim::DefaultBoard().Socket().ChipMemory(static_cast<uint16_t>(c.device));
    EXPECT_EQ(chip[0x0000], 0x02);
    EXPECT_EQ(chip[0x1FFF], 0xA5);
    EXPECT_EQ(sim::DefaultBoard().Socket().ChipLockBits(static_cast<uint16_t>(c.device)), c.chipLockBits);
  }
}

TEST_F(MainWindowTest, WriteThatFailsToVerifyShowsTheReportWithTheStopIcon) {
  // Bit 0 of 0x0234 always reads 1, so programming 0x40 reads back as 0x40 | 0x01 = 0x41. That
  // mismatch is reported with the stop icon, and the ticked lock bit is left unprogrammed.
  sim::DefaultBoard().Socket().SetStuckBits(0, 0x0234, 0x01, 0x01);  // bit 0 reads 1 for ever
  StartSimulated();
  window->chkLB1->click();
  ProgramBuffer[0x0234] = 0x40;
  window->cmdWrite->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Program Verify Error @ Address  0234\rData Read  =  41\rProg Data   =  40");
  EXPECT_EQ(messages.shown[0].caption, "  WRITE");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
  EXPECT_EQ(sim::DefaultBoard().Socket().ChipLockBits(0), 0);  // a failed write programs no lock bits
  EXPECT_TRUE(FrameAtRest());
}

// The box must show exactly the text the signature sequence left in ResultMessage, and that text
// must not be empty.
TEST_F(MainWindowTest, SignatureShowsWhatTheSequenceComposed) {
  StartSimulated(4);
  WatchFrame();
  window->cmdSignature->click();
  EXPECT_GT(accesses, 0);
  EXPECT_FALSE(frame.waitCursor);  // no frame around a signature read
  EXPECT_FALSE(frame.labelsShown);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text.toStdString(), ResultMessage);
  EXPECT_FALSE(messages.shown[0].text.isEmpty());
  EXPECT_EQ(messages.shown[0].caption, "  SIGNATURE");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Information);
}

// An AT89S52 in the socket while the AT89S51 is selected: the report as the
// sequence composed it, then a question in the window's language; yes
// selects the device as the list would, no leaves the selection.
TEST_F(MainWindowTest, SignatureOfAnotherDeviceOffersToSelectIt) {
  // Both indices are looked up by name, so the test does not depend on the order of the device
  // list.
  const int s51 = FindDeviceType("AT89S51"), s52 = FindDeviceType("AT89S52");
  StartSimulated(s51);
  // The chip is inserted after start-up, so the selection stays on the AT89S51 while the socket
  // holds an AT89S52.
  sim::DefaultBoard().Socket().InsertChip(s52);

  // The queued answer is returned to the question box, so the first round declines the offer.
  messages.answers = {MsgAnswer::No};
  window->cmdSignature->click();
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].text,
            "Signature & Program Bits Info For 89S51\rByte-1         1E\rByte-2         52\rByte-3         06"
            "\rLock Bit-1    OFF\rLock Bit-2    OFF\rLock Bit-3    OFF");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Information);
  // The question uses the window's default Chinese. The English round below switches the language
  // only around its click.
  EXPECT_EQ(messages.shown[1].text, "芯片应答为 AT89S52，是否选择 AT89S52？");
  EXPECT_EQ(messages.shown[1].caption, "  SIGNATURE");
  EXPECT_EQ(messages.shown[1].icon, MsgIcon::Question);
  EXPECT_EQ(messages.shown[1].buttons, MsgButtons::YesNo);
  EXPECT_EQ(DeviceType, s51);
  EXPECT_EQ(window->cboType->currentIndex(), s51);

  // English is installed only for this click and Chinese is put back straight after, so later
  // boxes and later tests see the default again.
  ASSERT_TRUE(InstallLanguage(UiLanguage::English));
  messages.shown.clear();
  messages.answers = {MsgAnswer::Yes};
  window->cmdSignature->click();
  InstallLanguage(UiLanguage::Chinese);
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].text, "The chip answers as AT89S52. Select AT89S52?");
  EXPECT_EQ(DeviceType, s52);
  EXPECT_EQ(window->cboType->currentIndex(), s52);
  // Selecting the AT89S52 also resizes the buffer to 0x2000 bytes, giving a grid of 0x2000 / 16 =
  // 512 rows.
  EXPECT_EQ(DeviceSize, 0x2000);
  EXPECT_EQ(window->strGrid->model()->rowCount(), 0x2000 / 16);

  // The selected device itself answers: no question.
  messages.shown.clear();
  // The AT89S52 is now both selected and in the socket, so only the report appears.
  window->cmdSignature->click();
  EXPECT_EQ(messages.shown.size(), 1u);
  // Nothing answers (all FF): no question either.
  sim::DefaultBoard().Socket().SetChipPresent(false);
  messages.shown.clear();
  window->cmdSignature->click();
  EXPECT_EQ(messages.shown.size(), 1u);
}

// With no lock bit ticked, the command reports without a port access. With LB1 and LB2 ticked, it
// programs them under a wait cursor but keeps the status bar.
TEST_F(MainWindowTest, LockBitsCommand) {
  StartSimulated(0);
  WatchFrame();
  window->cmdLockBits->click();
  EXPECT_EQ(accesses, 0);  // nothing selected: the board is not touched
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "No Lock Bit is Selected");
  EXPECT_EQ(messages.shown[0].caption, "  LOCK BITS");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Information);

  window->chkLB1->click();
  window->chkLB2->click();
  WatchFrame();
  window->cmdLockBits->click();
  EXPECT_GT(accesses, 0);
  EXPECT_TRUE(frame.waitCursor);
  EXPECT_FALSE(frame.labelsShown);  // the status bar stays
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].text, "Lock Bits are Programmed");
  // LB1 is bit 0 and LB2 is bit 1, as the single lock-bit row of the write test shows, so the two
  // together give 0x03.
  EXPECT_EQ(sim::DefaultBoard().Socket().ChipLockBits(0), 0x03);
  EXPECT_TRUE(FrameAtRest());
}

// Five commands run against a backend that refuses to open. Each gives one stop box with the
// refusal text and leaves the frame as it found it.
TEST_F(MainWindowTest, PortThatCannotBeOpenedIsReportedAndTheFrameRestored) {
  const std::string hex = Path("kept.hex");
  WriteFile(hex, HexDataLine(0x0000, {0x42}) + kHexEndLine);
  StartSimulated(0, 0, hex);
  // The override comes after start-up, so the window starts cleanly on the simulated board and
  // only the commands meet the refusal.
  OverridePortBackend(&test::RefusingPortOps(), nullptr);
  for (QPushButton* command : {window->cmdRead, window->cmdWrite, window->cmdVerify, window->cmdBlankChk,
                               window->cmdSignature}) {
    SCOPED_TRACE(command->text().toStdString());
    messages.shown.clear();
    command->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, test::RefusedPortText());
    EXPECT_EQ(messages.shown[0].caption, kGeneralErrorCaption);
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
    EXPECT_TRUE(FrameAtRest());
  }
  // A read that never reached the board leaves the file current.
  EXPECT_EQ(HexFilename, hex);
  // The grid still shows the file's 0x42, so the buffer was not touched either.
  EXPECT_EQ(Cell(1, 1), "42");
}

// With both parport locations missing, LPT1 (0x378, that is 888) falls to direct I/O. The lock is
// held by this test process itself, so the box names gui_tests and this PID.
TEST_F(MainWindowTest, APortThatAnotherProgramDrivesIsNamedInThePortErrorBox) {
  SetParportLocations(Path("no-proc"), Path("no-dev/parport"));  // LPT1 goes to direct I/O
  HwLock other = TakePortLock(kLpt1Base);
  const QString inUse = QStringLiteral("LPT1 (0x378) is in use by gui_tests (PID %1); wait for it to finish. ")
                            .arg(getpid());
  WriteSettings(0, 0, kLpt1Base);
  Start();
  // The start-up open reports the lock first. A later read repeats it in a stop box and restores
  // the frame.
  ASSERT_FALSE(messages.shown.empty());
  EXPECT_TRUE(messages.shown[0].text.startsWith(inUse)) << messages.shown[0].text.toStdString();
  EXPECT_EQ(messages.shown[0].caption, kGeneralErrorCaption);
  messages.shown.clear();
  window->cmdRead->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.startsWith(inUse)) << messages.shown[0].text.toStdString();
  EXPECT_EQ(messages.shown[0].caption, kGeneralErrorCaption);
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
  EXPECT_TRUE(FrameAtRest());
  SetParportLocations("/proc/sys/dev/parport", "/dev/parport");
}

// The probe opens I/O base 0x3BC directly. If that works on this machine, the error cannot be
// produced and the test is skipped; otherwise the PortError is swallowed and the menu path must
// name the base.
TEST_F(MainWindowTest, Lpt3WithoutAParallelPortGivesTheClearError) {
  PortBase = kLpt3Base;
  try {
    OpenPort();
    ReleasePort();
    GTEST_SKIP() << "this machine can open I/O base 0x3BC";
  } catch (const PortError&) {
  }
  StartSimulated();
  window->mnuPortLPT3->trigger();
  window->cmdBlankChk->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_TRUE(messages.shown[0].text.contains("0x3BC")) << messages.shown[0].text.toStdString();
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
  EXPECT_TRUE(FrameAtRest());
}

// A rule the simulated board saw broken during a command (here Vpp switched
// on once with Vcc off, at the command's first port access) follows the
// report in a warning box; a clean command shows its report alone, also when
// a rule was broken before it.
void SwitchVppOnWithVccOff() {
  // The second write sets bit 1 again (0x05 to 0x07), so Vpp is on for just the one write in
  // between.
  sim::DefaultBoard().Write(kSimulatedPortBase + 2, 0x05);  // AUTOFEED low: Vpp on
  sim::DefaultBoard().Write(kSimulatedPortBase + 2, 0x07);
}

// The observer fires at the first port access of the blank check, so the rule is broken inside the
// command and its warning follows the report.
TEST_F(MainWindowTest, BrokenRulesFollowTheReportInAWarning) {
  StartSimulated(1);
  bool broken = false;
  SetPortObserver(
      [](void* ctx, bool, uint16_t, uint8_t, uint64_t) {
        bool& once = *static_cast<bool*>(ctx);
        // The flag makes it fire once, so exactly one violation is recorded, matching "1 rule
        // broken".
        if (once) return;
        once = true;
        SwitchVppOnWithVccOff();
      },
      &broken);
  window->cmdBlankChk->click();
  // Cleared before any ASSERT can return, so no observer is left pointing at the local flag.
  SetPortObserver(nullptr, nullptr);
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].text, "Blank Check O.K");
  EXPECT_EQ(messages.shown[1].caption, "  SIMULATED BOARD");
  EXPECT_EQ(messages.shown[1].icon, MsgIcon::Warning);
  EXPECT_TRUE(messages.shown[1].text.startsWith("The simulated board saw 1 rule broken:\r"))
      << messages.shown[1].text.toStdString();
  EXPECT_TRUE(messages.shown[1].text.endsWith(" µs: Vpp on while Vcc is off"))
      << messages.shown[1].text.toStdString();

  messages.shown.clear();
  // This rule is broken before the command starts, so the signature shows its report alone.
  SwitchVppOnWithVccOff();
  window->cmdSignature->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].caption, "  SIGNATURE");
}

}  // namespace
}  // namespace zantu
