#include "app/dialogs/form_fill_buffer.h"

namespace zantu {

TfrmFillBuffer::TfrmFillBuffer(QWidget* parent) : QDialog(parent) {}

}  // namespace zantu
