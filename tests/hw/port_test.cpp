// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "hw/port.h"
#include "hw/port_backends.h"
#include "hw/port_lock.h"
#include "hw/recording_port.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

// Selection tests run without an override; the "simulated board" here is a
// recording backend installed the way the simulator installs itself.
class PortSelectionTest : public ::testing::Test {
 protected:
  PortSelectionTest() {
    // Direct I/O takes a port lock before it asks for the port.
    SetLockFolder(lockDir_.path().string());
    OverridePortBackend(nullptr, nullptr);
    ReleasePort();
    SetSimulatedBoardBackend(nullptr, nullptr);
  }
  ~PortSelectionTest() override {
    ReleasePort();
    SetSimulatedBoardBackend(nullptr, nullptr);
    SetPortObserver(nullptr, nullptr);
    PortBase = kLpt1Base;
    SetLockFolder("");
  }

  // The errno with which direct I/O refuses this base on this machine, or 0
  // when it would succeed. A base that a kernel parport owns goes to ppdev
  // instead: 0 as well.
  static int DirectIoRefusal(uint16_t base) {
    if (FindParportForBase(base) >= 0) return 0;
#if defined(__x86_64__) || defined(__i386__)
    if (::ioperm(base, 3, 1) == 0) {
      ::ioperm(base, 3, 0);
      return 0;
    }
    return errno;
#else
    return ENOSYS;
#endif
  }

  // Declared here so that it outlives the ReleasePort of the destructor.
  RecordingPort board;
  testing::TempDir lockDir_;

  static std::string ErrorOf(void (*access)()) {
    try {
      access();
    } catch (const PortError& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(PortSelectionTest, BaseZeroWithoutASimulatedBoardIsAPortError) {
  PortBase = 0;
  EXPECT_NE(ErrorOf([] { PortWrite(0, 0x55); }), "");
  EXPECT_EQ(ActivePortOps(), nullptr);
}

TEST_F(PortSelectionTest, BaseWithoutKernelPortGoesToDirectIoWhichIsRefusedHere) {
  struct Case {
    uint16_t base;
    const char* named;
  };
  for (Case c : {Case{0x2E8, "the printer port at I/O base 0x2E8 for"}, Case{kLpt3Base, "LPT3 at I/O base 0x3BC for"}}) {
    SCOPED_TRACE(c.named);
    const int refusal = DirectIoRefusal(c.base);
    if (refusal == 0) GTEST_SKIP() << "this base is reachable here";
    PortBase = c.base;
    std::string message = ErrorOf([] { OpenPort(); });
    EXPECT_EQ(message, DirectIoFailureMessage(c.base, refusal));
    EXPECT_NE(message.find(std::string("Cannot open ") + c.named), std::string::npos) << message;
    EXPECT_NE(message.find(std::string(": ") + std::strerror(refusal) + "."), std::string::npos) << message;
    // The way out is the front end's to word: no menu, no option here.
    EXPECT_EQ(message.find("--port"), std::string::npos) << message;
    EXPECT_EQ(message.find("menu"), std::string::npos) << message;
    EXPECT_EQ(ActivePortOps(), nullptr);
    // A failed open leaves nothing half-claimed: the next access tries again.
    EXPECT_FALSE(ErrorOf([] { PortRead(0x2E9); }).empty());
  }
}

TEST_F(PortSelectionTest, PortBaseChangesChooseTheBackendAgain) {
  if (DirectIoRefusal(0x2E8) == 0) GTEST_SKIP() << "this base is reachable here";
  SetSimulatedBoardBackend(board.Ops(), board.Context());
  PortBase = 0;
  PortWrite(2, 0x07);
  EXPECT_EQ(board.OpenCount(), 1);
  EXPECT_EQ(ActivePortOps(), board.Ops());

  PortBase = 0x2E8;  // no access yet: nothing happens
  EXPECT_EQ(board.CloseCount(), 0);
  EXPECT_NE(ErrorOf([] { PortWrite(0x2E8, 0x01); }), "");
  EXPECT_EQ(board.CloseCount(), 1);

  PortBase = 0;
  EXPECT_EQ(PortRead(1), 0xFF);
  EXPECT_EQ(board.OpenCount(), 2);
  EXPECT_EQ(board.Log().size(), 4u) << "the write to 0x2E8 never reached the board";

  ReleasePort();
  EXPECT_EQ(board.CloseCount(), 2);
  EXPECT_EQ(ActivePortOps(), nullptr);
}

TEST_F(PortSelectionTest, OverrideWinsWhateverPortBaseHolds) {
  RecordingPort test;
  SetSimulatedBoardBackend(board.Ops(), board.Context());
  PortBase = 0;
  PortWrite(0, 1);
  {
    ScopedPortBackend use(test);
    EXPECT_EQ(board.CloseCount(), 1);
    PortBase = 0x2E8;
    PortWrite(0x2E8, 2);
    PortBase = 0;
    PortWrite(0, 3);
    EXPECT_EQ(test.Writes(0x2E8), std::vector<uint8_t>{2});
    EXPECT_EQ(test.OpenCount(), 1);
  }
  EXPECT_EQ(test.CloseCount(), 1);
  PortWrite(0, 4);
  EXPECT_EQ(board.Writes(0), (std::vector<uint8_t>{1, 4}));
}

TEST_F(PortSelectionTest, ObserverSeesEveryOutputAndEachInput) {
  struct Seen {
    bool isWrite;
    uint16_t port;
    uint8_t value;
    uint64_t micros;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  SetPortObserver(
      [](void* ctx, bool isWrite, uint16_t port, uint8_t value, uint64_t micros) {
        static_cast<std::vector<Seen>*>(ctx)->push_back({isWrite, port, value, micros});
      },
      &seen);
  PortOps timed = *board.Ops();
  timed.nowMicros = [](void*) -> uint64_t { return 42; };
  ScopedPortBackend use(&timed, board.Context());
  board.ScriptReads(0x379, {1, 2, 3});
  PortWrite(0x378, 0xAA);
  PortRead(0x379);
  EXPECT_EQ(seen, (std::vector<Seen>{{true, 0x378, 0xAA, 42},
                                     {false, 0x379, 1, 42},
                                     {false, 0x379, 2, 42},
                                     {false, 0x379, 3, 42}}));
}

// A fake kernel parport table: parport0 at 0x278 behind a node nobody may
// open, parport1 at 0x378 behind a plain file that refuses every ioctl.
class PpdevSelectionTest : public PortSelectionTest {
 protected:
  PpdevSelectionTest() {
    Write("proc/parport0/base-addr", "632\t1656\n");
    Write("proc/parport1/base-addr", "888\t1912\n");
    Write("dev/parport0", "");
    std::filesystem::permissions(dir_ / "dev/parport0", std::filesystem::perms::none);
    Write("dev/parport1", "");
    SetParportLocations(dir_ / "proc", (dir_ / "dev/parport").string());
  }
  ~PpdevSelectionTest() override {
    SetParportLocations("/proc/sys/dev/parport", "/dev/parport");
  }
  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories((dir_ / relative).parent_path());
    std::ofstream(dir_ / relative) << text;
  }
  testing::TempDir temp_;
  std::filesystem::path dir_ = temp_.path();
};

TEST_F(PpdevSelectionTest, KernelPortsAreFoundByTheirFirstBaseNumber) {
  EXPECT_EQ(FindParportForBase(0x278), 0);
  EXPECT_EQ(FindParportForBase(0x378), 1);
  EXPECT_EQ(FindParportForBase(0x778), -1) << "the second number is the ECP base";
  EXPECT_EQ(FindParportForBase(0x3BC), -1);
}

TEST_F(PpdevSelectionTest, FailedClaimNamesNodeBaseAndReason) {
  PortBase = kLpt1Base;
  std::string message = ErrorOf([] { OpenPort(); });
  EXPECT_EQ(message, "Cannot claim exclusively LPT1 (" + (dir_ / "dev/parport1").string() + ", base 0x378): " +
                         std::strerror(ENOTTY) + ".");
  EXPECT_EQ(ActivePortOps(), nullptr);
}

TEST_F(PpdevSelectionTest, PermissionErrorAsksForTheLpGroup) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens any node";
  PortBase = kLpt2Base;
  std::string message = ErrorOf([] { PortWrite(kLpt2Base, 0); });
  std::string node = (dir_ / "dev/parport0").string();
  EXPECT_EQ(message, "Cannot open LPT2 (" + node + ", base 0x278): " + std::strerror(EACCES) + ". Access to " +
                         node + " needs membership of the 'lp' group (log in again after joining it).");
}

TEST(PortFailureMessage, SaysWhatToDoAboutTheCommonRefusals) {
  const std::string ppdevAdvice = " The kernel has this port, but /dev/parport0 needs the ppdev driver: load it "
                                  "with 'modprobe ppdev' (as root).";
  const std::string lpAdvice =
      " Another driver or program has the port registered, usually the printer driver lp (unload it with "
      "'modprobe -r lp').";
  struct Case {
    int err;
    PpdevStep step;
    const char* what;
    std::string advice;  // between the system's reason and the closing hint
  };
  const Case cases[] = {
      {EACCES, PpdevStep::Open, "open",
       " Access to /dev/parport0 needs membership of the 'lp' group (log in again after joining it)."},
      // No node (ppdev not loaded, so udev made none), or a node without its driver.
      {ENOENT, PpdevStep::Open, "open", ppdevAdvice},
      {ENODEV, PpdevStep::Open, "open", ppdevAdvice},
      {ENXIO, PpdevStep::Open, "open", ppdevAdvice},
      {EBUSY, PpdevStep::Claim, "claim exclusively", " Another program is using the port."},
      // What the kernel answers an exclusive claim while lp holds the port;
      // the lp advice belongs to that refusal alone.
      {ENXIO, PpdevStep::Claim, "claim exclusively", lpAdvice},
      {ENXIO, PpdevStep::WriteControl, "write the control register of", ""},
      {ENOENT, PpdevStep::Claim, "claim exclusively", ""},
      {EIO, PpdevStep::WriteData, "write the data register of", ""},
      {EIO, PpdevStep::ReadStatus, "read the status register of", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::strerror(c.err));
    EXPECT_EQ(PpdevFailureMessage(kLpt1Base, "/dev/parport0", c.step, c.err),
              std::string("Cannot ") + c.what + " LPT1 (/dev/parport0, base 0x378): " + std::strerror(c.err) + "." +
                  c.advice);
  }

  const std::string root =
      " Direct port access needs root (CAP_SYS_RAWIO); without root, load the parport driver and use "
      "/dev/parportN as a member of the 'lp' group.";
  const std::string noPortIo =
      " This kernel or machine gives no direct port access to any user, root included; a port that the "
      "kernel's parport driver knows is reached through /dev/parportN instead (modprobe parport_pc ppdev).";
  for (auto [err, advice] : {std::pair{EPERM, root}, std::pair{EINVAL, root}, std::pair{ENOSYS, noPortIo}}) {
    SCOPED_TRACE(std::strerror(err));
    EXPECT_EQ(DirectIoFailureMessage(kLpt2Base, err),
              std::string("Cannot open LPT2 at I/O base 0x278 for direct port access: ") + std::strerror(err) + "." +
                  advice);
  }
}

// The system timer, the interrupt controllers, DMA: never a printer port.
TEST_F(PortSelectionTest, BaseBelow0x100IsRefusedBeforeAnyBackendSeesIt) {
  for (uint16_t base : {0x01, 0x40, 0x42, 0x61, 0xFF}) {
    SCOPED_TRACE(base);
    PortBase = base;
    const std::string message = ErrorOf([] { OpenPort(); });
    EXPECT_EQ(message.rfind("Cannot use I/O base " + HexBase(base) + " as a printer port: printer ports sit at "
                            "0x100 or above",
                            0),
              0u)
        << message;
    EXPECT_EQ(message.find("--port"), std::string::npos) << message;
    EXPECT_EQ(ActivePortOps(), nullptr);
  }
  // The lowest base that may be one goes on to a backend (only tried where
  // that backend refuses it: a granted one would write to the port).
  const int refusal = DirectIoRefusal(0x100);
  if (refusal == 0) GTEST_SKIP() << "0x100 is reachable here";
  PortBase = 0x100;
  EXPECT_EQ(ErrorOf([] { OpenPort(); }), DirectIoFailureMessage(0x100, refusal));
}

// A base one register off its port, or off the grid ports sit on, is refused
// with the reason before any backend sees it; a base the kernel lists always
// passes (parport0 at 0x278 and parport1 at 0x378 here, parport2 added).
TEST_F(PpdevSelectionTest, ABaseInsideAnotherPortsRegistersOrOffTheGridIsRefused) {
  Write("proc/parport2/base-addr", "53264\t0\n");  // 0xD010, a PCI card's
  struct Case {
    uint16_t base;
    const char* reason;  // "" when the base passes
  };
  const Case cases[] = {
      {0x37A, "it is the control register of LPT1, whose base is 0x378."},
      {0x379, "it is the status register of LPT1, whose base is 0x378."},
      {0x37C, "it is the EPP data register of LPT1, whose base is 0x378."},
      {0x27B, "it is the EPP address register of LPT2, whose base is 0x278."},
      {0x27F, "it is the EPP data register of LPT2, whose base is 0x278."},
      {0x3BE, "it is the control register of LPT3, whose base is 0x3BC."},
      {0xD012, "it is the control register of parport2, whose base is 0xD010."},
      {0xD017, "it is the EPP data register of parport2, whose base is 0xD010."},
      {0x2E9, "a printer port's base is a multiple of 4 (LPT1 0x378, LPT2 0x278, LPT3 0x3BC), and 0x2E9 is not."},
      {0x3C1, "a printer port's base is a multiple of 4 (LPT1 0x378, LPT2 0x278, LPT3 0x3BC), and 0x3C1 is not."},
      {0x378, ""},
      {0x278, ""},
      {0x3BC, ""},
      {0x3C0, ""},  // past LPT3's three registers
      {0xD010, ""},
      {0xD018, ""},
      {0x2E8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(HexBase(c.base));
    std::string message;
    try {
      CheckPortBase(c.base);
    } catch (const PortError& e) {
      message = e.what();
      EXPECT_EQ(e.facts().base, c.base);
      EXPECT_EQ(e.facts().step, "choose");
    }
    EXPECT_EQ(message, *c.reason ? "Cannot use I/O base " + HexBase(c.base) + " as a printer port: " + c.reason : "");
  }
  // Opening one: the refusal, and no backend opened.
  PortBase = 0x37A;
  EXPECT_EQ(ErrorOf([] { OpenPort(); }).rfind("Cannot use I/O base 0x37A as a printer port: it is the control", 0),
            0u);
  EXPECT_EQ(ActivePortOps(), nullptr);
}

// Direct I/O's first accesses: the idle control value, the idle data byte,
// and the data register read back. Only a port that keeps the byte answers.
TEST_F(PortSelectionTest, DirectIoNoticesAnAbsentPortBeforeAnyBoardWrite) {
  struct Seen {
    bool isWrite;
    uint16_t port;
    uint8_t value;
    bool operator==(const Seen&) const = default;
  };
  struct Case {
    const char* name;
    uint8_t dataReads;  // what the data register reads after 0x44 went to it
    bool answers;
  };
  const Case cases[] = {
      {"a port", 0x44, true},
      {"an empty address", 0xFF, false},
      {"a bus that reads 0", 0x00, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPort probed;
    probed.SetDefaultRead(kLpt2Base, c.dataReads);
    PortOps ops = *probed.Ops();
    ops.atOpen = PortOps::AtOpen::IdleAndAnswer;
    std::vector<Seen> seen;
    SetPortObserver([](void* ctx, bool isWrite, uint16_t port, uint8_t value,
                       uint64_t) { static_cast<std::vector<Seen>*>(ctx)->push_back({isWrite, port, value}); },
                    &seen);
    ScopedPortBackend use(&ops, probed.Context());
    PortBase = kLpt2Base;
    const std::string message = ErrorOf([] { OpenPort(); });
    const std::vector<Seen> first = {{true, 0x27A, 0x07}, {true, 0x278, 0x44}, {false, 0x278, c.dataReads}};
    EXPECT_EQ(seen, first) << "observers see the open's accesses too";
    EXPECT_EQ(probed.Log().size(), 3u);
    if (c.answers) {
      EXPECT_EQ(message, "");
      EXPECT_EQ(ActivePortOps(), &ops);
    } else {
      EXPECT_EQ(message, "no parallel port answers at 0x278: its data register read back " + HexBase(c.dataReads) +
                             " after 0x44 was written to it (an empty address reads 0xFF).");
      EXPECT_EQ(ActivePortOps(), nullptr);
      EXPECT_EQ(probed.CloseCount(), 1) << "the backend is let go again";
    }
    ReleasePort();
    SetPortObserver(nullptr, nullptr);
  }
}

TEST(PortErrorFacts, APortErrorCarriesWhatFailedWhereAndWhy) {
  try {
    ScopedPortBackend none(nullptr, nullptr);
    PortBase = 0x42;
    OpenPort();
    ADD_FAILURE() << "a base below 0x100 opened";
  } catch (const PortError& e) {
    EXPECT_EQ(e.facts().base, 0x42);
    EXPECT_EQ(e.facts().port, "the printer port");
  }
  PortBase = kLpt1Base;
}

}  // namespace
}  // namespace zantu
