#include "app/dialogs/form_splash.h"

namespace zantu {

TfrmSplash::TfrmSplash(QWidget* parent) : QDialog(parent) {}

}  // namespace zantu
