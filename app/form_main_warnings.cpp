// SPDX-License-Identifier: GPL-2.0-or-later
// Warnings the main window gives about a command's run: when no chip answers
// in the socket, and when the PC's timer is not trusted with the run.
//
// An empty socket, or no board at all, reads as an erased chip. So a blank
// check that passes and a read of nothing but FF go on, in the same run, to
// the socket's signature; its verdict waits here for the report. When no chip
// answered, the warning is the report: "Blank Check O.K" under an
// information icon would say the opposite of what was found.
#include <QCoreApplication>
#include <algorithm>

#include "app/form_main.h"
#include "devices/operations.h"
#include "devices/signature_check.h"
#include "hw/port.h"
#include "hw/timer.h"
#include "model/program_buffer.h"
#include "sim/board.h"

namespace zantu {

namespace {

constexpr const char* kNoChipText = QT_TRANSLATE_NOOP(
    "zantu::TfrmMain",
    "插座中没有芯片应答：芯片的特征字读出全为 FF（或全为 00）。空插座或没有连接编程器时读出的也是 FF，"
    "并不说明芯片是空的。请检查芯片是否插好，芯片类型是否选对。");
constexpr const char* kTimerStalledText = QT_TRANSLATE_NOOP(
    "zantu::TfrmMain",
    "PC 定时器的通道 2 不计数（这台电脑可能关掉了它的时钟）。本次操作的脉冲和等待都改用系统的单调时钟计时，"
    "不会偏短。");
constexpr const char* kTimerOffRateText = QT_TRANSLATE_NOOP(
    "zantu::TfrmMain",
    "PC 定时器的通道 2 以 %1 Hz 计数，与标称的 1193182 Hz 相差 %2 %。本次操作的脉冲和等待都改用系统的单调时钟"
    "计时，不会偏短。");

// Written on the worker, read once the run has ended.
bool NoChipAnswered = false;

bool OnlyErasedBytes() {
  return std::all_of(ProgramBuffer.begin(), ProgramBuffer.begin() + std::min<uint32_t>(DeviceSize, kBufferCells),
                     [](uint16_t cell) { return cell == kErasedCell; });
}

// The socket's signature after a result that an empty socket would give too.
void CheckTheSocket() {
  const bool simulated = PortBase == kSimulatedPortBase;
  const size_t rulesBefore = simulated ? sim::DefaultBoard().Violations().size() : 0;
  const SocketVerdict verdict = CheckSocketSignature().verdict;
  NoChipAnswered = verdict == SocketVerdict::NoChip;
  // A chip that is not the device answers the identification read as no
  // device of its own would: not a fault of the command the user ran.
  if (simulated && verdict != SocketVerdict::Match && verdict != SocketVerdict::NotChecked)
    sim::DefaultBoard().KeepFirstViolations(rulesBefore);
}

QString Translated(const char* text) { return QCoreApplication::translate("zantu::TfrmMain", text); }

}  // namespace

void DoReadCheckingTheSocket() {
  NoChipAnswered = false;
  RowOf(Operation::Read).dispatcher();
  if (OnlyErasedBytes()) CheckTheSocket();
}

void DoBlankCheckCheckingTheSocket() {
  NoChipAnswered = false;
  const OperationRow& row = RowOf(Operation::BlankCheck);
  row.dispatcher();
  if (ReportAfter(row).passed) CheckTheSocket();
}

bool TfrmMain::NoChipWarningShown(const char* caption) {
  if (!NoChipAnswered) return false;
  NoChipAnswered = false;
  ShowMessage(this, {Translated(kNoChipText), QString::fromLatin1(caption), MsgIcon::Warning});
  return true;
}

QString TimerWarningText(const TimerCheck& check) {
  if (check.verdict == TimerVerdict::Stalled) return Translated(kTimerStalledText);
  return Translated(kTimerOffRateText)
      .arg(check.measuredHz, 0, 'f', 0)
      .arg(check.DeviationPercent(), 0, 'f', 1);
}

void TfrmMain::ShowTimerWarning() {
  TimerCheck check;
  if (isVisible() && TakeTimerWarning(check))
    ShowMessage(this, {TimerWarningText(check), QString::fromLatin1(kTimerCaption), MsgIcon::Warning});
}

}  // namespace zantu
