// SPDX-License-Identifier: GPL-2.0-or-later
// The Edit menu's buffer commands and the voltage command, run from a main
// window with the dialogs created as the program creates them.
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_edit_buffer.h"
#include "app/dialogs/form_fill_buffer.h"
#include "app/dialogs/form_volt_set.h"
#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::WhenShown;

// Buffer commands on a simulated AT89C51. The dialogs are created as the program creates them, and
// a current file name is set so that each test can check whether a command keeps that name or
// drops it.
class BufferCommandsTest : public test::MainWindowTest {
 protected:
  // The messages from starting up are cleared, so each test sees only the boxes its command shows.
  void SetUp() override {
    MainWindowTest::SetUp();
    StartSimulated(0);  // AT89C51, 4 KB, erased buffer
    CreateDialogs(window.get());
    messages.shown.clear();
    // A current file, as if it had been loaded.
    HexFilename = Path("prog.hex");
    window->UpdateHexFilename();
    window->ShowChecksum();
  }

  QString Checksum() const { return window->lblCSdata->text(); }
  // True only while the name is still set and the status bar still shows it in capitals.
  bool FileNameKept() const { return !HexFilename.empty() && Status().contains(QLatin1String("PROG.HEX")); }
  static void Enter(QLineEdit* field) { QTest::keyClick(field, Qt::Key_Return); }
  // Typing key by key, rather than calling setText, lets the field's own key handling see each
  // character.
  static void Retype(QLineEdit* field, const char* text) {
    field->clear();
    QTest::keyClicks(field, QString::fromLatin1(text));
  }
};

TEST_F(BufferCommandsTest, ClearAnsweredNoChangesNothing) {
  ProgramBuffer[5] = 0x12;
  window->ShowChecksum();
  const QString before = Checksum();
  // Answering No leaves everything unchanged: one question, then the same byte, checksum and file
  // name.
  messages.answers = {MsgAnswer::No};
  window->mnuEditClrBufferClick();
  ASSERT_EQ(messages.shown.size(), 1u);
  const MessageRequest& ask = messages.shown[0];
  EXPECT_EQ(ask.text, QStringLiteral("Clear Data Buffer"));
  EXPECT_EQ(ask.caption, QStringLiteral("  CLEAR BUFFER"));
  EXPECT_EQ(ask.icon, MsgIcon::Question);
  EXPECT_EQ(ask.buttons, MsgButtons::YesNo);
  EXPECT_TRUE(ask.defaultNo);
  EXPECT_EQ(ProgramBuffer[5], 0x12);
  EXPECT_EQ(Checksum(), before);
  EXPECT_TRUE(FileNameKept());
}

TEST_F(BufferCommandsTest, ClearAnsweredYesErasesAndDropsTheFileName) {
  ProgramBuffer[5] = 0x12;
  // 1000 lies past the 4 KB device, so clearing leaves it alone.
  ProgramBuffer[0x1000] = 0x34;  // beyond the device: not the command's business
  FilePath = "/elsewhere/";      // GetFilePath takes the dropped file's directory
  messages.answers = {MsgAnswer::Yes};
  window->mnuEditClrBufferClick();
  EXPECT_EQ(ProgramBuffer[5], kErasedCell);
  EXPECT_EQ(ProgramBuffer[0x1000], 0x34);
  // 4096 erased bytes of FF sum to 4096 × 255 = 0xFF000, shown in six digits as 0FF000.
  EXPECT_EQ(Checksum(), QStringLiteral("0FF000"));
  EXPECT_TRUE(HexFilename.empty());
  // Dropping the file name moves FilePath to that file's directory, replacing the value set
  // before.
  EXPECT_EQ(FilePath, DirectoryPart(Path("prog.hex")));
  EXPECT_NE(FilePath, "/elsewhere/");
  EXPECT_EQ(Status(), QStringLiteral("  Atmel 89 Series Flash Programmer"));
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].text, QStringLiteral("Data Buffer Cleared"));
  EXPECT_EQ(messages.shown[1].caption, QStringLiteral("  CLEAR BUFFER"));
  EXPECT_EQ(messages.shown[1].icon, MsgIcon::Information);
}

TEST_F(BufferCommandsTest, EditThatChangesTheSumDropsTheFileNameSilently) {
  ProgramBuffer[0] = 0xA5;
  ScrollToEnd();  // the grid shows 0FFF before the edit
  ASSERT_EQ(Cell(256, 16), QStringLiteral("FF"));
  QString openedWith;
  WhenShown(frmEditBuffer, [&] {
    openedWith = frmEditBuffer->edtAdr->text() + QLatin1Char('/') + frmEditBuffer->edtData->text();
    Retype(frmEditBuffer->edtAdr, "0FFF");
    Enter(frmEditBuffer->edtAdr);
    Retype(frmEditBuffer->edtData, "12");
    Enter(frmEditBuffer->edtData);
    frmEditBuffer->btnOK->click();
  });
  window->mnuEditEdtBufferClick();
  // The dialog opens at 0000 and shows the byte stored there, A5.
  EXPECT_EQ(openedWith, QStringLiteral("0000/A5"));
  EXPECT_EQ(ProgramBuffer[0x0FFF], 0x12);
  EXPECT_EQ(ProgramBuffer[0], 0xA5);
  EXPECT_EQ(Checksum(), HexDigits(BufferChecksum(), 6));
  // 0xFF000 minus 0x5A (FF to A5 at 0000) minus 0xED (FF to 12 at 0FFF) gives 0xFEEB9.
  EXPECT_EQ(Checksum(), QStringLiteral("0FEEB9"));
  EXPECT_TRUE(HexFilename.empty());
  EXPECT_EQ(Cell(256, 16), QStringLiteral("12"));  // row of 0FF0, last column
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BufferCommandsTest, EditsThatCancelOutKeepTheFileName) {
  WhenShown(frmEditBuffer, [&] {
    frmEditBuffer->edtData->setText(QStringLiteral("00"));
    // The byte at 0000 goes to 00 and back to FF. BufferChanged records the edit, but the sum
    // returns to 0FF000, so the file name stays.
    frmEditBuffer->sbtInc->click();  // 0000 := 00, now at 0001
    frmEditBuffer->sbtDec->click();  // back at 0000
    frmEditBuffer->edtData->setText(QStringLiteral("FF"));
    frmEditBuffer->btnOK->click();   // 0000 := FF again
  });
  window->mnuEditEdtBufferClick();
  EXPECT_EQ(BufferChanged, 1);
  EXPECT_EQ(Checksum(), QStringLiteral("0FF000"));
  EXPECT_TRUE(FileNameKept());
}

TEST_F(BufferCommandsTest, FillOpensWithTheWholeDeviceAndReportsEvenWhenTheSumStays) {
  QStringList openedWith;
  WhenShown(frmFillBuffer, [&] {
    openedWith << frmFillBuffer->edtStart->text() << frmFillBuffer->edtEnd->text()
               << frmFillBuffer->edtData->text();
    frmFillBuffer->btnOK->click();  // FF over an erased buffer
  });
  window->mnuEditFillBufferClick();
  // The fields start with the device's whole range, 0000 to 0FFF, and the erased value FF.
  EXPECT_EQ(openedWith, (QStringList{"0000", "0FFF", "FF"}));
  EXPECT_TRUE(FileNameKept());
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, QStringLiteral("Data Buffer Filled"));
  EXPECT_EQ(messages.shown[0].caption, QStringLiteral("  FILL BUFFER"));
  // "Filled" is reported even though filling FF over FF changes nothing, and this box carries no
  // icon.
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::None);
}

TEST_F(BufferCommandsTest, FillThatChangesTheSumDropsTheFileName) {
  WhenShown(frmFillBuffer, [&] {
    frmFillBuffer->edtEnd->setText(QStringLiteral("000F"));
    frmFillBuffer->edtData->setText(QStringLiteral("00"));
    frmFillBuffer->btnOK->click();
  });
  window->mnuEditFillBufferClick();
  // Sixteen bytes from FF to 00 take 16 × 255 = 0xFF0 off 0xFF000, leaving 0xFE010.
  EXPECT_EQ(Checksum(), QStringLiteral("0FE010"));
  EXPECT_TRUE(HexFilename.empty());
  EXPECT_EQ(Cell(1, 1), QStringLiteral("00"));
  EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Data Buffer Filled")});
}

TEST_F(BufferCommandsTest, FillWithAnErrorOrCancelledReportsNoFill) {
  WhenShown(frmFillBuffer, [&] {
    frmFillBuffer->edtStart->setText(QStringLiteral("0100"));
    frmFillBuffer->edtEnd->setText(QStringLiteral("00FF"));
    frmFillBuffer->btnOK->click();
  });
  window->mnuEditFillBufferClick();
  // With the end below the start, only the error box is shown, with no "Filled" report. Cancelling
  // shows nothing.
  EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Error End Address less than Start Address")});

  messages.shown.clear();
  WhenShown(frmFillBuffer, [&] { frmFillBuffer->btnCancel->click(); });
  window->mnuEditFillBufferClick();
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(Checksum(), QStringLiteral("0FF000"));
  EXPECT_TRUE(FileNameKept());
}

TEST_F(BufferCommandsTest, ClosingTheVoltageDialogLeavesBothSuppliesOffAtFiveVolts) {
  RecordingPort port;
  ScopedPortBackend use(port);
  WhenShown(frmVoltSet, [&] {
    // Both supplies are switched on before the log is cleared, so the log holds only the steps
    // Escape causes.
    QTest::mouseClick(frmVoltSet->rgVccItems->button(2), Qt::LeftButton);  // 6.5 V on
    QTest::mouseClick(frmVoltSet->rgVppItems->button(2), Qt::LeftButton);  // 12.75 V on
    port.ClearLog();
    QTest::keyClick(frmVoltSet, Qt::Key_Escape);
  });
  window->mnuVoltSetClick();
  EXPECT_FALSE(frmVoltSet->isVisible());
  // Control: bit 2 (5 V) set, then the chain with Vcc off, then bit 1 (Vpp off).
  using test::BoardEvent;
  EXPECT_EQ(test::BoardEvents(port), (std::vector<BoardEvent>{{'C', 0x04}, {'S', 0x80}, {'C', 0x06}}));
  // The Vpp level keeps the dialog's last choice.
  EXPECT_EQ(SupplyImage & 0x01, 0);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BufferCommandsTest, VoltageCommandWithAPortThatCannotBeOpenedReportsItOnce) {
  // Every port open is refused. Showing the dialog, both choices and the closing steps together
  // must still give one box.
  OverridePortBackend(&test::RefusingPortOps(), nullptr);
  int vcc = -2;
  int vpp = -2;
  WhenShown(frmVoltSet, [&] {
    QTest::mouseClick(frmVoltSet->rgVccItems->button(2), Qt::LeftButton);
    QTest::mouseClick(frmVoltSet->rgVppItems->button(1), Qt::LeftButton);
    vcc = frmVoltSet->rgVccItems->checkedId();
    vpp = frmVoltSet->rgVppItems->checkedId();
    QTest::keyClick(frmVoltSet, Qt::Key_Escape);
  });
  window->mnuVoltSetClick();  // showing, two choices and the closing steps: one box
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, test::RefusedPortText());
  EXPECT_EQ(messages.shown[0].caption, QString::fromLatin1(kGeneralErrorCaption));
  // The switching failed, so both radio groups stay at their first entry.
  EXPECT_EQ(vcc, 0);  // nothing was switched on
  EXPECT_EQ(vpp, 0);
}

// A window manager may leave no window active when a message box and the
// dialog under it close together; the window that opened the dialog takes
// the activation back, so its menu keys work without a click.
TEST_F(BufferCommandsTest, MainWindowIsActiveAgainAfterAnErrorInsideADialog) {
  // Each dialog with its data field, its OK button and the menu command that opens it, run through
  // the same steps below.
  struct Case {
    const char* name;
    QDialog* dialog;
    QLineEdit* data;
    QPushButton* ok;
    void (TfrmMain::*command)();
  } cases[] = {
      {"fill", frmFillBuffer, frmFillBuffer->edtData, frmFillBuffer->btnOK, &TfrmMain::mnuEditFillBufferClick},
      {"edit", frmEditBuffer, frmEditBuffer->edtData, frmEditBuffer->btnOK, &TfrmMain::mnuEditEdtBufferClick},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    WhenShown(c.dialog, [&] {
      c.data->clear();
      // Leaves no window active, as a window manager may when the message box and the dialog close
      // together.
      QApplication::setActiveWindow(nullptr);
      c.ok->click();  // "Invalid Hex Data Input", and the dialog closes
    });
    (window.get()->*c.command)();
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Invalid Hex Data Input")});
    // Activation arrives through events, so the test waits for it instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == window.get(); }, 1000));
  }
}

}  // namespace
}  // namespace zantu
