// SPDX-License-Identifier: GPL-2.0-or-later
// Open, save and reload through the file-dialog seam.
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <functional>

#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::HexDataLine;
using test::kHexEndLine;
using test::MainWindowTest;

const QString kFormats =
    QStringLiteral("Hex File (*.hex *.ihx);;Binary File (*.bin);;S-Record File (*.s19 *.s28 *.s37 *.srec *.mot)");
const QString kOpenFilter = QStringLiteral("Program Files (*.hex *.ihx *.bin *.s19 *.s28 *.s37 *.srec *.mot);;") +
                            kFormats + QStringLiteral(";;All Files (*)");
const QString kSaveFilter = kFormats + QStringLiteral(";;All Files (*)");

TEST_F(MainWindowTest, OpenLoadsTheFileAndShowsIt) {
  StartSimulated();
  const std::string hex = Path("prog.Hex");
  WriteFile(hex, HexDataLine(0x0010, {0xAB, 0xCD}) + kHexEndLine);
  fileAnswers.push_back(QString::fromStdString(hex));
  window->cmdOpenFile->click();

  ASSERT_EQ(fileDialogs.size(), 1u);
  EXPECT_FALSE(fileDialogs[0].save);
  EXPECT_EQ(fileDialogs[0].title, QString::fromUtf8("打开Hex文件"));
  EXPECT_EQ(fileDialogs[0].filter, kOpenFilter);
  EXPECT_EQ(fileDialogs[0].defaultSuffix, "hex");
  EXPECT_EQ(fileDialogs[0].directory, "");  // no file yet
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(HexFilename, hex);
  EXPECT_EQ(FilePath, Path(""));
  EXPECT_EQ(Status(), " Hex File :  PROG.HEX");
  EXPECT_EQ(Cell(2, 1), "AB");
  EXPECT_EQ(Cell(2, 2), "CD");
  EXPECT_EQ(window->lblCSdata->text(), QString("%1").arg(0xFFE * 0xFF + 0xAB + 0xCD, 6, 16, QChar('0')).toUpper());

  // The next dialog starts in the file's directory; cancelling changes nothing.
  window->sbtOpenFile->click();
  ASSERT_EQ(fileDialogs.size(), 2u);
  EXPECT_EQ(fileDialogs[1].directory.toStdString(), Path(""));
  EXPECT_EQ(HexFilename, hex);
  EXPECT_EQ(Cell(2, 1), "AB");
}

// Every way a load can stop: the buffer and the name end as stated.
TEST_F(MainWindowTest, OpenThatFailsLeavesNoHalfLoadedFileCurrent) {
  struct Case {
    const char* name;
    std::string text;  // nullptr-like: empty means the file does not exist
    QString message;  // the reader's text, then the file and line where it stopped, or the file (PATH) and the system's reason
    QString caption;
    MsgIcon icon;
    bool dropped;  // buffer erased and name forgotten; otherwise both kept
    QString beyondDevice;  // the warning that follows, when the file stored bytes above the device
  } cases[] = {
      {"checksum", HexDataLine(0x0000, {1, 2}) + HexDataLine(0x0100, {3}, 1),
       "Data Checksum Error . . .\rchecksum.hex, line 2", "  OPEN FILE", MsgIcon::Warning, true, {}},
      // The record's first 8 bytes were stored before its end ran out of the buffer.
      {"range", HexDataLine(0x7FF8, std::vector<uint8_t>(16, 0x11)), "Address out of range . . .\rrange.hex, line 1",
       "  OPEN FILE", MsgIcon::Warning, true,
       "8 bytes of range.hex from address 0x7FF8 up lie beyond the AT89C51's 4096 bytes.\r"
       "They are kept in the buffer, but not shown or programmed."},
      {"bad field", HexDataLine(0x0000, {5}) + ":01000100q0\r\n", "'$q0' is not a valid integer value\rbad field.hex, line 2",
       "Zantu", MsgIcon::Stop, true, {}},
      {"missing", "", "File not found\rPATH: No such file or directory", "Zantu", MsgIcon::Stop, false, {}},
  };
  const std::string good = Path("good.hex");
  WriteFile(good, HexDataLine(0x0000, {0x77}) + kHexEndLine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window.reset();
    messages.shown.clear();
    StartSimulated(0, 0, good);
    const std::string bad = Path(std::string(c.name) + ".hex");
    if (!c.text.empty()) WriteFile(bad, c.text);
    fileAnswers.push_back(QString::fromStdString(bad));
    window->mnuFileOpenHexClick();

    ASSERT_EQ(messages.shown.size(), c.beyondDevice.isEmpty() ? 1u : 2u);
    EXPECT_EQ(messages.shown[0].text, QString(c.message).replace(QStringLiteral("PATH"), QString::fromStdString(bad)));
    EXPECT_EQ(messages.shown[0].caption, c.caption);
    EXPECT_EQ(messages.shown[0].icon, c.icon);
    if (!c.beyondDevice.isEmpty()) {
      EXPECT_EQ(messages.shown[1].text, c.beyondDevice);
    }
    if (c.dropped) {
      EXPECT_TRUE(HexFilename.empty());
      EXPECT_EQ(Status(), "  Atmel 89 Series Flash Programmer");
      EXPECT_EQ(Cell(1, 1), "FF");
      EXPECT_EQ(window->lblCSdata->text(), "0FF000");
    } else {
      EXPECT_EQ(HexFilename, good);
      EXPECT_EQ(Status(), " Hex File :  GOOD.HEX");
      EXPECT_EQ(Cell(1, 1), "77");
    }
  }
}

// Bytes beyond the device stay in the buffer unseen: the load says how many,
// from where, and that they are neither shown nor programmed.
TEST_F(MainWindowTest, LoadSaysWhatLiesBeyondTheDevice) {
  StartSimulated(0);  // AT89C51, 4 KB
  const std::string hex = Path("big.hex");
  WriteFile(hex, HexDataLine(0x0000, {0x01}) + HexDataLine(0x2000, {0xAA, 0xBB}) + HexDataLine(0x3000, {0xFF}) + kHexEndLine);
  fileAnswers.push_back(QString::fromStdString(hex));
  window->mnuFileOpenHexClick();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "3 bytes of big.hex from address 0x2000 up lie beyond the AT89C51's 4096 bytes.\r"
            "They are kept in the buffer, but not shown or programmed.");
  EXPECT_EQ(messages.shown[0].caption, "  OPEN FILE");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Warning);
  EXPECT_EQ(HexFilename, hex);  // loaded all the same
  EXPECT_EQ(Cell(1, 1), "01");
  EXPECT_EQ(ProgramBuffer[0x2001], 0xBB);

  // Reload says it again; on the AT89C55 (20 KB) all of them lie inside.
  messages.shown.clear();
  window->cmdReloadFile->click();
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].caption, "  RELOAD FILE");
  EXPECT_TRUE(messages.shown[1].text.startsWith("3 bytes of big.hex from address 0x2000 up")) << messages.shown[1].text.toStdString();
  SelectDevice(2);
  messages.shown.clear();
  window->cmdReloadFile->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "BIG.HEX  reload OK");

  // A file wholly inside the device says nothing either.
  SelectDevice(0);
  WriteFile(hex, HexDataLine(0x0FFF, {0x02}) + kHexEndLine);
  messages.shown.clear();
  window->cmdReloadFile->click();
  ASSERT_EQ(messages.shown.size(), 1u);
}

TEST_F(MainWindowTest, SaveAppendsHexAndAsksBeforeOverwriting) {
  StartSimulated(9);  // AT89C1051, 1 KB
  ProgramBuffer[0x0001] = 0x00;
  fileAnswers.push_back(QString::fromStdString(Path("out")));
  window->sbtSaveFile->click();

  ASSERT_EQ(fileDialogs.size(), 1u);
  EXPECT_TRUE(fileDialogs[0].save);
  EXPECT_EQ(fileDialogs[0].title, QString::fromUtf8("保存Hex文件"));
  EXPECT_EQ(fileDialogs[0].filter, kSaveFilter);
  const std::string saved = Path("out.hex");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("out"))));
  const std::string text = ReadFile(saved);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 65);
  EXPECT_EQ(text.substr(text.size() - 13), kHexEndLine);
  EXPECT_EQ(HexFilename, saved);
  EXPECT_EQ(Status(), " Hex File :  OUT.HEX");
  EXPECT_TRUE(messages.shown.empty());

  // Over an existing file: No keeps everything, Yes writes.
  const std::string other = Path("other.hex");
  WriteFile(other, "keep me");
  for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
    messages.shown.clear();
    messages.answers = {answer};
    fileAnswers.push_back(QString::fromStdString(other));
    window->mnuFileSaveHexClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    const MessageRequest& ask = messages.shown[0];
    EXPECT_EQ(ask.text, "Over-write exiting file");
    EXPECT_EQ(ask.caption, "  SAVE FILE");
    EXPECT_EQ(ask.icon, MsgIcon::Warning);
    EXPECT_EQ(ask.buttons, MsgButtons::YesNo);
    EXPECT_TRUE(ask.defaultNo);
    if (answer == MsgAnswer::No) {
      EXPECT_EQ(ReadFile(other), "keep me");
      EXPECT_EQ(HexFilename, saved);
    } else {
      EXPECT_EQ(ReadFile(other), text);
      EXPECT_EQ(HexFilename, other);
      EXPECT_EQ(Status(), " Hex File :  OTHER.HEX");
    }
  }
}

TEST_F(MainWindowTest, SaveThatCannotWriteKeepsTheCurrentFile) {
  StartSimulated();
  fileAnswers.push_back(QString::fromStdString(Path("no/such/dir/x.hex")));
  window->mnuFileSaveHex->trigger();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::Stop);
  EXPECT_EQ(messages.shown[0].caption, kGeneralErrorCaption);
  EXPECT_TRUE(HexFilename.empty());
  EXPECT_EQ(Status(), "  Atmel 89 Series Flash Programmer");
}

TEST_F(MainWindowTest, Reload) {
  StartSimulated();
  window->cmdReloadFile->click();  // no current file: nothing at all
  EXPECT_TRUE(messages.shown.empty());

  const std::string hex = Path("app.hex");
  WriteFile(hex, HexDataLine(0x0000, {0x01}) + kHexEndLine);
  fileAnswers.push_back(QString::fromStdString(hex));
  window->mnuFileOpenHexClick();
  WriteFile(hex, HexDataLine(0x0000, {0x03}) + kHexEndLine);
  window->cmdReloadFile->click();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "APP.HEX  reload OK");
  EXPECT_EQ(messages.shown[0].caption, "  RELOAD HEX FILE");
  EXPECT_EQ(messages.shown[0].icon, MsgIcon::None);
  EXPECT_EQ(Cell(1, 1), "03");
  EXPECT_EQ(window->lblCSdata->text(), "0FEF04");

  // Deleted meanwhile: the general report, naming the file and the system's
  // reason; the buffer still holds the file.
  QFile::remove(QString::fromStdString(hex));
  window->cmdReloadFile->click();
  ASSERT_EQ(messages.shown.size(), 2u);
  EXPECT_EQ(messages.shown[1].text.toStdString(), "File not found\r" + hex + ": No such file or directory");
  EXPECT_EQ(messages.shown[1].icon, MsgIcon::Stop);
  EXPECT_EQ(Cell(1, 1), "03");

  // Broken meanwhile: the device range is erased and the name dropped.
  WriteFile(hex, HexDataLine(0x0000, {0x09}) + "x\r\n");
  window->cmdReloadFile->click();
  ASSERT_EQ(messages.shown.size(), 3u);
  EXPECT_EQ(messages.shown[2].text, "Invalid Hex File Format . . .\rapp.hex, line 2");
  EXPECT_EQ(messages.shown[2].caption, "  RELOAD FILE");
  EXPECT_EQ(messages.shown[2].icon, MsgIcon::Warning);
  EXPECT_TRUE(HexFilename.empty());
  EXPECT_EQ(FilePath, Path(""));
  EXPECT_EQ(Cell(1, 1), "FF");
  EXPECT_EQ(Status(), "  Atmel 89 Series Flash Programmer");
}

// Save writes the format of the extension typed; open reads it back the same
// way, and a broken S-record file is refused with its line.
TEST_F(MainWindowTest, SaveAndOpenEachFormatByItsExtension) {
  StartSimulated(9);  // AT89C1051, 1 KB
  ProgramBuffer[0x0000] = 0x12;
  ProgramBuffer[0x03FF] = 0x34;
  for (const char* name : {"out.bin", "out.s19", "out.ihx"}) {
    SCOPED_TRACE(name);
    const std::string path = Path(name);
    fileAnswers.push_back(QString::fromStdString(path));
    window->mnuFileSaveHex->trigger();
    EraseBuffer();
    window->UpdateGridDisp();
    EXPECT_EQ(Cell(1, 1), "FF");
    fileAnswers.push_back(QString::fromStdString(path));
    window->mnuFileOpenHexClick();
    EXPECT_TRUE(messages.shown.empty()) << messages.shown[0].text.toStdString();
    EXPECT_EQ(Cell(1, 1), "12");
    EXPECT_EQ(ProgramBuffer[0x03FF], 0x34);
  }
  EXPECT_EQ(ReadFile(Path("out.bin")).size(), 0x400u);
  EXPECT_EQ(ReadFile(Path("out.s19")).substr(0, 12), "S0030000FC\r\n");
  EXPECT_EQ(ReadFile(Path("out.ihx")).substr(0, 3), ":10");

  WriteFile(Path("bad.srec"), "S0030000FC\r\nS1040000AA00\r\n");
  fileAnswers.push_back(QString::fromStdString(Path("bad.srec")));
  window->mnuFileOpenHexClick();
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text, "Data Checksum Error . . .\rbad.srec, line 2");
  EXPECT_EQ(messages.shown[0].caption, "  OPEN FILE");
  EXPECT_TRUE(HexFilename.empty());
}

}  // namespace
}  // namespace zantu

// The real dialogs behind the seam, answered from inside their modal loop.
namespace zantu {
namespace {

// Runs `act` on the file dialog once it is up, then makes sure it is gone.
QString AnswerFileDialog(const FileDialogRequest& request, std::function<void(QFileDialog*)> act) {
  SetFileDialogHandler({});
  QTimer::singleShot(0, [act = std::move(act)] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      act(dialog);
      if (dialog->isVisible()) dialog->reject();
    }
  });
  return AskFileName(nullptr, request);
}

TEST(FileDialogTest, BothDialogsTakeTheDefaultExtension) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const FileDialogRequest open{false, QString::fromUtf8("打开Hex文件"), dir.path(), kOpenFilter, QStringLiteral("hex")};
  QString suffix;
  QString title;
  EXPECT_TRUE(AnswerFileDialog(open, [&](QFileDialog* d) {
                suffix = d->defaultSuffix();
                title = d->windowTitle();
              }).isEmpty());
  EXPECT_EQ(suffix, "hex");
  EXPECT_EQ(title, open.title);

  // A name typed without an extension comes back with it.
  FileDialogRequest save = open;
  save.save = true;
  const QString chosen = AnswerFileDialog(save, [](QFileDialog* d) {
    d->selectFile(QStringLiteral("prog"));
    static_cast<QDialog*>(d)->accept();  // the OK button
  });
  EXPECT_EQ(chosen.toStdString(), dir.path().toStdString() + "/prog.hex");
}

}  // namespace
}  // namespace zantu
