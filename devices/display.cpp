// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/display.h"

namespace zantu {

namespace {
// Borrowed pointer that is never deleted here; the caller keeps the display alive until it
// installs another one or nullptr.
ProgressDisplay* installedDisplay = nullptr;
}  // namespace

void SetProgressDisplay(ProgressDisplay* display) { installedDisplay = display; }

void UpdateAdresDisp(uint16_t address) {
  if (installedDisplay) installedDisplay->UpdateAdresDisp(address);
}

void UpdateCmdDisp(const std::string& text) {
  if (installedDisplay) installedDisplay->UpdateCmdDisp(text);
}

}  // namespace zantu
