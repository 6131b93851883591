// SPDX-License-Identifier: GPL-2.0-or-later
// AT89S53 and AT89S8252: Vpp at 12 V is on for every operation, reading
// included; lock bits and the ISP fuse are written as data bytes.
#pragma once

#include "devices/rows.h"
#include "devices/steps.h"

namespace zantu {

bool ScanSequence(const At89s53Row& row, ScanKind kind);
bool ProgramSequence(const At89s53Row& row);
bool EraseSequence(const At89s53Row& row);  // the program sequence's erase alone
void SignatureSequence(const At89s53Row& row);
void LockBitsSequence(const At89s53Row& row);  // leaves Vcc on for DoLockBits

// The data bytes the lock sequence writes for a LockBitSelection.
uint8_t At89s53FuseByte(uint16_t selection);  // 0xFE with the ISP box, else 0xFF
uint8_t At89s53LockByte(uint16_t selection);  // LB1 clears bit 7, LB2 bit 6, LB3 bit 5

}  // namespace zantu
