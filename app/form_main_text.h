// SPDX-License-Identifier: GPL-2.0-or-later
// How the main window writes numbers and file names.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "app/dialogs/dialog_common.h"  // HexDigits
#include "model/hex_file.h"
#include "model/run_time_error.h"

namespace zantu {

inline QString H2(uint32_t value) { return HexDigits(value, 2); }
inline QString H4(uint32_t value) { return HexDigits(value, 4); }
inline QString H6(uint32_t value) { return HexDigits(value, 6); }

// The file-name part of a path with a..z raised to upper case (nothing
// else), its control characters escaped.
inline QString UpperFileName(const std::string& path) {
  std::string name = FileNamePart(path);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return QString::fromStdString(FileDisplayName(name));
}

}  // namespace zantu
