// SPDX-License-Identifier: GPL-2.0-or-later
// The lock-bit group. It is one tab stop and its boxes are none, so that Tab
// crosses the panel in one step; once it has the focus, the arrow keys move
// a focus mark among the enabled boxes and Space toggles the marked one.
#pragma once

#include <QGroupBox>
#include <vector>

class QCheckBox;

namespace zantu {

class LockBitPanel : public QGroupBox {
  Q_OBJECT

 public:
  LockBitPanel(const QString& title, QWidget* parent);

  // The boxes in their order on the panel, top first.
  void SetBoxes(std::vector<QCheckBox*> boxes);
  // The box the keyboard acts on while the panel has the focus; nullptr when
  // none is enabled.
  QCheckBox* MarkedBox() const;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The mark on an enabled box, `step` boxes on from the current one
  // (0: stays, unless its box has been disabled meanwhile).
  void MoveMark(int step);

  std::vector<QCheckBox*> boxes_;
  size_t marked_ = 0;
};

}  // namespace zantu
