#pragma once

#include <QDialog>

namespace zantu {

class TfrmSignature : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSignature(QWidget* parent = nullptr);
};

}  // namespace zantu
