#pragma once

#include <QDialog>

namespace zantu {

class TfrmVoltSet : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmVoltSet(QWidget* parent = nullptr);
};

}  // namespace zantu
