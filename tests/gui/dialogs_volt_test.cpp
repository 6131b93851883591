// SPDX-License-Identifier: GPL-2.0-or-later
// The voltage dialog against a recording port: which register each choice
// writes, in what order, and what a port that cannot be opened does.
#include <QButtonGroup>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/dialogs/form_volt_set.h"
#include "dialogs_test_support.h"
#include "hw/timer.h"

namespace zantu {
namespace {

using test::BoardEvent;
using test::BoardEvents;
using Events = std::vector<BoardEvent>;

class VoltSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PortBase = kLpt1Base;
    ResetTimerState();
    ResetRegisterImages();
    ResetProgrammer();  // idle: Vcc off at 5 V, Vpp off at 12.0 V, control 0x07
    port.ClearLog();
  }

  Events Take() {
    Events events = BoardEvents(port);
    port.ClearLog();
    return events;
  }

  RecordingPort port;
  ScopedPortBackend use{port};
  test::MessageLog messages;
};

TEST_F(VoltSetTest, ShowingSwitchesBothOffAndEachChoiceSwitchesInItsOrder) {
  TfrmVoltSet dialog;
  ASSERT_EQ(dialog.rgVccItems->button(2)->text(), QStringLiteral("   Vcc  6V5"));
  ASSERT_EQ(dialog.rgVppItems->button(1)->text(), QStringLiteral("   Vpp  12V0"));
  EXPECT_EQ(dialog.rgVccItems->checkedId(), 0);
  EXPECT_EQ(dialog.rgVppItems->checkedId(), 0);

  dialog.open();
  EXPECT_EQ(Take(), (Events{{'S', 0x81}, {'C', 0x07}}));  // VccOff, VppOff

  struct Step {
    QButtonGroup* group;
    int item;
    Events expected;
  } steps[] = {
      // VccOn (chain, then strobe low), VccSelect6V5 (control bit 2 low)
      {dialog.rgVccItems, 2, {{'S', 0x01}, {'C', 0x06}, {'C', 0x02}}},
      // VccSelect5V before VccOff
      {dialog.rgVccItems, 0, {{'C', 0x06}, {'S', 0x81}}},
      // VppOn (control bit 1 low), then the 12.75 V level in the chain
      {dialog.rgVppItems, 2, {{'C', 0x04}, {'S', 0x80}}},
      // VppSelect12V before VppOff
      {dialog.rgVppItems, 0, {{'S', 0x81}, {'C', 0x06}}},
      {dialog.rgVppItems, 1, {{'C', 0x04}, {'S', 0x81}}},
      {dialog.rgVccItems, 1, {{'S', 0x01}, {'C', 0x04}, {'C', 0x04}}},
      // The item already chosen: nothing happens.
      {dialog.rgVccItems, 1, {}},
  };
  for (const Step& step : steps) {
    QTest::mouseClick(step.group->button(step.item), Qt::LeftButton);
    EXPECT_EQ(Take(), step.expected) << step.group->button(step.item)->text().toStdString();
  }
  EXPECT_EQ(ProgramModeFlag, 0);
  EXPECT_TRUE(messages.shown.empty());

  // Shown again with "Vcc 5V" still chosen: Vcc goes off all the same.
  dialog.reject();
  dialog.open();
  EXPECT_EQ(Take(), (Events{{'S', 0x81}, {'C', 0x06}}));
  EXPECT_EQ(dialog.rgVccItems->checkedId(), 1);
  dialog.reject();
}

const char* const kNoPort = "LPT1 (0x378): cannot claim the port";

void OpenFails(void*, uint16_t) { throw PortError(kNoPort); }
void NoClose(void*) {}
void NoWrite(void*, uint16_t, uint8_t) {}
uint8_t NoRead(void*, uint16_t) { return 0xFF; }

TEST(VoltSetPortErrorTest, APortThatCannotBeOpenedIsShownOnceAndTheMarksStayWithTheBoard) {
  static const PortOps kUnreachable{"unreachable", true, OpenFails, NoClose, NoWrite, NoRead, nullptr};
  ScopedPortBackend use(&kUnreachable, nullptr);
  test::MessageLog messages;
  TfrmVoltSet dialog;
  dialog.open();
  ASSERT_EQ(messages.shown.size(), 1u);  // the showing
  EXPECT_EQ(messages.shown[0].text, ErrorText(PortError(kNoPort)));
  EXPECT_EQ(messages.shown[0].caption, QString::fromLatin1(kGeneralErrorCaption));

  // The same failure again on every choice: not said again, and the choice
  // that could not be switched gives way to the item shown before.
  QTest::mouseClick(dialog.rgVccItems->button(1), Qt::LeftButton);
  QTest::mouseClick(dialog.rgVppItems->button(2), Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(dialog.rgVccItems->checkedId(), 0);
  EXPECT_EQ(dialog.rgVppItems->checkedId(), 0);
  dialog.reject();

  // The next showing is a new attempt, and says so once more.
  dialog.open();
  EXPECT_EQ(messages.shown.size(), 2u);
  dialog.reject();
}

}  // namespace
}  // namespace zantu
