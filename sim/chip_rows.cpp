// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/chip_rows.h"

namespace zantu::sim {

namespace {

using enum ChipOp;

// Mode codes as the chips decode P3.7, P3.6, P2.6, P2.7, P3.3 (bits 6..2)
// with bit 1 high; the 20-pin chips decode bits 4..1.
//
// Timing as the chips' data give it: the first group takes a program pulse
// of 1 to 110 µs and writes a byte in up to 1.5 ms, erases under a held
// 10 ms pulse; the AT89S51/S52 take a short pulse on their own line, write a
// byte in 40 µs and erase by themselves in two powered-down passes; the
// AT89C55WD/C51RC write a byte in 90 µs, erase at 6.5 V and write lock bits
// at 6.5 V for as long as a wide pulse lasts; an EPROM cell takes a train of
// 100 µs pulses at 12.75 V.
const ModelRow kFlashFirst = {
    .what = "40-pin flash (first group)",
    .pin20 = false,
    .eprom = false,
    .vppForEveryMode = false,
    .modes = {{{0x66, ReadCode}, {0x06, ReadSignature}, {0x16, Erase}, {0x6E, WriteCode},
               {0x7E, WriteLockBit1}, {0x1E, WriteLockBit2}, {0x36, WriteLockBit3},
               {kNoCode, None}}},
    .progLines = kStrobeLine,
    .bytePulse = {1, 110},
    .lockPulse = {1, 110},
    .erasePulse = {10000, 15000},
    .eraseCycleUs = 0,
    .erasePasses = 1,
    .writeCycleUs = 1500,
    .lockCycleUs = 1500,
    .pulsesPerByte = 1,
    .pulsesPerLock = 1,
    .signatureAddressMask = 0x00FF,
    .signatureHighLines = 0,
    .takes6V5 = false,
    .a14OnHighBit7 = false,
};

// The AT89S51 class answers to different read and signature codes than the first group (0x62 and
// 0x02, not 0x66 and 0x06) and adds a lock-bit read at 0x3A. Its program pin hangs on SELECT IN
// alone. Every pulse, erase included, must stay within 1 to 20 µs. An erase then runs by itself
// for 120000 µs, and two such passes, each closed by a power-down, are needed before it is done.
const ModelRow kFlashSecond = {
    .what = "40-pin flash (AT89S51 class)",
    .pin20 = false,
    .eprom = false,
    .vppForEveryMode = false,
    .modes = {{{0x62, ReadCode}, {0x02, ReadSignature}, {0x3A, ReadLockBits}, {0x16, Erase},
               {0x6E, WriteCode}, {0x7E, WriteLockBit1}, {0x1E, WriteLockBit2},
               {0x36, WriteLockBit3}}},
    .progLines = kSelectLine,
    .bytePulse = {1, 20},
    .lockPulse = {1, 20},
    .erasePulse = {1, 20},
    .eraseCycleUs = 120000,
    .erasePasses = 2,
    .writeCycleUs = 40,
    .lockCycleUs = 40,
    .pulsesPerByte = 1,
    .pulsesPerLock = 1,
    .signatureAddressMask = 0x7FFF,
    .signatureHighLines = 0,
    .takes6V5 = false,
    .a14OnHighBit7 = false,
};

// This row reuses kFlashSecond's mode table, so a change to those codes changes both models. Both
// control lines reach the program pin: kSelectLine | kStrobeLine is 0x09. With lockCycleUs 0, a
// lock bit is written for as long as its 80 to 150 µs pulse lasts rather than in a timed cycle
// afterwards. A byte still takes a 1 to 20 µs pulse and a 95 µs write cycle.
const ModelRow kFlashWide = {
    .what = "40-pin flash (AT89C55WD class)",
    .pin20 = false,
    .eprom = false,
    .vppForEveryMode = false,
    .modes = kFlashSecond.modes,
    .progLines = kSelectLine | kStrobeLine,
    .bytePulse = {1, 20},
    .lockPulse = {80, 150},
    .erasePulse = {1, 20},
    .eraseCycleUs = 120000,
    .erasePasses = 2,
    .writeCycleUs = 95,
    .lockCycleUs = 0,
    .pulsesPerByte = 1,
    .pulsesPerLock = 1,
    .signatureAddressMask = 0x7FFF,
    .signatureHighLines = 0,
    .takes6V5 = true,
    .a14OnHighBit7 = true,
};

// vppForEveryMode makes every read but the signature answer only while Vpp is on. Lock bits arrive
// together as one byte through WriteLockByte at 0x36, not as three separate modes. The ISP fuse
// has its own read and write codes, 0x5E and 0x4E. Its write is timed against erasePulse, the same
// 10 to 15 ms window as a held erase.
const ModelRow kS53 = {
    .what = "AT89S53 class",
    .pin20 = false,
    .eprom = false,
    .vppForEveryMode = true,
    .modes = {{{0x66, ReadCode}, {0x06, ReadSignature}, {0x1E, ReadLockBits}, {0x5E, ReadIspFuse},
               {0x16, Erase}, {0x6E, WriteCode}, {0x36, WriteLockByte}, {0x4E, WriteIspFuse}}},
    .progLines = kStrobeLine,
    .bytePulse = {1, 110},
    .lockPulse = {1, 110},
    .erasePulse = {10000, 15000},
    .eraseCycleUs = 0,
    .erasePasses = 1,
    .writeCycleUs = 1500,
    .lockCycleUs = 1500,
    .pulsesPerByte = 1,
    .pulsesPerLock = 1,
    .signatureAddressMask = 0x00FF,
    .signatureHighLines = 0,
    .takes6V5 = false,
    .a14OnHighBit7 = false,
};

// The 20-pin chips decode only bits 4..1 of the control byte, which is why their codes stay below
// 0x20. The two unused slots hold kNoCode, which can never match because bit 0 of every code is
// masked off. There is no lock bit 3 on these chips.
const ModelRow kPin20 = {
    .what = "20-pin flash",
    .pin20 = true,
    .eprom = false,
    .vppForEveryMode = false,
    .modes = {{{0x14, ReadCode}, {0x00, ReadSignature}, {0x02, Erase}, {0x1C, WriteCode},
               {0x1E, WriteLockBit1}, {0x0A, WriteLockBit2}, {kNoCode, None}, {kNoCode, None}}},
    .progLines = kStrobeLine,
    .bytePulse = {1, 110},
    .lockPulse = {1, 110},
    .erasePulse = {10000, 15000},
    .eraseCycleUs = 0,
    .erasePasses = 1,
    .writeCycleUs = 1500,
    .lockCycleUs = 1500,
    .pulsesPerByte = 1,
    .pulsesPerLock = 1,
    .signatureAddressMask = 0x7FFF,
    .signatureHighLines = 0,
    .takes6V5 = false,
    .a14OnHighBit7 = false,
};

// The EPROM has no erase code, and its erase window and pass count are zero. A byte is not stored
// after a single pulse: it takes five pulses of 90 to 130 µs, and a lock bit takes 25. Both cycle
// times are 0, so nothing is written after a pulse ends. signatureHighLines 0xFF requires every
// high-address line to be high before the signature reads.
const ModelRow kEprom = {
    .what = "EPROM",
    .pin20 = false,
    .eprom = true,
    .vppForEveryMode = false,
    .modes = {{{0x66, ReadCode}, {0x06, ReadSignature}, {0x6E, WriteCode}, {0x7E, WriteLockBit1},
               {0x1E, WriteLockBit2}, {0x36, WriteLockBit3}, {kNoCode, None}, {kNoCode, None}}},
    .progLines = kStrobeLine,
    .bytePulse = {90, 130},
    .lockPulse = {90, 130},
    .erasePulse = {0, 0},
    .eraseCycleUs = 0,
    .erasePasses = 0,
    .writeCycleUs = 0,
    .lockCycleUs = 0,
    .pulsesPerByte = 5,
    .pulsesPerLock = 25,
    .signatureAddressMask = 0x00FF,
    .signatureHighLines = 0xFF,
    .takes6V5 = false,
    .a14OnHighBit7 = false,
};

// These signature addresses serve the first group, the AT89S53 class and the EPROMs. Rows with
// signatureCount 2 carry 0xFF as their third signature byte.
constexpr std::array<uint16_t, 3> kSig30{0x30, 0x31, 0x32};
// These signature addresses are one per 256-byte page. The rows that use them decode the signature
// through mask 0x7FFF, which keeps address bits 8 and 9, the bits in which these three addresses
// differ.
constexpr std::array<uint16_t, 3> kSigPages{0x000, 0x100, 0x200};
// The 20-pin chips latch no address, so these entries are positions of the internal counter, not
// bus addresses.
constexpr std::array<uint16_t, 3> kSigCounter{0, 1, 2};

// This is 500000 µs, or half a second, that Vcc must stay off after an erase pass before the pass
// counts. The AT89S51, the AT89S52 and the AT89C55WD use it; the AT89C51RC has 0.
constexpr uint32_t kEraseOff = 500000;

}  // namespace

// Signatures as the reference table lists them. The two EPROMs answer with a
// manufacturer byte 0x89 and part bytes 0x58 (D87C51) and 0x59 (D87C52),
// plausible values chosen for the simulation.
const std::array<ChipRow, kDeviceCount> ChipRows = {{
    {.device = "AT89C51",
     .model = ChipModel::FlashFirst, .signatureCount = 3, .signatureAddress = kSig30,
     .signature = {0x1E, 0x51, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = true},
    {.device = "AT89C52",
     .model = ChipModel::FlashFirst, .signatureCount = 3, .signatureAddress = kSig30,
     .signature = {0x1E, 0x52, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = false},
    {.device = "AT89C55",
     .model = ChipModel::FlashFirst, .signatureCount = 3, .signatureAddress = kSig30,
     .signature = {0x1E, 0x55, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = false},
    {.device = "AT89S51",
     .model = ChipModel::FlashSecond, .signatureCount = 3, .signatureAddress = kSigPages,
     .signature = {0x1E, 0x51, 0x06}, .eraseOffUs = kEraseOff, .highBit4ModePin = false},
    {.device = "AT89S52",
     .model = ChipModel::FlashSecond, .signatureCount = 3, .signatureAddress = kSigPages,
     .signature = {0x1E, 0x52, 0x06}, .eraseOffUs = kEraseOff, .highBit4ModePin = false},
    {.device = "AT89S53",
     .model = ChipModel::S53, .signatureCount = 2, .signatureAddress = kSig30,
     .signature = {0x1E, 0x53, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = false},
    {.device = "AT89S8252",
     .model = ChipModel::S53, .signatureCount = 2, .signatureAddress = kSig30,
     .signature = {0x1E, 0x72, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = false},
    {.device = "AT89C55WD",
     .model = ChipModel::FlashWide, .signatureCount = 3, .signatureAddress = kSigPages,
     .signature = {0x1E, 0x55, 0x06}, .eraseOffUs = kEraseOff, .highBit4ModePin = false},
    // The AT89C51RC counts an erase pass at its next power-up, however short the pause.
    {.device = "AT89C51RC",
     .model = ChipModel::FlashWide, .signatureCount = 3, .signatureAddress = kSigPages,
     .signature = {0x1E, 0x51, 0x07}, .eraseOffUs = 0, .highBit4ModePin = false},
    {.device = "AT89C1051",
     .model = ChipModel::Pin20, .signatureCount = 2, .signatureAddress = kSigCounter,
     .signature = {0x1E, 0x11, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = false},
    {.device = "AT89C1051U",
     .model = ChipModel::Pin20, .signatureCount = 2, .signatureAddress = kSigCounter,
     .signature = {0x1E, 0x12, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = false},
    {.device = "AT89C2051",
     .model = ChipModel::Pin20, .signatureCount = 2, .signatureAddress = kSigCounter,
     .signature = {0x1E, 0x21, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = false},
    {.device = "AT89C4051",
     .model = ChipModel::Pin20, .signatureCount = 2, .signatureAddress = kSigCounter,
     .signature = {0x1E, 0x41, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = false},
    {.device = "D87C51",
     .model = ChipModel::Eprom, .signatureCount = 2, .signatureAddress = kSig30,
     .signature = {0x89, 0x58, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = true},
    {.device = "D87C52",
     .model = ChipModel::Eprom, .signatureCount = 2, .signatureAddress = kSig30,
     .signature = {0x89, 0x59, 0xFF}, .eraseOffUs = 0, .highBit4ModePin = false},
}};

const ModelRow& ModelOf(ChipModel model) {
  switch (model) {
    case ChipModel::FlashFirst: return kFlashFirst;
    case ChipModel::FlashSecond: return kFlashSecond;
    case ChipModel::FlashWide: return kFlashWide;
    case ChipModel::S53: return kS53;
    case ChipModel::Pin20: return kPin20;
    // The Eprom case falls through to the return below, so every path, including a value outside
    // the enum, yields a row.
    case ChipModel::Eprom: break;
  }
  return kEprom;
}

// These are the operation names used in messages. A value outside the enum gets "?".
const char* ChipOpName(ChipOp op) {
  switch (op) {
    case None: return "no mode";
    case ReadCode: return "read code";
    case ReadSignature: return "read signature";
    case ReadLockBits: return "read lock bits";
    case ReadIspFuse: return "read ISP fuse";
    case Erase: return "chip erase";
    case WriteCode: return "write code";
    case WriteLockBit1: return "write lock bit 1";
    case WriteLockBit2: return "write lock bit 2";
    case WriteLockBit3: return "write lock bit 3";
    case WriteLockByte: return "write lock bits";
    case WriteIspFuse: return "write ISP fuse";
  }
  return "?";
}

bool IsReadOp(ChipOp op) {
  return op == ReadCode || op == ReadSignature || op == ReadLockBits || op == ReadIspFuse;
}

// Erase and the lock and fuse writes count as writes too: anything that is neither None nor one of
// the four reads.
bool IsWriteOp(ChipOp op) { return op != None && !IsReadOp(op); }

// The lock-bit writes and the ISP fuse write count here, while Erase and WriteCode do not.
bool IsLockOp(ChipOp op) {
  return op == WriteLockBit1 || op == WriteLockBit2 || op == WriteLockBit3 ||
         op == WriteLockByte || op == WriteIspFuse;
}

}  // namespace zantu::sim
