// SPDX-License-Identifier: GPL-2.0-or-later
// The main window under the keyboard and at its designed sizes: where focus
// starts and how Tab moves it, the grid's eight whole rows, the device list's
// item height, the port menu's marks, and start-up problems held back until
// the splash has gone.
#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <cerrno>

#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_splash.h"
#include "hw/port_backends.h"
#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::MainWindowTest;

TEST_F(MainWindowTest, KeyboardStartsOnOpenFileAndTheGridIsOneTabStop) {
  StartSimulated(8);  // AT89C51RC: 2048 rows of 16 cells to walk through cell by cell
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EXPECT_EQ(QApplication::focusWidget(), window->cmdOpenFile);

  TfrmMain& w = *window;
  struct Press {
    const char* what;
    QWidget* from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QWidget* to;
  } presses[] = {
      {"Tab from the device list", w.cboType, Qt::Key_Tab, Qt::NoModifier, w.strGrid},
      {"Tab", w.strGrid, Qt::Key_Tab, Qt::NoModifier, w.fraProgBits},
      {"Shift+Tab", w.strGrid, Qt::Key_Backtab, Qt::ShiftModifier, w.cboType},
      {"Ctrl+Tab", w.strGrid, Qt::Key_Tab, Qt::ControlModifier, w.fraProgBits},
      {"Ctrl+Shift+Tab", w.strGrid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, w.cboType},
      {"Shift+Tab from the lock-bit panel", w.fraProgBits, Qt::Key_Backtab, Qt::ShiftModifier, w.strGrid},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.what);
    p.from->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), p.from);
    // A cell in the middle, with neighbours on every side to step to.
    w.strGrid->setCurrentIndex(w.strGrid->model()->index(3, 7));
    const int type = w.cboType->currentIndex();
    QTest::keyClick(p.from, p.key, p.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), p.to);
    EXPECT_EQ(w.cboType->currentIndex(), type);
  }
}

// The panel is one tab stop; there the arrow keys move a visible mark over
// the enabled boxes (round at the ends) and Space toggles the marked one.
TEST_F(MainWindowTest, LockBitsChosenByKeyboardAlone) {
  StartSimulated(0);  // AT89C51: lock bits 1 to 3, no ISP fuse
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  TfrmMain& w = *window;
  ASSERT_FALSE(w.chkISP->isEnabled());
  w.strGrid->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(w.strGrid, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), w.fraProgBits);
  const QImage focused = w.fraProgBits->grab().toImage();

  struct Press {
    Qt::Key key;
    QCheckBox* marked;  // after the key
  } presses[] = {
      {Qt::Key_Space, w.chkLB1}, {Qt::Key_Down, w.chkLB2}, {Qt::Key_Right, w.chkLB3},
      {Qt::Key_Down, w.chkLB1},  // past the disabled ISP fuse, round to the top
      {Qt::Key_Up, w.chkLB3},    {Qt::Key_Space, w.chkLB3}, {Qt::Key_Left, w.chkLB2},
  };
  EXPECT_EQ(w.fraProgBits->MarkedBox(), w.chkLB1);
  QImage previous = focused;
  for (const Press& p : presses) {
    SCOPED_TRACE(::testing::Message() << "key " << p.key);
    QTest::keyClick(w.fraProgBits, p.key);
    EXPECT_EQ(w.fraProgBits->MarkedBox(), p.marked);
    EXPECT_EQ(QApplication::focusWidget(), w.fraProgBits);
    const QImage now = w.fraProgBits->grab().toImage();
    if (p.key != Qt::Key_Space) {
      EXPECT_NE(now, previous);  // the mark is seen to move
    }
    previous = now;
  }
  EXPECT_TRUE(w.chkLB1->isChecked());
  EXPECT_FALSE(w.chkLB2->isChecked());
  EXPECT_TRUE(w.chkLB3->isChecked());
  EXPECT_EQ(LockBitSelection, kLockBit1 | kLockBit3);

  // Without the focus no mark: the panel looks as it did before it had it.
  w.cmdOpenFile->setFocus(Qt::OtherFocusReason);
  const QImage unfocused = w.fraProgBits->grab().toImage();
  w.fraProgBits->setFocus(Qt::OtherFocusReason);
  EXPECT_NE(w.fraProgBits->grab().toImage(), unfocused);

  // Tab leaves the panel in one step, onto no box.
  QTest::keyClick(w.fraProgBits, Qt::Key_Tab);
  QWidget* next = QApplication::focusWidget();
  EXPECT_NE(next, w.fraProgBits);
  EXPECT_EQ(qobject_cast<QCheckBox*>(next), nullptr);
}

TEST_F(MainWindowTest, GridShowsEightWholeRowsWithNoStripBeforeTheScrollBar) {
  StartSimulated(8);
  QTableView* grid = window->strGrid;
  const QWidget* view = grid->viewport();
  // 18 px cells plus their line.
  EXPECT_EQ(grid->rowHeight(0), 19);
  EXPECT_EQ(grid->columnWidth(0), 19);
  EXPECT_EQ(grid->horizontalHeader()->height(), 19);
  EXPECT_GE(grid->verticalHeader()->width(), 37);

  // The view holds eight rows and sixteen columns exactly, and meets the
  // scroll bar and the lower frame edge without a gap.
  EXPECT_EQ(view->height(), 8 * grid->rowHeight(0));
  EXPECT_EQ(view->width(), 16 * grid->columnWidth(0));
  const QPoint viewEnd = view->mapTo(grid, QPoint(view->width(), view->height()));
  EXPECT_EQ(grid->verticalScrollBar()->mapTo(grid, QPoint(0, 0)).x(), viewEnd.x());
  EXPECT_EQ(viewEnd.y() + grid->frameWidth(), grid->height());
  EXPECT_EQ(grid->rowAt(view->height() - 1), 7);

  // At the end the last row closes the view.
  ScrollToEnd();
  EXPECT_EQ(TopRow(), 2048 - 8 + 1);
  EXPECT_EQ(grid->rowViewportPosition(2047) + grid->rowHeight(2047), view->height());
  EXPECT_EQ(Cell(2048, 0), " 7FF0");
}

TEST_F(MainWindowTest, DeviceListItemsAre15PixelsHigh) {
  StartSimulated();
  QAbstractItemView* list = window->cboType->view();
  window->cboType->showPopup();
  for (int i = 0; i < window->cboType->count(); ++i)
    EXPECT_EQ(list->visualRect(list->model()->index(i, 0)).height(), 15) << i;
  window->cboType->hidePopup();
}

// Whether anything is drawn in the mark column left of an item's text.
bool MarkDrawn(QMenu* menu, const QImage& image, QAction* item) {
  const QRect r = menu->actionGeometry(item);
  const QRgb background = image.pixel(r.right() - 2, r.center().y());
  for (int y = r.top() + 1; y < r.bottom(); ++y)
    for (int x = r.left() + 1; x < r.left() + 18; ++x)
      if (image.pixel(x, y) != background) return true;
  return false;
}

TEST_F(MainWindowTest, PortMenuMarksTheCheckedItemOnly) {
  StartSimulated();
  QMenu* menu = window->mnuPort;
  for (QAction* checked : {window->mnuPortLPT2, window->mnuPortSim}) {
    SCOPED_TRACE(checked->text().toStdString());
    checked->trigger();
    menu->popup(window->mapToGlobal(QPoint(300, 300)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QImage image = menu->grab().toImage();
    menu->hide();
    for (QAction* item : {window->mnuPortLPT1, window->mnuPortLPT2, window->mnuPortLPT3, window->mnuPortSim})
      EXPECT_EQ(MarkDrawn(menu, image, item), item == checked) << item->text().toStdString();
  }
}

void NoPortWrite(void*, uint16_t, uint8_t) {}
uint8_t NoPortRead(void*, uint16_t) { return 0xFF; }
void NoParport(void*, uint16_t) { throw PortError(PpdevFailureMessage(kLpt1Base, "/dev/parport0", PpdevStep::Open, ENOENT)); }

// A first start on a PC without a parallel port: the port error waits for the
// splash, which stays on top and would hide the box while it held all input.
TEST_F(MainWindowTest, StartUpProblemsWaitUntilTheSplashHasGone) {
  static const PortOps kNoParport{"no parport", true, NoParport, nullptr, NoPortWrite, NoPortRead, nullptr};
  OverridePortBackend(&kNoParport, nullptr);
  for (bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "splash closed with Escape" : "splash timer");
    window.reset();
    messages.shown.clear();
    window = std::make_unique<TfrmMain>();
    CreateDialogs(window.get());
    window->show();
    QApplication::processEvents();
    ASSERT_NE(frmSplash, nullptr);
    EXPECT_TRUE(frmSplash->isVisible());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(window->PendingStartupMessages(), 1);

    if (byEscape)
      QTest::keyClick(frmSplash, Qt::Key_Escape);
    else
      frmSplash->Timer1Timer();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString text = messages.shown[0].text;
    EXPECT_EQ(messages.shown[0].caption, kGeneralErrorCaption);
    EXPECT_TRUE(text.startsWith("Cannot open LPT1 (/dev/parport0, base 0x378)")) << text.toStdString();
    // The window's own way to the simulated board, not the command line's.
    // The menu as it reads in Chinese mode: 端口, not "the Port menu".
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("choose \"模拟编程器\" (the simulated board) in the 端口 menu.")))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Port menu"));
    EXPECT_FALSE(text.contains("--port"));
    EXPECT_EQ(window->PendingStartupMessages(), 0);
  }
}

}  // namespace
}  // namespace zantu
