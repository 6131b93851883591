// SPDX-License-Identifier: GPL-2.0-or-later
// The window program's command line: read in-process case by case, then the
// real program run offscreen, which must end before any window for --help,
// --version and a usage error, and load a file it is given.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/command_line.h"

namespace zantu {
namespace {

QStringList Args(std::initializer_list<const char*> words) {
  QStringList list{QStringLiteral("/usr/bin/zantu")};
  for (const char* w : words) list << QString::fromUtf8(w);
  return list;
}

TEST(WindowCommandLineTest, HelpVersionAndUsageErrors) {
  struct Case {
    const char* name;
    QStringList arguments;
    int status;
    const char* output;  // the whole of it, or the start of it when it ends in "..."
    const char* errors;
  } cases[] = {
      {"help", Args({"--help"}), 0, "Usage: zantu [options] [file]\n...", ""},
      {"short help after a file", Args({"x.hex", "-h"}), 0, "Usage: zantu [options] [file]\n...", ""},
      {"version", Args({"--version"}), 0, "zantu " ZANTU_PROJECT_VERSION "\n", ""},
      {"unknown long option", Args({"--bogus"}), 2, "",
       "zantu: Unknown option 'bogus'.\nTry 'zantu --help' for more information.\n"},
      {"unknown short option", Args({"-x", "a.hex"}), 2, "",
       "zantu: Unknown option 'x'.\nTry 'zantu --help' for more information.\n"},
      {"second file", Args({"a.hex", "b.hex"}), 2, "",
       "zantu: one file at most; 'b.hex' is one too many\nTry 'zantu --help' for more information.\n"},
      {"language missing", Args({"--lang"}), 2, "",
       "zantu: Missing value after '--lang'.\nTry 'zantu --help' for more information.\n"},
      {"empty file name", Args({""}), 2, "",
       "zantu: the file name is empty\nTry 'zantu --help' for more information.\n"},
      {"help takes no value", Args({"--help=all"}), 2, "",
       "zantu: Unexpected value after '--help'.\nTry 'zantu --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowCommandLine line = ReadWindowCommandLine(c.arguments);
    ASSERT_TRUE(line.exitStatus.has_value());
    EXPECT_EQ(*line.exitStatus, c.status);
    const QString expected = QString::fromUtf8(c.output);
    if (expected.endsWith(QLatin1String("...")))
      EXPECT_TRUE(line.output.startsWith(expected.chopped(3))) << line.output.toStdString();
    else
      EXPECT_EQ(line.output, expected);
    EXPECT_EQ(line.errors, QString::fromUtf8(c.errors));
    EXPECT_TRUE(line.file.isEmpty());
  }

  // The help names every option, the file and where Qt's own options are.
  const QString help = ReadWindowCommandLine(Args({"--help"})).output;
  for (const char* part : {"-h, --help", "--version", "--lang LANG", "ZANTU_LANG", "\n  file ", "Intel HEX",
                           "S-record", "File -> Open", "standard options of Qt", "-platform NAME", "man zantu"})
    EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part;
  for (const QString& row : help.split(QLatin1Char('\n'))) EXPECT_LE(row.size(), 80) << row.toStdString();
}

TEST(WindowCommandLineTest, FileAndLanguageForTheWindow) {
  const QString cwd = QDir::currentPath();
  struct Case {
    const char* name;
    QStringList arguments;
    QString file;
    QStringList language;
  } cases[] = {
      {"nothing", Args({}), "", Args({})},
      {"relative file", Args({"fw/blink.hex"}), cwd + "/fw/blink.hex", Args({})},
      {"absolute, untidy", Args({"/tmp/./a/../b.ihx"}), "/tmp/b.ihx", Args({})},
      {"language before the file", Args({"--lang", "en", "/x/p.bin"}), "/x/p.bin", Args({"--lang", "en"})},
      {"language after it, with =", Args({"/x/p.s19", "--lang=zh_CN"}), "/x/p.s19", Args({"--lang", "zh_CN"})},
      // A language Zantu does not know is the language module's to say.
      {"unknown language", Args({"--lang", "fr"}), "", Args({"--lang", "fr"})},
      {"a file that looks like an option", Args({"--", "/x/-odd.hex"}), "/x/-odd.hex", Args({})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowCommandLine line = ReadWindowCommandLine(c.arguments);
    EXPECT_FALSE(line.exitStatus.has_value()) << line.errors.toStdString();
    EXPECT_TRUE(line.output.isEmpty());
    EXPECT_TRUE(line.errors.isEmpty());
    EXPECT_EQ(line.file, c.file);
    EXPECT_EQ(line.languageArguments, c.language);
  }
}

// Before QApplication has taken its options out, Qt's options are known by
// name (with one dash or two, a value apart or joined by '='), so that
// everything else is answered at once: help, version and usage errors.
TEST(WindowCommandLineTest, FirstReadingSetsQtsOptionsAside) {
  struct Case {
    const char* name;
    QStringList arguments;
    std::optional<int> status;
    const char* errors;
  } cases[] = {
      {"version after Qt's options", Args({"-platform", "offscreen", "--style=fusion", "-reverse", "--version"}), 0, ""},
      {"help with a language", Args({"--help", "--lang", "en"}), 0, ""},
      {"Qt's options and a file", Args({"-display", ":7", "-qwindowtitle", "t", "x.hex", "-stylesheet=a.qss"}),
       std::nullopt, ""},
      {"unknown option", Args({"--bogus"}), 2,
       "zantu: Unknown option 'bogus'.\nTry 'zantu --help' for more information.\n"},
      {"unknown option among Qt's", Args({"-platform", "xcb", "--platformx"}), 2,
       "zantu: Unknown option 'platformx'.\nTry 'zantu --help' for more information.\n"},
      {"second file", Args({"a.hex", "b.hex"}), 2,
       "zantu: one file at most; 'b.hex' is one too many\nTry 'zantu --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowCommandLine line = ReadWindowCommandLine(c.arguments, false);
    EXPECT_EQ(line.exitStatus, c.status);
    EXPECT_EQ(line.errors.toStdString(), c.errors);
  }
  // A Qt option's value is never taken for the file.
  EXPECT_EQ(ReadWindowCommandLine(Args({"-style", "fusion", "/x/a.hex"}), false).file, QStringLiteral("/x/a.hex"));
}

// ---- The program itself -------------------------------------------------------

// A copy of the window program in a folder of the test's own, so that the
// settings it keeps beside itself stay there.
class WindowProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    program = dir.filePath(QStringLiteral("zantu"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZANTU_WINDOW_PROGRAM), program));
  }

  struct Run {
    bool ended = false;  // by itself, within the time allowed
    int status = -1;
    QString output;
    QString errors;
  };
  Run RunProgram(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir.path());
    process.start(program, arguments);
    Run run;
    // A window would keep the program running until someone closed it.
    run.ended = process.waitForFinished(30000);
    if (!run.ended) {
      process.kill();
      process.waitForFinished();
    }
    run.status = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
  }

  QProcessEnvironment Offscreen() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("ZANTU_LANG"));
    // Where Qt looks for one, so that it has nothing to say on standard error.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    return environment;
  }

  QTemporaryDir dir;
  QTemporaryDir runtimeDir;
  QString program;
};

TEST_F(WindowProgramTest, HelpVersionAndUnknownOptionEndBeforeAnyWindow) {
  // No display at all: X11 asked for where there is none.
  QProcessEnvironment noDisplay = Offscreen();
  noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  noDisplay.remove(QStringLiteral("DISPLAY"));
  noDisplay.remove(QStringLiteral("WAYLAND_DISPLAY"));
  struct Case {
    const char* name;
    QStringList arguments;
    QProcessEnvironment environment;
    int status;
    QString output;  // its first line
    QString errors;  // its first line
  } cases[] = {
      {"help", {"--help"}, Offscreen(), 0, "Usage: zantu [options] [file]", ""},
      {"version", {"--version"}, Offscreen(), 0, "zantu " ZANTU_PROJECT_VERSION, ""},
      {"version after Qt's options", {"-platform", "offscreen", "-style", "fusion", "--version"}, Offscreen(), 0,
       "zantu " ZANTU_PROJECT_VERSION, ""},
      {"help without a display", {"--help"}, noDisplay, 0, "Usage: zantu [options] [file]", ""},
      {"version without a display", {"--lang", "en", "--version"}, noDisplay, 0, "zantu " ZANTU_PROJECT_VERSION, ""},
      {"unknown option", {"--bogus", "blink.hex"}, Offscreen(), 2, "", "zantu: Unknown option 'bogus'."},
      {"unknown option without a display", {"--bogus"}, noDisplay, 2, "", "zantu: Unknown option 'bogus'."},
      {"two files", {"a.hex", "b.hex"}, Offscreen(), 2, "", "zantu: one file at most; 'b.hex' is one too many"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Run run = RunProgram(c.arguments, c.environment);
    ASSERT_TRUE(run.ended) << "still running: a window opened";
    EXPECT_EQ(run.status, c.status) << run.errors.toStdString();
    EXPECT_EQ(run.output.section(QLatin1Char('\n'), 0, 0).toStdString(), c.output.toStdString());
    if (c.errors.isEmpty())
      EXPECT_EQ(run.errors.toStdString(), "");
    else
      EXPECT_EQ(run.errors.toStdString(), c.errors.toStdString() + "\nTry 'zantu --help' for more information.\n");
  }
  // Nothing was started that would save settings.
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Zantu.set"))));
}

// Whether `pid` has a handler of its own for `signal` yet (SigCgt in /proc).
bool Catches(qint64 pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1u;
  }
  return false;
}

// The file named on the command line (relative to where the program was
// started) is loaded, becomes the current file and is in the settings the
// window saves, in place of the one remembered.
TEST_F(WindowProgramTest, FileGivenIsLoadedAndSavedInTheSettings) {
  const QString remembered = dir.filePath(QStringLiteral("old.hex"));
  const QString given = dir.filePath(QStringLiteral("fw/blink.bin"));
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("fw")));
  std::ofstream(remembered.toStdString(), std::ios::binary) << ":0100000077\r\n:00000001FF\r\n";
  std::ofstream(given.toStdString(), std::ios::binary) << "\x80\xFE";
  // AT89C2051 on the simulated board (port 0).
  std::ofstream(dir.filePath(QStringLiteral("Zantu.set")).toStdString(), std::ios::binary)
      << "11\r\n0\r\n0\r\n" << remembered.toStdString() << "\r\n";

  QProcess process;
  process.setProcessEnvironment(Offscreen());
  process.setWorkingDirectory(dir.path());
  process.start(program, {QStringLiteral("fw/blink.bin")});
  ASSERT_TRUE(process.waitForStarted());
  // SIGTERM closes the window as File -> Exit does, once its handler is in
  // place; the file is loaded before the event loop takes the signal.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Catches(process.processId(), SIGTERM); }, 30000));
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

  std::ifstream saved(dir.filePath(QStringLiteral("Zantu.set")).toStdString(), std::ios::binary);
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_EQ(text.str(), "11\r\n0\r\n0\r\n" + given.toStdString() + "\r\n");
}

}  // namespace
}  // namespace zantu
