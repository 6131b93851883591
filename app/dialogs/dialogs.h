// SPDX-License-Identifier: GPL-2.0-or-later
// The six dialog windows, each created once at start-up and reused; only the
// splash destroys itself after its one showing.
#pragma once

class QWidget;

namespace zantu {

class TfrmAbout;
class TfrmSplash;
class TfrmEditBuffer;
class TfrmFillBuffer;
class TfrmSignature;
class TfrmVoltSet;

extern TfrmAbout* frmAbout;
extern TfrmSplash* frmSplash;  // nullptr once the splash has destroyed itself
extern TfrmEditBuffer* frmEditBuffer;
extern TfrmFillBuffer* frmFillBuffer;
extern TfrmSignature* frmSignature;
extern TfrmVoltSet* frmVoltSet;

// Creates them in this order: about, splash, edit, fill, signature, voltage.
void CreateDialogs(QWidget* mainWindow);

}  // namespace zantu
