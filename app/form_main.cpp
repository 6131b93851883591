// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's frame: its controls and their layout, the menus, the
// displays the device sequences call, the port menu and the help menu.
// The other rooms of the window: form_main_session.cpp (start-up and close),
// form_main_files.cpp (file loads and their reports), form_main_grid.cpp (the
// buffer grid and the lock-bit panel), form_main_commands.cpp (the device
// commands), form_main_buffer_commands.cpp (the Edit menu) and
// form_main_warnings.cpp (what the window adds to a command's report).
#include "app/form_main.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/dialogs.h"
#include "app/dialogs/form_about.h"
#include "app/dialogs/form_batch.h"
#include "app/dialogs/form_signature.h"
#include "app/form_main_look.h"
#include "app/form_main_text.h"
#include "hw/parports.h"
#include "hw/port.h"
#include "model/device_table.h"
#include "zantu_version.h"

namespace zantu {

// The one main window, set by its constructor and cleared by its destructor.
TfrmMain* frmMain = nullptr;

namespace {

// The client area is a fixed 554 by 374 px. The status bar takes its bottom 25 px, from y 349.
constexpr int kClientWidth = 554;
constexpr int kClientHeight = 374;
constexpr int kStatusHeight = 25;
constexpr int kDeviceItemHeight = 15;
// The Port menu's captions, one for each row of the port table, in its order.
constexpr const char* kPortCaptions[] = {"LPT-&1", "LPT-&2", "LPT-&3",
                                         QT_TRANSLATE_NOOP("zantu::TfrmMain", "模拟编程器")};
// A port row added without a caption, or a caption without a row, fails to compile.
static_assert(std::size(kPortCaptions) == std::tuple_size_v<decltype(PortChoices)>);

void SetColours(QWidget* widget, const QColor& text, const QColor& background) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::Window, background);
  widget->setPalette(palette);
  // Without auto fill, a label does not paint its Window colour, and the background set above
  // would not show.
  widget->setAutoFillBackground(true);
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QString& hint, int x, int y) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(x, y, 81, 25);
  button->setToolTip(hint);
  return button;
}

// Tool buttons sit on the top strip at y 9. With NoFocus they are never in the tab chain, so the
// keyboard reaches their actions through the menus.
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
  // Only the height is fixed. The width stays whatever the base delegate computes for the item
  // text.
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
  // Desktop file name and application name must match for the dock to link the window to its
  // desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("zantu"));
  QApplication::setWindowIcon(ApplicationIcon());
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  // Set first, so code reached from the steps below can already find the window through frmMain.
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
  // Needs the status bar and the two operation labels, so it must come after BuildControls.
  // cmdStop is taken from it, and the menus and FormCreate run only once the frame exists.
  frame_ = new OperationFrame(this, client, stsBar, lblCmd, lblAdres, this);
  cmdStop = frame_->StopButton();
  BuildMenus();
  // With a fixed size constraint, the window takes its size from the fixed client and menu bar,
  // and the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  setAcceptDrops(true);

  FormCreate();
}

TfrmMain::~TfrmMain() {
  // Detached before the window's members go, so no progress call reaches a half-destroyed window.
  SetProgressDisplay(nullptr);
  if (frmMain == this) frmMain = nullptr;
  // The dialogs are children of this window and go with it.
  frmAbout = nullptr;
  // May already be null, since the splash clears it in its own destructor when it closes.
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
  // The list rows follow DeviceTable order, so an item's index is its row in the table. Two spaces
  // indent each name.
  for (const DeviceRow& row : DeviceTable) cboType->addItem(QStringLiteral("  ") + QString::fromLatin1(row.name));

  lblProgMem = new QLabel(tr("程序存储器"), client);
  lblProgMem->setGeometry(19, 49, 103, 16);

  BuildGrid(client);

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

  // The tab chain runs along the button rows, then the device list, the grid and the lock-bit
  // panel.
  QWidget* order[] = {cmdOpenFile, cmdRead,      cmdWrite, cmdVerify, cmdBlankChk, cmdSignature,
                      cmdReloadFile, cmdLockBits, cboType,  strGrid,   fraProgBits};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // Where the keyboard starts once the window is active: not on the device
  // list, where an arrow key would quietly change the device type.
  cmdOpenFile->setFocus();

  // Each handler is wrapped so that an exception it throws is passed to Guarded instead of leaving
  // the slot.
  auto guard = [this](void (TfrmMain::*handler)()) {
    return [this, handler] { Guarded(this, [this, handler] { (this->*handler)(); }); };
  };
  connect(sbtOpenFile, &QToolButton::clicked, this, guard(&TfrmMain::sbtOpenFileClick));
  connect(sbtSaveFile, &QToolButton::clicked, this, guard(&TfrmMain::sbtSaveFileClick));
  connect(sbtAbout, &QToolButton::clicked, this, guard(&TfrmMain::sbtAboutClick));
  // activated fires only on a user's choice, so setting the index from code does not run
  // cboTypeChange.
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
  // Not a member handler, so it is wrapped in Guarded by hand rather than through item().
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
  // Handlers in port-table order; the index i picks both the caption and the handler.
  void (TfrmMain::*portHandlers[])() = {&TfrmMain::mnuPortLPT1Click, &TfrmMain::mnuPortLPT2Click,
                                        &TfrmMain::mnuPortLPT3Click, &TfrmMain::mnuPortSimClick};
  for (size_t i = 0; i < PortChoices.size(); ++i) {
    // The kernel's parallel ports go after LPT-3, with a separator before the simulator item.
    if (i == 3) {
      AddKernelPortItems(portGroup);
      mnuPort->addSeparator();
    }
    // The captions were marked with QT_TRANSLATE_NOOP in this class's context, so tr() finds them.
    // The LPT captions are kept as they are, with their & accelerators.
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

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Ctrl+Tab and Ctrl+Shift+Tab leave the grid too, as they leave any control
  // that would keep Tab for itself.
  if (watched == strGrid && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Tab moves forward. Ctrl+Shift+Tab, which may arrive as Backtab, moves back.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier))
      return focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Displays ---------------------------------------------------------------

void TfrmMain::Report(const QString& text, const char* caption, MsgIcon icon) {
  // The caption must be Latin-1 text.
  ShowMessage(this, {text, QString::fromLatin1(caption), icon});
}

void TfrmMain::UpdateHexFilename() {
  // An empty name shows the program line; otherwise the file name is shown, cut at 255 characters.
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
  // repaint() paints at once, where update() would wait for the event loop.
  lblCmd->repaint();
}

void TfrmMain::UpdateAdresDisp(uint16_t address) {
  // The low byte is forced to FF before display, so 0x1234 is shown as 0x12FF.
  lblAdres->setText(H4(address | 0x00FFu));
  lblAdres->repaint();
}

// ---- Port menu ----------------------------------------------------------------

void TfrmMain::PortChoiceClick(size_t choice) {
  // Triggering a checkable action has already flipped its own mark, so the
  // marks are set again in full; choosing the checked item changes nothing.
  PortBase = PortChoices[choice].base;
  CheckPortItem(PortBase);
}

void TfrmMain::AddKernelPortItems(QActionGroup* group) {
  // A kernel port whose base matches a fixed choice gets no item of its own, so each base appears
  // once.
  for (const KernelParport& port : KernelParports()) {
    if (std::any_of(PortChoices.begin(), PortChoices.end(),
                    [&](const PortChoice& choice) { return choice.base == port.base; }))
      continue;
    // The base is printed as four upper-case hex digits. For example, port 1 at 0xD010 reads
    // "parport1 (0xD010)", and port 0 at 0x3BC reads "parport0 (0x03BC)".
    QAction* action = mnuPort->addAction(QStringLiteral("parport%1 (0x%2)")
                                             .arg(port.number)
                                             .arg(QString::number(port.base, 16).toUpper().rightJustified(4, QLatin1Char('0'))));
    action->setCheckable(true);
    group->addAction(action);
    // The base is kept in the action's data, so CheckPortItem can match it.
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
  // A base matching no item leaves every item unchecked.
  for (size_t k = 0; k < PortChoices.size(); ++k) portActions_[k]->setChecked(PortChoices[k].base == base);
  for (QAction* action : kernelPortActions_) action->setChecked(action->data().toUInt() == base);
}

void TfrmMain::mnuPortLPT1Click() { PortChoiceClick(0); }
void TfrmMain::mnuPortLPT2Click() { PortChoiceClick(1); }
void TfrmMain::mnuPortLPT3Click() { PortChoiceClick(2); }
void TfrmMain::mnuPortSimClick() { PortChoiceClick(3); }

// ---- Help menu ------------------------------------------------------------------

void TfrmMain::mnuHelpAboutClick() {
  // Without the dialog, nothing is shown.
  if (frmAbout) frmAbout->exec();
}

void TfrmMain::sbtAboutClick() { mnuHelpAboutClick(); }

void TfrmMain::mnuSignatureClick() {
  // Modal; returns when the reference table is closed.
  if (frmSignature) frmSignature->exec();
}

}  // namespace zantu
