// SPDX-License-Identifier: GPL-2.0-or-later
// The one-time EPROM devices D87C51 and D87C52: never erased, bytes and lock
// bits written by trains of timed pulses at 12.75 V.
#pragma once

#include "devices/rows.h"
#include "devices/steps.h"

namespace zantu {

bool ScanSequence(const EpromRow& row, ScanKind kind);
bool ProgramSequence(const EpromRow& row);
bool EraseSequence(const EpromRow& row);  // false: erased under UV light only
void SignatureSequence(const EpromRow& row);
void LockBitsSequence(const EpromRow& row);  // leaves Vcc on for DoLockBits

inline constexpr int kEpromPulsesPerByte = 5;
inline constexpr int kEpromPulsesPerLockBit = 25;

}  // namespace zantu
