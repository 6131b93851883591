#include "sim/chip_rows.h"

namespace zantu::sim {

namespace {

using enum ChipOp;

// Mode codes as the chips decode P3.7, P3.6, P2.6, P2.7, P3.3 (bits 6..2)
// with bit 1 high; the 20-pin chips decode bits 4..1.
const ModelRow kFlashFirst = {
    "40-pin flash (first group)", false, false, false,
    {{{0x66, ReadCode}, {0x06, ReadSignature}, {0x16, Erase}, {0x6E, WriteCode},
      {0x7E, WriteLockBit1}, {0x1E, WriteLockBit2}, {0x36, WriteLockBit3}, {kNoCode, None}}},
    10000, 0, 1500, 1, 1, 1, 0x00FF};

// The second group erases by itself after a short pulse and writes a byte
// in tens of microseconds.
const ModelRow kFlashSecond = {
    "40-pin flash (second group)", false, false, false,
    {{{0x62, ReadCode}, {0x02, ReadSignature}, {0x3A, ReadLockBits}, {0x16, Erase},
      {0x6E, WriteCode}, {0x7E, WriteLockBit1}, {0x1E, WriteLockBit2}, {0x36, WriteLockBit3}}},
    0, 100000, 40, 1, 1, 1, 0x7FFF};

const ModelRow kS53 = {
    "AT89S53 class", false, false, true,
    {{{0x66, ReadCode}, {0x06, ReadSignature}, {0x1E, ReadLockBits}, {0x5E, ReadIspFuse},
      {0x16, Erase}, {0x6E, WriteCode}, {0x36, WriteLockByte}, {0x4E, WriteIspFuse}}},
    10000, 0, 1500, 1, 1, 1, 0x00FF};

const ModelRow kPin20 = {
    "20-pin flash", true, false, false,
    {{{0x14, ReadCode}, {0x00, ReadSignature}, {0x02, Erase}, {0x1C, WriteCode},
      {0x1E, WriteLockBit1}, {0x0A, WriteLockBit2}, {kNoCode, None}, {kNoCode, None}}},
    10000, 0, 1500, 1, 1, 1, 0x7FFF};

// An EPROM cell takes after a train of ~100 µs pulses: 5 for a byte, 25 for a lock bit.
const ModelRow kEprom = {
    "EPROM", false, true, false,
    {{{0x66, ReadCode}, {0x06, ReadSignature}, {0x6E, WriteCode}, {0x7E, WriteLockBit1},
      {0x1E, WriteLockBit2}, {0x36, WriteLockBit3}, {kNoCode, None}, {kNoCode, None}}},
    0, 0, 0, 90, 5, 25, 0x00FF};

constexpr std::array<uint16_t, 3> kSig30{0x30, 0x31, 0x32};
constexpr std::array<uint16_t, 3> kSigPages{0x000, 0x100, 0x200};
constexpr std::array<uint16_t, 3> kSigCounter{0, 1, 2};

}  // namespace

// Signatures as the reference table lists them. The two EPROMs answer with a
// manufacturer byte 0x89 and part bytes 0x58 (D87C51) and 0x59 (D87C52),
// plausible values chosen for the simulation.
const std::array<ChipRow, kDeviceCount> ChipRows = {{
    {ChipModel::FlashFirst, 3, kSig30, {0x1E, 0x51, 0xFF}, false, false},     // AT89C51
    {ChipModel::FlashFirst, 3, kSig30, {0x1E, 0x52, 0xFF}, false, false},     // AT89C52
    {ChipModel::FlashFirst, 3, kSig30, {0x1E, 0x55, 0xFF}, false, false},     // AT89C55
    {ChipModel::FlashSecond, 3, kSigPages, {0x1E, 0x51, 0x06}, false, false}, // AT89S51
    {ChipModel::FlashSecond, 3, kSigPages, {0x1E, 0x52, 0x06}, false, false}, // AT89S52
    {ChipModel::S53, 2, kSig30, {0x1E, 0x53, 0xFF}, false, false},            // AT89S53
    {ChipModel::S53, 2, kSig30, {0x1E, 0x72, 0xFF}, false, false},            // AT89S8252
    {ChipModel::FlashSecond, 3, kSigPages, {0x1E, 0x55, 0x06}, true, true},   // AT89C55WD
    {ChipModel::FlashSecond, 3, kSigPages, {0x1E, 0x51, 0x07}, true, true},   // AT89C51RC
    {ChipModel::Pin20, 2, kSigCounter, {0x1E, 0x11, 0xFF}, false, false},     // AT89C1051
    {ChipModel::Pin20, 2, kSigCounter, {0x1E, 0x12, 0xFF}, false, false},     // AT89C1051U
    {ChipModel::Pin20, 2, kSigCounter, {0x1E, 0x21, 0xFF}, false, false},     // AT89C2051
    {ChipModel::Pin20, 2, kSigCounter, {0x1E, 0x41, 0xFF}, false, false},     // AT89C4051
    {ChipModel::Eprom, 2, kSig30, {0x89, 0x58, 0xFF}, false, false},          // D87C51
    {ChipModel::Eprom, 2, kSig30, {0x89, 0x59, 0xFF}, false, false},          // D87C52
}};

const ModelRow& ModelOf(ChipModel model) {
  switch (model) {
    case ChipModel::FlashFirst: return kFlashFirst;
    case ChipModel::FlashSecond: return kFlashSecond;
    case ChipModel::S53: return kS53;
    case ChipModel::Pin20: return kPin20;
    case ChipModel::Eprom: break;
  }
  return kEprom;
}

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

bool IsWriteOp(ChipOp op) { return op != None && !IsReadOp(op); }

}  // namespace zantu::sim
