// SPDX-License-Identifier: GPL-2.0-or-later
// One program at a time on a printer port and on the PC's interval timer.
//
// With direct I/O the kernel arbitrates nothing: two processes on one port
// interleave their register writes, and two processes timing with channel 2
// (whatever their ports) corrupt each other's counts, so a pulse can come out
// short. Each resource is guarded by flock on its own file in the lock folder;
// the holder writes "PID program" into the file so that a refused process can
// say who holds it. flock dies with its process: a file left by a crashed
// holder blocks nobody.
#pragma once

#include <cstdint>
#include <string>

namespace zantu {

// A lock this process holds until Release or destruction.
class HwLock {
 public:
  HwLock() = default;
  HwLock(HwLock&& other) noexcept;
  HwLock& operator=(HwLock&& other) noexcept;
  HwLock(const HwLock&) = delete;
  HwLock& operator=(const HwLock&) = delete;
  ~HwLock();

  bool Held() const { return fd_ >= 0; }
  void Release();

 private:
  friend HwLock TakeLock(const std::string& file, const std::string& what);
  int fd_ = -1;
  bool wroteHolder_ = false;  // the file carries our PID: cleared on release
};

// Take the lock of the port at `base` / of timer channel 2, or throw
// PortError naming the holder, e.g. "LPT1 (0x378) is in use by zantu-cli
// (PID 4711); wait for it to finish."
HwLock TakePortLock(uint16_t base);
HwLock TakeTimerLock();

// Where the lock files live: the folder named by ZANTU_LOCK_DIR, else
// "/run/lock", or the temporary folder when that is not writable. A non-empty
// `folder` replaces the choice (tests); "" restores it.
void SetLockFolder(std::string folder);
std::string LockFolder();

}  // namespace zantu
