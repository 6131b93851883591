// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/settings_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/test_files.h"

namespace zantu {
namespace {

namespace fs = std::filesystem;
using namespace zantu::testing;

// Sets an environment variable for the test's lifetime and puts back the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct LocationCase {
  const char* name;
  mode_t exeFolderMode;
  bool fileBesideExe;
  bool xdgSet;               // XDG_CONFIG_HOME names <tmp>/xdg, else unset
  const char* xdgValue;      // when xdgSet: overrides <tmp>/xdg when not null
  const char* expectFolder;  // relative to <tmp>: where Zantu.set goes
};

void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }

class SettingsLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(SettingsLocation, PicksTheFolderAndCreatesTheUsersOne) {
  const LocationCase& c = GetParam();
  TempDir dir;
  const std::string exe = dir / "bin";
  fs::create_directory(exe);
  if (c.fileBesideExe) WriteBytes(exe + "/Zantu.set", "0\r\n0\r\n888\r\n\r\n");
  ::chmod(exe.c_str(), c.exeFolderMode);
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv xdg("XDG_CONFIG_HOME",
                c.xdgSet ? std::optional<std::string>(c.xdgValue ? c.xdgValue : dir / "xdg") : std::nullopt);

  const std::string folder = SettingsFolderFor(exe);
  ::chmod(exe.c_str(), 0755);  // so that TempDir can remove it

  EXPECT_EQ(folder, dir / c.expectFolder);
  EXPECT_TRUE(fs::is_directory(folder)) << folder;
  // The user's folder is made only when it is the one chosen.
  EXPECT_EQ(fs::exists(dir / "home"), std::string(c.expectFolder).starts_with("home/"));
  EXPECT_EQ(fs::exists(dir / "xdg"), std::string(c.expectFolder).starts_with("xdg/"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SettingsLocation,
    ::testing::Values(
        LocationCase{"WritableExecutableFolder", 0755, false, true, nullptr, "bin/"},
        LocationCase{"FileAlreadyBesideAReadOnlyExecutable", 0555, true, true, nullptr, "bin/"},
        LocationCase{"ReadOnlyExecutableFolderGoesToXdg", 0555, false, true, nullptr, "xdg/zantu/"},
        LocationCase{"XdgUnsetGoesToDotConfig", 0555, false, false, nullptr, "home/.config/zantu/"},
        LocationCase{"RelativeXdgIsIgnored", 0555, false, true, "relative/config", "home/.config/zantu/"},
        LocationCase{"EmptyXdgIsIgnored", 0555, false, true, "", "home/.config/zantu/"}),
    [](const ::testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

// /usr/bin is writable for root, yet a program installed there keeps its
// settings in the user's folder.
TEST(SettingsLocationTest, AnInstallFolderIsNeverUsedEvenWhenWritable) {
  if (fs::exists("/usr/bin/Zantu.set")) GTEST_SKIP() << "a Zantu.set already lies in /usr/bin";
  TempDir dir;
  ScopedEnv home("HOME", dir / "home");
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(SettingsFolderFor("/usr/bin"), dir / "home/.config/zantu/");
  EXPECT_EQ(SettingsFolderFor("/usr/bin/"), dir / "home/.config/zantu/");
}

}  // namespace
}  // namespace zantu
