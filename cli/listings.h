// SPDX-License-Identifier: GPL-2.0-or-later
// The texts of zantu-cli's listing commands, devices and ports.
#pragma once

#include <string>

namespace zantu::cli {

// One line per device: name, bytes, socket, signature bytes, lock features.
std::string DeviceListing();
// The kernel's parallel ports (node, base, whether this user may open it),
// then the standard bases and the simulated board.
std::string PortListing();

}  // namespace zantu::cli
