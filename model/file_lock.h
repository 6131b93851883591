// SPDX-License-Identifier: GPL-2.0-or-later
// One run at a time on a file that a run reads and writes over its whole
// length: a simulated chip file, a batch log. Two runs on one chip file
// would each load the chip, and the one that saves last would throw away
// what the other wrote; two batches on one log would interleave their lines
// and hand out the same serial twice. So a run holds flock on the file from
// before it reads it until after it has written it. A save replaces the
// file by renaming a new one over it, so a lock is only taken on the file
// the name still names.
#pragma once

#include <string>

#include "model/run_time_error.h"

namespace zantu {

// what(): "chip.sim is in use by zantu-cli (PID 4711); wait for it to finish."
class FileInUse : public RunTimeError {
 public:
  using RunTimeError::RunTimeError;
};

class FileLock {
 public:
  // Locks `path`, creating it empty when there is no file yet (Created()
  // then says so). FileInUse when another process, or another lock of this
  // one, holds it; FileError when it cannot be opened.
  explicit FileLock(const std::string& path);
  // Releases the lock; an empty file this lock created (a run that ended
  // before it wrote anything) is removed first.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Created() const { return created_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
};

}  // namespace zantu
