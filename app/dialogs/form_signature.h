// A reference table of the identification bytes the devices return. The text
// can be typed over; it lasts until the program ends and is never saved.
#pragma once

#include <QDialog>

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

// The table's 19 lines, in order.
extern const char* const kSignatureLines[19];

}  // namespace zantu
