#include "app/dialogs/form_about.h"

namespace zantu {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {}

}  // namespace zantu
