// SPDX-License-Identifier: GPL-2.0-or-later
// A kernel that lists one printer port, parport0 at LPT1's base, in a
// temporary folder (its /proc entry and where its node goes), with the port
// locks there too, so a test's ppdev runs never touch the machine's own.
// Everything is put back when it goes.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "hw/port.h"
#include "hw/port_backends.h"
#include "hw/port_lock.h"
#include "model/port_base.h"
#include "tests/devices/clean_state.h"
#include "tests/support/test_files.h"

namespace zantu {

class FakeKernelPorts {
 public:
  FakeKernelPorts() {
    StartClean();
    ReleasePort();
    OverridePortBackend(nullptr, nullptr);
    std::filesystem::create_directories(dir / "proc/parport0");
    std::ofstream(dir / "proc/parport0/base-addr") << "888\t1912\n";
    SetParportLocations((dir / "proc").string(), (dir / "dev/parport").string());
    SetLockFolder(dir.string());  // the port is locked before it is claimed
  }
  ~FakeKernelPorts() {
    ReleasePort();
    SetLockFolder("");
    SetParportLocations("/proc/sys/dev/parport", "/dev/parport");
    PortBase = kLpt1Base;
  }
  FakeKernelPorts(const FakeKernelPorts&) = delete;
  FakeKernelPorts& operator=(const FakeKernelPorts&) = delete;

  // Where the fake node of parport0 is made.
  std::string Node() const { return (dir / "dev/parport0").string(); }

 private:
  testing::TempDir temp_;

 public:
  const std::filesystem::path dir = temp_.path();
};

}  // namespace zantu
