// SPDX-License-Identifier: GPL-2.0-or-later
// The progress bar of zantu-cli: one line per operation, redrawn in place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "devices/display.h"

namespace zantu::cli {

class ProgressBar : public ProgressDisplay {
 public:
  // `size`: bytes the sequence walks (DeviceSize).
  ProgressBar(std::FILE* out, uint32_t size);

  // The operation the command starts with ("Programming").
  void Start(const std::string& name);
  // Ends the line; at 100 % when the operation ran to its end.
  void Finish(bool completed);

  void UpdateAdresDisp(uint16_t address) override;
  void UpdateCmdDisp(const std::string& text) override;

 private:
  void Draw(uint32_t address, unsigned percent);

  std::FILE* out_;
  uint32_t size_;
  std::string name_;
  bool lineOpen_ = false;
};

}  // namespace zantu::cli
