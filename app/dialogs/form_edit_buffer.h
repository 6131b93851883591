#pragma once

#include <QDialog>

namespace zantu {

class TfrmEditBuffer : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmEditBuffer(QWidget* parent = nullptr);
};

}  // namespace zantu
