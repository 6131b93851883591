// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/form_batch.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QColor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs/dialog_common.h"
#include "app/message_seam.h"
#include "app/operation_runner.h"
#include "devices/batch.h"
#include "hw/port.h"
#include "hw/stop.h"
#include "model/program_buffer.h"
#include "sim/board.h"

namespace zantu {

namespace {

// The leading spaces are part of the caption. Every message box of this dialog uses this caption.
constexpr const char* kCaption = "  BATCH PROGRAM";
const QColor kPassed(0xC8, 0xF0, 0xC8);
const QColor kFailed(0xF8, 0xC4, 0xC4);

void Warn(QWidget* parent, const QString& text) {
  ShowMessage(parent, {text, QString::fromLatin1(kCaption), MsgIcon::Warning});
}

}  // namespace

TfrmBatch::TfrmBatch(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("批量编程"));
  auto* layout = new QVBoxLayout(this);

  auto* settings = new QFormLayout;
  edtLog = new QLineEdit(this);
  cmdLogFile = new QPushButton(tr("浏览..."), this);
  auto* logRow = new QHBoxLayout;
  logRow->addWidget(edtLog, 1);
  logRow->addWidget(cmdLogFile);
  auto* logLabel = new QLabel(tr("记录文件(&L):"), this);
  logLabel->setBuddy(edtLog);
  settings->addRow(logLabel, logRow);
  edtSerial = new QLineEdit(this);
  edtSerial->setPlaceholderText(QStringLiteral("ADDR:WIDTH:START[:STEP][:le|be|bcd]"));
  edtSerial->setToolTip(tr("每片芯片的序列号：地址:字节数:起始值[:步长][:le|be|bcd]，如 0x7FF0:2:1000"));
  auto* serialLabel = new QLabel(tr("序列号(&N):"), this);
  serialLabel->setBuddy(edtSerial);
  settings->addRow(serialLabel, edtSerial);
  // `LockBitSelection` is read once, when the dialog is built. A selection of zero shows the
  // "none" caption.
  lblLockBits = new QLabel(LockBitSelection != 0 ? QString::fromStdString(LockBitList(LockBitSelection)) : tr("无"),
                           this);
  settings->addRow(new QLabel(tr("加密位:"), this), lblLockBits);
  layout->addLayout(settings);

  auto* buttons = new QHBoxLayout;
  cmdNextChip = new QPushButton(tr("下一片"), this);
  cmdNextChip->setToolTip(tr("把下一片芯片放入插座，然后按回车"));
  cmdStop = new QPushButton(tr("停止"), this);
  cmdStop->setToolTip(tr("停止当前芯片 (Esc)"));
  cmdClose = new QPushButton(tr("关闭"), this);
  // Enter always means the next chip, wherever the focus is.
  for (QPushButton* button : {cmdStop, cmdClose}) button->setAutoDefault(false);
  cmdNextChip->setDefault(true);
  buttons->addWidget(cmdNextChip);
  buttons->addWidget(cmdStop);
  buttons->addStretch(1);
  buttons->addWidget(cmdClose);
  layout->addLayout(buttons);

  // Six columns, in the same order as the cells `AddChipRow` fills. The first five size to their
  // contents and the report column takes the remaining width.
  tblChips = new QTableWidget(0, 6, this);
  tblChips->setHorizontalHeaderLabels(
      {tr("芯片"), tr("结果"), tr("时间(秒)"), tr("序列号"), tr("校验和"), tr("报告")});
  for (int column = 0; column < 5; ++column)
    tblChips->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  tblChips->horizontalHeader()->setStretchLastSection(true);
  tblChips->setWordWrap(false);
  tblChips->verticalHeader()->hide();
  tblChips->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblChips->setSelectionBehavior(QAbstractItemView::SelectRows);
  layout->addWidget(tblChips, 1);
  lblProgress = new QLabel(this);
  layout->addWidget(lblProgress);
  lblSummary = new QLabel(this);
  layout->addWidget(lblSummary);
  resize(640, 420);

  // `dynamic_cast` yields nullptr when the parent is not a `ProgressDisplay`, and the runner
  // receives that pointer as it is.
  runner_ = new OperationRunner(dynamic_cast<ProgressDisplay*>(parent), this);
  // Queued connections make the label updates run on this dialog's thread, whichever thread emits
  // the runner's signals.
  connect(
      runner_, &OperationRunner::CommandShown, this, [this](const QString& text) { lblProgress->setText(text); },
      Qt::QueuedConnection);
  connect(
      runner_, &OperationRunner::AddressShown, this,
      [this](uint16_t a) { lblProgress->setText(lblProgress->text().section(QLatin1Char(' '), 0, 0) + " " + HexDigits(a, 4)); },
      Qt::QueuedConnection);
  // `Guarded` turns a `std::exception` from the handler into the general error box instead of
  // letting it leave the slot.
  connect(cmdLogFile, &QPushButton::clicked, this, [this] { Guarded([this] { cmdLogFileClick(); }); });
  connect(cmdNextChip, &QPushButton::clicked, this, [this] { Guarded([this] { cmdNextChipClick(); }); });
  connect(cmdStop, &QPushButton::clicked, this, &TfrmBatch::cmdStopClick);
  connect(cmdClose, &QPushButton::clicked, this, &TfrmBatch::reject);
  SetRunning(false);
  lblSummary->setText(QString::fromStdString(BatchSummary()));
}

TfrmBatch::~TfrmBatch() {
  // `EndBatch` pairs with `StartBatch`, so it is called only when `Start` got that far.
  if (started_) EndBatch();
}

// Catches only `std::exception` and its subclasses. Anything else thrown by the handler is not
// handled here.
template <class Handler>
void TfrmBatch::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowGeneralError(this, ErrorText(e));
  }
}

void TfrmBatch::cmdLogFileClick() {
  const QString name = AskFileName(this, {true, tr("批量编程记录文件"), edtLog->text(),
                                          QStringLiteral("CSV (*.csv);;All Files (*)"), QStringLiteral("csv")});
  // An empty name means the file dialog was cancelled, and the field keeps its old text.
  if (!name.isEmpty()) edtLog->setText(name);
}

bool TfrmBatch::Start() {
  BatchSettings settings;
  settings.logPath = edtLog->text().trimmed().toStdString();
  const QString serial = edtSerial->text().trimmed();
  // A serial layout is checked in order: a log path must be set, the layout must parse, and its
  // range must be accepted against the buffer. Each refusal warns and returns false before
  // `StartBatch`, leaving the batch unstarted so the next click tries again.
  if (!serial.isEmpty()) {
    if (settings.logPath.empty()) {
      Warn(this, tr("序列号需要记录文件：下一个序列号保存在记录文件旁边。"));
      return false;
    }
    try {
      settings.serial = ParseSerialLayout(serial.toStdString());
    } catch (const SerialLayoutError& e) {
      Warn(this, QString::fromStdString(e.what()));
      return false;
    }
    // Marks each cell below `DeviceSize` that differs from `kErasedCell`. Cells from `DeviceSize`
    // up to `kBufferCells` stay false.
    std::vector<bool> set(kBufferCells, false);
    for (uint32_t a = 0; a < DeviceSize; ++a) set[a] = ProgramBuffer[a] != kErasedCell;
    if (const std::optional<SerialRefusal> refusal = SerialRangeRefusal(*settings.serial, DeviceSize, set)) {
      Warn(this, QString::fromStdString(refusal->text));
      return false;
    }
  }
  std::string notice;
  StartBatch(settings, &notice);  // a log in use or unreadable: the general error box
  // Once started, the log and serial settings are locked for the rest of the batch, since they
  // were passed to `StartBatch`.
  started_ = true;
  for (QWidget* w : std::initializer_list<QWidget*>{edtLog, cmdLogFile, edtSerial}) w->setEnabled(false);
  if (!notice.empty())
    ShowMessage(this, {QString::fromStdString(notice), QString::fromLatin1(kCaption), MsgIcon::Information});
  return true;
}

void TfrmBatch::cmdNextChipClick() {
  // A click during a run is ignored. The first click starts the batch, and a start that fails
  // stops here.
  if (runner_->Running() || (!started_ && !Start())) return;
  if (const std::optional<std::string> refusal = NextChipRefusal()) {
    ShowMessage(this, {QString::fromStdString(*refusal), QString::fromLatin1(kCaption), MsgIcon::Information});
    return;
  }
  // On the simulated board each chip of a batch is a new one.
  if (PortBase == kSimulatedPortBase) sim::DefaultBoard().Socket().InsertBlankChip(DeviceType);
  // The chip count is taken before the run, so a row is added only when this run recorded a chip.
  const unsigned before = BatchTallySoFar().Chips();
  SetRunning(true);
  std::exception_ptr failure;
  try {
    // Opened here, not on the worker: direct port access belongs to the thread that asked for it.
    OpenPort();
    // `Run` hands its failure back, and a throw from `OpenPort` is caught too. Either way the
    // buttons, row and summary are updated before the rethrow, which `Guarded` then shows.
    failure = runner_->Run(DoBatchChip);
  } catch (...) {
    failure = std::current_exception();
  }
  SetRunning(false);
  if (BatchTallySoFar().Chips() > before) AddChipRow();
  lblSummary->setText(QString::fromStdString(BatchSummary()));
  if (failure) std::rethrow_exception(failure);
}

void TfrmBatch::cmdStopClick() {
  // This only asks the run to stop. The buttons come back when `cmdNextChipClick` calls
  // `SetRunning(false)` after `Run` returns. Disabling Stop keeps a second press from repeating
  // the request.
  if (!runner_->Running()) return;
  RequestStop();
  cmdStop->setEnabled(false);
}

void TfrmBatch::reject() {
  // During a run, Esc and the Close route become a stop request and the dialog stays open.
  if (runner_->Running()) {
    cmdStopClick();
    return;
  }
  QDialog::reject();
}

void TfrmBatch::closeEvent(QCloseEvent* event) {
  // Closing the window during a run is refused the same way: the event is ignored after asking for
  // a stop.
  if (runner_->Running()) {
    cmdStopClick();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TfrmBatch::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) {
    CenterOnScreen(this);
    edtLog->setFocus();
  }
}

void TfrmBatch::AddChipRow() {
  const ChipRecord& chip = LastBatchChip();
  // Only a programmed chip counts as passed. Both stopped and failed chips get the failed colour
  // across the whole row.
  const bool passed = chip.verdict == ChipVerdict::Programmed;
  char seconds[32];
  // The time is shown to one decimal: 12.345 seconds becomes "12.3". The checksum is shown as 6
  // hex digits.
  std::snprintf(seconds, sizeof seconds, "%.1f", chip.seconds);
  const QString cells[] = {QString::number(chip.number),
                           passed                                       ? tr("已编程")
                           : chip.verdict == ChipVerdict::Stopped ? tr("已停止")
                                                                  : tr("失败"),
                           QString::fromLatin1(seconds),
                           chip.serial ? QString::number(*chip.serial) : QString(),
                           HexDigits(chip.checksum, 6),
                           QString::fromStdString(ReportOnOneLine(chip.report))};
  const int row = tblChips->rowCount();
  tblChips->insertRow(row);
  for (int column = 0; column < 6; ++column) {
    auto* item = new QTableWidgetItem(cells[column]);
    item->setBackground(passed ? kPassed : kFailed);
    tblChips->setItem(row, column, item);
  }
  // Scrolls so the newest chip's row stays visible.
  tblChips->scrollToItem(tblChips->item(row, 0));
}

// While running, only Stop is enabled, so neither a new chip nor Close can be started mid-run.
// Afterwards, focus returns to Next so Enter continues.
void TfrmBatch::SetRunning(bool running) {
  cmdNextChip->setEnabled(!running);
  cmdClose->setEnabled(!running);
  cmdStop->setEnabled(running);
  if (running) {
    lblProgress->setText(tr("编程中"));
  } else {
    lblProgress->clear();
    cmdNextChip->setFocus();
  }
}

void ShowBatchDialog(QWidget* parent) {
  // The dialog lives on the stack, so its destructor, and with it `EndBatch` for a started batch,
  // runs when this function returns.
  TfrmBatch dialog(parent);
  ExecReturningFocus(&dialog);
}

}  // namespace zantu
