// SPDX-License-Identifier: GPL-2.0-or-later
// zantu-cli batch: the key presses, the line per chip and the summary around
// the batch of the core (devices/batch.h).
#pragma once

#include <vector>

namespace zantu::cli {

struct Options;

// The --serial range against the device and the bytes the file set, before
// the port is touched: Failure with the usage status when it cannot be used.
void CheckSerialRange(const Options& options, const std::vector<bool>& setByFile);

// The chips, with the port open and the board reset: one per Enter on
// standard input until 'q', its end or --count. True when every chip was
// programmed. Throws Failure (the log), OperationStopped after a stop (the
// summary printed), and the port's errors.
bool RunBatchChips(const Options& options);

}  // namespace zantu::cli
