// SPDX-License-Identifier: GPL-2.0-or-later
// Files handed over by the desktop: the one named on the command line, loaded
// at start-up, and one dropped on the window; both as File -> Open.
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_splash.h"
#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::HexDataLine;
using test::kHexEndLine;
using test::MainWindowTest;

class DesktopFileTest : public MainWindowTest {
 protected:
  // As the program starts with a file: the window, the file, the dialogs
  // (so the splash shows), the first show.
  void StartWith(const std::string& file) {
    window = std::make_unique<TfrmMain>();
    window->OpenFileAtStart(QString::fromStdString(file));
    CreateDialogs(window.get());
    window->show();
    QApplication::processEvents();
  }

  // Ends the splash now, as its timer would after five seconds, and lets the
  // window report what start-up found.
  void EndSplash() {
    ASSERT_NE(frmSplash, nullptr);
    QPointer<TfrmSplash> splash = frmSplash;
    splash->Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 2000));
    QApplication::processEvents();
  }

  std::string SavedFileName() {
    window->close();
    const std::string text = ReadFile(Path("Zantu.set"));
    const size_t end = text.rfind("\r\n");
    const size_t start = text.rfind("\r\n", end - 1) + 2;
    return text.substr(start, end - start);
  }

  // Sends a drag of `urls` onto the window and, when it is taken, the drop;
  // whether each was accepted.
  std::pair<bool, bool> Drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(200, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    return {enter.isAccepted(), drop.isAccepted()};
  }
  static QUrl Url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

  // One byte AB at 0000 in each format.
  void WriteProgram(const std::string& path) {
    const std::string extension = path.substr(path.rfind('.'));
    if (extension == ".bin")
      WriteFile(path, "\xAB");
    else if (extension == ".s19")
      WriteFile(path, "S0030000FC\r\nS1040000AB50\r\nS9030000FC\r\n");
    else
      WriteFile(path, HexDataLine(0x0000, {0xAB}) + kHexEndLine);
  }
};

// Each format by its extension; the remembered file's bytes do not stay
// where the new file has none; it becomes the current file for the status
// bar, Reload and the settings.
TEST_F(DesktopFileTest, FileOnTheCommandLineLoadsLikeFileOpenInPlaceOfTheRememberedOne) {
  const std::string remembered = Path("old.hex");
  WriteFile(remembered, HexDataLine(0x0000, {0x77}) + HexDataLine(0x0100, {0x66}) + kHexEndLine);
  for (const char* name : {"blink.hex", "blink.ihx", "blink.bin", "blink.s19", "BLINK.HEX.txt"}) {
    SCOPED_TRACE(name);
    window.reset();
    messages.shown.clear();
    const std::string file = Path(name);
    WriteProgram(file);
    WriteSettings(0, 0, kSimulatedPortBase, remembered);
    StartWith(file);
    EndSplash();

    EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join(' ').toStdString();
    EXPECT_EQ(HexFilename, file);
    EXPECT_EQ(FilePath, Path(""));
    EXPECT_EQ(Status(), " Hex File :  " + QString::fromLatin1(name).toUpper());
    EXPECT_EQ(Cell(1, 1), "AB");
    EXPECT_EQ(Cell(1, 2), "FF");
    EXPECT_EQ(ProgramBuffer[0x0100], 0xFF);
    EXPECT_EQ(window->lblCSdata->text(), QStringLiteral("%1").arg(0xFFF * 0xFF + 0xAB, 6, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(SavedFileName(), file);
  }

  // Reload takes the file given, not the remembered one.
  window.reset();
  const std::string file = Path("blink.hex");
  WriteSettings(0, 0, kSimulatedPortBase, remembered);
  StartWith(file);
  EndSplash();
  WriteFile(file, HexDataLine(0x0000, {0x12}) + kHexEndLine);
  window->cmdReloadFile->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "BLINK.HEX  reload OK");
  EXPECT_EQ(Cell(1, 1), "12");
}

// The reports are File -> Open's, shown once the splash has gone.
TEST_F(DesktopFileTest, FileOnTheCommandLineThatFailsIsReportedAfterTheSplash) {
  const std::string remembered = Path("old.hex");
  struct Case {
    const char* name;
    bool rememberedThere;
    std::string text;  // empty: the file given does not exist
    QString message;   // empty: none
    QString caption;
    MsgIcon icon;
    bool rememberedKept;  // still current and loaded; otherwise nothing is
  } cases[] = {
      {"missing", true, "", "File not found\rPATH: No such file or directory", kGeneralErrorCaption, MsgIcon::Stop,
       true},
      {"checksum", true, HexDataLine(0x0000, {1}) + HexDataLine(0x0010, {2}, 1),
       "Data Checksum Error . . .\rchecksum.hex, line 2", "  OPEN FILE", MsgIcon::Warning, false},
      {"bad field", true, HexDataLine(0x0000, {5}) + ":01000100q0\r\n",
       "'$q0' is not a valid integer value\rbad field.hex, line 2", kGeneralErrorCaption, MsgIcon::Stop, false},
      // What start-up would have said about the remembered file no longer holds.
      {"remembered missing", false, HexDataLine(0x0000, {0xAB}) + kHexEndLine, "", "", MsgIcon::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    messages.shown.clear();
    QFile::remove(QString::fromStdString(remembered));
    if (c.rememberedThere) WriteFile(remembered, HexDataLine(0x0000, {0x77}) + kHexEndLine);
    const std::string file = Path(std::string(c.name) + ".hex");
    if (!c.text.empty()) WriteFile(file, c.text);
    WriteSettings(0, 0, kSimulatedPortBase, remembered);
    StartWith(file);

    EXPECT_TRUE(messages.shown.empty()) << "before the splash has gone";
    EndSplash();
    if (c.message.isEmpty()) {
      EXPECT_TRUE(messages.shown.empty()) << messages.Texts().join(' ').toStdString();
      EXPECT_EQ(HexFilename, file);
      EXPECT_EQ(Cell(1, 1), "AB");
      continue;
    }
    ASSERT_EQ(messages.shown.size(), 1u) << messages.Texts().join(' ').toStdString();
    EXPECT_EQ(messages.shown[0].text, QString(c.message).replace(QStringLiteral("PATH"), QString::fromStdString(file)));
    EXPECT_EQ(messages.shown[0].caption, c.caption);
    EXPECT_EQ(messages.shown[0].icon, c.icon);
    if (c.rememberedKept) {
      EXPECT_EQ(HexFilename, remembered);
      EXPECT_EQ(Status(), " Hex File :  OLD.HEX");
      EXPECT_EQ(Cell(1, 1), "77");
      EXPECT_EQ(window->lblCSdata->text(), "0FEF78");
    } else {
      EXPECT_TRUE(HexFilename.empty());
      EXPECT_EQ(Status(), "  Atmel 89 Series Flash Programmer");
      EXPECT_EQ(Cell(1, 1), "FF");
      EXPECT_EQ(window->lblCSdata->text(), "0FF000");
    }
  }
}

TEST_F(DesktopFileTest, OneDroppedFileOpensAsFileOpen) {
  StartSimulated();
  // Every control passes a drop on to the window.
  for (const QWidget* child : window->findChildren<QWidget*>())
    EXPECT_FALSE(child->acceptDrops()) << child->metaObject()->className();

  const std::string file = Path("dropped.ihx");
  WriteProgram(file);
  const std::string other = Path("other.hex");
  WriteProgram(other);
  struct Refused {
    const char* name;
    QList<QUrl> urls;
  } refused[] = {
      {"two files", {Url(file), Url(other)}},
      {"a folder", {Url(Path(""))}},
      {"a web address", {QUrl(QStringLiteral("https://example.org/blink.hex"))}},
      {"nothing", {}},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Drop(r.urls), std::make_pair(false, false));
    EXPECT_TRUE(HexFilename.empty());
  }
  EXPECT_TRUE(messages.shown.empty());

  EXPECT_EQ(Drop({Url(file)}), std::make_pair(true, true));
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(HexFilename, file);
  EXPECT_EQ(Status(), " Hex File :  DROPPED.IHX");
  EXPECT_EQ(Cell(1, 1), "AB");

  // A broken file: File -> Open's warning, and nothing half-loaded stays.
  const std::string broken = Path("broken.hex");
  WriteFile(broken, HexDataLine(0x0000, {1}) + HexDataLine(0x0010, {2}, 1));
  EXPECT_EQ(Drop({Url(broken)}), std::make_pair(true, true));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Data Checksum Error . . .\rbroken.hex, line 2");
  EXPECT_EQ(messages.shown[0].caption, "  OPEN FILE");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Warning);
  EXPECT_TRUE(HexFilename.empty());
  EXPECT_EQ(Cell(1, 1), "FF");

  // One gone before it landed: the window's report, then the file, its
  // control characters escaped, and the system's reason.
  messages.shown.clear();
  EXPECT_EQ(Drop({Url(Path("gone\nsoon.hex"))}), std::make_pair(true, true));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text.toStdString(),
            "File not found\r" + Path("gone\\nsoon.hex") + ": No such file or directory");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
}

TEST_F(DesktopFileTest, DropDuringARunIsRefused) {
  constexpr uint16_t kAt89c51 = 0;
  StartSimulated(kAt89c51);
  for (uint32_t a = 0; a < 0x1000; ++a) ProgramBuffer[a] = static_cast<uint16_t>(a & 0x7F);
  const auto before = ProgramBuffer;
  const std::string file = Path("dropped.hex");
  WriteProgram(file);
  sim::DefaultBoard().SetRealtime(true);

  std::pair<bool, bool> accepted{true, true};
  const int ticks = TickDuring([this] { window->cmdWrite->click(); },
                               [&] {
                                 accepted = Drop({Url(file)});
                                 window->cmdStopClick();
                                 return true;
                               });
  ASSERT_GT(ticks, 0);
  EXPECT_EQ(accepted, std::make_pair(false, false));
  EXPECT_TRUE(HexFilename.empty());
  EXPECT_EQ(ProgramBuffer, before);
  ASSERT_EQ(messages.shown.size(), 1u);  // the stop's report, no other
  EXPECT_EQ(messages.shown[0].caption, "  WRITE");

  // Once the run has ended, the same drop is taken.
  sim::DefaultBoard().SetRealtime(false);
  EXPECT_EQ(Drop({Url(file)}), std::make_pair(true, true));
  EXPECT_EQ(HexFilename, file);
}

}  // namespace
}  // namespace zantu
