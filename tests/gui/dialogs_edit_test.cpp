// SPDX-License-Identifier: GPL-2.0-or-later
// The edit and fill dialogs on their own: key filters, Enter, stepping with
// wrap-around, and every input error with its caption and icon.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/form_edit_buffer.h"
#include "app/dialogs/form_fill_buffer.h"
#include "dialogs_test_support.h"
#include "model/program_buffer.h"

namespace zantu {
namespace {

using test::MessageLog;

// Each test starts from a reset data model whose buffer is 4096 cells of 0xFF; the checksum checks
// below rely on a fresh buffer summing to 0x1000 * 0xFF.
class BufferDialogTest : public ::testing::Test {
 protected:
  // DeviceType is set before SetDeviceSize so the size applied is device 0's. BufferChanged is
  // cleared last so each test counts only its own stores.
  void SetUp() override {
    ResetDataModel();
    DeviceType = 0;  // AT89C51, 4 KB
    SetDeviceSize();
    BufferChanged = 0;
  }

  // Types into a field as a user would; Enter is Qt::Key_Return.
  static void Type(QLineEdit* field, const QString& text) { QTest::keyClicks(field, text); }
  static void Enter(QLineEdit* field) { QTest::keyClick(field, Qt::Key_Return); }
  // keyClicks inserts at the cursor, so the field is cleared first; otherwise the new text would
  // be added to what was there.
  static void Retype(QLineEdit* field, const QString& text) {
    field->clear();
    Type(field, text);
  }

  // Created with the fixture, so every message box raised during a test is recorded in `shown` and
  // answered without waiting.
  MessageLog messages;
};

// ---- edit dialog ----

TEST_F(BufferDialogTest, FieldsKeepOnlyHexDigitsUpperCasedAndCutToLength) {
  // Keys are filtered as typed: non-hex characters are dropped, letters upper-cased, and input
  // stops at the field's length.
  TfrmEditBuffer dialog;
  // Worked cases: "0g1z-f ." keeps 0, 1, f and gives "01F"; "abcdef" stops at four address digits,
  // "ABCD"; "x7e9" keeps two data digits, "7E".
  struct Case {
    QLineEdit* field;
    const char* typed;
    const char* kept;
  } cases[] = {
      {dialog.edtAdr, "0g1z-f .", "01F"},
      {dialog.edtAdr, "abcdef", "ABCD"},
      {dialog.edtData, "x7e9", "7E"},
  };
  for (const Case& c : cases) {
    // Cleared for each case because Type appends to what is already in the field.
    c.field->clear();
    Type(c.field, QString::fromLatin1(c.typed));
    EXPECT_EQ(c.field->text(), QString::fromLatin1(c.kept)) << c.typed;
  }
  // Editing keys such as Backspace still pass the filter: "123" becomes "12".
  dialog.edtAdr->setText(QStringLiteral("123"));
  QTest::keyClick(dialog.edtAdr, Qt::Key_Backspace);
  EXPECT_EQ(dialog.edtAdr->text(), QStringLiteral("12"));
  // A rejected key is dropped silently; it never raises a message box.
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(BufferDialogTest, EditAddressEnterThenDataEnterStoresAndWrapsToZero) {
  // A marker in cell 0 makes the wrap-around to address 0000 visible in the data field.
  ProgramBuffer[0] = 0x5A;
  TfrmEditBuffer dialog;
  dialog.edtAdr->setText(QStringLiteral("0000"));
  dialog.open();
  // "fff" is padded to four digits on Enter, and the data field shows that cell's erased byte.
  Retype(dialog.edtAdr, QStringLiteral("fff"));
  Enter(dialog.edtAdr);
  EXPECT_EQ(dialog.edtAdr->text(), QStringLiteral("0FFF"));
  EXPECT_EQ(dialog.edtData->text(), QStringLiteral("FF"));

  // 0x0FFF is the last cell of a 4 KB device, so storing there advances past the end and wraps to
  // 0000.
  Retype(dialog.edtData, QStringLiteral("12"));
  Enter(dialog.edtData);
  EXPECT_EQ(ProgramBuffer[0x0FFF], 0x12);
  EXPECT_EQ(BufferChanged, 1);
  EXPECT_EQ(dialog.edtAdr->text(), QStringLiteral("0000"));
  EXPECT_EQ(dialog.edtData->text(), QStringLiteral("5A"));
  // The next cell's byte comes up selected, so typing replaces it directly.
  EXPECT_EQ(dialog.edtData->selectedText(), QStringLiteral("5A"));
  // Enter stores and moves on; it never closes the edit dialog.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(messages.shown.empty());
}

// Inc and Dec wrap at both ends of the current device size, whatever the device.
TEST_F(BufferDialogTest, EditStepsWrapAtBothEndsOfEachDevice) {
  struct Case {
    uint16_t device;
    const char* from;
    bool up;
    const char* to;
  } cases[] = {
      {0, "0000", false, "0FFF"},   // 4 KB
      {0, "0FFF", true, "0000"},
      {0, "0010", false, "000F"},
      {9, "03FF", true, "0000"},    // 1 KB
      {8, "0000", false, "7FFF"},   // 32 KB
      {8, "7FFF", true, "0000"},
  };
  TfrmEditBuffer dialog;
  for (const Case& c : cases) {
    // Per case the device and its size change, so the buffer is erased and the change flag cleared
    // to measure only this step.
    DeviceType = c.device;
    SetDeviceSize();
    EraseWholeBuffer();
    BufferChanged = 0;
    dialog.edtAdr->setText(QString::fromLatin1(c.from));
    // FF matches the erased cell, so a step must not count as a store; this is what BufferChanged
    // == 0 checks.
    dialog.edtData->setText(QStringLiteral("FF"));
    (c.up ? dialog.sbtInc : dialog.sbtDec)->click();
    EXPECT_EQ(dialog.edtAdr->text(), QString::fromLatin1(c.to)) << c.device << " " << c.from;
    // The byte shown was already in the cell: nothing stored.
    EXPECT_EQ(BufferChanged, 0);
  }
  EXPECT_TRUE(messages.shown.empty());
}

// 0x1000 is one past the last cell of the 4 KB device, so Enter warns, closes the dialog and
// stores nothing.
TEST_F(BufferDialogTest, EditAddressOutOfRangeOnEnterWarnsAndCloses) {
  TfrmEditBuffer dialog;
  dialog.edtData->setText(QStringLiteral("00"));
  dialog.open();
  Retype(dialog.edtAdr, QStringLiteral("1000"));
  Enter(dialog.edtAdr);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, QStringLiteral("Error Address Out of Range"));
  EXPECT_EQ(messages.shown[0].caption, QStringLiteral("EDIT BUFFER"));
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Warning);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(ProgramBuffer[0], kErasedCell);
}

// Unlike a range error, a failed number conversion goes to the general error box with a Stop icon
// and keeps the dialog open.
TEST_F(BufferDialogTest, EditAddressThatIsNotANumberGoesToTheGeneralErrorBoxAndStaysOpen) {
  TfrmEditBuffer dialog;
  dialog.open();
  dialog.edtAdr->clear();
  Enter(dialog.edtAdr);
  // A pasted text is not filtered by the keys; the conversion still fails.
  dialog.edtAdr->setText(QStringLiteral("1 2"));
  Enter(dialog.edtAdr);
  ASSERT_EQ(messages.shown.size(), 2u);
  // The text converted is the field prefixed with '$', so an empty field reports just '$'.
  EXPECT_EQ(messages.shown[0].text, QStringLiteral("'$' is not a valid integer value"));
  EXPECT_EQ(messages.shown[1].text, QStringLiteral("'$1 2' is not a valid integer value"));
  EXPECT_EQ(messages.shown[0].caption, QString::fromLatin1(kGeneralErrorCaption));
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
  EXPECT_TRUE(dialog.isVisible());
}

// With a step button, an empty field of either kind reports as bad hex data rather than a failed
// conversion, and an out-of-range address warns.
TEST_F(BufferDialogTest, EditStepWithBadInputReportsAndChangesNothing) {
  struct Case {
    const char* address;
    const char* data;
    const char* message;
    MsgIcon icon;
  } cases[] = {
      {"0010", "", "Invalid Hex Data Input", MsgIcon::Stop},
      {"", "12", "Invalid Hex Data Input", MsgIcon::Stop},
      {"1000", "12", "Error Address Out of Range", MsgIcon::Warning},
  };
  TfrmEditBuffer dialog;
  dialog.open();
  for (const Case& c : cases) {
    for (QToolButton* button : {dialog.sbtInc, dialog.sbtDec}) {
      // Cleared on each click so the size check covers this click alone.
      messages.shown.clear();
      dialog.edtAdr->setText(QString::fromLatin1(c.address));
      dialog.edtData->setText(QString::fromLatin1(c.data));
      button->click();
      ASSERT_EQ(messages.shown.size(), 1u) << c.address << "/" << c.data;
      EXPECT_EQ(messages.shown[0].text, QString::fromLatin1(c.message));
      EXPECT_EQ(messages.shown[0].caption, QStringLiteral("EDIT BUFFER"));
      EXPECT_EQ(messages.shown[0].icon, c.icon);
      // A rejected step leaves the address where it was.
      EXPECT_EQ(dialog.edtAdr->text(), QString::fromLatin1(c.address));
    }
  }
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(BufferChanged, 0);
  // Six failed clicks leave the buffer as erased: 4096 cells of 0xFF.
  EXPECT_EQ(BufferChecksum(), 0x1000u * 0xFF);
}

// OK always closes and accepts, even after an error box; it stores only when the byte differs from
// the cell.
TEST_F(BufferDialogTest, EditOkStoresOnlyAChangedByteAndAlwaysCloses) {
  struct Case {
    const char* address;
    const char* data;
    uint8_t changed;
    const char* message;  // nullptr: none
  } cases[] = {
      {"0FFF", "00", 1, nullptr},
      {"0010", "FF", 0, nullptr},  // the cell already holds it
      {"1000", "00", 0, "Error Address Out of Range"},
      {"0010", "", 0, "Invalid Hex Data Input"},
  };
  // Worked first case: 0x0FFF set to 00 lowers the erased checksum by 0xFF, giving 0x1000 * 0xFF -
  // 0xFF.
  TfrmEditBuffer dialog;
  for (const Case& c : cases) {
    // Erased per case because the first case stores a byte.
    EraseWholeBuffer();
    BufferChanged = 0;
    messages.shown.clear();
    dialog.edtAdr->setText(QString::fromLatin1(c.address));
    dialog.edtData->setText(QString::fromLatin1(c.data));
    // Reopened each time because the previous OK closed the dialog.
    dialog.open();
    dialog.btnOK->click();
    EXPECT_FALSE(dialog.isVisible()) << c.address;
    // Accepted even when the input was rejected: errors do not turn OK into a cancel.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(BufferChanged, c.changed) << c.address;
    EXPECT_EQ(BufferChecksum(), 0x1000u * 0xFF - (c.changed ? 0xFF : 0));
    EXPECT_EQ(messages.Texts(), c.message ? QStringList{QString::fromLatin1(c.message)} : QStringList{});
  }
}

// ---- fill dialog ----

TEST_F(BufferDialogTest, FillStoresTheWholeRangeInclusiveAndNothingElse) {
  // Both ends are inclusive: 0x0100..0x01FF is 0x100 cells, leaving 0xF00 erased cells, which is
  // the checksum checked below.
  TfrmFillBuffer dialog;
  dialog.edtStart->setText(QStringLiteral("0100"));
  dialog.edtEnd->setText(QStringLiteral("01FF"));
  dialog.edtData->setText(QStringLiteral("3C"));
  dialog.open();
  dialog.btnOK->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(BufferChanged, 1);
  // The cells on either side of the range stay erased.
  EXPECT_EQ(ProgramBuffer[0x00FF], kErasedCell);
  EXPECT_EQ(ProgramBuffer[0x0100], 0x3C);
  EXPECT_EQ(ProgramBuffer[0x01FF], 0x3C);
  EXPECT_EQ(ProgramBuffer[0x0200], kErasedCell);
  EXPECT_EQ(BufferChecksum(), 0xF00u * 0xFF + 0x100u * 0x3C);
  EXPECT_TRUE(messages.shown.empty());
}

// Every rejection closes the fill dialog with one box captioned FILL BUFFER; range problems warn,
// bad hex stops.
TEST_F(BufferDialogTest, FillRejectsBadInputStoresNothingAndCloses) {
  struct Case {
    const char* start;
    const char* end;
    const char* data;
    const char* message;
    MsgIcon icon;
  } cases[] = {
      {"0100", "00FF", "00", "Error End Address less than Start Address", MsgIcon::Warning},
      {"0F00", "1000", "00", "Error Address Out of Range", MsgIcon::Warning},
      {"1000", "1000", "00", "Error Address Out of Range", MsgIcon::Warning},
      {"0000", "0FFF", "", "Invalid Hex Data Input", MsgIcon::Stop},
      {"", "0FFF", "00", "Invalid Hex Data Input", MsgIcon::Stop},
      // The order of the ends is checked before the range.
      {"2000", "1000", "00", "Error End Address less than Start Address", MsgIcon::Warning},
  };
  // In the "1000".."1000" case the start equals the end, yet both lie past 0x0FFF, so the range
  // check still fails.
  TfrmFillBuffer dialog;
  for (const Case& c : cases) {
    messages.shown.clear();
    dialog.edtStart->setText(QString::fromLatin1(c.start));
    dialog.edtEnd->setText(QString::fromLatin1(c.end));
    dialog.edtData->setText(QString::fromLatin1(c.data));
    // Reopened per case since OK closed it.
    dialog.open();
    dialog.btnOK->click();
    EXPECT_FALSE(dialog.isVisible()) << c.start << "-" << c.end;
    ASSERT_EQ(messages.shown.size(), 1u) << c.start << "-" << c.end;
    EXPECT_EQ(messages.shown[0].text, QString::fromLatin1(c.message));
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("FILL BUFFER"));
    EXPECT_EQ(messages.shown[0].icon, c.icon);
  }
  // After all six rejections nothing was ever stored.
  EXPECT_EQ(BufferChanged, 0);
  EXPECT_EQ(BufferChecksum(), 0x1000u * 0xFF);
}

// In the fill dialog Enter neither stores nor closes, and the carriage return typed inside "a\r5"
// is dropped, leaving "A5".
TEST_F(BufferDialogTest, FillDiscardsEnterAndCancelStoresNothing) {
  TfrmFillBuffer dialog;
  dialog.edtStart->setText(QStringLiteral("0000"));
  dialog.edtEnd->setText(QStringLiteral("0FFF"));
  dialog.edtData->clear();
  dialog.open();
  Type(dialog.edtData, QStringLiteral("a\r5"));
  Enter(dialog.edtData);
  EXPECT_EQ(dialog.edtData->text(), QStringLiteral("A5"));
  EXPECT_TRUE(dialog.isVisible());
  // Cancel closes with Rejected and leaves the buffer erased.
  dialog.btnCancel->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_EQ(BufferChanged, 0);
  EXPECT_EQ(BufferChecksum(), 0x1000u * 0xFF);
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace zantu
