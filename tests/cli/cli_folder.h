// SPDX-License-Identifier: GPL-2.0-or-later
// The folder that each end-to-end run of zantu-cli works in: files, the
// simulated chip file and the port lock files all live in it and go with it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hw/stop.h"
#include "tests/support/test_files.h"

namespace zantu {

inline std::string ReadFile(const std::filesystem::path& path) { return testing::ReadBytes(path.string()); }

// Spawn attributes that give a child the stop signals' default actions and
// none blocked: a test run started in the background inherits SIGINT and
// SIGQUIT ignored, and zantu-cli rightly leaves an ignored signal ignored.
struct DefaultStopSignals {
  posix_spawnattr_t attr;
  DefaultStopSignals() {
    posix_spawnattr_init(&attr);
    sigset_t signals, none;
    sigemptyset(&signals);
    sigemptyset(&none);
    for (int signal : kStopSignals) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attr, &signals);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~DefaultStopSignals() { posix_spawnattr_destroy(&attr); }
  DefaultStopSignals(const DefaultStopSignals&) = delete;
  DefaultStopSignals& operator=(const DefaultStopSignals&) = delete;
};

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
