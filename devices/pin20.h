// SPDX-License-Identifier: GPL-2.0-or-later
// The 20-pin devices AT89C1051(U), AT89C2051, AT89C4051: no address lines,
// an internal counter advanced by PulseAddressHighBit0, and data lines wired
// in reverse bit order.
#pragma once

#include "devices/rows.h"
#include "devices/steps.h"

namespace zantu {

bool ScanSequence(const Pin20Row& row, ScanKind kind);
bool ProgramSequence(const Pin20Row& row);
bool EraseSequence(const Pin20Row& row);  // the program sequence's erase alone
void SignatureSequence(const Pin20Row& row);
void LockBitsSequence(const Pin20Row& row);  // leaves Vcc on for DoLockBits

}  // namespace zantu
