// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's frame: layout, menus, start-up and exit, the displays,
// the buffer grid, the device list, the lock-bit panel and the port menu.
// The command handlers live in form_main_commands.cpp.
//
// Start-up collects its problems instead of showing them at once: the window
// is not up yet while the constructor runs, and one missing parallel port
// would otherwise be reported by every step that touches it.
#include "app/form_main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "app/buffer_grid.h"
#include "app/dialogs/dialog_common.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_about.h"
#include "app/dialogs/form_batch.h"
#include "app/dialogs/form_signature.h"
#include "app/dialogs/form_splash.h"
#include "app/form_main_text.h"
#include "devices/core_state.h"
#include "hw/parports.h"
#include "hw/port.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "model/settings.h"
#include "zantu_version.h"

namespace zantu {

TfrmMain* frmMain = nullptr;

namespace {

constexpr int kClientWidth = 554;
constexpr int kClientHeight = 374;
constexpr int kStatusHeight = 25;
// Grid cells are 18 px plus a 1 px line; a Qt section includes its line.
constexpr int kGridSection = 19;
constexpr int kGridVisibleRows = 8;
constexpr QSize kGridSize(365, 175);
constexpr int kDeviceItemHeight = 15;
constexpr const char* kReloadLaterHint =
    QT_TRANSLATE_NOOP("zantu::TfrmMain", "Reload (重载) loads the file again once it is available.");
// The Port menu's captions, one for each row of the port table, in its order.
constexpr const char* kPortCaptions[] = {"LPT-&1", "LPT-&2", "LPT-&3",
                                         QT_TRANSLATE_NOOP("zantu::TfrmMain", "模拟编程器")};
static_assert(std::size(kPortCaptions) == std::tuple_size_v<decltype(PortChoices)>);

QFont ArialPx(int pixels, bool bold = false, const char* family = "Arial") {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void SetColours(QWidget* widget, const QColor& text, const QColor& background) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Window, background);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QString& hint, int x, int y) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(x, y, 81, 25);
  button->setToolTip(hint);
  return button;
}

QToolButton* MakeToolButton(QWidget* parent, const char* picture, const QString& hint, int x) {
  auto* button = new QToolButton(parent);
  button->setGeometry(x, 9, 25, 25);
  button->setIcon(PictureIcon(QString::fromLatin1(picture), QSize(19, 19)));
  button->setIconSize(QSize(19, 19));
  button->setToolTip(hint);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

QCheckBox* MakeLockBox(QGroupBox* parent, const QString& caption, int y) {
  auto* box = new QCheckBox(caption, parent);
  box->setGeometry(16, y, 81, 17);
  box->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
  return box;
}

// The device list's entries at a fixed height, whatever the style's popup
// would make of them.
class FixedHeightItems : public QStyledItemDelegate {
 public:
  FixedHeightItems(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
  }

 private:
  int height_;
};

QFrame* MakeRule(QWidget* parent, int x, int y, int width) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(x, y, width, 2);
  return rule;
}

}  // namespace

void InitApplication() {
  // The name becomes the X11 WM_CLASS and, with the desktop file name, lets a
  // dock match the window to zantu.desktop and its icon. No display name: X11
  // and Wayland would append it to every window and message-box caption.
  QCoreApplication::setApplicationName(QStringLiteral("zantu"));
  QGuiApplication::setDesktopFileName(QStringLiteral("zantu"));
  QApplication::setWindowIcon(ApplicationIcon());
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  frmMain = this;
  SetProgressDisplay(this);

  setWindowTitle(tr("Zantu Flash 编程器"));
  InitPictures();
  setWindowIcon(ApplicationIcon());
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setFont(ArialPx(12));

  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);
  BuildControls(client);
  frame_ = new OperationFrame(this, client, stsBar, lblCmd, lblAdres, this);
  cmdStop = frame_->StopButton();
  BuildMenus();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setAcceptDrops(true);

  FormCreate();
}

TfrmMain::~TfrmMain() {
  SetProgressDisplay(nullptr);
  if (frmMain == this) frmMain = nullptr;
  // The dialogs are children of this window and go with it.
  frmAbout = nullptr;
  frmSplash = nullptr;
  frmEditBuffer = nullptr;
  frmFillBuffer = nullptr;
  frmSignature = nullptr;
  frmVoltSet = nullptr;
}

void TfrmMain::BuildControls(QWidget* client) {
  MakeRule(client, 0, 0, kClientWidth);
  MakeRule(client, 8, 40, 537);

  sbtOpenFile = MakeToolButton(client, "open", tr("打开Hex文件"), 16);
  sbtSaveFile = MakeToolButton(client, "save", tr("保存Hex文件"), 56);
  sbtAbout = MakeToolButton(client, "about", tr("关于Zantu"), 120);

  lblType = new QLabel(tr("芯片类型"), client);
  lblType->setGeometry(330, 12, 100, 15);
  cboType = new QComboBox(client);
  cboType->setGeometry(401, 9, 129, 23);
  cboType->setEditable(false);
  cboType->setFont(ArialPx(12, true));
  cboType->setToolTip(tr("选择芯片类型"));
  cboType->setItemDelegate(new FixedHeightItems(kDeviceItemHeight, cboType));
  for (const DeviceRow& row : DeviceTable) cboType->addItem(QStringLiteral("  ") + QString::fromLatin1(row.name));

  lblProgMem = new QLabel(tr("程序存储器"), client);
  lblProgMem->setGeometry(19, 49, 103, 16);

  gridModel_ = new BufferGridModel(this);
  strGrid = new QTableView(client);
  strGrid->setGeometry(QRect(QPoint(16, 71), kGridSize));
  strGrid->setModel(gridModel_);
  // A sunken 2 px border, as the grid was designed with; InitDataGrid fits
  // the header row and the address column to whatever the frame leaves.
  strGrid->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  strGrid->setLineWidth(2);
  // One tab stop: Tab and Shift+Tab leave the grid (Ctrl+Tab: eventFilter).
  strGrid->setTabKeyNavigation(false);
  strGrid->installEventFilter(this);
  strGrid->setToolTip(tr("缓冲内存容量(Hex)"));
  strGrid->setFont(ArialPx(11));
  strGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  strGrid->setSelectionMode(QAbstractItemView::NoSelection);
  strGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  strGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  strGrid->setShowGrid(true);
  // Two digits fill an 18 px cell; the style's margins would elide them.
  strGrid->setTextElideMode(Qt::ElideNone);
  strGrid->setCornerButtonEnabled(false);
  for (QHeaderView* header : {strGrid->horizontalHeader(), strGrid->verticalHeader()}) {
    header->setFont(ArialPx(11));
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(1);
    header->setDefaultSectionSize(kGridSection);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  strGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  connect(strGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    Guarded(this, [this] { strGridTopLeftChanged(); });
  });

  fraProgBits = new LockBitPanel(tr(" 加密位 "), client);
  fraProgBits->setGeometry(412, 66, 117, 143);
  chkLB1 = MakeLockBox(fraProgBits, tr(" 加密位-1"), 24);
  chkLB2 = MakeLockBox(fraProgBits, tr(" 加密位-2"), 53);
  chkLB3 = MakeLockBox(fraProgBits, tr(" 加密位-3"), 84);
  chkISP = MakeLockBox(fraProgBits, tr(" ISP熔丝"), 114);
  fraProgBits->SetBoxes({chkLB1, chkLB2, chkLB3, chkISP});

  lblCheckSum = new QLabel(tr("校验和"), client);
  lblCheckSum->setGeometry(412, 229, 67, 15);
  lblCSdata = new QLabel(client);
  lblCSdata->setGeometry(480, 229, 49, 17);
  lblCSdata->setAlignment(Qt::AlignCenter);
  lblCSdata->setFont(ArialPx(12, true));
  lblCSdata->setToolTip(tr("缓冲区校验和(Hex)"));
  SetColours(lblCSdata, Qt::white, QColor(0x00, 0x00, 0x80));

  cmdRead = MakeButton(client, tr("读芯片&R"), tr("读芯片"), 16, 264);
  cmdWrite = MakeButton(client, tr("写芯片&W"), tr("写芯片"), 112, 264);
  cmdVerify = MakeButton(client, tr("校验&V"), tr("芯片内容和缓冲区内容进行校验"), 208, 264);
  cmdOpenFile = MakeButton(client, tr("文件&O"), tr("打开Hex文件"), 304, 264);
  cmdBlankChk = MakeButton(client, tr("查空&B"), tr("空片检查"), 16, 304);
  cmdSignature = MakeButton(client, tr("识别&S"), tr("读芯片识别特征字"), 112, 304);
  cmdLockBits = MakeButton(client, tr("加密"), tr("写加密位"), 208, 304);
  cmdReloadFile = MakeButton(client, tr("重载&D"), tr("重新装载当前的Hex文件"), 304, 304);

  // The status bar sits in the client area, not in QMainWindow's slot, so
  // that the operation labels can take over its corner.
  stsBar = new QStatusBar(client);
  stsBar->setGeometry(0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);
  stsBar->setSizeGripEnabled(false);
  stsBar->setFont(ArialPx(12, true));
  stsPanel0 = new QLabel(stsBar);
  stsPanel0->setFixedWidth(475);
  stsPanel1 = new QLabel(QStringLiteral("Ver " ZANTU_VERSION), stsBar);
  stsPanel1->setFixedWidth(50);
  stsPanel1->setAlignment(Qt::AlignCenter);
  for (QLabel* panel : {stsPanel0, stsPanel1}) panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  stsBar->addWidget(stsPanel0);
  stsBar->addWidget(stsPanel1);

  lblCmd = new QLabel(client);
  lblCmd->setGeometry(460, 312, 90, 18);
  lblCmd->setAlignment(Qt::AlignCenter);
  lblCmd->setFont(ArialPx(13, false, "Arial Narrow"));
  lblAdres = new QLabel(client);
  lblAdres->setGeometry(460, 336, 91, 33);
  lblAdres->setAlignment(Qt::AlignCenter);
  lblAdres->setFont(ArialPx(27, true, "Courier New"));
  SetColours(lblAdres, QColor(0x00, 0xFF, 0x00), Qt::black);
  lblCmd->raise();
  lblAdres->raise();

  QWidget* order[] = {cmdOpenFile, cmdRead,      cmdWrite, cmdVerify, cmdBlankChk, cmdSignature,
                      cmdReloadFile, cmdLockBits, cboType,  strGrid,   fraProgBits};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // Where the keyboard starts once the window is active: not on the device
  // list, where an arrow key would quietly change the device type.
  cmdOpenFile->setFocus();

  auto guard = [this](void (TfrmMain::*handler)()) {
    return [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); };
  };
  connect(sbtOpenFile, &QToolButton::clicked, this, guard(&TfrmMain::sbtOpenFileClick));
  connect(sbtSaveFile, &QToolButton::clicked, this, guard(&TfrmMain::sbtSaveFileClick));
  connect(sbtAbout, &QToolButton::clicked, this, guard(&TfrmMain::sbtAboutClick));
  connect(cboType, &QComboBox::activated, this, guard(&TfrmMain::cboTypeChange));
  // toggled, not clicked: a state set from code must act like a click.
  connect(chkLB1, &QCheckBox::toggled, this, guard(&TfrmMain::chkLB1Click));
  connect(chkLB2, &QCheckBox::toggled, this, guard(&TfrmMain::chkLB2Click));
  connect(chkLB3, &QCheckBox::toggled, this, guard(&TfrmMain::chkLB3Click));
  connect(chkISP, &QCheckBox::toggled, this, guard(&TfrmMain::chkISPClick));
  connect(cmdRead, &QPushButton::clicked, this, guard(&TfrmMain::cmdReadClick));
  connect(cmdWrite, &QPushButton::clicked, this, guard(&TfrmMain::cmdWriteClick));
  connect(cmdVerify, &QPushButton::clicked, this, guard(&TfrmMain::cmdVerifyClick));
  connect(cmdOpenFile, &QPushButton::clicked, this, guard(&TfrmMain::cmdOpenFileClick));
  connect(cmdBlankChk, &QPushButton::clicked, this, guard(&TfrmMain::cmdBlankChkClick));
  connect(cmdSignature, &QPushButton::clicked, this, guard(&TfrmMain::cmdSignatureClick));
  connect(cmdLockBits, &QPushButton::clicked, this, guard(&TfrmMain::cmdLockBitsClick));
  connect(cmdReloadFile, &QPushButton::clicked, this, guard(&TfrmMain::cmdReloadFileClick));
}

void TfrmMain::BuildMenus() {
  auto guard = [this](void (TfrmMain::*handler)()) {
    return [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); };
  };
  auto item = [&](QMenu* menu, const QString& caption, void (TfrmMain::*handler)()) {
    QAction* action = menu->addAction(caption);
    connect(action, &QAction::triggered, this, guard(handler));
    return action;
  };

  mnuFile = menuBar()->addMenu(tr("文件&F"));
  mnuFileOpenHex = item(mnuFile, tr("打开Hex文件&O"), &TfrmMain::mnuFileOpenHexClick);
  mnuFileOpenHex->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  mnuFileSaveHex = item(mnuFile, tr("保存Hex文件&S"), &TfrmMain::mnuFileSaveHexClick);
  mnuFileSaveHex->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  QAction* batch = mnuFile->addAction(tr("批量编程&B"));
  batch->setObjectName(QStringLiteral("mnuFileBatch"));
  connect(batch, &QAction::triggered, this, [this] { Guarded(this, [this] { ShowBatchDialog(this); }); });
  mnuFile->addSeparator();
  mnuFileExit = item(mnuFile, tr("退出&X"), &TfrmMain::mnuFileExitClick);
  mnuFileExit->setShortcut(QKeySequence(Qt::Key_F10));

  mnuEdit = menuBar()->addMenu(tr("编辑&E"));
  mnuEditClrBuffer = item(mnuEdit, tr("清空缓冲区&B"), &TfrmMain::mnuEditClrBufferClick);
  mnuEdit->addSeparator();
  mnuEditEdtBuffer = item(mnuEdit, tr("编辑缓冲区&D"), &TfrmMain::mnuEditEdtBufferClick);
  mnuEditFillBuffer = item(mnuEdit, tr("填充缓冲区&F"), &TfrmMain::mnuEditFillBufferClick);

  mnuPort = menuBar()->addMenu(tr("端口&P"));
  // Exclusive, so the style marks the checked item only (a dot), with no
  // empty boxes beside the others.
  auto* portGroup = new QActionGroup(this);
  void (TfrmMain::*portHandlers[])() = {&TfrmMain::mnuPortLPT1Click, &TfrmMain::mnuPortLPT2Click,
                                        &TfrmMain::mnuPortLPT3Click, &TfrmMain::mnuPortSimClick};
  for (size_t i = 0; i < PortChoices.size(); ++i) {
    if (i == 3) {
      AddKernelPortItems(portGroup);
      mnuPort->addSeparator();
    }
    portActions_[i] = item(mnuPort, tr(kPortCaptions[i]), portHandlers[i]);
    portActions_[i]->setCheckable(true);
    portGroup->addAction(portActions_[i]);
  }
  mnuPortLPT1 = portActions_[0];
  mnuPortLPT2 = portActions_[1];
  mnuPortLPT3 = portActions_[2];
  mnuPortSim = portActions_[3];

  mnuHelp = menuBar()->addMenu(tr("帮助&H"));
  mnuHelpAbout = item(mnuHelp, tr("关于&A"), &TfrmMain::mnuHelpAboutClick);
  mnuVoltSet = item(mnuHelp, tr("调节电压"), &TfrmMain::mnuVoltSetClick);
  mnuSignature = item(mnuHelp, tr("识别特征字&G"), &TfrmMain::mnuSignatureClick);
}

// ---- Start-up ---------------------------------------------------------------

void TfrmMain::AddStartupError(const QString& message) {
  for (const StartupMessage& m : startupMessages_)
    if (m.general && m.text == message) return;
  startupMessages_.push_back({true, message});
}

template <class Step>
void TfrmMain::StartupStep(Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    AddStartupError(ErrorText(e));
  }
}

void TfrmMain::FormCreate() {
  InitGlobals();
  StartupStep([this] { InitDataGrid(); });
  StartupStep([this] { InitForm1(); });
}

void TfrmMain::InitGlobals() {
  ResetCoreState();
  QString loadError;
  try {
    LoadSettings(MissingHexFile::Keep);
  } catch (const RunTimeError& e) {
    // Line 4 is taken only after the three numbers, so a name in place
    // means the HEX reader failed, not the settings file.
    if (HexFilename.empty())
      AddStartupError(QString::fromUtf8(e.what()));
    else
      loadError = QString::fromUtf8(e.what());
  } catch (const std::exception& e) {
    AddStartupError(QString::fromUtf8(e.what()));
  }
  SetDeviceSize();
  if (loadError.isEmpty() && !HexFilename.empty() && ResultMessage != kResultOk)
    loadError = QString::fromStdString(ResultMessage);
  if (!loadError.isEmpty()) loadError = WithStoppedLine(loadError, HexFilename);
  if (!loadError.isEmpty()) {
    // No half-loaded image may pass for the file, but the name stays: the
    // file may sit on a drive not mounted yet or be in the middle of a
    // rebuild, and Reload then takes it without a search by hand.
    EraseBuffer();
    startupMessages_.push_back({false, loadError + QStringLiteral("\r") + tr(kReloadLaterHint)});
  } else if (!HexFilename.empty() && !BytesAboveDeviceText().isEmpty()) {
    startupMessages_.push_back({false, BytesAboveDeviceText()});
  }

  StartupStep([] { TimerInit(); });
  StartupStep([] { ResetProgrammer(); });
  TimerCheck timer;
  if (TakeTimerWarning(timer)) startupMessages_.push_back({false, TimerWarningText(timer), kTimerCaption});
}

void TfrmMain::InitDataGrid() {
  // Exactly eight data rows and sixteen byte columns, with no part of a ninth
  // row and no empty strip before the scroll bar: the header row and the
  // address column take what the frame and the scroll bar leave.
  const int frame = 2 * strGrid->frameWidth();
  const int scrollBar = strGrid->verticalScrollBar()->sizeHint().width();
  strGrid->horizontalHeader()->setFixedHeight(kGridSize.height() - frame - kGridVisibleRows * kGridSection);
  strGrid->verticalHeader()->setFixedWidth(
      std::max(2 * (kGridSection - 1) + 1,
               kGridSize.width() - frame - scrollBar - BufferGridModel::kByteColumns * kGridSection));
  for (int column = 1; column <= BufferGridModel::kByteColumns; ++column)
    gridModel_->SetHeaderText(column, H2(static_cast<unsigned>(column - 1)));
}

void TfrmMain::InitForm1() {
  UpdateHexFilename();
  SetDeviceSize();
  SetGridRowCount();
  UpdatePort();
  UpdateGridDisp();
  UpdateLbDisp();
  GetFilePath();
  lblCmd->hide();
  lblAdres->hide();
  {
    const QSignalBlocker quiet(cboType);
    cboType->setCurrentIndex(DeviceType < kDeviceCount ? DeviceType : -1);
  }
  ShowChecksum();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TfrmMain::FormShow() {
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  // After the show has been painted, not from inside the show event; and not
  // while the splash is up, which stays on top and would hide the box for
  // its five seconds while the box held all input.
  const auto report = [this] { QTimer::singleShot(0, this, [this] { ReportStartupProblems(); }); };
  if (frmSplash) {
    connect(frmSplash, &QDialog::finished, this, report);
    frmSplash->show();
  } else {
    report();
  }
}

void TfrmMain::ReportStartupProblems() {
  std::vector<StartupMessage> messages;
  messages.swap(startupMessages_);
  for (const StartupMessage& m : messages) ShowStartupMessage(m);
}

void TfrmMain::ShowStartupMessage(const StartupMessage& message) {
  if (message.general)
    ShowGeneralError(this, message.text);
  else
    ShowMessage(this, {message.text, QString::fromLatin1(message.caption), MsgIcon::Warning});
}

namespace {
// The one local file a drag carries, or empty: several files, a folder or a
// web address are not taken.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl& url = data->urls().front();
  if (!url.isLocalFile() || QFileInfo(url.toLocalFile()).isDir()) return {};
  return url.toLocalFile();
}
}  // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  if (!OperationRunning() && !DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (OperationRunning() || path.isEmpty()) return;
  event->acceptProposedAction();
  Guarded(this, [&] { OpenFile(path); });
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+Tab and Ctrl+Shift+Tab leave the grid too, as they leave any control
  // that would keep Tab for itself.
  if (watched == strGrid && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier))
      return focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Exit -------------------------------------------------------------------

bool TfrmMain::SaveSettingsReporting(bool report) {
  try {
    SaveSettings();
    return true;
  } catch (const std::exception& e) {
    // Which file matters: it may be in the user's folder, not beside the program.
    const std::string path = FileDisplayName(SettingsPath());
    std::string message = e.what();
    if (message.find(path) == std::string::npos) message = path + ": " + message;
    if (report) ShowGeneralError(this, QString::fromStdString(message));
    return false;
  }
}

void TfrmMain::RestoreTimerTolerant() {
  try {
    TimerRestore();
  } catch (const PortError&) {
    // No port, no timer to give back: it was never taken.
  }
}

void TfrmMain::mnuFileExitClick() {
  if (!UnsavedBufferMayGo()) return;
  exitSaveFailed_ = !SaveSettingsReporting(true);
  RestoreTimerTolerant();
  close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (frame_->DeferClose() || !UnsavedBufferMayGo()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TfrmMain::SessionSignalReceived(int) {
  if (!frame_->DeferSessionEnd()) EndSession();
}

void TfrmMain::EndSession() {
  // As File -> Exit, but what would have been a message box goes to the log.
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
  try {
    RestoreTimerTolerant();
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
  exitSaveFailed_ = true;  // FormClose saves once more, without a box
  bufferUnsaved_ = false;  // and nobody is asked about the buffer
  close();
  emit SessionEnded();
}

bool TfrmMain::UnsavedBufferMayGo() {
  if (!bufferUnsaved_) return true;
  const MsgAnswer answer =
      ShowMessage(this, {tr("缓冲区中的数据（来自读芯片、编辑或填充）尚未保存。\n保存到文件吗？"),
                         QString::fromLatin1(kGeneralErrorCaption), MsgIcon::Question, MsgButtons::SaveDiscardCancel});
  if (answer == MsgAnswer::Discard) {
    bufferUnsaved_ = false;  // asked once: File -> Exit closes the window next
    return true;
  }
  if (answer != MsgAnswer::Save) return false;
  try {
    return SaveBufferAs();
  } catch (const std::exception& e) {
    ShowGeneralError(this, QString::fromUtf8(e.what()));
    return false;
  }
}

void TfrmMain::FormClose() {
  // The exit command has just reported the same failure.
  SaveSettingsReporting(!exitSaveFailed_);
  exitSaveFailed_ = false;
  Guarded(this, [this] {
    RestoreTimerTolerant();
    ReleasePort();
  });
}

// ---- Displays ---------------------------------------------------------------

void TfrmMain::UpdateHexFilename() {
  if (HexFilename.empty()) {
    stsPanel0->setText(QStringLiteral("  Atmel 89 Series Flash Programmer"));
    return;
  }
  stsPanel0->setText(QStringLiteral(" Hex File :  ") + UpperFileName(HexFilename).left(255));
}

void TfrmMain::UpdatePort() {
  CheckPortItem(PortBase);
}

void TfrmMain::UpdateCmdDisp(const std::string& text) {
  lblCmd->setText(QString::fromStdString(text));
  lblCmd->repaint();
}

void TfrmMain::UpdateAdresDisp(uint16_t address) {
  lblAdres->setText(H4(address | 0x00FFu));
  lblAdres->repaint();
}

void TfrmMain::ShowChecksum() {
  lblCSdata->setText(H6(BufferChecksum()));
}

// ---- Buffer grid --------------------------------------------------------------

void TfrmMain::SetGridRowCount() {
  gridModel_->SetDataRowCount(GridRowCount - 1);
  // Lay the view out now so that a top row beyond the new end is pulled
  // back at once; the scroll bar's change then refreshes the rows.
  strGrid->doItemsLayout();
}

void TfrmMain::UpdateGridDisp() {
  // Suspend painting rather than disabling the grid: a disabled view would
  // lose the keyboard focus on every scroll step.
  strGrid->setUpdatesEnabled(false);
  const int rows = gridModel_->rowCount();
  const int top = std::clamp(strGrid->verticalScrollBar()->value(), 0, std::max(0, rows - kGridVisibleRows));
  uint32_t a = static_cast<uint32_t>(top) * BufferGridModel::kByteColumns;
  for (int row = top; row < top + kGridVisibleRows && row < rows; ++row) {
    const QString address = QStringLiteral(" ") + H4(a);
    std::array<QString, BufferGridModel::kByteColumns> bytes;
    for (QString& cell : bytes) {
      cell = a < kBufferCells ? H2(ProgramBuffer[a] & 0xFFu) : QString();
      ++a;
    }
    gridModel_->SetRowTexts(row, address, bytes);
  }
  strGrid->setUpdatesEnabled(true);
}

void TfrmMain::strGridTopLeftChanged() {
  UpdateGridDisp();
}

// ---- Device list and lock-bit panel -------------------------------------------

void TfrmMain::cboTypeChange() {
  if (cboType->currentIndex() < 0) return;
  DeviceType = static_cast<uint16_t>(cboType->currentIndex());
  SetDeviceSize();
  UpdateLbDisp();
  SetGridRowCount();
  ShowChecksum();
}

void TfrmMain::UpdateLbDisp() {
  chkLB1->setChecked(LockBitSelection & kLockBit1);
  chkLB2->setChecked(LockBitSelection & kLockBit2);
  if (DeviceType >= kDeviceCount) return;
  const uint16_t offered = DeviceTable[DeviceType].lockFeatures;
  for (auto [box, bit] : {std::pair{chkLB3, kLockBit3}, std::pair{chkISP, kIspFuse}}) {
    if (offered & bit) {
      box->setEnabled(true);
      box->setChecked(LockBitSelection & bit);
    } else {
      box->setChecked(false);
      box->setEnabled(false);
    }
  }
}

void TfrmMain::LockBoxClick(QCheckBox* box, uint16_t bit) {
  if (box->isChecked())
    LockBitSelection |= bit;
  else
    LockBitSelection &= static_cast<uint16_t>(~bit);
  UpdateLbDisp();
}

void TfrmMain::chkLB1Click() { LockBoxClick(chkLB1, kLockBit1); }
void TfrmMain::chkLB2Click() { LockBoxClick(chkLB2, kLockBit2); }
void TfrmMain::chkLB3Click() { LockBoxClick(chkLB3, kLockBit3); }
void TfrmMain::chkISPClick() { LockBoxClick(chkISP, kIspFuse); }

// ---- Port menu ----------------------------------------------------------------

void TfrmMain::PortChoiceClick(size_t choice) {
  // Triggering a checkable action has already flipped its own mark, so the
  // marks are set again in full; choosing the checked item changes nothing.
  PortBase = PortChoices[choice].base;
  CheckPortItem(PortBase);
}

void TfrmMain::AddKernelPortItems(QActionGroup* group) {
  for (const KernelParport& port : KernelParports()) {
    if (std::any_of(PortChoices.begin(), PortChoices.end(),
                    [&](const PortChoice& choice) { return choice.base == port.base; }))
      continue;
    QAction* action = mnuPort->addAction(QStringLiteral("parport%1 (0x%2)")
                                             .arg(port.number)
                                             .arg(QString::number(port.base, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    action->setCheckable(true);
    group->addAction(action);
    action->setData(port.base);
    const uint16_t base = port.base;
    connect(action, &QAction::triggered, this, [this, base] {
      PortBase = base;
      CheckPortItem(base);
    });
    kernelPortActions_.push_back(action);
  }
}

void TfrmMain::CheckPortItem(uint16_t base) {
  for (size_t k = 0; k < PortChoices.size(); ++k) portActions_[k]->setChecked(PortChoices[k].base == base);
  for (QAction* action : kernelPortActions_) action->setChecked(action->data().toUInt() == base);
}

void TfrmMain::mnuPortLPT1Click() { PortChoiceClick(0); }
void TfrmMain::mnuPortLPT2Click() { PortChoiceClick(1); }
void TfrmMain::mnuPortLPT3Click() { PortChoiceClick(2); }
void TfrmMain::mnuPortSimClick() { PortChoiceClick(3); }

// ---- Help menu ------------------------------------------------------------------

void TfrmMain::mnuHelpAboutClick() {
  if (frmAbout) frmAbout->exec();
}

void TfrmMain::sbtAboutClick() { mnuHelpAboutClick(); }

void TfrmMain::mnuSignatureClick() {
  if (frmSignature) frmSignature->exec();
}

}  // namespace zantu
