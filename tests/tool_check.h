// SPDX-License-Identifier: GPL-2.0-or-later
// Tests that need a program from outside the project (srec_cat, sdcc) skip
// where it is missing, all with the same message naming the Debian package
// that brings it, so a machine without it shows what to install.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace zantu::test {

inline bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && ::access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0) return true;
  return false;
}

}  // namespace zantu::test

// In a test body or SetUp: skips the test when `tool` is not on PATH.
#define ZANTU_SKIP_WITHOUT_TOOL(tool, debianPackage)                                                \
  if (!::zantu::test::OnPath(tool))                                                                \
  GTEST_SKIP() << (tool) << " is not installed: it comes with the Debian package " << (debianPackage) \
               << " (scripts/deps.sh --test)"
