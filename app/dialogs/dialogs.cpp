// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/dialogs.h"

#include "app/dialogs/dialog_common.h"
#include "app/dialogs/form_about.h"
#include "app/dialogs/form_edit_buffer.h"
#include "app/dialogs/form_fill_buffer.h"
#include "app/dialogs/form_signature.h"
#include "app/dialogs/form_splash.h"
#include "app/dialogs/form_volt_set.h"

namespace zantu {

// Each pointer stays null until `CreateDialogs` runs. The dialogs are children of the main window,
// so Qt deletes them with it.
TfrmAbout* frmAbout = nullptr;
TfrmSplash* frmSplash = nullptr;
TfrmEditBuffer* frmEditBuffer = nullptr;
TfrmFillBuffer* frmFillBuffer = nullptr;
TfrmSignature* frmSignature = nullptr;
TfrmVoltSet* frmVoltSet = nullptr;

// Registers the pictures before any dialog is built. Each dialog is parented to `mainWindow`,
// which keeps it owned and placed over that window.
void CreateDialogs(QWidget* mainWindow) {
  InitPictures();
  frmAbout = new TfrmAbout(mainWindow);
  frmSplash = new TfrmSplash(mainWindow);
  frmEditBuffer = new TfrmEditBuffer(mainWindow);
  frmFillBuffer = new TfrmFillBuffer(mainWindow);
  frmSignature = new TfrmSignature(mainWindow);
  frmVoltSet = new TfrmVoltSet(mainWindow);
}

}  // namespace zantu
