// SPDX-License-Identifier: GPL-2.0-or-later
// About texts, the about box, the splash and the signature table.
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "app/dialogs/about_text.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_about.h"
#include "app/dialogs/form_signature.h"
#include "app/dialogs/form_splash.h"
#include "model/result.h"

namespace zantu {
namespace {

// GetAboutText reports through the global ResultMessage rather than a return value, so it is read
// right after the call, before anything else can overwrite it.
std::string AboutText(int n) {
  GetAboutText(n);
  return ResultMessage;
}

TEST(AboutTextTest, FourPrintableLinesAndNothingOutsideThem) {
  std::set<std::string> distinct;
  for (int n = 1; n <= kAboutTextCount; ++n) {
    const std::string line = AboutText(n);
    ASSERT_FALSE(line.empty()) << n;
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << n << ": " << line;
    distinct.insert(line);
  }
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_NE(AboutText(2).find("2026"), std::string::npos);
  EXPECT_NE(AboutText(2).find("Zantu developers"), std::string::npos);
  EXPECT_NE(AboutText(3).find("GPL-2.0-or-later"), std::string::npos);
  EXPECT_EQ(AboutText(4), "Zantu " ZANTU_PROJECT_VERSION " for Linux and Qt 6");
  // Numbers outside the range must clear ResultMessage; it is seeded with "left over" so a call
  // that leaves it untouched fails.
  for (int n : {0, -1, 5, 1000}) {
    ResultMessage = "left over";
    GetAboutText(n);
    EXPECT_EQ(ResultMessage, "") << n;
  }
}

// A global counter, because Beep is a plain function pointer and cannot carry state.
int beeps = 0;
void CountBeep() { ++beeps; }

TEST(AboutBoxTest, EveryShowingBeepsOnceAndShowsTheSplashLines) {
  // The real beep is saved so it can be restored once the two showings are done.
  void (*const realBeep)() = TfrmAbout::Beep;
  TfrmAbout::Beep = &CountBeep;
  beeps = 0;
  TfrmAbout about;
  TfrmSplash splash;
  splash.show();
  for (int showing = 1; showing <= 2; ++showing) {
    ResultMessage = "OK";
    about.open();
    // The count equals the showing number: one beep per open, none on construction.
    EXPECT_EQ(beeps, showing);
    about.OKButton->click();
    EXPECT_FALSE(about.isVisible());
  }
  TfrmAbout::Beep = realBeep;
  // The about box and the splash must show the same three text lines, each equal to GetAboutText 1
  // to 3.
  const QLabel* aboutLines[] = {about.lblAboutM1, about.lblAboutM2, about.lblAboutM3};
  const QLabel* splashLines[] = {splash.lblAboutM1, splash.lblAboutM2, splash.lblAboutM3};
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(aboutLines[n - 1]->text().toStdString(), AboutText(n));
    EXPECT_EQ(splashLines[n - 1]->text(), aboutLines[n - 1]->text());
  }
  EXPECT_EQ(about.lblAboutVer->text(), QStringLiteral("Version " ZANTU_PROJECT_VERSION));
  EXPECT_EQ(about.windowTitle(), QStringLiteral("关于ZantuV" ZANTU_PROJECT_VERSION));
  EXPECT_EQ(splash.lblAboutVer->text(), QStringLiteral("版本 " ZANTU_PROJECT_VERSION " 汉化版"));
  EXPECT_FALSE(about.imgAbout->pixmap().isNull());
  EXPECT_EQ(about.imgAbout->pixmap().size(), QSize(145, 51));
}

// The splash is not modal: the main window stays enabled while its single-shot timer runs, and the
// timer fires only after show().
TEST(SplashTest, ClosesAndDestroysItselfWhileTheMainWindowStaysUsable) {
  QWidget mainWindow;
  mainWindow.show();
  frmSplash = new TfrmSplash(&mainWindow);
  QPointer<TfrmSplash> splash = frmSplash;
  EXPECT_EQ(splash->Timer1->interval(), 5000);
  EXPECT_TRUE(splash->Timer1->isSingleShot());
  EXPECT_FALSE(splash->Timer1->isActive());
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

  splash->show();
  EXPECT_TRUE(splash->Timer1->isActive());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(mainWindow.isEnabled());
  // Not five real seconds: the same timer, sooner.
  splash->Timer1->setInterval(20);
  splash->Timer1->start();
  // The QPointer becomes null only once the splash has been destroyed, not merely hidden.
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 2000));
  // Destroying the splash also resets the global frmSplash, so no dangling pointer is left behind.
  EXPECT_EQ(frmSplash, nullptr);
  EXPECT_TRUE(mainWindow.isVisible());
}

// Calling the timer handler directly on a hidden splash still destroys it and clears frmSplash.
TEST(SplashTest, HiddenEarlyItIsStillReleasedByItsTimer) {
  frmSplash = new TfrmSplash;
  QPointer<TfrmSplash> splash = frmSplash;
  splash->show();
  splash->hide();
  splash->Timer1Timer();
  EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 2000));
  EXPECT_EQ(frmSplash, nullptr);
}

TEST(SignatureTableTest, NineteenLinesWithAlignedColumnsInAFixedPitchFont) {
  const std::vector<std::string> expected = {
      "uCONTROLLER       BYTE-1   BYTE-2   BYTE-3",
      "",
      "AT89C51            1E       51       FF",
      "AT89C52            1E       52       FF",
      "AT89C55            1E       55       FF",
      "",
      "AT89S51            1E       51       06",
      "AT89S52            1E       52       06",
      "AT89S53            1E       53       -",
      "AT89S8252          1E       72       -",
      "",
      "AT89C55WD          1E       55       06",
      "AT89C51RC          1E       51       07",
      "",
      "AT89C1051          1E       11       -",
      "AT89C1051U         1E       12       -",
      "AT89C2051          1E       21       -",
      "AT89C4051          1E       41       -",
      "",
  };
  // The table's text comes from SignatureTableLines, so the memo and this list must agree line for
  // line.
  const std::vector<std::string> kSignatureLines = SignatureTableLines();
  EXPECT_EQ(kSignatureLines, expected);
  TfrmSignature table;
  const QTextDocument* text = table.mmoSignature->document();
  ASSERT_EQ(text->blockCount(), 19);
  int devices = 0;
  for (int i = 0; i < 19; ++i) {
    const QString line = text->findBlockByNumber(i).text();
    EXPECT_EQ(line, QString::fromStdString(kSignatureLines[i])) << i;
    // Only the heading and the blank separator lines are skipped; every other line is a device
    // row.
    if (i == 0 || line.isEmpty()) continue;
    ++devices;
    // Byte columns at character positions 20, 29 and 38 (one earlier in the heading).
    EXPECT_EQ(line.mid(19, 2), QStringLiteral("1E")) << line.toStdString();
    EXPECT_NE(line[28], QLatin1Char(' '));
    EXPECT_EQ(line[27], QLatin1Char(' '));
    EXPECT_NE(line[37], QLatin1Char(' '));
    EXPECT_EQ(line[36], QLatin1Char(' '));
  }
  // Thirteen device rows among nineteen lines.
  EXPECT_EQ(devices, 13);
  // The heading's labels start at index 18 and 36, one character before the bytes in the device
  // rows (19 and 37).
  EXPECT_EQ(QString::fromStdString(kSignatureLines[0]).indexOf(QLatin1String("BYTE-1")), 18);
  EXPECT_EQ(QString::fromStdString(kSignatureLines[0]).indexOf(QLatin1String("BYTE-3")), 36);
  EXPECT_EQ(QString::fromStdString(kSignatureLines[9]), QStringLiteral("AT89S8252          1E       72       -"));
  // The columns line up only in a fixed-pitch font.
  EXPECT_TRUE(QFontInfo(table.mmoSignature->font()).fixedPitch());
  EXPECT_TRUE(table.mmoSignature->font().bold());

}

// A fixed reference: typing changes nothing, text can still be selected, the
// button has the focus, and Enter or Escape closes the table, also from the text.
TEST(SignatureTableTest, ReadOnlyAndClosedByEnterOrEscape) {
  // The owner is shown so the modal table can become the active window and take focus.
  QWidget owner;
  owner.show();
  TfrmSignature table(&owner);
  const QString original = table.mmoSignature->toPlainText();
  // Three keys from two starting points make six rounds, each beginning with a fresh open().
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    for (const bool fromText : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "key " << key << (fromText ? " in the text" : " on the button"));
      table.open();
      // Waits for activation so that focusWidget reflects real focus.
      ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
      EXPECT_EQ(QApplication::focusWidget(), table.OkButton);
      if (fromText) {
        table.mmoSignature->setFocus();
        table.mmoSignature->moveCursor(QTextCursor::Start);
        // An 'h' and a Delete on the read-only text must change nothing; the full text is compared
        // after all rounds.
        QTest::keyClicks(table.mmoSignature, QStringLiteral("h"));
        QTest::keyClick(table.mmoSignature, Qt::Key_Delete);
        // Shift+End from the start selects the whole heading line, which shows that selection
        // still works.
        QTest::keyClick(table.mmoSignature, Qt::Key_End, Qt::ShiftModifier);
        EXPECT_EQ(table.mmoSignature->textCursor().selectedText(), QStringLiteral("uCONTROLLER       BYTE-1   BYTE-2   BYTE-3"));
      }
      // The key goes to whatever holds focus, the OK button or the text.
      QTest::keyClick(QApplication::focusWidget(), key);
      EXPECT_FALSE(table.isVisible());
      // A table left open by a failing round is rejected so the next open() starts clean.
      if (table.isVisible()) table.reject();
    }
  }
  EXPECT_EQ(table.mmoSignature->toPlainText(), original);
  EXPECT_TRUE(table.mmoSignature->isReadOnly());
}

}  // namespace
}  // namespace zantu
