// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/listings.h"

#include <cstdio>
#include <vector>

#include "cli/options.h"
#include "hw/parports.h"
#include "hw/port.h"
#include "model/device_table.h"

namespace zantu::cli {

namespace {

// Formats into a fixed 160-byte buffer; snprintf cuts a longer line short at 159 characters rather
// than writing past the buffer, and the buffer becomes the returned string.
template <class... Args>
std::string Line(const char* format, Args... args) {
  char text[160];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

std::string DeviceListing() {
  // The header uses the same column widths as the rows below it, so the labels sit over their
  // columns.
  std::string text = Line("%-11s %6s  %-6s  %-9s  %s\n", "Device", "Bytes", "Socket", "Signature",
                          "Lock features");
  for (const DeviceRow& row : DeviceTable)
    text += Line("%-11s %6u  %-6s  %-9s  %s\n", row.name, static_cast<unsigned>(row.size),
                 SocketName(row.socket), SignatureText(row.signature).c_str(),
                 LockFeatureNames(row.lockFeatures).c_str());
  return text;
}

// The kernel's ports first: a PCIe card shows its own base there.
std::string PortListing() {
  // Read once so that both the kernel rows and the lookup inside the second loop work from the
  // same list of ports.
  const std::vector<KernelParport> kernel = KernelParports();
  std::string text = Line("%-16s %-6s  %s\n", "Port", "Base", "Access");
  for (const KernelParport& port : kernel)
    text += Line("%-16s 0x%04X  %s\n", port.node.c_str(), static_cast<unsigned>(port.base),
                 port.accessible ? "ppdev" : "ppdev; not allowed: needs membership of the 'lp' group");
  for (const PortChoice& choice : PortChoices) {
    // The simulated board has no base address to print, so its row shows a dash in the Base
    // column.
    if (choice.base == kSimulatedPortBase) {
      text += Line("%-16s %-6s  %s\n", choice.cliName, "-", "the built-in simulated board");
      continue;
    }
    // A standard base that some kernel port also has is reached through that port's node instead
    // of direct I/O; if several match, the last one in the list wins.
    std::string access = "direct I/O (root, x86 PC)";
    for (const KernelParport& port : kernel)
      if (port.base == choice.base) access = "through " + port.node;
    text += Line("%-16s 0x%04X  %s\n", choice.cliName, static_cast<unsigned>(choice.base), access.c_str());
  }
  return text;
}

}  // namespace zantu::cli
