#include "devices/display.h"

namespace zantu {

namespace {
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
