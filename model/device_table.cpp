// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/device_table.h"

#include "model/hex_number.h"
#include "model/no_case.h"

namespace zantu {

namespace {
constexpr uint16_t kLocks123 = kLockBit1 | kLockBit2 | kLockBit3;
constexpr uint16_t kLocks12 = kLockBit1 | kLockBit2;
}  // namespace

const std::array<DeviceRow, kDeviceCount> DeviceTable = {{
    {"AT89C51", 0x1000, 0, Socket::Pin40, DeviceFamily::Flash40, kLocks123,
     {3, {0x1E, 0x51, 0xFF}}},
    {"AT89C52", 0x2000, 1, Socket::Pin40, DeviceFamily::Flash40, kLocks123,
     {3, {0x1E, 0x52, 0xFF}}},
    {"AT89C55", 0x5000, 2, Socket::Pin40, DeviceFamily::Flash40, kLocks123,
     {3, {0x1E, 0x55, 0xFF}}},
    {"AT89S51", 0x1000, 3, Socket::Pin40, DeviceFamily::Flash40, kLocks123,
     {3, {0x1E, 0x51, 0x06}}},
    {"AT89S52", 0x2000, 4, Socket::Pin40, DeviceFamily::Flash40, kLocks123,
     {3, {0x1E, 0x52, 0x06}}},
    {"AT89S53", 0x3000, 5, Socket::Pin40, DeviceFamily::AT89S53, kLocks123 | kIspFuse,
     {2, {0x1E, 0x53}}},
    {"AT89S8252", 0x2800, 6, Socket::Pin40, DeviceFamily::AT89S53, kLocks123 | kIspFuse,
     {2, {0x1E, 0x72}}},
    {"AT89C55WD", 0x5000, 7, Socket::Pin40, DeviceFamily::Flash40, kLocks123,
     {3, {0x1E, 0x55, 0x06}}},
    {"AT89C51RC", 0x8000, 8, Socket::Pin40, DeviceFamily::Flash40, kLocks123,
     {3, {0x1E, 0x51, 0x07}}},
    {"AT89C1051", 0x0400, 9, Socket::Pin20, DeviceFamily::Pin20, kLocks12,
     {2, {0x1E, 0x11}}},
    {"AT89C1051U", 0x0400, 9, Socket::Pin20, DeviceFamily::Pin20, kLocks12,
     {2, {0x1E, 0x12}}},
    {"AT89C2051", 0x0800, 10, Socket::Pin20, DeviceFamily::Pin20, kLocks12,
     {2, {0x1E, 0x21}}},
    {"AT89C4051", 0x1000, 11, Socket::Pin20, DeviceFamily::Pin20, kLocks12,
     {2, {0x1E, 0x41}}},
    {"D87C51", 0x1000, 12, Socket::Pin40, DeviceFamily::Eprom, kLocks123,
     {0, {}}},
    {"D87C52", 0x2000, 13, Socket::Pin40, DeviceFamily::Eprom, kLocks123,
     {0, {}}},
}};

std::string SignatureText(const DeviceSignature& signature) {
  if (signature.count == 0) return "-";
  std::string text;
  for (size_t i = 0; i < signature.bytes.size(); ++i) {
    if (i > 0) text += ' ';
    if (i >= signature.count) {
      text += '-';
      continue;
    }
    AppendHexByte(text, signature.bytes[i]);
  }
  return text;
}

const char* SocketName(Socket socket) { return socket == Socket::Pin20 ? "20-pin" : "40-pin"; }

int FindDeviceType(std::string_view name) {
  for (int i = 0; i < kDeviceCount; ++i)
    if (EqualsNoCase(name, DeviceTable[i].name)) return i;
  return -1;
}

}  // namespace zantu
