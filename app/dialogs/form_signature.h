// SPDX-License-Identifier: GPL-2.0-or-later
// A reference table of the identification bytes the devices return: text to
// read and select, never to change. Enter or Escape closes it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace zantu {

class TfrmSignature : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSignature(QWidget* parent = nullptr);

  QPlainTextEdit* mmoSignature;
  QPushButton* OkButton;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The table's 19 lines, in order, made from the device table's signature column.
std::vector<std::string> SignatureTableLines();

}  // namespace zantu
