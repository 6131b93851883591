// SPDX-License-Identifier: GPL-2.0-or-later
// The parallel ports the kernel's parport driver knows, for the port choices
// of the front ends (zantu-cli ports and -p /dev/parportN, the Port menu).
// Looked up where SetParportLocations points (by default
// /proc/sys/dev/parport and /dev/parport).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zantu {

struct KernelParport {
  int number;        // the N of parportN
  std::string node;  // "/dev/parport0"
  uint16_t base;     // I/O base of its registers
  bool accessible;   // this user may open the node for reading and writing
};

// In the order of their numbers.
std::vector<KernelParport> KernelParports();

}  // namespace zantu
