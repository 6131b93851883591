// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/buffer_grid.h"

namespace zantu {

BufferGridModel::BufferGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// Grows or shrinks `rows_` to the requested count and wraps the change in begin/end insert or
// remove calls, so attached views learn which rows changed. A negative count is treated as zero,
// and an unchanged count emits nothing. For example, going from 10 rows to 4 removes rows 4..9.
void BufferGridModel::SetDataRowCount(int rows) {
  rows = std::max(rows, 0);
  const int old = static_cast<int>(rows_.size());
  if (rows > old) {
    beginInsertRows({}, old, rows - 1);
    rows_.resize(static_cast<size_t>(rows));
    endInsertRows();
  } else if (rows < old) {
    beginRemoveRows({}, rows, old - 1);
    rows_.resize(static_cast<size_t>(rows));
    endRemoveRows();
  }
}

// The column is 1-based here (1..16), like the byte cells of `SetRowTexts`. So column 1 lands in
// `headers_[0]`, and the signal names model section 0. Columns outside 1..16 are ignored.
void BufferGridModel::SetHeaderText(int column, const QString& text) {
  if (column < 1 || column > kByteColumns) return;
  headers_[static_cast<size_t>(column - 1)] = text;
  emit headerDataChanged(Qt::Horizontal, column - 1, column - 1);
}

void BufferGridModel::SetRowTexts(int row, const QString& address,
                                  const std::array<QString, kByteColumns>& bytes) {
  // A row beyond the current count is dropped silently, so `SetDataRowCount` must have sized the
  // model first.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  Row& r = rows_[static_cast<size_t>(row)];
  r.address = address;
  r.bytes = bytes;
  // Both signals are needed: the byte cells are the model's columns, while the address reaches a
  // view only as the vertical header.
  emit dataChanged(index(row, 0), index(row, kByteColumns - 1));
  emit headerDataChanged(Qt::Vertical, row, row);
}

QString BufferGridModel::CellText(int row, int column) const {
  // Column 0 is the address and 1..16 are the byte cells. Anything out of range gives an empty
  // string.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column > kByteColumns) return {};
  const Row& r = rows_[static_cast<size_t>(row)];
  return column == 0 ? r.address : r.bytes[static_cast<size_t>(column - 1)];
}

int BufferGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int BufferGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kByteColumns;
}

QVariant BufferGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // Model column 0 is the first byte cell, so the index is shifted by one to skip `CellText`'s
  // address column.
  if (role == Qt::DisplayRole) return CellText(index.row(), index.column() + 1);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
  return {};
}

QVariant BufferGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::TextAlignmentRole) {
    return QVariant::fromValue(Qt::Alignment(orientation == Qt::Horizontal ? Qt::AlignCenter
                                                                           : Qt::AlignLeft | Qt::AlignVCenter));
  }
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    return section >= 0 && section < kByteColumns ? headers_[static_cast<size_t>(section)] : QString();
  }
  // A vertical header section is a data row, and its caption is that row's address text.
  return CellText(section, 0);
}

Qt::ItemFlags BufferGridModel::flags(const QModelIndex& index) const {
  // Viewing only: no editing, no selection.
  return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

}  // namespace zantu
