// SPDX-License-Identifier: GPL-2.0-or-later
// Lock files are opened without following a symbolic link (the folder is
// writable by every user, and this runs as root), and only a regular file
// with a single name is ever truncated or written. Where the file belongs to
// another user and cannot be opened for writing, it is locked read-only and
// simply not labelled.
#include "hw/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "hw/port.h"
#include "hw/port_backends.h"

namespace zantu {

namespace {

std::string LockFolderOverride;

constexpr const char* kRunLock = "/run/lock";
constexpr size_t kMaxHolderText = 128;

int OpenLockFile(const std::string& path, bool& writable);
std::string ReadHolder(int fd);
void WriteHolder(int fd);

}  // namespace

HwLock::HwLock(HwLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), wroteHolder_(std::exchange(other.wroteHolder_, false)) {}

HwLock& HwLock::operator=(HwLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    wroteHolder_ = std::exchange(other.wroteHolder_, false);
  }
  return *this;
}

HwLock::~HwLock() { Release(); }

void HwLock::Release() {
  if (fd_ < 0) return;
  // Still locked here, so no new holder's label is wiped.
  if (wroteHolder_ && ::ftruncate(fd_, 0) != 0) {
    // A stale label names a process that is gone, which readers check.
  }
  ::close(fd_);  // drops the flock
  fd_ = -1;
  wroteHolder_ = false;
}

// `what` names the resource in the messages: "LPT1 (0x378)".
HwLock TakeLock(const std::string& file, const std::string& what) {
  const std::string path = LockFolder() + "/" + file;
  auto cannotLock = [&](int err) {
    std::string reason = err == ELOOP ? "it is a symbolic link, which is never followed; remove it"
                         : err == EINVAL ? "it is not a regular file; remove it"
                                         : std::strerror(err);
    return PortError("Cannot make sure that no other program uses " + what + ": lock file " + path + ": " +
                         reason + ".",
                     {what, 0, "", "lock", "lock", err});
  };
  bool writable = false;
  int fd = OpenLockFile(path, writable);
  if (fd < 0) throw cannotLock(-fd);
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    std::string holder = err == EWOULDBLOCK ? ReadHolder(fd) : "";
    ::close(fd);
    if (err != EWOULDBLOCK) throw cannotLock(err);
    std::string subject = what;
    subject[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(subject[0])));
    throw PortError(subject + " is in use by " + (holder.empty() ? "another program" : holder) +
                        "; wait for it to finish.",
                    {what, 0, "", "lock", "lock", EWOULDBLOCK});
  }
  HwLock lock;
  lock.fd_ = fd;
  if (writable) {
    WriteHolder(fd);
    lock.wroteHolder_ = true;
  }
  return lock;
}

HwLock TakePortLock(uint16_t base) {
  char file[32];
  std::snprintf(file, sizeof file, "zantu-port-%X.lock", static_cast<unsigned>(base));
  return TakeLock(file, PortName(base) + " (" + HexBase(base) + ")");
}

HwLock TakeTimerLock() {
  return TakeLock("zantu-timer.lock", "the PC's interval timer (channel 2)");
}

void SetLockFolder(std::string folder) { LockFolderOverride = std::move(folder); }

std::string LockFolder() {
  if (!LockFolderOverride.empty()) return LockFolderOverride;
  // Ignored in a set-user-ID program, whose environment belongs to its caller.
  if (const char* folder = secure_getenv("ZANTU_LOCK_DIR"); folder != nullptr && *folder != '\0') return folder;
  if (::faccessat(AT_FDCWD, kRunLock, W_OK | X_OK, AT_EACCESS) == 0) return kRunLock;
  std::error_code ec;
  std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return ec ? std::string("/tmp") : temp.string();
}

namespace {

// The descriptor, or minus the reason. `writable` says whether the file may
// carry our label: opened for writing, a regular file, and its only name.
int OpenLockFile(const std::string& path, bool& writable) {
  constexpr int kCommon = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // Creating may be refused for another user's file in a sticky folder
  // (fs.protected_regular) even to root; opening it as it is is not.
  const int attempts[] = {O_RDWR | O_CREAT, O_RDWR, O_RDONLY};
  int fd = -1;
  int mode = 0;
  for (int flags : attempts) {
    fd = ::open(path.c_str(), flags | kCommon, 0644);
    mode = flags;
    if (fd >= 0 || (errno != EACCES && errno != EPERM)) break;
  }
  if (fd < 0) return -errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -EINVAL;
  }
  writable = (mode & O_ACCMODE) == O_RDWR && st.st_nlink == 1;
  return fd;
}

// "zantu-cli (PID 4711)", or "" when the file names no living process.
std::string ReadHolder(int fd) {
  char text[kMaxHolderText + 1] = {};
  ssize_t n = ::pread(fd, text, kMaxHolderText, 0);
  if (n <= 0) return "";
  long pid = 0;
  int used = 0;
  if (std::sscanf(text, "%ld %n", &pid, &used) != 1 || pid <= 0) return "";
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return "";
  std::string name;
  for (const char* c = text + used; *c != '\0' && *c != '\n' && name.size() < 64; ++c) {
    // Whatever another user wrote must not reach a message box as control characters.
    if (static_cast<unsigned char>(*c) >= 0x20 && *c != 0x7F) name += *c;
  }
  if (name.empty()) name = "another program";
  return name + " (PID " + std::to_string(pid) + ")";
}

void WriteHolder(int fd) {
  std::string label = std::to_string(::getpid()) + " " + program_invocation_short_name + "\n";
  if (::ftruncate(fd, 0) != 0) return;
  if (::pwrite(fd, label.data(), label.size(), 0) < 0) {
    // Unlabelled, the lock still holds; a refused program says "another program".
  }
}

}  // namespace

}  // namespace zantu
