// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/device_table.h"

#include "model/hex_number.h"
#include "model/no_case.h"

namespace zantu {

namespace {
// Lock bits offered by every 40-pin row; AT89S53 and AT89S8252 add kIspFuse to them.
constexpr uint16_t kLocks123 = kLockBit1 | kLockBit2 | kLockBit3;
// Lock bits offered by every 20-pin row: these devices have no third lock bit.
constexpr uint16_t kLocks12 = kLockBit1 | kLockBit2;
}  // namespace

// A row's position is its DeviceType index, which is what FindDeviceType returns. AT89C1051 and
// AT89C1051U share slot 9 and differ only in their second signature byte (11 against 12). Fewer
// than kDeviceCount rows would still compile, with the missing rows zero-filled, so a row added
// here must raise the count.
const std::array<DeviceRow, kDeviceCount> DeviceTable = {{
    {.name = "AT89C51", .size = 0x1000, .slot = 0, .socket = Socket::Pin40,
     .family = DeviceFamily::Flash40, .lockFeatures = kLocks123,
     .signature = {.count = 3, .bytes = {0x1E, 0x51, 0xFF}}},
    {.name = "AT89C52", .size = 0x2000, .slot = 1, .socket = Socket::Pin40,
     .family = DeviceFamily::Flash40, .lockFeatures = kLocks123,
     .signature = {.count = 3, .bytes = {0x1E, 0x52, 0xFF}}},
    {.name = "AT89C55", .size = 0x5000, .slot = 2, .socket = Socket::Pin40,
     .family = DeviceFamily::Flash40, .lockFeatures = kLocks123,
     .signature = {.count = 3, .bytes = {0x1E, 0x55, 0xFF}}},
    {.name = "AT89S51", .size = 0x1000, .slot = 3, .socket = Socket::Pin40,
     .family = DeviceFamily::Flash40, .lockFeatures = kLocks123,
     .signature = {.count = 3, .bytes = {0x1E, 0x51, 0x06}}},
    {.name = "AT89S52", .size = 0x2000, .slot = 4, .socket = Socket::Pin40,
     .family = DeviceFamily::Flash40, .lockFeatures = kLocks123,
     .signature = {.count = 3, .bytes = {0x1E, 0x52, 0x06}}},
    {.name = "AT89S53", .size = 0x3000, .slot = 5, .socket = Socket::Pin40,
     .family = DeviceFamily::AT89S53, .lockFeatures = kLocks123 | kIspFuse,
     .signature = {.count = 2, .bytes = {0x1E, 0x53}}},
    {.name = "AT89S8252", .size = 0x2800, .slot = 6, .socket = Socket::Pin40,
     .family = DeviceFamily::AT89S53, .lockFeatures = kLocks123 | kIspFuse,
     .signature = {.count = 2, .bytes = {0x1E, 0x72}}},
    {.name = "AT89C55WD", .size = 0x5000, .slot = 7, .socket = Socket::Pin40,
     .family = DeviceFamily::Flash40, .lockFeatures = kLocks123,
     .signature = {.count = 3, .bytes = {0x1E, 0x55, 0x06}}},
    {.name = "AT89C51RC", .size = 0x8000, .slot = 8, .socket = Socket::Pin40,
     .family = DeviceFamily::Flash40, .lockFeatures = kLocks123,
     .signature = {.count = 3, .bytes = {0x1E, 0x51, 0x07}}},
    {.name = "AT89C1051", .size = 0x0400, .slot = 9, .socket = Socket::Pin20,
     .family = DeviceFamily::Pin20, .lockFeatures = kLocks12,
     .signature = {.count = 2, .bytes = {0x1E, 0x11}}},
    {.name = "AT89C1051U", .size = 0x0400, .slot = 9, .socket = Socket::Pin20,
     .family = DeviceFamily::Pin20, .lockFeatures = kLocks12,
     .signature = {.count = 2, .bytes = {0x1E, 0x12}}},
    {.name = "AT89C2051", .size = 0x0800, .slot = 10, .socket = Socket::Pin20,
     .family = DeviceFamily::Pin20, .lockFeatures = kLocks12,
     .signature = {.count = 2, .bytes = {0x1E, 0x21}}},
    {.name = "AT89C4051", .size = 0x1000, .slot = 11, .socket = Socket::Pin20,
     .family = DeviceFamily::Pin20, .lockFeatures = kLocks12,
     .signature = {.count = 2, .bytes = {0x1E, 0x41}}},
    {.name = "D87C51", .size = 0x1000, .slot = 12, .socket = Socket::Pin40,
     .family = DeviceFamily::Eprom, .lockFeatures = kLocks123,
     .signature = {.count = 0, .bytes = {}}},
    {.name = "D87C52", .size = 0x2000, .slot = 13, .socket = Socket::Pin40,
     .family = DeviceFamily::Eprom, .lockFeatures = kLocks123,
     .signature = {.count = 0, .bytes = {}}},
}};

// Writes all three byte positions, with a dash for each one at or past `count`. For example, count
// 2 with bytes 1E 53 gives "1E 53 -".
std::string SignatureText(const DeviceSignature& signature) {
  // The EPROM rows have count 0, so they print a single dash rather than "- - -".
  if (signature.count == 0) return "-";
  std::string text;
  for (size_t i = 0; i < signature.bytes.size(); ++i) {
    // A blank goes before every position but the first, so the text has no leading or trailing
    // space.
    if (i > 0) text += ' ';
    if (i >= signature.count) {
      text += '-';
      continue;
    }
    // Two upper-case digits, so 0x06 prints as "06".
    AppendHexByte(text, signature.bytes[i]);
  }
  return text;
}

// Any value other than Pin20 reads as 40-pin.
const char* SocketName(Socket socket) { return socket == Socket::Pin20 ? "20-pin" : "40-pin"; }

// A linear scan in table order that returns the first match. Because every name in the table
// differs, the order does not change which index is found.
int FindDeviceType(std::string_view name) {
  for (int i = 0; i < kDeviceCount; ++i)
    if (EqualsNoCase(name, DeviceTable[i].name)) return i;
  return -1;
}

}  // namespace zantu
