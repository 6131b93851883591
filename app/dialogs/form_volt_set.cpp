#include "app/dialogs/form_volt_set.h"

namespace zantu {

TfrmVoltSet::TfrmVoltSet(QWidget* parent) : QDialog(parent) {}

}  // namespace zantu
