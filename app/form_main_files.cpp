// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's file loads and saves, and their reports: File -> Open
// and its two buttons, a file dropped on the window, the file named on the
// command line, Reload, and Save.
//
// A load that fails keeps the window's own report as its first line; a file
// the user named is then named too, with the system's reason or the line the
// reader stopped at (LoadFailureText). A load that stopped part-way leaves no
// half-loaded file current.
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <optional>

#include "app/form_main.h"
#include "app/form_main_text.h"
#include "model/hex_file.h"
#include "model/image_format.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"

namespace zantu {

namespace {

// Each file is read and written in the format of its extension (Intel HEX
// for any other).
const QString kFormatFilters = QStringLiteral(
    "Hex File (*.hex *.ihx);;Binary File (*.bin);;S-Record File (*.s19 *.s28 *.s37 *.srec *.mot)");
const QString kOpenFilter =
    QStringLiteral("Program Files (*.hex *.ihx *.bin *.s19 *.s28 *.s37 *.srec *.mot);;") + kFormatFilters +
    QStringLiteral(";;All Files (*)");
const QString kSaveFilter = kFormatFilters + QStringLiteral(";;All Files (*)");

QString Result() { return QString::fromStdString(ResultMessage); }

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

void TfrmMain::DropFailedLoad() {
  EraseBuffer();
  bufferUnsaved_ = false;
  HexFilename.clear();
  UpdateHexFilename();
  UpdateGridDisp();
  ShowChecksum();
}

std::optional<QString> TfrmMain::ReadHexFailure(const std::string& previousName) {
  const auto before = ProgramBuffer;
  const std::string path = HexFilename;
  try {
    ReadImageFile(FormatOfPath(HexFilename));
    return std::nullopt;
  } catch (const RunTimeError& e) {
    if (ProgramBuffer != before) {
      // Stopped part-way (a field that is not hexadecimal): as a load error.
      GetFilePath();
      DropFailedLoad();
    } else {
      // Nothing was stored: the buffer still belongs to the previous file.
      HexFilename = previousName;
    }
    return LoadFailureText(e, path);
  }
}

void TfrmMain::ReportBytesAboveDevice(const char* caption, const std::string& path) {
  const QString text = BytesAboveDeviceText(path);
  if (!text.isEmpty()) Report(text, caption, MsgIcon::Warning);
}

std::optional<TfrmMain::StartupMessage> TfrmMain::LoadFile(const QString& path) {
  const std::string previous = HexFilename;
  HexFilename = path.toStdString();
  if (const std::optional<QString> failure = ReadHexFailure(previous)) return StartupMessage{true, *failure};
  GetFilePath();
  if (ResultMessage == kResultOk) {
    bufferUnsaved_ = false;
    UpdateGridDisp();
    UpdateHexFilename();
    ShowChecksum();
    return std::nullopt;
  }
  const std::string loaded = HexFilename;
  DropFailedLoad();
  return StartupMessage{false, WithStoppedLine(Result(), loaded)};
}

void TfrmMain::OpenFile(const QString& path) {
  if (const std::optional<StartupMessage> message = LoadFile(path)) ShowStartupMessage(*message);
  ReportBytesAboveDevice("  OPEN FILE", path.toStdString());
}

void TfrmMain::OpenFileAtStart(const QString& path) {
  // Not laid over the remembered file: a file of another project must not
  // keep that one's bytes where it has none. A file that cannot be read
  // changes nothing, as File -> Open.
  const auto remembered = ProgramBuffer;
  const std::string rememberedName = HexFilename;
  EraseWholeBuffer();
  const std::optional<StartupMessage> message = LoadFile(path);
  if (HexFilename == rememberedName && message && message->general) {
    ProgramBuffer = remembered;
    UpdateGridDisp();
    ShowChecksum();
  } else {
    // Whatever start-up said about the remembered file is no longer the case.
    std::erase_if(startupMessages_, [](const StartupMessage& m) { return !m.general; });
  }
  if (message) startupMessages_.push_back(*message);
  if (const QString beyond = BytesAboveDeviceText(path.toStdString()); !beyond.isEmpty())
    startupMessages_.push_back({false, beyond});
}

void TfrmMain::mnuFileOpenHexClick() {
  const QString name = AskFileName(this, {false, tr("打开Hex文件"), QString::fromStdString(FilePath),
                                          kOpenFilter, QStringLiteral("hex")});
  if (!name.isEmpty()) OpenFile(name);
}

void TfrmMain::cmdOpenFileClick() { mnuFileOpenHexClick(); }
void TfrmMain::sbtOpenFileClick() { mnuFileOpenHexClick(); }

void TfrmMain::mnuFileSaveHexClick() { SaveBufferAs(); }

bool TfrmMain::SaveBufferAs() {
  QString name = AskFileName(this, {true, tr("保存Hex文件"), QString::fromStdString(FilePath),
                                    kSaveFilter, QStringLiteral("hex")});
  if (name.isEmpty()) return false;
  if (!QString::fromStdString(FileNamePart(name.toStdString())).contains(QLatin1Char('.')))
    name += QStringLiteral(".hex");
  if (QFileInfo::exists(name)) {
    const MsgAnswer answer = ShowMessage(this, {QStringLiteral("Over-write exiting file"), QStringLiteral("  SAVE FILE"),
                                                MsgIcon::Warning, MsgButtons::YesNo, true});
    if (answer != MsgAnswer::Yes) return false;
  }
  const std::string previous = HexFilename;
  HexFilename = name.toStdString();
  try {
    WriteImageFile(FormatOfPath(HexFilename));
  } catch (const RunTimeError&) {
    // Nothing was written: the buffer is not that file's content.
    HexFilename = previous;
    throw;
  }
  GetFilePath();
  UpdateHexFilename();
  bufferUnsaved_ = false;
  return true;
}

void TfrmMain::sbtSaveFileClick() { mnuFileSaveHexClick(); }

void TfrmMain::cmdReloadFileClick() {
  if (HexFilename.empty()) return;
  const std::string path = HexFilename;
  if (const std::optional<QString> failure = ReadHexFailure(HexFilename)) {
    ShowGeneralError(this, *failure);
    return;
  }
  if (ResultMessage == kResultOk) {
    bufferUnsaved_ = false;
    UpdateGridDisp();
    ShowChecksum();
    Report(UpperFileName(HexFilename) + QStringLiteral("  reload OK"), "  RELOAD HEX FILE", MsgIcon::None);
  } else {
    GetFilePath();
    DropFailedLoad();
    Report(WithStoppedLine(Result(), path), "  RELOAD FILE", MsgIcon::Warning);
  }
  ReportBytesAboveDevice("  RELOAD FILE", path);
}

}  // namespace zantu
