// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/lock_bit_panel.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace zantu {

LockBitPanel::LockBitPanel(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
  setFocusPolicy(Qt::TabFocus);
}

void LockBitPanel::SetBoxes(std::vector<QCheckBox*> boxes) {
  boxes_ = std::move(boxes);
  // A box disabled for the device must not keep the mark.
  for (QCheckBox* box : boxes_) box->installEventFilter(this);
  marked_ = 0;
  MoveMark(0);
}

QCheckBox* LockBitPanel::MarkedBox() const {
  if (marked_ < boxes_.size() && boxes_[marked_]->isEnabled()) return boxes_[marked_];
  return nullptr;
}

void LockBitPanel::MoveMark(int step) {
  const int count = static_cast<int>(boxes_.size());
  if (count == 0) return;
  int at = static_cast<int>(marked_);
  if (step == 0) {
    if (boxes_[at]->isEnabled()) return;
    step = 1;  // its box was disabled: on to the next enabled one
  }
  // Round at either end, over the disabled boxes; with none enabled the mark stays.
  const int direction = step < 0 ? -1 : 1;
  for (int tried = 0; tried < count; ++tried) {
    at = (at + direction + count) % count;
    if (boxes_[at]->isEnabled()) {
      marked_ = static_cast<size_t>(at);
      break;
    }
  }
  update();
}

void LockBitPanel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      MoveMark(-1);
      return;
    case Qt::Key_Down:
    case Qt::Key_Right:
      MoveMark(1);
      return;
    default:
      QGroupBox::keyPressEvent(event);
  }
}

bool LockBitPanel::event(QEvent* event) {
  // Ahead of QGroupBox, which takes Space for a title check box this panel does not have.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    if (QCheckBox* box = MarkedBox()) box->toggle();
    return true;
  }
  return QGroupBox::event(event);
}

void LockBitPanel::focusInEvent(QFocusEvent* event) {
  MoveMark(0);
  QGroupBox::focusInEvent(event);
  update();
}

void LockBitPanel::focusOutEvent(QFocusEvent* event) {
  QGroupBox::focusOutEvent(event);
  update();
}

void LockBitPanel::paintEvent(QPaintEvent* event) {
  QGroupBox::paintEvent(event);
  QCheckBox* box = hasFocus() ? MarkedBox() : nullptr;
  if (box == nullptr) return;
  // Around the box, on the panel: the box paints over its own rectangle.
  QStylePainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = box->geometry().adjusted(-3, -2, 3, 2);
  option.backgroundColor = palette().color(QPalette::Window);
  painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

bool LockBitPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange) MoveMark(0);
  return QGroupBox::eventFilter(watched, event);
}

}  // namespace zantu
