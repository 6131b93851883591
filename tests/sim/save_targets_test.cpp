// SPDX-License-Identifier: GPL-2.0-or-later
// Every file the program writes (HEX, settings, simulated chip) goes through
// one save routine. One table of what a path can name, run for each of the
// three files: what the target is afterwards, its contents, mode and owner.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/test_files.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/run_time_error.h"
#include "model/settings.h"
#include "sim/board.h"

namespace zantu {
namespace {

namespace fs = std::filesystem;
using namespace zantu::testing;

const bool kRoot = ::geteuid() == 0;
// Who owns the files a test prepares as root, to show that a save keeps them.
constexpr uid_t kUser = 4321;
constexpr gid_t kGroup = 4322;
// Whom the permission cases run as when the tests run as root, for whom
// permission bits mean nothing.
constexpr uid_t kNobody = 65534;

struct FileKind {
  const char* name;
  std::function<std::string()> expected;  // what a save writes
  std::function<void(const std::string& path)> save;
};

std::vector<FileKind> FileKinds(sim::Board& board) {
  return {
      {"HEX", FormatHexFile,
       [](const std::string& path) {
         HexFilename = path;
         WriteHexFile();
       }},
      // The settings file has a fixed name; every target below is called so.
      {"settings", FormatSettings,
       [](const std::string& path) {
         SetSettingsDirectory(DirectoryPart(path));
         SaveSettings();
       }},
      {"chip", [&board] { return board.Socket().FormatChipFile(); },
       [&board](const std::string& path) { board.Socket().SaveChipFile(path); }},
  };
}

struct Stat {
  struct stat st {};
  bool exists = false;
};

Stat LStat(const std::string& path) {
  Stat s;
  s.exists = ::lstat(path.c_str(), &s.st) == 0;
  return s;
}

mode_t Permissions(const std::string& path) { return LStat(path).st.st_mode & 07777; }

// The message the save threw, or "" when it returned. With `unprivileged`
// and the tests running as root, it runs in a child process as nobody.
std::string RunSave(const std::function<void()>& save, bool unprivileged) {
  if (!unprivileged || !kRoot) return ThrownMessage(save);
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string message = "cannot become nobody";
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0)
      message = ThrownMessage(save);
    (void)!::write(channel[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string message;
  char chunk[256];
  ssize_t n;
  while ((n = ::read(channel[0], chunk, sizeof chunk)) > 0) message.append(chunk, static_cast<size_t>(n));
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return message;
}

struct TargetKind {
  const char* name;
  bool rootOnly = false;
  bool unprivileged = false;  // the case is about permission bits
  // Makes the target in `folder`; returns the path to save to.
  std::function<std::string(const std::string& folder)> make;
  // The message the save gives ("" for success), after the path and ": ".
  const char* error = "";
  // Checks the target afterwards; `expected` is what a save writes, `old`
  // what the target held before.
  std::function<void(const std::string& path, const std::string& expected)> check;
};

const std::string kOld = "old contents\r\n";

// A file holding kOld with `mode`, owned by kUser when root can arrange it.
void MakeOwnedFile(const std::string& path, mode_t mode) {
  WriteBytes(path, kOld);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  if (kRoot) {
    ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
  }
}

void ExpectOwnedFile(const std::string& path, mode_t mode) {
  const Stat s = LStat(path);
  ASSERT_TRUE(s.exists);
  EXPECT_TRUE(S_ISREG(s.st.st_mode));
  EXPECT_EQ(s.st.st_mode & 07777, mode);
  EXPECT_EQ(s.st.st_uid, kRoot ? kUser : ::geteuid());
  EXPECT_EQ(s.st.st_gid, kRoot ? kGroup : ::getegid());
}

// A folder and file that nobody owns, for the cases run as nobody.
void HandToNobody(const std::string& path) {
  if (kRoot) {
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
}

size_t Entries(const std::string& folder) {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

std::vector<TargetKind> TargetKinds() {
  return {
      {.name = "regular file",
       .make =
           [](const std::string& folder) {
             const std::string path = folder + "Zantu.set";
             MakeOwnedFile(path, 0640);
             return path;
           },
       .check =
           [](const std::string& path, const std::string& expected) {
             EXPECT_EQ(ReadBytes(path), expected);
             ExpectOwnedFile(path, 0640);
             EXPECT_EQ(Entries(DirectoryPart(path)), 1u) << "a temporary file was left";
           }},
      {.name = "read-only file in a writable folder",
       .unprivileged = true,
       .make =
           [](const std::string& folder) {
             const std::string path = folder + "Zantu.set";
             WriteBytes(path, kOld);
             EXPECT_EQ(::chmod(path.c_str(), 0444), 0);
             HandToNobody(folder);
             HandToNobody(path);
             return path;
           },
       .error = "File access denied",
       .check =
           [](const std::string& path, const std::string&) {
             EXPECT_EQ(ReadBytes(path), kOld);
             EXPECT_EQ(Permissions(path), 0444u);
             EXPECT_EQ(Entries(DirectoryPart(path)), 1u);
           }},
      {.name = "writable file in a read-only folder",
       .unprivileged = true,
       .make =
           [](const std::string& folder) {
             const std::string path = folder + "Zantu.set";
             WriteBytes(path, kOld);
             EXPECT_EQ(::chmod(path.c_str(), 0664), 0);
             HandToNobody(path);
             HandToNobody(folder);
             EXPECT_EQ(::chmod(folder.c_str(), 0555), 0);
             return path;
           },
       .check =
           [](const std::string& path, const std::string& expected) {
             // Written in place: the folder could take no new file.
             EXPECT_EQ(ReadBytes(path), expected);
             EXPECT_EQ(Permissions(path), 0664u);
             EXPECT_EQ(LStat(path).st.st_uid, kRoot ? kNobody : ::geteuid());
             EXPECT_EQ(Entries(DirectoryPart(path)), 1u);
           }},
      {.name = "character device (a copy of /dev/null)",
       .rootOnly = true,
       .make =
           [](const std::string& folder) {
             const std::string path = folder + "Zantu.set";
             EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             EXPECT_EQ(::chmod(path.c_str(), 0666), 0);
             return path;
           },
       .check =
           [](const std::string& path, const std::string&) {
             const Stat s = LStat(path);
             EXPECT_TRUE(S_ISCHR(s.st.st_mode));
             EXPECT_EQ(s.st.st_rdev, makedev(1, 3));
             EXPECT_EQ(s.st.st_mode & 07777, 0666u);
             EXPECT_EQ(Entries(DirectoryPart(path)), 1u);
           }},
      {.name = "character device (a copy of /dev/full)",
       .rootOnly = true,
       .make =
           [](const std::string& folder) {
             const std::string path = folder + "Zantu.set";
             EXPECT_EQ(::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
             return path;
           },
       .error = "Disk full",
       .check =
           [](const std::string& path, const std::string&) {
             const Stat s = LStat(path);
             EXPECT_TRUE(S_ISCHR(s.st.st_mode));
             EXPECT_EQ(s.st.st_rdev, makedev(1, 7));
           }},
      // The FIFO's reader is started by the test itself (below).
      {.name = "FIFO with a reader",
       .make =
           [](const std::string& folder) {
             const std::string path = folder + "Zantu.set";
             EXPECT_EQ(::mkfifo(path.c_str(), 0640), 0);
             return path;
           },
       .check =
           [](const std::string& path, const std::string&) {
             EXPECT_TRUE(S_ISFIFO(LStat(path).st.st_mode));
             EXPECT_EQ(Permissions(path), 0640u);
           }},
      {.name = "symbolic link to a file",
       .make =
           [](const std::string& folder) {
             const std::string path = folder + "Zantu.set";
             fs::create_directory(folder + "real");
             MakeOwnedFile(folder + "real/target", 0604);
             fs::create_symlink("real/target", path);
             return path;
           },
       .check =
           [](const std::string& path, const std::string& expected) {
             const std::string folder = DirectoryPart(path);
             EXPECT_TRUE(S_ISLNK(LStat(path).st.st_mode));
             EXPECT_EQ(fs::read_symlink(path), "real/target");
             EXPECT_EQ(ReadBytes(folder + "real/target"), expected);
             ExpectOwnedFile(folder + "real/target", 0604);
             EXPECT_EQ(Entries(folder + "real"), 1u);
           }},
      {.name = "dangling link",
       .make =
           [](const std::string& folder) {
             const std::string path = folder + "Zantu.set";
             fs::create_symlink("nowhere", path);
             return path;
           },
       .error = "File not found",
       .check =
           [](const std::string& path, const std::string&) {
             EXPECT_TRUE(S_ISLNK(LStat(path).st.st_mode));
             EXPECT_EQ(fs::read_symlink(path), "nowhere");
             EXPECT_FALSE(LStat(DirectoryPart(path) + "nowhere").exists);
           }},
      {.name = "folder",
       .make =
           [](const std::string& folder) {
             const std::string path = folder + "Zantu.set";
             fs::create_directory(path);
             return path;
           },
       .error = "I/O error 21 (Is a directory)",
       .check =
           [](const std::string& path, const std::string&) {
             EXPECT_TRUE(S_ISDIR(LStat(path).st.st_mode));
             EXPECT_TRUE(fs::is_empty(path));
           }},
  };
}

class SaveTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataModel();
    ResetHexState();
    DeviceType = 9;  // AT89C1051: a small HEX file
    SetDeviceSize();
    for (uint32_t a = 0; a < DeviceSize; a += 7) ProgramBuffer[a] = static_cast<uint16_t>(a & 0xFF);
    HexFilename = "/some/where.hex";  // what the settings file remembers
    board.Socket().SetChipImage(DeviceType, std::vector<uint8_t>(DeviceSize, 0x5A));
    // Folders below must be reachable by nobody when the tests run as root.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  }
  void TearDown() override {
    SetSettingsDirectory("");
    ResetHexState();
    // Read-only folders would stop the clean-up of a test run as a user.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (entry.is_directory() && !entry.is_symlink()) ::chmod(entry.path().c_str(), 0755);
  }

  TempDir dir;
  sim::Board board;
};

TEST_F(SaveTargets, EachKindOfTargetForEachFile) {
  int number = 0;
  for (const FileKind& file : FileKinds(board)) {
    for (const TargetKind& target : TargetKinds()) {
      SCOPED_TRACE(std::string(file.name) + " file onto a " + target.name);
      if (target.rootOnly && !kRoot) {
        std::printf("skipped: %s needs root for mknod\n", target.name);
        continue;
      }
      const std::string folder = dir / std::to_string(++number) + "/";
      fs::create_directory(folder);
      const std::string path = target.make(folder);
      const std::string expected = file.expected();

      std::string read;  // what a FIFO's reader receives
      std::thread reader;
      if (S_ISFIFO(LStat(path).st.st_mode)) {
        reader = std::thread([&read, path] { read = ReadBytes(path); });
      }
      // The HEX writer reads HexFilename; keep the remembered name for the settings.
      const std::string remembered = HexFilename;
      const std::string message = RunSave([&] { file.save(path); }, target.unprivileged);
      HexFilename = remembered;
      if (reader.joinable()) {
        reader.join();
        EXPECT_EQ(read, expected);
      }

      EXPECT_EQ(message, *target.error == '\0' ? "" : path + ": " + target.error);
      target.check(path, expected);
    }
  }
}

}  // namespace
}  // namespace zantu
