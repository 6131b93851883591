// SPDX-License-Identifier: GPL-2.0-or-later
// The fifteen supported devices. Every difference between devices that the
// front ends need is a column here; the sequences keep their own parameter
// rows in devices/, keyed by the same DeviceType index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zantu {

// Which set of sequences drives a device, and so which socket it sits in.
enum class DeviceFamily : uint8_t {
  Flash40,   // AT89C51 class, parallel mode in the 40-pin socket
  AT89S53,   // AT89S53 / AT89S8252: Vpp on for every mode, ISP fuse
  Pin20,     // AT89Cx051: 20-pin socket, internal address counter
  Eprom,     // D87C51 / D87C52: one-time EPROM, 12.75 V pulse trains
};

enum class Socket : uint8_t { Pin40, Pin20 };

// Bits of LockBitSelection.
inline constexpr uint16_t kLockBit1 = 0x01;
inline constexpr uint16_t kLockBit2 = 0x02;
inline constexpr uint16_t kLockBit3 = 0x04;
inline constexpr uint16_t kIspFuse = 0x08;

// The identification bytes a device answers with in its signature mode, as
// the reference table lists them. Only the first `count` are known: a device
// whose third byte is undefined has 2, the EPROMs 0 (nothing to check).
struct DeviceSignature {
  uint8_t count;
  std::array<uint8_t, 3> bytes;
};

struct DeviceRow {
  const char* name;
  uint16_t size;          // program memory bytes, a multiple of 256
  uint8_t slot;           // sequence slot; AT89C1051 and AT89C1051U share one
  Socket socket;
  DeviceFamily family;
  uint16_t lockFeatures;  // the LockBitSelection bits the device offers
  DeviceSignature signature;
};

inline constexpr int kDeviceCount = 15;
extern const std::array<DeviceRow, kDeviceCount> DeviceTable;

// Index of the device whose name matches (ASCII case-insensitive), or -1.
int FindDeviceType(std::string_view name);

// "1E 51 FF"; a byte the row does not know is "-" ("1E 53 -"); "-" when none is known.
std::string SignatureText(const DeviceSignature& signature);
// "40-pin" or "20-pin".
const char* SocketName(Socket socket);

}  // namespace zantu
