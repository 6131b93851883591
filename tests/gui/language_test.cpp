// SPDX-License-Identifier: GPL-2.0-or-later
// The window's language: Chinese unless English is asked for, every caption
// translated then, none cut off in either language, and the translation file
// complete and current with the sources.
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLayout>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QXmlStreamReader>
#include <cstdlib>
#include <map>

#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_about.h"
#include "app/dialogs/form_edit_buffer.h"
#include "app/dialogs/form_fill_buffer.h"
#include "app/dialogs/form_signature.h"
#include "app/dialogs/form_splash.h"
#include "app/dialogs/form_volt_set.h"
#include "app/language.h"
#include "hw/port_backends.h"
#include "main_window_fixture.h"

namespace zantu {
namespace {

using test::MainWindowTest;

// True when any character belongs to the Han script.
bool HasChinese(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Han; });
}

// What a caption shows: a single '&' marks the accelerator and takes no room.
QString Shown(const QString& caption) {
  // "&(.)" is replaced by the character that follows it, so "Reloa&d" shows as "Reload" and "&&"
  // as a single '&'.
  QString shown = caption;
  shown.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
  return shown;
}

// Every text a person can read in the window or dialog, tooltips and menus included.
QStringList Texts(QWidget* top) {
  // Starts from the top's own title; empty strings are removed at the end, so only real texts are
  // returned.
  QStringList texts{top->windowTitle()};
  for (QWidget* w : top->findChildren<QWidget*>()) {
    texts << w->toolTip() << w->windowTitle();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
  }
  for (QAction* a : top->findChildren<QAction*>()) texts << a->text() << a->toolTip();
  texts.removeAll(QString());
  return texts;
}

// Where the widget draws its caption, by the style's own reckoning.
int AvailableWidth(QWidget* w) {
  // A group box's label rectangle is clipped at the box's right edge. A button uses the contents
  // sub-element that matches its kind. Any other widget is taken to be a label.
  QStyle* style = w->style();
  if (auto* g = qobject_cast<QGroupBox*>(w)) {
    QStyleOptionGroupBox option;
    option.initFrom(g);
    option.text = g->title();
    option.textAlignment = g->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
    return std::min(label.width(), g->width() - label.left());
  }
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(b)) contents = QStyle::SE_CheckBoxContents;
    if (qobject_cast<QRadioButton*>(b)) contents = QStyle::SE_RadioButtonContents;
    return style->subElementRect(contents, &option, b).width();
  }
  auto* l = qobject_cast<QLabel*>(w);
  // A label's room is its contents rectangle minus its margin on both sides.
  int width = l->contentsRect().width() - 2 * l->margin();
  // A framed label with a negative indent is reduced by half the width of an 'x', since QLabel
  // applies that automatic indent when it has a frame.
  if (l->frameWidth() > 0 && l->indent() < 0) width -= l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
  return width;
}

// Each caption that does not fit its widget, or that a label spills onto a
// neighbour, as "text: needs N px, has M px".
QStringList CutOffCaptions(QWidget* top) {
  // For each widget the text is taken from whichever of the casts matches; labels that show a
  // pixmap are skipped because their text stays empty.
  QStringList problems;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = Shown(b->text());
    if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull()) text = l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
    // Trailing blanks take no visible room.
    while (text.endsWith(QLatin1Char(' '))) text.chop(1);
    if (text.isEmpty()) continue;
    const QFontMetrics metrics = w->fontMetrics();
    auto* label = qobject_cast<QLabel*>(w);
    // Without word wrap the text needs its full single-line width.
    int needed = metrics.horizontalAdvance(text);
    if (label && label->wordWrap()) {
      // A wrapped label needs its longest word across and all its lines down.
      needed = 0;
      for (const QString& word : text.split(QLatin1Char(' ')))
        needed = std::max(needed, metrics.horizontalAdvance(word));
      // A wrapped label also fails when the height needed at its current width exceeds its actual
      // height.
      if (label->heightForWidth(label->width()) > label->height())
        problems << QStringLiteral("%1: needs %2 px down, has %3 px")
                        .arg(text)
                        .arg(label->heightForWidth(label->width()))
                        .arg(label->height());
    }
    const int available = AvailableWidth(w);
    if (needed > available)
      problems << QStringLiteral("%1: needs %2 px, has %3 px").arg(text).arg(needed).arg(available);
    // The spill check covers only left-aligned single-line labels: their text is taken to run
    // `needed` pixels right from the contents' top-left corner.
    if (!label || label->wordWrap() || !(label->alignment() & Qt::AlignLeft)) continue;
    const QRect drawn(label->geometry().topLeft() + label->contentsRect().topLeft(), QSize(needed, label->height()));
    for (QObject* o : label->parentWidget()->children()) {
      auto* sibling = qobject_cast<QWidget*>(o);
      // Any visible sibling whose geometry meets that drawn area counts as overlapped.
      if (sibling && sibling != label && !sibling->isHidden() && sibling->geometry().intersects(drawn))
        problems << QStringLiteral("%1: runs into %2")
                        .arg(text, QString::fromLatin1(sibling->metaObject()->className()));
    }
  }
  return problems;
}

// Each test builds the window under a chosen language. TearDown runs the base teardown first, then
// returns to Chinese and restores ZANTU_LANG as it was before the test.
class LanguageTest : public MainWindowTest {
 protected:
  void TearDown() override {
    MainWindowTest::TearDown();
    InstallLanguage(UiLanguage::Chinese);
    if (savedEnvironment.isNull())
      qunsetenv("ZANTU_LANG");
    else
      qputenv("ZANTU_LANG", savedEnvironment);
  }

  // The program's start: language first, then the window and its dialogs.
  void StartIn(const QStringList& arguments, const char* environment) {
    // The variable is set or removed first, so the request reads only this case's environment.
    if (environment)
      qputenv("ZANTU_LANG", environment);
    else
      qunsetenv("ZANTU_LANG");
    ::testing::internal::CaptureStderr();
    UseRequestedLanguage(QStringList{QStringLiteral("zantu")} + arguments);
    errors = QString::fromStdString(::testing::internal::GetCapturedStderr());
    // The language is installed before the window and dialogs are built, so their captions are
    // translated as they are constructed.
    StartSimulated();
    CreateDialogs(window.get());
  }

  std::vector<QDialog*> Dialogs() const {
    // The six global dialogs that CreateDialogs creates with the window as their parent.
    return {frmAbout, frmSplash, frmEditBuffer, frmFillBuffer, frmSignature, frmVoltSet};
  }

  // Captured when the fixture is constructed, before any test changes the variable.
  QByteArray savedEnvironment = qgetenv("ZANTU_LANG");
  QString errors;  // what the start said on stderr
};

// The option wins over the environment ("--lang zh" with "en" gives Chinese). Region and encoding
// suffixes are accepted, and Qt's own arguments before the option are passed over.
TEST(LanguageRequestTest, OptionFirstThenEnvironment) {
  struct Case {
    QStringList arguments;
    const char* environment;
    UiLanguage language;
    const char* problemNames;  // nullptr: no problem
  } cases[] = {
      {{}, "", UiLanguage::Chinese, nullptr},
      {{"--lang", "en"}, "", UiLanguage::English, nullptr},
      {{"--lang=EN"}, "", UiLanguage::English, nullptr},
      {{"-platform", "offscreen", "--lang", "en_GB.UTF-8"}, "", UiLanguage::English, nullptr},
      {{}, "en", UiLanguage::English, nullptr},
      {{}, "en_US.UTF-8", UiLanguage::English, nullptr},
      {{"--lang", "zh"}, "en", UiLanguage::Chinese, nullptr},
      {{"--lang", "zh_CN"}, "", UiLanguage::Chinese, nullptr},
      {{"--lang", "fr"}, "en", UiLanguage::Chinese, "\"fr\" (--lang)"},
      {{}, "english", UiLanguage::Chinese, "\"english\" (ZANTU_LANG)"},
      {{"--lang=", "en"}, "", UiLanguage::Chinese, "\"\" (--lang)"},
      {{"--lang"}, "en", UiLanguage::Chinese, "--lang needs a language"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.arguments.join(' ') + " / " + c.environment).toStdString());
    const LanguageRequest request =
        ReadLanguageRequest(QStringList{QStringLiteral("zantu")} + c.arguments, QString::fromLatin1(c.environment));
    EXPECT_EQ(request.language, c.language);
    if (c.problemNames == nullptr) {
      EXPECT_EQ(request.problem, QString());
    } else {
      EXPECT_TRUE(request.problem.contains(QString::fromLatin1(c.problemNames))) << request.problem.toStdString();
      EXPECT_TRUE(request.problem.contains("stay Chinese")) << request.problem.toStdString();
    }
  }
}

TEST_F(LanguageTest, WithoutARequestNoTranslatorAndTheChineseCaptions) {
  StartIn({}, nullptr);
  EXPECT_EQ(errors, QString());
  // Nothing answers for the window's sources: no translator is installed.
  EXPECT_EQ(QCoreApplication::translate("zantu::TfrmMain", "模拟编程器"), QString::fromUtf8("模拟编程器"));
  const std::map<QWidget*, const char*> titles = {
      {window.get(), "Zantu Flash 编程器"}, {frmAbout, "关于ZantuV" ZANTU_PROJECT_VERSION},
      {frmEditBuffer, "编辑缓冲区"},         {frmFillBuffer, "填充缓冲区"},
      {frmSignature, "芯片特征字信息"},      {frmVoltSet, "电压设置"},
  };
  for (const auto& [widget, title] : titles) EXPECT_EQ(widget->windowTitle(), QString::fromUtf8(title));
  EXPECT_EQ(window->cmdStop->text(), QString::fromUtf8("停止"));
  EXPECT_EQ(window->cmdStop->toolTip(), QString::fromUtf8("停止当前操作 (Esc)"));
  EXPECT_EQ(window->mnuVoltSet->text(), QString::fromUtf8("调节电压"));
  EXPECT_EQ(window->lblType->text(), QString::fromUtf8("芯片类型"));
  EXPECT_EQ(frmEditBuffer->btnOK->text(), QString::fromUtf8("确定"));
  // Texts written in English in the sources stay English in Chinese mode.
  EXPECT_EQ(frmFillBuffer->btnCancel->text(), "Cancel");
  EXPECT_EQ(frmVoltSet->rgVcc->title(), QString::fromUtf8("VCC设置"));
  // The about box and the splash carry different title texts; each is checked exactly as it
  // stands.
  EXPECT_EQ(frmAbout->lblAboutTitle->text(), QString::fromUtf8("ATMEL 89 系统 Flash 编程器"));
  EXPECT_EQ(frmSplash->lblAboutTitle->text(), QString::fromUtf8("ATMEL 89 系列 Flash 编程器"));
  EXPECT_EQ(frmSplash->lblAboutVer->text(), QString::fromUtf8("版本 " ZANTU_PROJECT_VERSION " 汉化版"));
  QStringList fillLabels;
  for (QLabel* label : frmFillBuffer->findChildren<QLabel*>()) fillLabels << label->text();
  // Compared in findChildren order, which here is the order the three labels were created in.
  EXPECT_EQ(fillLabels, QStringList({QString::fromUtf8("开始地址 :"), QString::fromUtf8("结束地址 :"),
                                     QString::fromUtf8("数据 :")}));
}

// Qt's own texts follow the window's language where Qt's translations are
// installed (Debian: qt6-translations-l10n); English leaves them English.
TEST_F(LanguageTest, QtsOwnTextsAreChineseInChineseMode) {
  // Without Qt's own Simplified Chinese file, the standard button texts could not be Chinese, so
  // the test is skipped.
  if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm"))
    GTEST_SKIP() << "Qt's Simplified Chinese translations are not installed";
  struct Case {
    QStringList arguments;
    const char* cancel;
    const char* save;
  } cases[] = {{{}, "取消", "保存"}, {{"--lang", "en"}, "Cancel", "Save"}, {{"--lang", "zh"}, "取消", "保存"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    // The old window is dropped so a new one is built under this case's language.
    window.reset();
    StartIn(c.arguments, nullptr);
    // A button box made after the start takes its standard texts from whatever Qt translator is
    // installed at that point.
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QString::fromUtf8(c.save));
    // The system's own texts stay as they are.
    EXPECT_EQ(frmFillBuffer->btnCancel->text(), "Cancel");
  }
}

TEST_F(LanguageTest, EnglishByOptionOrEnvironmentTranslatesEveryCaption) {
  struct Case {
    QStringList arguments;
    const char* environment;
  } cases[] = {{{"--lang", "en"}, nullptr}, {{}, "en"}, {{"--lang=en"}, "zh"}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.arguments.join(' ') + " / " + c.environment).toStdString());
    window.reset();
    StartIn(c.arguments, c.environment);
    EXPECT_EQ(errors, QString());
    EXPECT_EQ(window->windowTitle(), "Zantu Flash Programmer");
    EXPECT_EQ(window->cmdRead->text(), "&Read Chip");
    EXPECT_EQ(window->cmdStop->text(), "Stop");
    EXPECT_EQ(window->mnuPortSim->text(), "Simulated Board");
    EXPECT_EQ(window->mnuPortLPT1->text(), "LPT-&1");
    EXPECT_EQ(frmEditBuffer->windowTitle(), "Edit Buffer");
    EXPECT_EQ(frmAbout->windowTitle(), "About Zantu V" ZANTU_PROJECT_VERSION);
    EXPECT_EQ(frmSplash->lblAboutVer->text(), "Version " ZANTU_PROJECT_VERSION);
    // Texts that were English already stay as they are.
    EXPECT_EQ(Status(), "  Atmel 89 Series Flash Programmer");
    EXPECT_EQ(frmFillBuffer->btnCancel->text(), "Cancel");
    EXPECT_EQ(frmVoltSet->rgVccItems->button(2)->text(), "   Vcc  6V5");

    std::vector<QWidget*> tops{window.get()};
    for (QDialog* dialog : Dialogs()) tops.push_back(dialog);
    // No readable text in the window or any dialog may still contain a Han character.
    for (QWidget* top : tops)
      for (const QString& text : Texts(top)) EXPECT_FALSE(HasChinese(text)) << text.toStdString();
    // The accelerators stay on their letters.
    for (auto [action, letter] : {std::pair{window->mnuFileExit, 'x'}, std::pair{window->mnuEditEdtBuffer, 'd'},
                                  std::pair{window->mnuSignature, 'g'}}) {
      const QString text = action->text();
      // The first '&' marks the accelerator; the letter after it, lower-cased, must match.
      const qsizetype amp = text.indexOf(QLatin1Char('&'));
      ASSERT_GE(amp, 0) << text.toStdString();
      EXPECT_EQ(text[amp + 1].toLower(), QLatin1Char(letter)) << text.toStdString();
    }
  }
}

TEST_F(LanguageTest, UnknownLanguageIsSaidOnStderrAndTheCaptionsStayChinese) {
  StartIn({}, "fr");
  // The complaint goes to stderr with the program name and the variable that held the value, while
  // the captions stay Chinese.
  EXPECT_TRUE(errors.startsWith("zantu: unknown language \"fr\" (ZANTU_LANG)")) << errors.toStdString();
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Zantu Flash 编程器"));
  EXPECT_EQ(window->mnuPortSim->text(), QString::fromUtf8("模拟编程器"));
}

// The window's pointers to the simulated board and to Reload name the
// captions the window shows, in either language.
TEST_F(LanguageTest, MessagesNameTheCaptionsOfTheWindowsLanguage) {
  // An EBUSY failure to claim LPT1 provides the reason at the start of the second message.
  const std::string portError = PpdevFailureMessage(kLpt1Base, "/dev/parport0", PpdevStep::Claim, EBUSY);
  const QString reason = QString::fromStdString(portError) + QLatin1Char(' ');
  struct Case {
    const char* language;
    const char* reloadCaption;
    const char* reloadHint;
    const char* portHint;
  } cases[] = {
      {"zh", "重载&D", "Reload (重载) loads the file again once it is available.",
       "To work without the programmer board, choose \"模拟编程器\" (the simulated board) in the 端口 menu."},
      {"en", "Reloa&d", "Reload loads the file again once it is available.",
       "To work without the programmer board, choose \"Simulated Board\" in the Port menu."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    window.reset();
    messages.shown.clear();
    // The settings name a file that does not exist, so Start shows "File not found" as the first
    // message.
    WriteSettings(0, 0, kSimulatedPortBase, Path("missing.hex"));
    qputenv("ZANTU_LANG", c.language);
    // The language comes only from ZANTU_LANG here, because the argument list holds nothing but
    // the program name.
    UseRequestedLanguage({QStringLiteral("zantu")});
    Start();
    ShowGeneralError(window.get(), ErrorText(PortError(portError)));
    // Two boxes: the missing file at start, then the port error raised just above.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(window->cmdReloadFile->text(), QString::fromUtf8(c.reloadCaption));
    EXPECT_EQ(messages.shown[0].text, "File not found\r" + QString::fromUtf8(c.reloadHint));
    EXPECT_EQ(messages.shown[1].text, reason + QString::fromUtf8(c.portHint));
    // The hint quotes the menu item's caption as it currently reads, in either language.
    EXPECT_TRUE(messages.shown[1].text.contains("\"" + window->mnuPortSim->text() + "\""));
  }
}

// Each window and dialog laid out as it shows: no caption wider than its
// place, in either language. ZANTU_GUI_RENDERS names a folder for pictures.
TEST_F(LanguageTest, NoCaptionIsCutOff) {
  // Showing the about box beeps, so Beep is stubbed for the loop and restored afterwards.
  void (*const realBeep)() = TfrmAbout::Beep;
  TfrmAbout::Beep = [] {};
  // Pictures are saved only when ZANTU_GUI_RENDERS is set.
  const QString renders = qEnvironmentVariable("ZANTU_GUI_RENDERS");
  for (const char* language : {"zh", "en"}) {
    SCOPED_TRACE(language);
    window.reset();
    StartIn({QStringLiteral("--lang"), QString::fromLatin1(language)}, nullptr);
    std::vector<QWidget*> tops{window.get()};
    for (QDialog* dialog : Dialogs()) tops.push_back(dialog);
    for (QWidget* top : tops) {
      SCOPED_TRACE(top->metaObject()->className());
      // Dialogs are shown and their layouts activated so the widths measured are the ones the user
      // sees.
      if (top != window.get()) top->show();
      QApplication::processEvents();
      for (QLayout* layout : top->findChildren<QLayout*>()) layout->activate();
      EXPECT_EQ(CutOffCaptions(top).join(QLatin1Char('\n')).toStdString(), "");
      if (!renders.isEmpty())
        top->grab().save(QDir(renders).filePath(QStringLiteral("%1-%2.png").arg(
            QString::fromLatin1(language), QString::fromLatin1(top->metaObject()->className()).mid(7))));
      // Hidden again so the next top is measured alone.
      if (top != window.get()) top->hide();
    }
    // Every menu title must fit across the window.
    EXPECT_LE(window->menuBar()->sizeHint().width(), window->width());
    // The operation corner, as a run shows it.
    window->stsBar->hide();
    window->cmdStop->show();
    EXPECT_EQ(CutOffCaptions(window.get()).join(QLatin1Char('\n')).toStdString(), "");
  }
  TfrmAbout::Beep = realBeep;
}

// One translation and its state as read from a .ts file.
struct TsEntry {
  QString translation;
  QString type;  // "unfinished", "vanished"...; empty when finished
};

// The messages of a .ts file by context and source text.
std::map<std::pair<QString, QString>, TsEntry> TsEntries(const QString& path) {
  // An unreadable file gives an empty map; the size check in the test then fails.
  std::map<std::pair<QString, QString>, TsEntry> entries;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return entries;
  QXmlStreamReader xml(&file);
  QString context, source;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    // A <name> element sets the current context and a <source> the current text; each
    // <translation> is stored under the pair last seen.
    if (xml.name() == QLatin1String("name")) context = xml.readElementText();
    if (xml.name() == QLatin1String("source")) source = xml.readElementText();
    if (xml.name() == QLatin1String("translation")) {
      const QString type = xml.attributes().value(QLatin1String("type")).toString();
      entries[{context, source}] = {xml.readElementText(), type};
    }
  }
  // A parse error fails the test, but the entries read up to that point are still returned.
  EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
  return entries;
}

// The translation file has an English text for every caption, and lupdate
// over today's sources finds nothing new in it and nothing gone.
TEST(TranslationFileTest, EveryEntryIsFinishedAndTheFileIsCurrent) {
  const QString tsPath = QStringLiteral(ZANTU_SOURCE_DIR "/app/translations/zantu_en.ts");
  const auto committed = TsEntries(tsPath);
  // More than 60 entries also guards against a missing or empty file passing the loop vacuously.
  EXPECT_GT(committed.size(), 60u);
  for (const auto& [key, entry] : committed) {
    SCOPED_TRACE((key.first + " / " + key.second).toStdString());
    EXPECT_EQ(entry.type, QString());
    EXPECT_FALSE(entry.translation.isEmpty());
    EXPECT_FALSE(HasChinese(entry.translation));
    // Each translation has as many %1 placeholders as its source, so arg() fills the same places.
    EXPECT_EQ(entry.translation.count(QLatin1String("%1")), key.second.count(QLatin1String("%1")));
  }

  // lupdate rewrites the file it is given, so it runs on a temporary copy and the committed file
  // stays untouched.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString copy = dir.filePath(QStringLiteral("zantu_en.ts"));
  ASSERT_TRUE(QFile::copy(tsPath, copy));
  // The copy is made owner-writable, since the source tree may be read-only.
  QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
  QProcess lupdate;
  // "-locations none" keeps moved lines from counting as changes; only the app sources are
  // scanned.
  lupdate.start(QStringLiteral(ZANTU_LUPDATE),
                {QStringLiteral("-I"), QStringLiteral(ZANTU_SOURCE_DIR), QStringLiteral("-locations"),
                 QStringLiteral("none"), QStringLiteral(ZANTU_SOURCE_DIR "/app"), QStringLiteral("-ts"), copy});
  ASSERT_TRUE(lupdate.waitForFinished(60000)) << lupdate.errorString().toStdString();
  ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();
  QStringList stale;  // new in the sources (unfinished) or gone from them (vanished)
  // After the update, any entry with a type is new in the sources (unfinished) or gone from them
  // (vanished).
  for (const auto& [key, entry] : TsEntries(copy))
    if (!entry.type.isEmpty()) stale << entry.type + ": " + key.first + " / " + key.second;
  EXPECT_EQ(stale.join(QLatin1Char('\n')).toStdString(), "")
      << "run: cmake --build build --target update_translations, then translate the new entries";
}

}  // namespace
}  // namespace zantu
