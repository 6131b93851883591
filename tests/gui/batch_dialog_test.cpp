// SPDX-License-Identifier: GPL-2.0-or-later
// File -> Batch Program on the simulated board, driven from the keyboard:
// chips one after another into the table with their colours and serials, a
// chip stopped with Escape, and a serial the buffer has no room for.
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include "app/dialogs/form_batch.h"
#include "devices/batch.h"
#include "main_window_fixture.h"

namespace zantu::test {
namespace {

// Runs File -> Batch Program against the simulated board through the main window fixture, with
// dialog actions queued to run inside the modal loop.
class BatchDialogTest : public MainWindowTest {
 protected:
  // Writes a one-record hex file holding four bytes at 0000 and starts an AT89C2051 on the
  // simulated board with that file loaded. Clearing the messages afterwards leaves only those the
  // test itself causes.
  void StartWithFile() {
    WriteFile(Path("fw.hex"), HexDataLine(0, {0x02, 0x00, 0x30, 0x5A}) + kHexEndLine);
    StartSimulated(FindDeviceType("AT89C2051"), 0, Path("fw.hex"));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    messages.shown.clear();
  }

  // Opens the dialog from the File menu and runs `act` in it.
  void InDialog(const std::function<void(TfrmBatch*)>& act) {
    QAction* item = window->findChild<QAction*>(QStringLiteral("mnuFileBatch"));
    ASSERT_NE(item, nullptr);
    bool ran = false;
    // trigger() blocks in the dialog's own event loop, so this zero-delay timer fires only once
    // that loop runs. It rejects the dialog if `act` left it open, so that trigger() can return.
    // ASSERT_NE here leaves only the lambda, which is why `ran` is checked after the trigger.
    QTimer::singleShot(0, window.get(), [&] {
      auto* dialog = qobject_cast<TfrmBatch*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      ran = true;
      act(dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    item->trigger();
    EXPECT_TRUE(ran);
  }

  // Reads every row's text in one column. It expects an item in each cell.
  static QStringList Column(const QTableWidget* table, int column) {
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row) cells << table->item(row, column)->text();
    return cells;
  }
};

TEST_F(BatchDialogTest, EnterProgramsEachChipIntoTheTableAndAFailedChipDoesNotEndTheBatch) {
  StartWithFile();
  // Answers the file chooser that the log field's browse button opens.
  fileAnswers.push_back(QString::fromStdString(Path("tray.csv")));
  InDialog([&](TfrmBatch* dialog) {
    EXPECT_TRUE(dialog->cmdNextChip->isDefault());
    QApplication::setActiveWindow(dialog);  // offscreen, the main window may keep it
    ASSERT_TRUE(QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 1000));
    QTest::keyClick(dialog, Qt::Key_L, Qt::AltModifier);  // the log field, then its browse button
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog->cmdLogFile);
    QTest::keyClick(dialog->cmdLogFile, Qt::Key_Space);
    EXPECT_EQ(dialog->edtLog->text().toStdString(), Path("tray.csv"));
    QTest::keyClick(dialog, Qt::Key_N, Qt::AltModifier);
    // A two-byte serial at 07FE that starts at 1000. The saved layout below writes it out in full
    // as 0x07FE:2:1000:1:le.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0x7FE:2:1000"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The second chip fails but does not end the batch. Its serial 1001 is not used up: the third
    // chip gets 1001 again, so NEXT is 1002.
    sim::DefaultBoard().SetBoardPresent(false);  // nothing answers for the second chip
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    sim::DefaultBoard().SetBoardPresent(true);
    // Key_Enter, as well as Return, starts the next chip.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);

    const QTableWidget* table = dialog->tblChips;
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(Column(table, 0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(Column(table, 3), QStringList({"1000", "1001", "1001"}));
    EXPECT_EQ(table->item(1, 5)->text(), "No chip answers in the socket (signature FF FF)");
    // Rows 0 and 2 were programmed and share a background; the failed row 1 has a different one.
    EXPECT_EQ(table->item(0, 0)->background(), table->item(2, 5)->background());
    EXPECT_NE(table->item(0, 0)->background(), table->item(1, 0)->background());
    EXPECT_EQ(dialog->lblSummary->text(), "3 chips: 2 programmed, 1 failed");
    EXPECT_FALSE(dialog->edtSerial->isEnabled()) << "the settings stay as the batch began";
    EXPECT_FALSE(sim::DefaultBoard().VccIsOn());
    EXPECT_FALSE(sim::DefaultBoard().VppIsOn());

    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
  });
  EXPECT_EQ(messages.Texts(), QStringList());
  std::istringstream log(ReadFile(Path("tray.csv")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  // One line more than the three chips.
  EXPECT_EQ(lines.size(), 4u);
  EXPECT_EQ(ReadFile(Path("tray.csv.serial")), "ZANTU BATCH SERIAL 1\r\nLAYOUT 0x07FE:2:1000:1:le\r\nNEXT 1002\r\n");
  // After the batch, the buffer holds the file's contents again at the serial's address.
  EXPECT_EQ(ProgramBuffer[0x7FE], kErasedCell) << "the buffer keeps the file, not the last chip's serial";
}

TEST_F(BatchDialogTest, EscapeStopsTheChipInProgressAndTheDialogStaysForTheNext) {
  StartWithFile();
  sim::DefaultBoard().SetRealtime(false);
  InDialog([&](TfrmBatch* dialog) {
    // Escape a while into the chip, as a person would press it.
    int seen = 0;
    // Counts port accesses during the chip. On the 20000th it queues an Escape to the modal
    // dialog, so the key arrives through the event loop while programming runs, not from inside
    // the port call.
    SetPortObserver(
        [](void* ctx, bool, uint16_t, uint8_t, uint64_t) {
          auto* seenCount = static_cast<int*>(ctx);
          if (++*seenCount == 20000)
            QMetaObject::invokeMethod(
                qApp, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); },
                Qt::QueuedConnection);
        },
        &seen);
    QTest::keyClick(dialog, Qt::Key_Return);
    // Removed before the next chip so that the chip is not interrupted again and `seen` is no
    // longer referenced.
    SetPortObserver(nullptr, nullptr);
    ASSERT_EQ(dialog->tblChips->rowCount(), 1);
    EXPECT_EQ(dialog->tblChips->item(0, 1)->text(), QString::fromUtf8("已停止"));
    EXPECT_TRUE(dialog->tblChips->item(0, 5)->text().startsWith("Interrupted"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->lblSummary->text(), "1 chip: 0 programmed, 0 failed, 1 stopped");

    // After a stop the dialog takes the next chip straight away, and that chip programs normally.
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_EQ(dialog->tblChips->rowCount(), 2);
    EXPECT_EQ(dialog->tblChips->item(1, 1)->text(), QString::fromUtf8("已编程"));
  });
}

TEST_F(BatchDialogTest, ASerialOverTheBuffersBytesIsRefusedBeforeAnyChip) {
  StartWithFile();
  InDialog([&](TfrmBatch* dialog) {
    dialog->edtLog->setText(QString::fromStdString(Path("tray.csv")));
    // Two bytes at 0002 cover 0002 to 0003, inside the four bytes the file puts at 0000. The batch
    // is therefore refused before any chip, and no log file is created.
    dialog->edtSerial->setText(QStringLiteral("0x0002:2:1"));
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_EQ(dialog->tblChips->rowCount(), 0);
    EXPECT_TRUE(dialog->edtSerial->isEnabled());
  });
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Warning);
  EXPECT_TRUE(messages.shown[0].text.startsWith("the serial's bytes 0002 to 0003 overlap")) << messages.shown[0].text.toStdString();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("tray.csv"))));
}

}  // namespace
}  // namespace zantu::test
