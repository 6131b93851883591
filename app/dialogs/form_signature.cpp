// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/form_signature.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolTip>

#include <algorithm>
#include <iterator>

#include "app/dialogs/dialog_common.h"
#include "model/device_table.h"

namespace zantu {

namespace {

// A blank line closes each group of the table: the AT89C5x, the AT89S5x and
// AT89S8252, the AT89C55WD/C51RC, the 20-pin devices.
constexpr int kGroupEnds[] = {2, 6, 8, 12};

}  // namespace

// The byte columns line up only in a fixed-pitch font: the name takes 19
// characters, each byte column 9.
std::vector<std::string> SignatureTableLines() {
  std::vector<std::string> lines = {"uCONTROLLER       BYTE-1   BYTE-2   BYTE-3", ""};
  for (int type = 0; type < kDeviceCount; ++type) {
    const DeviceRow& row = DeviceTable[type];
    if (row.signature.count == 0) continue;  // the EPROMs have no line
    std::string line = row.name;
    line.resize(19, ' ');
    const std::string bytes = SignatureText(row.signature);  // "1E 51 FF"
    for (size_t column = 0; column < 3; ++column) {
      const std::string cell = column < row.signature.count ? bytes.substr(3 * column, 2) : "-";
      line += column < 2 ? cell + std::string(9 - cell.size(), ' ') : cell;
    }
    lines.push_back(line);
    if (std::find(std::begin(kGroupEnds), std::end(kGroupEnds), type) != std::end(kGroupEnds))
      lines.emplace_back();
  }
  return lines;
}

TfrmSignature::TfrmSignature(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("芯片特征字信息"));
  SetFixedDialogFrame(this, 399, 272);

  mmoSignature = new QPlainTextEdit(this);
  mmoSignature->setGeometry(16, 8, 369, 217);
  mmoSignature->setFont(PixelFont(QStringLiteral("Courier New"), 13, true));
  mmoSignature->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoSignature->setLineWrapMode(QPlainTextEdit::NoWrap);
  // A fixed reference: it can be selected and copied, not changed.
  mmoSignature->setReadOnly(true);
  mmoSignature->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Not a tab stop, so that Enter and Escape always reach the dialog's button.
  mmoSignature->setFocusPolicy(Qt::ClickFocus);
  QPalette palette = mmoSignature->palette();
  palette.setColor(QPalette::Base, QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipBase));
  palette.setColor(QPalette::Text, Qt::black);
  mmoSignature->setPalette(palette);
  QStringList lines;
  for (const std::string& line : SignatureTableLines()) lines << QString::fromStdString(line);
  mmoSignature->setPlainText(lines.join(QLatin1Char('\n')));

  OkButton = new QPushButton(tr("确定"), this);
  OkButton->setGeometry(159, 239, 89, 25);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSignature::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  CenterOnScreen(this);
  OkButton->setFocus();
}

}  // namespace zantu
