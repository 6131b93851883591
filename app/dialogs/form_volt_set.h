// Switches the device supplies by hand. Showing the dialog switches both
// supplies off; each choice switches its supply as the handler table says.
// The command that opens it switches everything off again when it closes.
#pragma once

#include <QDialog>
#include <initializer_list>

class QButtonGroup;
class QGroupBox;

namespace zantu {

class TfrmVoltSet : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmVoltSet(QWidget* parent = nullptr);

  QGroupBox* rgVcc;
  QGroupBox* rgVpp;
  // The chosen item of each group is its checkedId(): 0..2, or -1 for none.
  QButtonGroup* rgVccItems;
  QButtonGroup* rgVppItems;

 public slots:
  void rgVccClick();
  void rgVppClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
};

// Runs supply operations; a port that cannot be opened is shown in the
// general error box instead of ending the program. False when it failed.
bool RunSupplySteps(QWidget* parent, std::initializer_list<void (*)()> steps);

}  // namespace zantu
