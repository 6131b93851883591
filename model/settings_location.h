// SPDX-License-Identifier: GPL-2.0-or-later
// Which folder holds "Zantu.set". A copy that owns its folder (the build
// folder, a portable copy on a stick) keeps the file beside itself; an
// installed copy keeps it in the user's configuration folder, where a normal
// user can write it and root leaves nothing behind in bin/.
#pragma once

#include <string>

namespace zantu {

inline constexpr const char* kSettingsFileName = "Zantu.set";

// The running executable's folder, ending in '/'; empty when unknown.
std::string ExecutableDirectory();

// The folder for "Zantu.set", ending in '/', for an executable in
// `executableDirectory`:
//  - that folder, when it already holds the file, or when it is writable by
//    this user (its mode bits included, so root too respects a folder made
//    read-only) and is not a folder that programs are installed to;
//  - otherwise $XDG_CONFIG_HOME/zantu/ (an absolute path only), or
//    ~/.config/zantu/, created when missing so that the save at exit finds it.
std::string SettingsFolderFor(const std::string& executableDirectory);

}  // namespace zantu
