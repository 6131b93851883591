// SPDX-License-Identifier: GPL-2.0-or-later
// Names a user types (devices, ports, file formats) match whatever their case.
#pragma once

#include <cctype>
#include <string_view>

namespace zantu {

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace zantu
