// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/settings_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "model/hex_file.h"
#include "model/text_file.h"

namespace zantu {

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? WithSlash(resolved) : WithSlash(path);
}

// The folder this build installs its programs to, and the system's own: a
// copy found there was installed, even when root can write the folder.
bool IsInstallFolder(const std::string& folder) {
  const std::string real = RealPath(folder);
  for (const char* installed : {ZANTU_INSTALL_BINDIR, "/usr/bin", "/usr/local/bin"})
    if (real == RealPath(installed)) return true;
  return false;
}

bool InGroup(gid_t group) {
  if (group == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<size_t>(i)] == group) return true;
  return false;
}

// access() alone says yes to root for any folder; the mode bits say what the
// owner meant.
bool WritableFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return false;
  const mode_t bit = st.st_uid == ::geteuid() ? S_IWUSR : InGroup(st.st_gid) ? S_IWGRP : S_IWOTH;
  return (st.st_mode & bit) != 0;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

std::string UserConfigFolder() {
  // The base directory rules: a relative XDG_CONFIG_HOME is to be ignored.
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return WithSlash(xdg);
  return WithSlash(HomeFolder()) + ".config/";
}

// mkdir -p; a folder that cannot be made shows up as a save error naming it.
void MakeFolders(const std::string& folder) {
  for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return;
  }
}

}  // namespace

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  return DirectoryPart(std::string(path, static_cast<size_t>(n)));
}

std::string SettingsFolderFor(const std::string& executableDirectory) {
  const std::string beside = WithSlash(executableDirectory);
  if (!beside.empty()) {
    if (FileExists(beside + kSettingsFileName)) return beside;
    if (WritableFolder(beside) && !IsInstallFolder(beside)) return beside;
  }
  const std::string folder = UserConfigFolder() + "zantu/";
  MakeFolders(folder);
  return folder;
}

}  // namespace zantu
