// SPDX-License-Identifier: GPL-2.0-or-later
// The locks that keep two programs off one port and off the interval timer.
// flock locks belong to an open file description, so two takes in this one
// process conflict exactly as two processes do; a forked child stands in for
// the other program where its PID must differ or it must die holding a lock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "hw/port.h"
#include "hw/port_backends.h"
#include "hw/port_lock.h"
#include "hw/recording_port.h"
#include "hw/timer.h"
#include "tests/support/test_files.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace zantu {
namespace {

namespace fs = std::filesystem;

std::string Me() { return std::string(program_invocation_short_name) + " (PID " + std::to_string(getpid()) + ")"; }

std::string InUse(const std::string& what, const std::string& holder) {
  return what + " is in use by " + holder + "; wait for it to finish.";
}

const std::string kTimer = "The PC's interval timer (channel 2)";

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const PortError& e) {
    return e.what();
  }
  return "";
}

// A lock folder of the test's own; no port is open and no timer taken.
class PortLockTest : public ::testing::Test {
 protected:
  PortLockTest() {
    SetLockFolder(dir_.string());
    OverridePortBackend(nullptr, nullptr);
    ReleasePort();
    ResetTimerState();
  }
  ~PortLockTest() override {
    OverridePortBackend(nullptr, nullptr);
    ReleasePort();
    ResetTimerState();
    PortBase = kLpt1Base;
    SetLockFolder("");
  }

  std::string File(const char* name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing::TempDir temp_;
  fs::path dir_ = temp_.path();
};

// Another program: a child that runs `take`, holds what it took until
// Finish (or until it dies, with `dieHolding`), and reports whether it got it.
class OtherProgram {
 public:
  explicit OtherProgram(const std::function<void()>& take, bool dieHolding = false) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);  // else the child never sees the end of file it waits for
      char answer = 'T';
      try {
        take();
      } catch (const PortError&) {
        answer = 'R';
      }
      if (write(ready[1], &answer, 1) != 1 || dieHolding) _exit(3);  // without releasing anything
      char byte;
      if (read(go[0], &byte, 1) < 0) _exit(4);
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    if (read(ready[0], &answer_, 1) != 1) answer_ = '?';
    close(ready[0]);
    if (dieHolding) Finish();
  }
  ~OtherProgram() { Finish(); }

  pid_t Pid() const { return pid_; }
  bool Took() const { return answer_ == 'T'; }
  std::string Named() const {
    return std::string(program_invocation_short_name) + " (PID " + std::to_string(pid_) + ")";
  }

  void Finish() {
    if (go_ >= 0) {
      close(go_);  // the child reads end of file and leaves
      go_ = -1;
    }
    if (pid_ > 0 && !reaped_) {
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    }
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int go_ = -1;
  char answer_ = '?';
};

TEST_F(PortLockTest, TheSecondTakerOfABaseIsRefusedWithTheHolderNamed) {
  struct Case {
    uint16_t base;
    std::string what;
  };
  for (const Case& c : {Case{kLpt1Base, "LPT1 (0x378)"}, Case{kLpt2Base, "LPT2 (0x278)"},
                        Case{kLpt3Base, "LPT3 (0x3BC)"}, Case{0x2E8, "The printer port (0x2E8)"}}) {
    SCOPED_TRACE(c.what);
    HwLock first = TakePortLock(c.base);
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(ErrorOf([&] { TakePortLock(c.base); }), InUse(c.what, Me()));
    first.Release();
    EXPECT_FALSE(first.Held());
    EXPECT_TRUE(TakePortLock(c.base).Held());
  }
  HwLock timer = TakeTimerLock();
  EXPECT_EQ(ErrorOf([] { TakeTimerLock(); }), InUse(kTimer, Me()));
}

TEST_F(PortLockTest, AnotherProcessOnTheSameBaseStopsUsOnOtherBasesOnlyTheTimerIsShared) {
  OtherProgram other([] {
    static HwLock port, timer;
    port = TakePortLock(kLpt1Base);
    timer = TakeTimerLock();
  });
  ASSERT_TRUE(other.Took());
  EXPECT_EQ(ErrorOf([] { TakePortLock(kLpt1Base); }), InUse("LPT1 (0x378)", other.Named()));
  HwLock lpt2 = TakePortLock(kLpt2Base);
  EXPECT_TRUE(lpt2.Held());
  EXPECT_EQ(ErrorOf([] { TakeTimerLock(); }), InUse(kTimer, other.Named()));

  // The other way round: while we hold the timer, the other program cannot take it.
  other.Finish();
  HwLock timer = TakeTimerLock();
  OtherProgram second([] { TakeTimerLock(); });
  EXPECT_FALSE(second.Took());
  EXPECT_TRUE(TakePortLock(kLpt1Base).Held());
}

TEST_F(PortLockTest, ALockFileLeftByAProcessThatDiedBlocksNobody) {
  OtherProgram crashed([] { static HwLock held = TakePortLock(kLpt1Base); }, true);
  ASSERT_TRUE(crashed.Took());
  const std::string file = File("zantu-port-378.lock");
  const std::string program = std::string(" ") + program_invocation_short_name + "\n";
  EXPECT_EQ(Read(file), std::to_string(crashed.Pid()) + program) << "the label is left behind";
  HwLock lock = TakePortLock(kLpt1Base);
  EXPECT_TRUE(lock.Held());
  EXPECT_EQ(Read(file), std::to_string(getpid()) + program);
  lock.Release();
  EXPECT_EQ(Read(file), "") << "a released lock names nobody";
}

TEST_F(PortLockTest, TheHolderIsNamedOnlyFromALabelThatNamesALivingProcess) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  struct Case {
    std::string label;
    std::string holder;
  };
  const std::string me = std::to_string(getpid());
  const Case cases[] = {
      {me + " zantu\n", "zantu (PID " + me + ")"},
      {me + " bad\x1b[2Jname\r\n", "bad[2Jname (PID " + me + ")"},  // no control characters reach a message
      {me + "\n", "another program (PID " + me + ")"},
      {std::to_string(dead) + " zantu-cli\n", "another program"},
      {"", "another program"},
      {"zantu-cli\n", "another program"},
      {"-1 zantu\n", "another program"},
  };
  const std::string file = File("zantu-port-378.lock");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A holder that could not label the file, or labelled it like this.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, c.label.data(), c.label.size()), static_cast<ssize_t>(c.label.size()));
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(ErrorOf([] { TakePortLock(kLpt1Base); }), InUse("LPT1 (0x378)", c.holder));
    close(fd);
  }
}

TEST_F(PortLockTest, AnotherUsersLockFileIsLockedWithoutALabel) {
  const std::string file = File("zantu-port-378.lock");
  TakePortLock(kLpt1Base);  // the file exists now, this user's, mode 0644
  if (geteuid() == 0) {
    fs::permissions(dir_, fs::perms::all);
    OtherProgram otherUser([] {
      if (setgid(65534) != 0 || setuid(65534) != 0) return;  // reported as taken, caught below
      static HwLock held = TakePortLock(kLpt1Base);
    });
    ASSERT_TRUE(otherUser.Took());
    ASSERT_NE(access(file.c_str(), F_OK), -1);
    EXPECT_EQ(ErrorOf([] { TakePortLock(kLpt1Base); }), InUse("LPT1 (0x378)", "another program"));
  } else {
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    HwLock held = TakePortLock(kLpt1Base);
    EXPECT_TRUE(held.Held());
    OtherProgram other([] { TakePortLock(kLpt1Base); });
    EXPECT_FALSE(other.Took());
  }
  EXPECT_EQ(Read(file), "");
}

TEST_F(PortLockTest, LockFilesAreSharedReadableAndNeverFollowedOrLeakedToChildren) {
  const mode_t oldMask = umask(022);
  HwLock lock = TakePortLock(kLpt1Base);
  umask(oldMask);
  struct stat st {};
  ASSERT_EQ(lstat(File("zantu-port-378.lock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  bool seen = false;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) != File("zantu-port-378.lock")) continue;
    seen = true;
    EXPECT_NE(fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_TRUE(seen);
}

TEST_F(PortLockTest, WhatIsNotAPlainLockFileIsRefusedAndLeftAlone) {
  const std::string precious = File("precious");
  std::ofstream(precious) << "keep me\n";
  const std::string lockFile = File("zantu-port-378.lock");
  const std::string start = "Cannot make sure that no other program uses LPT1 (0x378): lock file " + lockFile + ": ";
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string reason;  // "" = the lock is taken, unlabelled
  };
  const Case cases[] = {
      {"a symbolic link", [&] { fs::create_symlink(precious, lockFile); },
       "it is a symbolic link, which is never followed; remove it"},
      {"a dangling symbolic link", [&] { fs::create_symlink(File("nowhere"), lockFile); },
       "it is a symbolic link, which is never followed; remove it"},
      {"a FIFO", [&] { mkfifo(lockFile.c_str(), 0600); }, "it is not a regular file; remove it"},
      {"a folder", [&] { fs::create_directory(lockFile); }, std::string(std::strerror(EISDIR))},
      {"a second name of another file", [&] { fs::create_hard_link(precious, lockFile); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(lockFile);
    c.plant();
    if (c.reason.empty()) {
      EXPECT_TRUE(TakePortLock(kLpt1Base).Held());
    } else {
      EXPECT_EQ(ErrorOf([] { TakePortLock(kLpt1Base); }), start + c.reason + ".");
    }
    EXPECT_EQ(Read(precious), "keep me\n");
    EXPECT_FALSE(fs::exists(File("nowhere")));
  }
  fs::remove_all(lockFile);

  SetLockFolder(File("missing"));
  EXPECT_EQ(ErrorOf([] { TakeTimerLock(); }),
            "Cannot make sure that no other program uses the PC's interval timer (channel 2): lock file " +
                File("missing") + "/zantu-timer.lock: " + std::strerror(ENOENT) + ".");
}

// Direct I/O, reached through the backend table with no kernel port known.
class DirectIoLockTest : public PortLockTest {
 protected:
  DirectIoLockTest() { SetParportLocations(File("no-proc"), File("no-dev/parport")); }
  ~DirectIoLockTest() override { SetParportLocations("/proc/sys/dev/parport", "/dev/parport"); }
};

TEST_F(DirectIoLockTest, APortInUseIsRefusedBeforeItIsTouched) {
  HwLock other = TakePortLock(kLpt1Base);
  PortBase = kLpt1Base;
  EXPECT_EQ(ErrorOf([] { PortWrite(kLpt1Base, 0x00); }), InUse("LPT1 (0x378)", Me()));
  EXPECT_EQ(ActivePortOps(), nullptr);
}

TEST_F(DirectIoLockTest, AFailedOpenLeavesThePortUnlocked) {
#if defined(__x86_64__) || defined(__i386__)
  if (ioperm(0x2E8, 3, 1) == 0) {
    ioperm(0x2E8, 3, 0);
    GTEST_SKIP() << "this machine grants direct port access";
  }
#endif
  PortBase = 0x2E8;
  std::string message = ErrorOf([] { OpenPort(); });
  EXPECT_NE(message.find("Cannot open the printer port at I/O base 0x2E8"), std::string::npos) << message;
  EXPECT_TRUE(TakePortLock(0x2E8).Held());
}

// The timer on a backend whose channel 2 is the PC's own.
class SharedTimerTest : public PortLockTest {
 protected:
  SharedTimerTest() {
    ops_ = *port.Ops();
    ops_.sharedTimer = true;
    OverridePortBackend(&ops_, port.Context());
  }
  ~SharedTimerTest() override { OverridePortBackend(nullptr, nullptr); }  // while the port still exists

  bool TimerLockFree() {
    HwLock probe;
    try {
      probe = TakeTimerLock();
    } catch (const PortError&) {
      return false;
    }
    return true;
  }

  RecordingPort port;
  PortOps ops_{};
};

TEST_F(SharedTimerTest, HeldFromTheFirstTimerUseUntilGivenBack) {
  struct Case {
    const char* name;
    void (*take)();
    void (*giveBack)();
  };
  const Case cases[] = {
      {"TimerInit, TimerRestore", TimerInit, TimerRestore},
      {"a delay without TimerInit, TimerRestore", Delay50us, TimerRestore},
      {"TimerInit, the backend closing", TimerInit, ReleasePort},
      {"TimerInit, a delay, the backend closing", [] { TimerInit(); DelayMs(2); }, ReleasePort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recording port's channel 2 never counts: TimerInit's measurement
    // hands the run to the clock, which would leave the next case's delay
    // no timer to lock.
    ResetTimerState();
    EXPECT_TRUE(TimerLockFree());
    c.take();
    EXPECT_EQ(ErrorOf([] { TakeTimerLock(); }), InUse(kTimer, Me()));
    c.giveBack();
    EXPECT_TRUE(TimerLockFree());
  }
}

TEST_F(SharedTimerTest, ATimerInUseStopsTimerInitAndDelaysBeforeTheyTouchIt) {
  HwLock other = TakeTimerLock();
  EXPECT_EQ(ErrorOf(TimerInit), InUse(kTimer, Me()));
  EXPECT_EQ(ErrorOf(Delay100us), InUse(kTimer, Me()));
  EXPECT_EQ(ErrorOf([] { DelayMs(1); }), InUse(kTimer, Me()));
  EXPECT_TRUE(port.Log().empty());
  // The port itself stays usable, and TimerRestore has nothing to give back.
  PortWrite(kLpt1Base, 0x01);
  TimerRestore();
  EXPECT_EQ(port.Log().size(), 1u);

  other.Release();
  port.ClearLog();
  TimerInit();
  EXPECT_EQ(port.ReadCount(kGatePort), 3u) << "TimerInit's read";
  // The recording port's channel never counts; the measurement says so, and
  // the delay keeps off the timer.
  EXPECT_EQ(LastTimerCheck().verdict, TimerVerdict::Stalled);
  port.ClearLog();
  DelayMs(1);
  EXPECT_TRUE(port.Log().empty());
}

TEST_F(SharedTimerTest, ABackendWithATimerOfItsOwnTakesNoLock) {
  OverridePortBackend(port.Ops(), port.Context());  // as the simulated board: one per process
  HwLock other = TakeTimerLock();
  TimerInit();
  DelayMs(1);
  TimerRestore();
  EXPECT_EQ(port.Writes(kTimerModePort).size(), 3u) << "read-back, one run, restore";
}

}  // namespace
}  // namespace zantu
