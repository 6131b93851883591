// SPDX-License-Identifier: GPL-2.0-or-later
// One run at a time on a simulated chip file (model/file_lock.h): a run holds
// the lock from before it loads the chip until after it has saved it. A file
// the lock had to create stands for a missing one: a blank chip.
#pragma once

#include "model/file_lock.h"

namespace zantu::sim {

using ChipFileLock = zantu::FileLock;
using ChipFileInUse = zantu::FileInUse;

}  // namespace zantu::sim
