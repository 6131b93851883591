#include "app/dialogs/form_signature.h"

namespace zantu {

TfrmSignature::TfrmSignature(QWidget* parent) : QDialog(parent) {}

}  // namespace zantu
