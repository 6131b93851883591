#pragma once

#include <QDialog>

namespace zantu {

class TfrmFillBuffer : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmFillBuffer(QWidget* parent = nullptr);
};

}  // namespace zantu
