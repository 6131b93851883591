// SPDX-License-Identifier: GPL-2.0-or-later
// Why the steps come in this order:
// - lstat first, and never a path resolved by hand: a link is handed to
//   open(2) as it is, so the kernel decides whether it may be followed (as in
//   sticky folders), and a link or device is never renamed over.
// - A replacement takes the old file's owner before its mode, as a change of
//   owner clears the set-id bits; when the owner cannot be kept, the file is
//   written in place rather than taken away from its user.
// - In place, room for the new contents is claimed before a byte is written,
//   so a full disk or a size limit leaves the old contents whole.
#include "model/save_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "model/hex_file.h"
#include "model/run_time_error.h"
#include "model/text_file.h"

namespace zantu {

namespace {

// A FIFO or pipe whose reader does not read ends at a stop (OutputStopped).
void WriteAll(int fd, std::string_view data, const std::string& path) {
  try {
    WriteOutput(fd, data);
  } catch (const InputStopped&) {
    throw;
  } catch (const RunTimeError& error) {
    throw FileError(path, error.what());
  }
}

// Writes through an open target without replacing it.
void WriteOpenTarget(int fd, const std::string& path, std::string_view contents) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) ThrowFileError(path, errno);
  if (S_ISDIR(st.st_mode)) ThrowFileError(path, EISDIR);
  if (S_ISREG(st.st_mode) && !contents.empty()) {
    const int err = ::posix_fallocate(fd, 0, static_cast<off_t>(contents.size()));
    if (err != 0 && err != EOPNOTSUPP && err != EINVAL && err != ENOSYS) ThrowFileError(path, err);
  }
  WriteAll(fd, contents, path);
  if (S_ISREG(st.st_mode) && ::ftruncate(fd, static_cast<off_t>(contents.size())) != 0)
    ThrowFileError(path, errno);
  if ((S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) && ::fsync(fd) != 0)
    ThrowFileError(path, errno);
}

void WriteInPlace(const std::string& path, int flags, std::string_view contents) {
  FileHandle file(OpenForWriting(path, flags));
  if (file.get() < 0) ThrowFileError(path, errno);
  WriteOpenTarget(file.get(), path, contents);
  if (::close(file.release()) != 0) ThrowFileError(path, errno);
}

// The temporary files of saves of `path` that a process ended mid-way (a
// SIGKILL, a power cut): named for a process that no longer runs, and ours.
void RemoveLeftOverTemps(const std::string& path) {
  const std::string prefix = "." + FileNamePart(path) + ".tmp";
  const std::string folder = DirectoryPart(path).empty() ? "." : DirectoryPart(path);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view tail = name.substr(prefix.size());
    const size_t underscore = tail.find('_');
    if (underscore == std::string_view::npos || underscore + 1 == tail.size() ||
        tail.find_first_not_of("0123456789", underscore + 1) != std::string_view::npos)
      continue;
    unsigned long pid = 0;
    const auto [end, err] = std::from_chars(tail.data(), tail.data() + underscore, pid);
    if (err != std::errc() || end != tail.data() + underscore || pid == 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string temp = DirectoryPart(path) + std::string(name);
    struct stat st {};
    if (::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(temp.c_str());
  }
  ::closedir(dir);
}

// A new file beside `path` that no one else can have opened; mode 0666 lets
// the umask decide, as a plain create would. -1 with errno when the folder
// takes no new file.
int CreateTempBeside(const std::string& path, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  RemoveLeftOverTemps(path);
  const std::string stem = DirectoryPart(path) + "." + FileNamePart(path) + ".tmp";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = stem + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    const int fd =
        ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void SyncDirectory(const std::string& path) {
  std::string dir = DirectoryPart(path);
  if (dir.empty()) dir.push_back('.');
  FileHandle folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());  // the rename is done; this only hurries it to disk
}

bool MayNotCreate(int err) { return err == EACCES || err == EPERM; }

// Temporary file + rename. False, with nothing changed, when `old` (the
// existing file) cannot be replaced faithfully and should be written in place.
bool Replace(const std::string& path, std::string_view contents, const struct stat* old) {
  std::string tempPath;
  FileHandle file(CreateTempBeside(path, tempPath));
  if (file.get() < 0) {
    if (old != nullptr && MayNotCreate(errno)) return false;
    ThrowFileError(path, errno);
  }
  try {
    if (old != nullptr) {
      const bool sameOwner = old->st_uid == ::geteuid() && old->st_gid == ::getegid();
      if ((!sameOwner && ::fchown(file.get(), old->st_uid, old->st_gid) != 0) ||
          ::fchmod(file.get(), old->st_mode & 07777) != 0) {
        ::unlink(tempPath.c_str());
        return false;
      }
    }
    WriteAll(file.get(), contents, path);
    if (::fsync(file.get()) != 0) ThrowFileError(path, errno);
    if (::close(file.release()) != 0) ThrowFileError(path, errno);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) ThrowFileError(path, errno);
  } catch (...) {
    ::unlink(tempPath.c_str());
    throw;
  }
  SyncDirectory(path);
  return true;
}

}  // namespace

void SaveFile(const std::string& path, std::string_view contents) {
  if (path.empty()) ThrowFileError(path, ENOENT);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) ThrowFileError(path, errno);
    Replace(path, contents, nullptr);
    return;
  }
  if (S_ISDIR(st.st_mode)) ThrowFileError(path, EISDIR);
  if (S_ISLNK(st.st_mode)) {
    WriteInPlace(path, 0, contents);  // no O_CREAT: a dangling link stays dangling
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    WriteInPlace(path, O_NOFOLLOW, contents);
    return;
  }
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) ThrowFileError(path, errno);
  if (!Replace(path, contents, &st)) WriteInPlace(path, O_NOFOLLOW, contents);
}

}  // namespace zantu
