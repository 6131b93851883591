// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/signature_check.h"

#include "devices/dispatchers.h"
#include "devices/steps.h"
#include "model/device_table.h"
#include "model/result.h"

namespace zantu {

SignatureCheck CheckSocketSignature() {
  SignatureCheck check;
  SelectedSlot();  // throws for a DeviceType outside the table
  const DeviceSignature& known = DeviceTable[DeviceType].signature;
  if (known.count == 0) return check;

  const std::string report = ResultMessage;
  DoSignature();
  ResultMessage = report;

  bool allFF = true, all00 = true, same = true;
  for (size_t i = 0; i < known.count; ++i) {
    const uint16_t byte = SignatureBytes[i];
    allFF = allFF && byte == 0xFF;
    all00 = all00 && byte == 0x00;
    same = same && byte == known.bytes[i];
    if (i > 0) check.read += ' ';
    check.read += HexText(byte, 2);
  }
  check.expected = SignatureText(known);
  // Drop the "-" of bytes the table does not know, so both texts cover the same bytes.
  check.expected.resize(check.read.size());
  check.verdict = same ? SocketVerdict::Match : (allFF || all00) ? SocketVerdict::NoChip : SocketVerdict::Mismatch;
  return check;
}

}  // namespace zantu
