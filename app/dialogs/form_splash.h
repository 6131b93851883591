#pragma once

#include <QDialog>

namespace zantu {

class TfrmSplash : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSplash(QWidget* parent = nullptr);
};

}  // namespace zantu
