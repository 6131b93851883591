// SPDX-License-Identifier: GPL-2.0-or-later
// What each simulated chip does with its pins: one row per chip model (how it
// decodes the mode lines, which control lines reach its program pin, how long
// it takes and tolerates pulses) and one row per DeviceType (its signature and
// the few pin and timing differences inside a model).
#pragma once

#include <array>
#include <cstdint>

#include "model/device_table.h"

namespace zantu::sim {

enum class ChipModel : uint8_t {
  FlashFirst,   // AT89C51, AT89C52, AT89C55
  FlashSecond,  // AT89S51, AT89S52
  FlashWide,    // AT89C55WD, AT89C51RC: 6.5 V erase and lock bits, bit 14 on bit 7
  S53,
  Pin20,
  Eprom,
};

enum class ChipOp : uint8_t {
  None,
  ReadCode,
  ReadSignature,
  ReadLockBits,
  ReadIspFuse,
  Erase,
  WriteCode,
  WriteLockBit1,
  WriteLockBit2,
  WriteLockBit3,
  WriteLockByte,  // AT89S53 class: lock bits come in on data bits 7, 6, 5
  WriteIspFuse,   // AT89S53 class: the fuse comes in on data bit 0
};

inline constexpr uint8_t kNoCode = 0xFF;  // never equals a mode code (bit 0 is masked off)

// Control-register lines that may reach a chip's program pin.
inline constexpr uint8_t kStrobeLine = 0x01;
inline constexpr uint8_t kSelectLine = 0x08;

struct ModeCode {
  uint8_t code;  // latched control byte AND 0x7E
  ChipOp op;
};

// Shortest pulse that counts and longest the chip tolerates, in µs.
struct PulseWindow {
  uint32_t minUs;
  uint32_t maxUs;
};

struct ModelRow {
  const char* what;
  bool pin20;            // 20-pin socket: reversed data lines, internal address counter
  bool eprom;            // one-time EPROM: 12.75 V pulse trains, no erase
  bool vppForEveryMode;  // reads only answer with Vpp on, all but the signature
  std::array<ModeCode, 8> modes;
  uint8_t progLines;        // the control lines wired to its program pin
  PulseWindow bytePulse;
  PulseWindow lockPulse;
  PulseWindow erasePulse;   // held erase; the AT89S53 class writes its fuse with it too
  uint32_t eraseCycleUs;    // 0: erased at the end of the held pulse; else self-timed
  uint8_t erasePasses;      // self-timed erase: cycles, each ended by a power-down
  uint32_t writeCycleUs;    // self-timed write after a byte pulse (0: none)
  uint32_t lockCycleUs;     // the same after a lock pulse (0: written while the pulse lasts)
  uint8_t pulsesPerByte;    // pulses of one byte's train before it takes
  uint8_t pulsesPerLock;
  uint16_t signatureAddressMask;  // address bits the signature mode decodes
  uint8_t signatureHighLines;     // high-address lines that must be high to read the signature
  bool takes6V5;            // Vcc 6.5 V to erase and write lock bits (and only then)
  bool a14OnHighBit7;       // address bit 14 arrives on bit 7 of the high address register
};

struct ChipRow {
  ChipModel model;
  uint8_t signatureCount;
  std::array<uint16_t, 3> signatureAddress;
  std::array<uint8_t, 3> signature;
  uint32_t eraseOffUs;   // Vcc off after an erase pass before the pass counts
  bool highBit4ModePin;  // high-address bit 4 is a mode pin, high to read, write or identify
};

extern const std::array<ChipRow, kDeviceCount> ChipRows;
const ModelRow& ModelOf(ChipModel model);
const char* ChipOpName(ChipOp op);
bool IsReadOp(ChipOp op);
bool IsWriteOp(ChipOp op);
bool IsLockOp(ChipOp op);

}  // namespace zantu::sim
