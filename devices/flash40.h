// SPDX-License-Identifier: GPL-2.0-or-later
// The 40-pin flash devices in parallel mode: AT89C51, AT89C52, AT89C55,
// AT89S51, AT89S52, AT89C55WD, AT89C51RC.
#pragma once

#include "devices/rows.h"
#include "devices/steps.h"

namespace zantu {

bool ScanSequence(const Flash40Row& row, ScanKind kind);  // read, blank check, verify
bool ProgramSequence(const Flash40Row& row);  // erase, program, verify
bool EraseSequence(const Flash40Row& row);    // the program sequence's erase alone
void SignatureSequence(const Flash40Row& row);
void LockBitsSequence(const Flash40Row& row);  // leaves Vcc on for DoLockBits

}  // namespace zantu
