// SPDX-License-Identifier: GPL-2.0-or-later
// flock keeps no label, and the locked file is the user's: the holder is found
// in /proc/locks by the file's device and inode, and named by its command.
#include "model/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "model/run_time_error.h"

namespace zantu {

namespace {

constexpr int kOpenAttempts = 8;

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// "zantu-cli (PID 4711)", or "another program" when /proc does not say.
std::string Holder(const struct stat& file) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, location;
    long pid = 0;
    if (!(fields >> number >> kind) || kind != "FLOCK" || !(fields >> mode >> access >> pid >> location)) continue;
    unsigned devMajor = 0, devMinor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(location.c_str(), "%x:%x:%llu", &devMajor, &devMinor, &inode) != 3) continue;
    if (devMajor != major(file.st_dev) || devMinor != minor(file.st_dev) || inode != file.st_ino) continue;
    std::string command;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, command);
    std::string shown;
    for (char c : command)  // another user's process name reaches no terminal as control characters
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) shown += c;
    return (shown.empty() ? std::string("another program") : shown) + " (PID " + std::to_string(pid) + ")";
  }
  return "another program";
}

}  // namespace

FileLock::FileLock(const std::string& path) : path_(path) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    created_ = false;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0 && errno == ENOENT) {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_CREAT | O_EXCL | O_NOCTTY, 0666);
      created_ = fd_ >= 0;
      if (fd_ < 0 && errno == EEXIST) {
        // A dangling link: O_EXCL never creates through a link, and the
        // simulated chip file is never made at a link's far end.
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
          throw FileError(path, "File not found: the link leads to no file");
        continue;  // another run made it first
      }
    }
    if (fd_ < 0) ThrowFileError(path, errno);
    struct stat locked {};
    if (::fstat(fd_, &locked) != 0) ThrowFileError(path, errno);
    int rc;
    do {
      rc = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      const int err = errno;
      ::close(fd_);
      fd_ = -1;
      if (err != EWOULDBLOCK) ThrowFileError(path, err);
      throw FileInUse(FileDisplayName(path) + " is in use by " + Holder(locked) + "; wait for it to finish.");
    }
    // The holder before us may have saved (renamed a new file over the name)
    // between our open and our lock: then this lock guards a file no one reads.
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && SameFile(named, locked)) return;
    ::close(fd_);
    fd_ = -1;
  }
  ThrowFileError(path, EAGAIN);
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  struct stat locked {}, named {};
  if (created_ && ::fstat(fd_, &locked) == 0 && locked.st_size == 0 && ::stat(path_.c_str(), &named) == 0 &&
      SameFile(named, locked))
    ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace zantu
