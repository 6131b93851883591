#include "app/dialogs/form_edit_buffer.h"

namespace zantu {

TfrmEditBuffer::TfrmEditBuffer(QWidget* parent) : QDialog(parent) {}

}  // namespace zantu
