// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's buffer grid, checksum, device list and lock-bit panel:
// what they show of the buffer, the device type and the lock-bit choice,
// and what a change of device or of a lock-bit box does.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <algorithm>

#include "app/buffer_grid.h"
#include "app/form_main.h"
#include "app/form_main_look.h"
#include "app/form_main_text.h"
#include "model/device_table.h"
#include "model/program_buffer.h"

namespace zantu {

namespace {

// Grid cells are 18 px plus a 1 px line; a Qt section includes its line.
constexpr int kGridSection = 19;
constexpr int kGridVisibleRows = 8;
constexpr QSize kGridSize(365, 175);

}  // namespace

void TfrmMain::BuildGrid(QWidget* client) {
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

void TfrmMain::ShowChecksum() {
  lblCSdata->setText(H6(BufferChecksum()));
}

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

}  // namespace zantu
