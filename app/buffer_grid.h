// SPDX-License-Identifier: GPL-2.0-or-later
// Text cache behind strGrid. Like a string grid, it only holds what was last
// written into it: UpdateGridDisp formats the rows in view and nothing else,
// so a row out of view may hold stale text until it scrolls back in.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

namespace zantu {

class BufferGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kByteColumns = 16;

  explicit BufferGridModel(QObject* parent = nullptr);

  // Data rows, i.e. the grid's row count less the header row.
  void SetDataRowCount(int rows);
  void SetHeaderText(int column, const QString& text);
  // Column 0 of a data row is its address cell; 1..16 its byte cells.
  void SetRowTexts(int row, const QString& address, const std::array<QString, kByteColumns>& bytes);
  QString CellText(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Row {
    QString address;
    std::array<QString, kByteColumns> bytes;
  };
  std::vector<Row> rows_;
  std::array<QString, kByteColumns> headers_;
};

}  // namespace zantu
