// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up, the settings file across two runs, the port menu, and a picture
// of the window.
#include <QDir>
#include <QGroupBox>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

#include "hw/port_backends.h"
#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::HexDataLine;
using test::kHexEndLine;
using test::MainWindowTest;

TEST_F(MainWindowTest, FirstRunWithoutPortStartsWithDefaultsAndReportsThePortOnce) {
  // No settings file, and LPT1 cannot be opened: both the timer and the
  // programmer reset fail on it, but the user hears of it once.
  OverridePortBackend(&test::RefusingPortOps(), nullptr);
  Start();

  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, test::RefusedPortText());
  EXPECT_EQ(messages.shown[0].caption, kGeneralErrorCaption);
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
  EXPECT_EQ(window->PendingStartupMessages(), 0);

  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Zantu Flash 编程器"));
  EXPECT_EQ(window->cboType->currentIndex(), 0);
  EXPECT_EQ(window->cboType->currentText(), "  AT89C51");
  EXPECT_EQ(window->cboType->count(), 15);
  EXPECT_EQ(window->cboType->itemText(14), "  D87C52");
  EXPECT_TRUE(window->mnuPortLPT1->isChecked());
  EXPECT_FALSE(window->mnuPortLPT2->isChecked());
  EXPECT_FALSE(window->mnuPortLPT3->isChecked());
  EXPECT_FALSE(window->mnuPortSim->isChecked());
  EXPECT_EQ(Status(), "  Atmel 89 Series Flash Programmer");
  EXPECT_EQ(window->stsPanel1->text(), "Ver " ZANTU_PROJECT_VERSION);
  EXPECT_EQ(window->lblCSdata->text(), "0FF000");
  for (QCheckBox* box : {window->chkLB1, window->chkLB2, window->chkLB3, window->chkISP})
    EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
  EXPECT_TRUE(window->chkLB3->isEnabled());
  EXPECT_FALSE(window->chkISP->isEnabled());
  EXPECT_TRUE(FrameAtRest());

  // Erased buffer: header 00..0F, rows 0000..0070, FF everywhere.
  EXPECT_EQ(Cell(0, 1), "00");
  EXPECT_EQ(Cell(0, 16), "0F");
  EXPECT_EQ(window->strGrid->model()->rowCount(), 256);
  for (int row = 1; row <= 8; ++row) {
    EXPECT_EQ(Cell(row, 0), QStringLiteral(" %1").arg((row - 1) * 16, 4, 16, QLatin1Char('0')).toUpper());
    for (int column = 1; column <= 16; ++column) EXPECT_EQ(Cell(row, column), "FF");
  }
  // Lazy: the rows out of view were never formatted.
  EXPECT_EQ(Cell(9, 1), "");

  // Fixed client area below the menu bar; the status bar at its foot.
  EXPECT_EQ(window->centralWidget()->size(), QSize(554, 374));
  EXPECT_EQ(window->stsBar->geometry(), QRect(0, 349, 554, 25));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());

  // Closing with nothing changed writes the start values.
  window->close();
  EXPECT_EQ(ReadFile(Path("Zantu.set")), "0\r\n0\r\n888\r\n\r\n");
}

TEST_F(MainWindowTest, LayoutCaptionsHintsAndTabOrder) {
  StartSimulated();
  struct Control {
    QWidget* widget;
    QRect geometry;
    const char* caption;
    const char* hint;
  };
  TfrmMain& w = *window;
  const Control controls[] = {
      {w.cmdRead, {16, 264, 81, 25}, "读芯片&R", "读芯片"},
      {w.cmdWrite, {112, 264, 81, 25}, "写芯片&W", "写芯片"},
      {w.cmdVerify, {208, 264, 81, 25}, "校验&V", "芯片内容和缓冲区内容进行校验"},
      {w.cmdOpenFile, {304, 264, 81, 25}, "文件&O", "打开Hex文件"},
      {w.cmdBlankChk, {16, 304, 81, 25}, "查空&B", "空片检查"},
      {w.cmdSignature, {112, 304, 81, 25}, "识别&S", "读芯片识别特征字"},
      {w.cmdLockBits, {208, 304, 81, 25}, "加密", "写加密位"},
      {w.cmdReloadFile, {304, 304, 81, 25}, "重载&D", "重新装载当前的Hex文件"},
      {w.sbtOpenFile, {16, 9, 25, 25}, "", "打开Hex文件"},
      {w.sbtSaveFile, {56, 9, 25, 25}, "", "保存Hex文件"},
      {w.sbtAbout, {120, 9, 25, 25}, "", "关于Zantu"},
      {w.cboType, {401, 9, 129, 23}, nullptr, "选择芯片类型"},
      {w.strGrid, {16, 71, 365, 175}, nullptr, "缓冲内存容量(Hex)"},
      {w.fraProgBits, {412, 66, 117, 143}, " 加密位 ", ""},
      {w.chkLB1, {16, 24, 81, 17}, " 加密位-1", ""},
      {w.chkISP, {16, 114, 81, 17}, " ISP熔丝", ""},
      {w.lblCSdata, {480, 229, 49, 17}, nullptr, "缓冲区校验和(Hex)"},
      {w.lblCmd, {460, 312, 90, 18}, nullptr, ""},
      {w.lblAdres, {460, 336, 91, 33}, nullptr, ""},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(c.widget->geometry(), c.geometry);
    EXPECT_EQ(c.widget->toolTip(), QString::fromUtf8(c.hint));
    if (c.caption == nullptr) continue;
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) caption = b->text();
    if (auto* g = qobject_cast<QGroupBox*>(c.widget)) caption = g->title();
    EXPECT_EQ(caption, QString::fromUtf8(c.caption));
  }

  QWidget* expected[] = {w.cmdOpenFile, w.cmdRead,      w.cmdWrite,    w.cmdVerify, w.cmdBlankChk, w.cmdSignature,
                         w.cmdReloadFile, w.cmdLockBits, w.cboType,    w.strGrid,   w.fraProgBits};
  auto nextTabStop = [&w](QWidget* from) {
    QWidget* next = from->nextInFocusChain();
    while (next != from && !((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(&w) && next->isEnabled()))
      next = next->nextInFocusChain();
    return next;
  };
  for (size_t i = 1; i < std::size(expected); ++i) EXPECT_EQ(nextTabStop(expected[i - 1]), expected[i]) << i;
  EXPECT_FALSE(w.chkLB1->focusPolicy() & Qt::TabFocus);

  QStringList menus;
  for (QAction* a : w.menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({QString::fromUtf8("文件&F"), QString::fromUtf8("编辑&E"), QString::fromUtf8("端口&P"),
                                QString::fromUtf8("帮助&H")}));
  EXPECT_EQ(w.mnuFileExit->shortcut(), QKeySequence(Qt::Key_F10));
  EXPECT_EQ(w.mnuPortSim->text(), QString::fromUtf8("模拟编程器"));
}

TEST_F(MainWindowTest, SettingsWrittenAtCloseAreHonouredAtTheNextStart) {
  const std::string hex = Path("app.hex");
  WriteFile(hex, HexDataLine(0x0010, {0x12, 0x34}) + kHexEndLine);
  StartSimulated();
  EXPECT_TRUE(window->mnuPortSim->isChecked());
  SelectDevice(5);  // AT89S53
  window->chkISP->click();
  window->chkLB1->click();
  fileAnswers.push_back(QString::fromStdString(hex));
  window->mnuFileOpenHexClick();
  window->mnuPortLPT2->trigger();
  window->mnuFileExitClick();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(ReadFile(Path("Zantu.set")), "5\r\n9\r\n632\r\n" + hex + "\r\n");
  EXPECT_TRUE(messages.shown.empty());

  // Next run: back on the simulated board, the rest as it was left.
  window.reset();
  ResetDataModel();
  WriteSettings(5, 9, 0, hex);
  Start();
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(window->cboType->currentIndex(), 5);
  EXPECT_TRUE(window->chkISP->isChecked());
  EXPECT_TRUE(window->chkLB1->isChecked());
  EXPECT_FALSE(window->chkLB2->isChecked());
  EXPECT_TRUE(window->mnuPortSim->isChecked());
  EXPECT_EQ(Status(), " Hex File :  APP.HEX");
  EXPECT_EQ(Cell(2, 1), "12");
  EXPECT_EQ(Cell(2, 2), "34");
  EXPECT_EQ(window->lblCSdata->text(), QString("%1").arg(0x3000 * 0xFF - 2 * 0xFF + 0x12 + 0x34, 6, 16, QChar('0')).toUpper());
  EXPECT_EQ(FilePath, Path(""));
}

TEST_F(MainWindowTest, SettingsThatCannotBeWrittenDoNotKeepTheWindowOpen) {
  for (bool byExitCommand : {false, true}) {
    SCOPED_TRACE(byExitCommand ? "exit command" : "close");
    window.reset();
    messages.shown.clear();
    StartSimulated();
    SetSettingsDirectory(Path("gone"));  // no such directory
    if (byExitCommand)
      window->mnuFileExit->trigger();
    else
      window->close();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(messages.shown.size(), 1u);  // once, though both steps save
    EXPECT_EQ(messages.shown[0].caption, kGeneralErrorCaption);
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
    // The user learns which file could not be written.
    EXPECT_EQ(messages.shown[0].text.toStdString(), Path("gone/Zantu.set") + ": File not found");
    SetSettingsDirectory(Path(""));
  }
}

TEST_F(MainWindowTest, UnreadableSettingsLineIsReportedAndStartUpCompletes) {
  WriteFile(Path("Zantu.set"), "3\r\nlots\r\n0\r\n\r\n");
  OverridePortBackend(&test::RefusingPortOps(), nullptr);
  Start();
  // In the order they happened; the port line was never reached.
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[0].text, "'lots' is not a valid integer value");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
  EXPECT_EQ(messages.shown[1].text, test::RefusedPortText());
  // The device line before it stays; the window is filled in all the same.
  EXPECT_EQ(window->cboType->currentIndex(), 3);
  EXPECT_EQ(window->lblCSdata->text(), "0FF000");
  EXPECT_EQ(Cell(1, 0), " 0000");
  EXPECT_TRUE(window->mnuPortLPT1->isChecked());
}

// The remembered HEX file failed to load: said once, with the way back. The
// name stays (status bar, settings at exit), the device range stays erased,
// and Reload takes the file once it is there and sound.
TEST_F(MainWindowTest, RememberedFileThatFailsToLoadIsReportedAndKeptForReload) {
  struct Case {
    const char* name;
    std::string text;  // empty: no such file
    QString message;
  } cases[] = {
      {"missing", "", "File not found"},
      {"checksum", HexDataLine(0x0000, {1, 2, 3}) + HexDataLine(0x0003, {4}, 1) + kHexEndLine,
       "Data Checksum Error . . .\rchecksum.hex, line 2"},
      {"format", HexDataLine(0x0000, {7}) + "junk\r\n", "Invalid Hex File Format . . .\rformat.hex, line 2"},
      {"field", HexDataLine(0x0000, {9, 9}) + ":02001000zz\r\n", "'$zz' is not a valid integer value\rfield.hex, line 2"},
  };
  const QString hint = QString::fromUtf8("\rReload (重载) loads the file again once it is available.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    const std::string hex = Path(std::string(c.name) + ".hex");
    if (!c.text.empty()) WriteFile(hex, c.text);
    const QString status = " Hex File :  " + QString::fromLatin1(c.name).toUpper() + ".HEX";
    // Two runs: the second starts from the settings the first saved at exit.
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      window.reset();
      messages.shown.clear();
      if (run == 1)
        StartSimulated(0, 0, hex);
      else
        Start();
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].text, c.message + hint);
      EXPECT_EQ(messages.shown[0].caption, "  OPEN FILE");
      EXPECT_EQ(messages.shown[0].icon, MsgIcon::Warning);
      EXPECT_EQ(HexFilename, hex);
      EXPECT_EQ(Status(), status);
      EXPECT_EQ(FilePath, Path(""));
      EXPECT_EQ(window->lblCSdata->text(), "0FF000");
      EXPECT_EQ(Cell(1, 1), "FF");
      if (run == 1) {
        window->close();
        EXPECT_EQ(ReadFile(Path("Zantu.set")), "0\r\n0\r\n0\r\n" + hex + "\r\n");
      }
    }

    if (c.text.empty()) {
      // Still missing: the usual box, naming the file, and nothing changes.
      messages.shown.clear();
      window->cmdReloadFile->click();
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].text.toStdString(), "File not found\r" + hex + ": No such file or directory");
      EXPECT_EQ(messages.shown[0].caption, kGeneralErrorCaption);
      EXPECT_EQ(HexFilename, hex);
      EXPECT_EQ(Status(), status);
      EXPECT_EQ(window->lblCSdata->text(), "0FF000");
    }

    // The file is back, sound: Reload loads it.
    WriteFile(hex, HexDataLine(0x0000, {0x5A}) + kHexEndLine);
    messages.shown.clear();
    window->cmdReloadFile->click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, "  RELOAD HEX FILE");
    EXPECT_EQ(Cell(1, 1), "5A");
    EXPECT_EQ(window->lblCSdata->text(), "0FEF5B");
    EXPECT_EQ(Status(), status);
  }
}

// The remembered file loads, and what lies beyond the device is said once the window is up.
TEST_F(MainWindowTest, RememberedFileWithBytesBeyondTheDeviceIsLoadedWithAWarning) {
  const std::string hex = Path("wide.hex");
  WriteFile(hex, HexDataLine(0x0000, {0x42}) + HexDataLine(0x7000, {1, 2}) + kHexEndLine);
  StartSimulated(9, 0, hex);  // AT89C1051, 1 KB
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "2 bytes of wide.hex from address 0x7000 up lie beyond the AT89C1051's 1024 bytes.\r"
            "They are kept in the buffer, but not shown or programmed.");
  EXPECT_EQ(messages.shown[0].caption, "  OPEN FILE");
  EXPECT_EQ(HexFilename, hex);
  EXPECT_EQ(Cell(1, 1), "42");
}

TEST_F(MainWindowTest, PortMenuFollowsPortBase) {
  WriteSettings(0, 0, 0x300);  // an address no menu item offers
  Start();
  messages.shown.clear();  // nothing answers at 0x300 here
  EXPECT_EQ(PortBase, 0x300);
  for (QAction* item : {window->mnuPortLPT1, window->mnuPortLPT2, window->mnuPortLPT3, window->mnuPortSim})
    EXPECT_FALSE(item->isChecked());

  struct Step {
    QAction* item;
    uint16_t base;
  } steps[] = {{window->mnuPortLPT3, 0x3BC}, {window->mnuPortLPT3, 0x3BC}, {window->mnuPortLPT2, 0x278},
               {window->mnuPortSim, 0}, {window->mnuPortLPT1, 0x378}};
  for (const Step& s : steps) {
    s.item->trigger();
    EXPECT_EQ(PortBase, s.base);
    for (QAction* item : {window->mnuPortLPT1, window->mnuPortLPT2, window->mnuPortLPT3, window->mnuPortSim})
      EXPECT_EQ(item->isChecked(), item == s.item) << item->text().toStdString();
  }
  EXPECT_TRUE(messages.shown.empty());  // choosing a port touches nothing
}

// A kernel port at a base none of the three items has (a PCIe card) gets an
// item of its own; one at a standard base does not.
TEST_F(MainWindowTest, PortMenuOffersKernelPortsAtOtherBases) {
  const std::string proc = Path("proc");
  for (auto [n, base] : {std::pair{0, "53264\t53272\n"}, std::pair{1, "888\t1912\n"}}) {
    QDir().mkpath(QString::fromStdString(proc + "/parport" + std::to_string(n)));
    WriteFile(proc + "/parport" + std::to_string(n) + "/base-addr", base);
  }
  SetParportLocations(proc, Path("parport"));
  WriteSettings(0, 0, 0xD010);
  Start();
  SetParportLocations("/proc/sys/dev/parport", "/dev/parport");
  messages.shown.clear();

  QStringList items;
  QAction* card = nullptr;
  for (QAction* action : window->mnuPort->actions()) {
    if (action->isSeparator()) continue;
    items << action->text();
    if (action->text() == "parport0 (0xD010)") card = action;
  }
  EXPECT_EQ(items, QStringList({"LPT-&1", "LPT-&2", "LPT-&3", "parport0 (0xD010)", QString::fromUtf8("模拟编程器")}));
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->isChecked());
  window->mnuPortLPT1->trigger();
  EXPECT_FALSE(card->isChecked());
  card->trigger();
  EXPECT_EQ(PortBase, 0xD010);
  EXPECT_TRUE(card->isChecked());
  EXPECT_FALSE(window->mnuPortLPT1->isChecked());
}

TEST_F(MainWindowTest, RendersToPicture) {
  const std::string hex = Path("look.hex");
  WriteFile(hex, HexDataLine(0x0000, {0x02, 0x00, 0x30, 0x75, 0x81, 0x60}) + kHexEndLine);
  StartSimulated(5, 0, hex);
  window->chkISP->click();
  const QString png = QStringLiteral(ZANTU_BUILD_DIR "/main_window.png");
  const QPixmap picture = window->grab();
  ASSERT_TRUE(picture.save(png));
  EXPECT_EQ(picture.width(), 554);
  EXPECT_GT(picture.height(), 374);  // client area plus the menu bar
}

}  // namespace
}  // namespace zantu

// What the X11 and Wayland plugins put on a window's title bar; exported by
// Qt's GUI library, declared here because its header is not installed.
class QPlatformWindow {
 public:
  static QString formatWindowTitle(const QString& title, const QString& separator);
};

namespace zantu {
namespace {

TEST(ApplicationTitleTest, NameMatchesTheDesktopFileAndLeavesEveryCaptionAsItIs) {
  const QString previous = QCoreApplication::applicationName();
  InitApplication();
  EXPECT_EQ(QCoreApplication::applicationName(), "zantu");
  EXPECT_EQ(QGuiApplication::desktopFileName(), "zantu");
  for (const char* caption : {"Zantu Flash 编程器", "  WRITE", "EDIT BUFFER", "电压设置"}) {
    const QString text = QString::fromUtf8(caption);
    EXPECT_EQ(QPlatformWindow::formatWindowTitle(text, QString::fromUtf8(" \u2014 ")).toStdString(), caption);
  }
  QCoreApplication::setApplicationName(previous);  // temporary directories use it
}

}  // namespace
}  // namespace zantu
