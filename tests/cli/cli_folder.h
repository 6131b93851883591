// SPDX-License-Identifier: GPL-2.0-or-later
// The folder that each end-to-end run of zantu-cli works in: files, the
// simulated chip file and the port lock files all live in it and go with it.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace zantu {

inline std::string ReadFile(const std::filesystem::path& path) { return testing::ReadBytes(path.string()); }

class CliFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZANTU_LOCK_DIR", dir_.c_str(), 1);  // a real port is locked before it is tried
  }
  void TearDown() override { unsetenv("ZANTU_LOCK_DIR"); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }

  // The simulated board's arguments with a chip file kept in the test folder.
  std::vector<std::string> Sim(const std::string& device, std::vector<std::string> rest) const {
    std::vector<std::string> args = {"-d", device, "-p", "sim", "--sim-chip", Path("chip")};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
  }

  testing::TempDir temp_;
  std::filesystem::path dir_ = temp_.path();
};

}  // namespace zantu
