// What each simulated chip does with its pins: one row per chip model (how it
// decodes the mode lines, how it takes pulses) and one row per DeviceType
// (its signature and the few pin differences inside a model).
#pragma once

#include <array>
#include <cstdint>

#include "model/device_table.h"

namespace zantu::sim {

enum class ChipModel : uint8_t { FlashFirst, FlashSecond, S53, Pin20, Eprom };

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

struct ModeCode {
  uint8_t code;  // latched control byte AND 0x7E
  ChipOp op;
};

struct ModelRow {
  const char* what;
  bool pin20;            // 20-pin socket: reversed data lines, internal address counter
  bool eprom;            // one-time EPROM: 12.75 V pulse trains, no erase
  bool vppForEveryMode;  // reads only answer with Vpp on
  std::array<ModeCode, 8> modes;
  uint32_t eraseMinPulseUs;   // erase at the end of a held pulse at least this long, or
  uint32_t eraseSelfTimedUs;  // a pulse of any length starts an erase that takes this long
  uint32_t writeCycleUs;      // self-timed write after a byte or lock pulse (0: none)
  uint32_t minPulseUs;        // shortest program pulse that counts
  uint8_t pulsesPerByte;      // pulses of one byte's train before it takes
  uint8_t pulsesPerLock;
  uint16_t signatureAddressMask;  // address bits the signature mode decodes
};

struct ChipRow {
  ChipModel model;
  uint8_t signatureCount;
  std::array<uint16_t, 3> signatureAddress;
  std::array<uint8_t, 3> signature;
  bool eraseNeeds6V5;
  bool a14OnHighBit7;  // address bit 14 arrives on bit 7 of the high address register
};

extern const std::array<ChipRow, kDeviceCount> ChipRows;
const ModelRow& ModelOf(ChipModel model);
const char* ChipOpName(ChipOp op);
bool IsReadOp(ChipOp op);
bool IsWriteOp(ChipOp op);

}  // namespace zantu::sim
