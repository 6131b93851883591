// SPDX-License-Identifier: GPL-2.0-or-later
// The window as the desktop and a user's habits meet it: the icon in every
// shipped size, Ctrl+O and Ctrl+S, and the question before a buffer that came
// from a read, an edit or a fill is thrown away.
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <set>

#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_edit_buffer.h"
#include "app/dialogs/form_fill_buffer.h"
#include "app/session_signals.h"
#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::MainWindowTest;
using test::WhenShown;

TEST_F(MainWindowTest, WindowCarriesEveryShippedIconSize) {
  StartSimulated();
  std::set<int> shipped;
  for (const QString& name : QDir(QStringLiteral(ZANTU_SOURCE_DIR "/app/icons")).entryList({"zantu-*.png"}))
    shipped.insert(name.mid(6, name.size() - 10).toInt());
  ASSERT_GE(shipped.size(), 5u);
  // What the window manager is handed (_NET_WM_ICON on X11).
  const QIcon icon = window->windowIcon();
  std::set<int> sizes;
  for (const QSize& size : icon.availableSizes()) {
    EXPECT_EQ(size.width(), size.height());
    sizes.insert(size.width());
  }
  EXPECT_EQ(sizes, shipped);
  EXPECT_EQ(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
}

TEST_F(MainWindowTest, CtrlOOpensAndCtrlSSaves) {
  StartSimulated(9);  // AT89C1051, 1 KB
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  const std::string in = Path("in.hex");
  WriteFile(in, test::HexDataLine(0x0000, {0x5A}) + test::kHexEndLine);
  fileAnswers.push_back(QString::fromStdString(in));
  QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Cell(1, 1), "5A");
  ASSERT_EQ(fileDialogs.size(), 1u);
  EXPECT_FALSE(fileDialogs[0].save);

  const std::string out = Path("out.hex");
  fileAnswers.push_back(QString::fromStdString(out));
  QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(fileDialogs.size(), 2u);
  EXPECT_TRUE(fileDialogs[1].save);
  EXPECT_EQ(ReadFile(out).substr(0, 11), ":100000005A");
}

class UnsavedBufferTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StartSimulated(9);  // AT89C1051, 1 KB
    CreateDialogs(window.get());
  }

  // Puts data into the buffer the way `how` names, or saves, loads or clears it.
  void Change(const std::string& how) {
    if (how == "read") {
      window->cmdReadClick();  // a blank chip: FF as before, but now from the chip
    } else if (how == "edit") {
      WhenShown(frmEditBuffer, [] {
        frmEditBuffer->edtData->setText(QStringLiteral("12"));
        frmEditBuffer->btnOK->click();
      });
      window->mnuEditEdtBufferClick();
    } else if (how == "fill") {
      WhenShown(frmFillBuffer, [] {
        frmFillBuffer->edtData->setText(QStringLiteral("00"));
        frmFillBuffer->btnOK->click();
      });
      window->mnuEditFillBufferClick();
    } else if (how == "save") {
      fileAnswers.push_back(QString::fromStdString(Path("saved.hex")));
      window->mnuFileSaveHexClick();
    } else if (how == "load") {
      WriteFile(Path("in.hex"), test::HexDataLine(0, {1}) + test::kHexEndLine);
      fileAnswers.push_back(QString::fromStdString(Path("in.hex")));
      window->mnuFileOpenHexClick();
    } else if (how == "clear") {
      messages.answers = {MsgAnswer::Yes};
      window->mnuEditClrBufferClick();
    }
    messages.shown.clear();
  }

  // The Save/Discard/Cancel questions asked so far.
  int Questions() const {
    int n = 0;
    for (const MessageRequest& r : messages.shown) n += r.buttons == MsgButtons::SaveDiscardCancel;
    return n;
  }
};

TEST_F(UnsavedBufferTest, ExitAndCloseAskAfterAReadAnEditOrAFill) {
  struct Way {
    const char* name;
    void (*leave)(TfrmMain&);
  } ways[] = {
      {"File -> Exit", [](TfrmMain& w) { w.mnuFileExit->trigger(); }},
      {"close", [](TfrmMain& w) { w.close(); }},
  };
  for (const char* how : {"read", "edit", "fill"}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(how) + " then " + way.name);
      window.reset();
      fileDialogs.clear();
      StartSimulated(9);
      CreateDialogs(window.get());
      Change(how);
      ASSERT_TRUE(window->BufferUnsaved());

      messages.answers = {MsgAnswer::Cancel};
      way.leave(*window);
      EXPECT_EQ(Questions(), 1);
      EXPECT_TRUE(window->isVisible());
      EXPECT_TRUE(window->BufferUnsaved());

      // Save, but the file dialog is cancelled: still open, nothing saved.
      messages.answers = {MsgAnswer::Save};
      way.leave(*window);
      EXPECT_EQ(Questions(), 2);
      EXPECT_EQ(fileDialogs.size(), 1u);
      EXPECT_TRUE(window->isVisible());

      // Save to a file: the window closes, the file holds the buffer.
      const std::string out = Path(std::string(how) + (&way == &ways[0] ? "-exit.hex" : "-close.hex"));
      messages.answers = {MsgAnswer::Save};
      fileAnswers.push_back(QString::fromStdString(out));
      way.leave(*window);
      EXPECT_EQ(Questions(), 3);
      EXPECT_FALSE(window->isVisible());
      EXPECT_EQ(ReadFile(out).size(), 64u * 45u + 13u);  // 1 KB in 16-byte records, then the end record
    }
  }
}

TEST_F(UnsavedBufferTest, DiscardClosesAndNothingIsAskedAfterASaveOrALoad) {
  Change("fill");
  messages.answers = {MsgAnswer::Discard};
  window->mnuFileExit->trigger();
  EXPECT_EQ(Questions(), 1);
  EXPECT_FALSE(window->isVisible());

  for (const char* after : {"save", "load", "clear"}) {
    SCOPED_TRACE(after);
    window.reset();
    StartSimulated(9);
    CreateDialogs(window.get());
    Change("read");
    Change(after);
    EXPECT_FALSE(window->BufferUnsaved());
    messages.shown.clear();
    window->close();
    EXPECT_EQ(Questions(), 0);
    EXPECT_FALSE(window->isVisible());
  }
}

TEST_F(UnsavedBufferTest, SessionEndDoesNotAsk) {
  Change("edit");
  SessionSignals sessionSignals;
  QObject::connect(&sessionSignals, &SessionSignals::Received, window.get(), &TfrmMain::SessionSignalReceived);
  std::remove(Path("Zantu.set").c_str());
  std::raise(SIGTERM);
  for (int i = 0; i < 200 && window->isVisible(); ++i) QTest::qWait(10);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Questions(), 0);
  EXPECT_EQ(ReadFile(Path("Zantu.set")), "9\r\n0\r\n0\r\n\r\n");
}

}  // namespace
}  // namespace zantu
