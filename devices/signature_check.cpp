// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/signature_check.h"

#include "devices/dispatchers.h"
#include "devices/steps.h"
#include "model/device_table.h"
#include "model/result.h"

namespace zantu {

namespace {

// The EPROMs' signature sequence reads two bytes, which the table does not
// know: they can still tell an empty socket.
constexpr size_t kBytesReadWithoutTable = 2;

}  // namespace

SignatureCheck CheckSocketSignature() {
  SignatureCheck check;
  SelectedSlot();  // throws for a DeviceType outside the table
  const DeviceSignature& known = DeviceTable[DeviceType].signature;
  const size_t count = known.count > 0 ? known.count : kBytesReadWithoutTable;

  const std::string report = ResultMessage;
  DoSignature();
  ResultMessage = report;

  bool allFF = true, all00 = true, same = true;
  for (size_t i = 0; i < count; ++i) {
    const uint16_t byte = SignatureBytes[i];
    allFF = allFF && byte == 0xFF;
    all00 = all00 && byte == 0x00;
    same = same && i < known.count && byte == known.bytes[i];
    if (i > 0) check.read += ' ';
    check.read += HexText(byte, 2);
  }
  if (allFF || all00) {
    check.verdict = SocketVerdict::NoChip;
  } else if (known.count == 0) {
    check.verdict = SocketVerdict::NotChecked;
  } else {
    check.verdict = same ? SocketVerdict::Match : SocketVerdict::Mismatch;
  }
  if (known.count > 0) {
    check.expected = SignatureText(known);
    // Drop the "-" of bytes the table does not know, so both texts cover the same bytes.
    check.expected.resize(check.read.size());
  }
  return check;
}

}  // namespace zantu
