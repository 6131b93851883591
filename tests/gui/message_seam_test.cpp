// SPDX-License-Identifier: GPL-2.0-or-later
// The real message box behind the seam: wide enough for a title bar to show
// its caption whole, and its text broken at blanks only.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/message_seam.h"

namespace zantu {
namespace {

struct Seen {
  QString labelText;
  bool wordWrap = true;
  int width = 0;
};

// Shows the request in a real box and reads it while it is up.
Seen ShowAndLook(const MessageRequest& request) {
  Seen seen;
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    seen = {label ? label->text() : QString(), label ? label->wordWrap() : true, box->width()};
    box->accept();
  });
  ShowMessage(nullptr, request);
  return seen;
}

TEST(MessageBoxTest, WideEnoughForItsCaption) {
  for (const char* caption : {"  VERIFY", "  CLEAR BUFFER", "  BLANK CHECK", "EDIT BUFFER"}) {
    SCOPED_TRACE(caption);
    const Seen seen = ShowAndLook({QStringLiteral("OK"), QString::fromLatin1(caption), MsgIcon::Information});
    QFont title = QApplication::font();
    title.setBold(true);
    // The caption in a bold title font, beside an icon and three buttons.
    EXPECT_GE(seen.width, QFontMetrics(title).horizontalAdvance(QString::fromLatin1(caption)) + 4 * 20);
    EXPECT_EQ(seen.labelText, "OK");
  }
}

TEST(MessageBoxTest, LongTextIsBrokenAtBlanksOnly) {
  const QString text = QString::fromUtf8(
      "Cannot open LPT1 at I/O base 0x378 for direct port access: Function not implemented. Direct port access "
      "needs root (CAP_SYS_RAWIO); without root, load the parport driver and use /dev/parportN as a member of the "
      "'lp' group. To work without the programmer board, choose \"模拟编程器\" (the simulated board) in the Port "
      "menu.\rSecond paragraph.");
  const Seen seen = ShowAndLook({text, QStringLiteral("Zantu"), MsgIcon::Stop});
  EXPECT_FALSE(seen.wordWrap) << "the box would break lines again at any break opportunity";
  const QStringList lines = seen.labelText.split(QLatin1Char('\n'));
  EXPECT_GE(lines.size(), 4);
  EXPECT_TRUE(seen.labelText.contains("/dev/parportN"));
  EXPECT_TRUE(seen.labelText.contains(QString::fromUtf8("\"模拟编程器\"")));
  EXPECT_EQ(lines.back(), "Second paragraph.");
  // Nothing lost or added: the breaks replace single blanks.
  QString joined = lines.mid(0, lines.size() - 1).join(QLatin1Char(' '));
  EXPECT_EQ(joined + "\r" + lines.back(), text);
  const QScreen* screen = QGuiApplication::primaryScreen();
  EXPECT_LE(seen.width, screen->availableGeometry().width() / 2 + 100);
}

}  // namespace
}  // namespace zantu
