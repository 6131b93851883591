// SPDX-License-Identifier: GPL-2.0-or-later
// One run at a time on a simulated chip file. Two runs on one file would
// each load the chip, and the one that saves last would throw away what the
// other wrote; so a run holds flock on the file from before it loads it
// until after it has saved it. The save replaces the file by renaming a new
// one over it, so a lock is only taken on the file the name still names.
#pragma once

#include <string>

#include "model/run_time_error.h"

namespace zantu::sim {

// what(): "chip.sim is in use by zantu-cli (PID 4711); wait for it to finish."
class ChipFileInUse : public RunTimeError {
 public:
  using RunTimeError::RunTimeError;
};

class ChipFileLock {
 public:
  // Locks `path`, creating it empty when there is no file yet (Created()
  // then says so: the chip is a blank one, as for a missing file).
  // ChipFileInUse when another process holds it; FileError when it cannot
  // be opened.
  explicit ChipFileLock(const std::string& path);
  // Releases the lock; an empty file this lock created (a run that ended
  // before it saved) is removed first.
  ~ChipFileLock();
  ChipFileLock(const ChipFileLock&) = delete;
  ChipFileLock& operator=(const ChipFileLock&) = delete;

  bool Created() const { return created_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
};

}  // namespace zantu::sim
