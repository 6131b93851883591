// SPDX-License-Identifier: GPL-2.0-or-later
// Is the chip in the socket the selected device? Its signature, read with
// the selected device's own signature sequence, against the identification
// bytes of the device table.
#pragma once

#include <string>

namespace zantu {

enum class SocketVerdict : uint8_t {
  NotChecked,  // a chip answers; the device table knows no identification bytes (EPROMs)
  Match,
  Mismatch,    // another chip answers
  NoChip,      // every byte read 0xFF, or every byte 0x00: nothing answers
};

struct SignatureCheck {
  SocketVerdict verdict = SocketVerdict::NotChecked;
  std::string read;      // "1E 52 06": the bytes the table knows (or the sequence reads), as read
  std::string expected;  // "1E 51 FF"; "" when the table knows none
};

// Runs DoSignature (the programmer ends reset) and compares. ResultMessage
// keeps what it held.
SignatureCheck CheckSocketSignature();

}  // namespace zantu
