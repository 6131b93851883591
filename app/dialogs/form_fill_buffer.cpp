// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/form_fill_buffer.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "app/dialogs/dialog_common.h"
#include "app/message_seam.h"
#include "model/program_buffer.h"

namespace zantu {

namespace {
// All warnings share the caption FILL BUFFER.
void Warn(QWidget* parent, const char* text, MsgIcon icon) {
  ShowMessage(parent, {QString::fromLatin1(text), QStringLiteral("FILL BUFFER"), icon});
}
}  // namespace

TfrmFillBuffer::TfrmFillBuffer(QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("填充缓冲区"));
  SetFixedDialogFrame(this, 219, 199);
  setWindowFlag(Qt::WindowStaysOnTopHint);

  // The three rows are laid out 42 px apart from y 16, at 16, 58 and 100. Each field gets the key
  // filter as it is made.
  const struct {
    QString label;
    QLineEdit** field;
    int maxLength;
  } rows[] = {{tr("开始地址 :"), &edtStart, 4}, {tr("结束地址 :"), &edtEnd, 4}, {tr("数据 :"), &edtData, 2}};
  int top = 16;
  for (const auto& row : rows) {
    auto* label = new QLabel(row.label, this);
    label->setGeometry(16, top + 4, 80, 24);
    *row.field = MakeHexField(this, row.maxLength);
    (*row.field)->setGeometry(104, top, 97, 30);
    (*row.field)->installEventFilter(this);
    top += 42;
  }

  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(8, 144, 203, 4);

  btnOK = new QPushButton(tr("确定"), this);
  btnOK->setGeometry(24, 162, 75, 25);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setGeometry(120, 162, 75, 25);

  // Both buttons close the dialog after their handler, whatever it found.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    btnOKClick();
    accept();
  });
  // Cancel closes the dialog without reading any field.
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmFillBuffer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) {
    CenterOnScreen(this);
    edtStart->setFocus();
  }
}

// Pass is the only key class that reaches a field. Discard and Enter both return true and are
// swallowed.
bool TfrmFillBuffer::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      (watched == edtStart || watched == edtEnd || watched == edtData)) {
    // Enter is not an action here: it is discarded like any other non-hex key.
    return ClassifyFieldKey(static_cast<QKeyEvent*>(event)) != FieldKey::Pass;
  }
  return QDialog::eventFilter(watched, event);
}

// The checks run in order: all three fields parse, the end is not below the start, and both ends
// lie inside the device. Only the first check that fails is reported.
void TfrmFillBuffer::btnOKClick() {
  const std::optional<uint32_t> start = HexFieldValue(edtStart->text());
  const std::optional<uint32_t> end = HexFieldValue(edtEnd->text());
  const std::optional<uint32_t> data = HexFieldValue(edtData->text());
  if (!start || !end || !data) {
    Warn(this, "Invalid Hex Data Input", MsgIcon::Stop);
  } else if (*end < *start) {
    Warn(this, "Error End Address less than Start Address", MsgIcon::Warning);
  } else if (*start >= DeviceSize || *end >= DeviceSize) {
    Warn(this, "Error Address Out of Range", MsgIcon::Warning);
  } else {
    // The range is inclusive, so the end iterator is end + 1. For example, start 0010 and end 001F
    // fill 16 bytes. BufferChanged is set even when the bytes already held the value.
    std::fill(ProgramBuffer.begin() + *start, ProgramBuffer.begin() + *end + 1, static_cast<uint16_t>(*data));
    BufferChanged = 1;
  }
}

}  // namespace zantu
