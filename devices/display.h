// SPDX-License-Identifier: GPL-2.0-or-later
// Progress of a running device sequence. The main window and the CLI's
// progress bar implement it; with none installed, progress goes nowhere.
#pragma once

#include <cstdint>
#include <string>

namespace zantu {

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // The address about to be worked on; shown as the last address of its 256-byte page.
  virtual void UpdateAdresDisp(uint16_t address) = 0;
  // The running operation's name ("Verifying").
  virtual void UpdateCmdDisp(const std::string& text) = 0;
};

void SetProgressDisplay(ProgressDisplay* display);  // nullptr: none
void UpdateAdresDisp(uint16_t address);
void UpdateCmdDisp(const std::string& text);

}  // namespace zantu
