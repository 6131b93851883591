// SPDX-License-Identifier: GPL-2.0-or-later
// A main window started the way the program starts it, with a settings
// directory of the test's own, the simulated board behind PortBase 0, and
// every message box and file dialog answered and recorded.
#pragma once

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/form_main.h"
#include "devices/core_state.h"
#include "devices/dispatchers.h"
#include "dialogs_test_support.h"
#include "hw/port.h"
#include "hw/port_lock.h"
#include "hw/registers.h"
#include "hw/timer.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/settings.h"
#include "sim/board.h"
#include "tests/support/test_files.h"

namespace zantu::test {

// What the refusing backend's port error reads as in the window: the
// message, then the window's way to the simulated board.
inline QString RefusedPortText() { return ErrorText(PortError("Cannot open LPT1: refused by the test")); }

// A backend whose port cannot be opened, whatever PortBase holds.
inline const PortOps& RefusingPortOps() {
  static const PortOps ops{
      "refusing", true,
      [](void*, uint16_t) { throw PortError("Cannot open LPT1: refused by the test"); },
      nullptr,
      [](void*, uint16_t, uint8_t) {},
      [](void*, uint16_t) -> uint8_t { return 0; },
      nullptr,
  };
  return ops;
}

// What the window looked like while a device sequence was talking to the port.
struct FrameSnapshot {
  bool statusBarHidden = true;  // at every sample
  bool labelsShown = true;
  bool waitCursor = true;
  QStringList commandTexts;  // each lblCmd text seen, in order
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    SetSettingsDirectory(Path(""));
    SetLockFolder(dir.path().toStdString());  // a real port is locked before it is tried
    sim::InstallDefaultBoard();
    sim::DefaultBoard().Reset();
    sim::DefaultBoard().SetRealtime(false);
    ResetCoreState();
    SetFileDialogHandler([this](const FileDialogRequest& request) {
      fileDialogs.push_back(request);
      if (fileAnswers.empty()) return QString();
      const QString answer = fileAnswers.front();
      fileAnswers.pop_front();
      return answer;
    });
  }

  void TearDown() override {
    SetPortObserver(nullptr, nullptr);
    sim::DefaultBoard().SetRealtime(false);
    window.reset();
    OverridePortBackend(nullptr, nullptr);
    ReleasePort();
    SetFileDialogHandler({});
    SetSettingsDirectory({});
    SetLockFolder("");
    while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  }

  // Path("") is the directory itself, with its trailing '/' as FilePath keeps it.
  std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

  static void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void WriteSettings(int deviceType, int lockBits, int portBase, const std::string& hexFile = "") {
    WriteFile(Path("Zantu.set"), std::to_string(deviceType) + "\r\n" + std::to_string(lockBits) + "\r\n" +
                                     std::to_string(portBase) + "\r\n" + hexFile + "\r\n");
  }

  // Creates and shows the window, then lets FormShow report what start-up found.
  void Start() {
    window = std::make_unique<TfrmMain>();
    window->show();
    QApplication::processEvents();
  }
  void StartSimulated(int deviceType = 0, int lockBits = 0, const std::string& hexFile = "") {
    WriteSettings(deviceType, lockBits, kSimulatedPortBase, hexFile);
    Start();
  }

  void SelectDevice(int deviceType) {
    window->cboType->setCurrentIndex(deviceType);
    emit window->cboType->activated(deviceType);
  }

  // Grid cell as a string grid numbers it: row 0 is the header, column 0 the address.
  QString Cell(int row, int column) const {
    QAbstractItemModel* model = window->strGrid->model();
    if (row == 0) return model->headerData(column - 1, Qt::Horizontal).toString();
    if (column == 0) return model->headerData(row - 1, Qt::Vertical).toString();
    return model->index(row - 1, column - 1).data().toString();
  }
  int TopRow() const { return window->strGrid->verticalScrollBar()->value() + 1; }
  void ScrollToEnd() {
    QScrollBar* bar = window->strGrid->verticalScrollBar();
    bar->setValue(bar->maximum());
  }

  QString Status() const { return window->stsPanel0->text(); }
  bool FrameAtRest() const {
    return window->stsBar->isVisible() && !window->lblCmd->isVisible() && !window->lblAdres->isVisible() &&
           QApplication::overrideCursor() == nullptr;
  }

  // Runs `command` with a 10 ms timer going; each tick that comes while the
  // window's device operation runs calls `act` until it returns true, so
  // `act` sees the window mid-run. Returns the ticks that came during the run.
  int TickDuring(const std::function<void()>& command, const std::function<bool()>& act) {
    int ticks = 0;
    bool done = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (!window || !window->OperationRunning()) return;
      ++ticks;
      if (!done) done = act();
    });
    timer.start();
    command();
    return ticks;
  }

  // Watches the window through the port accesses of the next command. The
  // sequence runs on the worker, which must not read widgets either: the
  // first access and every 64th post a sample to this thread, where it is
  // taken before the window learns that the operation has ended.
  void WatchFrame() {
    frame = {};
    accesses = 0;
    SetPortObserver(
        [](void* ctx, bool, uint16_t, uint8_t, uint64_t) {
          auto* self = static_cast<MainWindowTest*>(ctx);
          if (self->accesses++ % 64 == 0)
            QMetaObject::invokeMethod(&self->sampler, [self] { self->SampleFrame(); }, Qt::QueuedConnection);
        },
        this);
  }
  void SampleFrame() {
    TfrmMain* w = window.get();
    if (w == nullptr) return;  // start-up of the next window
    FrameSnapshot& f = frame;
    f.statusBarHidden &= !w->stsBar->isVisible();
    f.labelsShown &= w->lblCmd->isVisible() && w->lblAdres->isVisible();
    const QCursor* cursor = QApplication::overrideCursor();
    f.waitCursor &= cursor != nullptr && cursor->shape() == Qt::WaitCursor;
    if (f.commandTexts.isEmpty() || f.commandTexts.back() != w->lblCmd->text()) f.commandTexts << w->lblCmd->text();
  }

  QTemporaryDir dir;
  MessageLog messages;  // before the window, so start-up boxes are caught
  std::deque<QString> fileAnswers;
  std::vector<FileDialogRequest> fileDialogs;
  FrameSnapshot frame;
  std::atomic<int> accesses{0};  // counted on the worker
  QObject sampler;                // samples still queued go with the test
  std::unique_ptr<TfrmMain> window;
};

using zantu::testing::HexDataLine;
using zantu::testing::kHexEndLine;

}  // namespace zantu::test
