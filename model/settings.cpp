// SPDX-License-Identifier: GPL-2.0-or-later
// "Zantu.set": four CRLF lines, DeviceType, LockBitSelection, PortBase and
// HexFilename.
//
// Loading takes the lines in order and stores each value as soon as it is
// read, so a bad line leaves the earlier values in force and the later ones
// at their start values. Only then is the remembered HEX file loaded.
#include "model/settings.h"

#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <string_view>

#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/image_format.h"
#include "model/port_base.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "model/settings_location.h"
#include "model/text_file.h"

namespace zantu {

namespace {

constexpr uint16_t kLockBitMask = kLockBit1 | kLockBit2 | kLockBit3 | kIspFuse;
// Far beyond any number or path name; a longer line is no value of ours.
constexpr size_t kLineLimit = 64 * 1024;

std::string settingsDirectory;  // empty: the executable's directory

// A decimal integer of the run-time's integer range, blanks around it
// tolerated; kept as its low 16 bits, as the settings have always been.
uint16_t SettingsNumber(const std::string& line, bool cut) {
  if (cut) ThrowConversionError(line.substr(0, 40) + "...");
  std::string_view text = line;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || error != std::errc() || stop != end) ThrowConversionError(line);
  return static_cast<uint16_t>(value);
}

}  // namespace

std::string SettingsPath() {
  const std::string dir = settingsDirectory.empty() ? SettingsFolderFor(ExecutableDirectory()) : settingsDirectory;
  return dir + kSettingsFileName;
}

void SetSettingsDirectory(const std::string& directory) {
  settingsDirectory = directory;
  if (!settingsDirectory.empty() && settingsDirectory.back() != '/') settingsDirectory += '/';
}

void ReadSettings(LineReader& lines) {
  // A missing line reads as an empty one, which is not a number.
  std::string line;
  auto next = [&lines, &line]() -> const std::string& {
    if (!lines.Next(line, kLineLimit)) line.clear();
    return line;
  };
  DeviceType = SettingsNumber(next(), lines.Cut());
  // A hand-edited type that no device list can show falls back to the first.
  if (DeviceType >= kDeviceCount) DeviceType = 0;
  SetDeviceSize();
  LockBitSelection = SettingsNumber(next(), lines.Cut()) & kLockBitMask;
  PortBase = SettingsNumber(next(), lines.Cut());
  HexFilename = next();
}

void LoadSettings(MissingHexFile missing) {
  ResultMessage = kResultOk;
  const std::string path = SettingsPath();
  if (!FileExists(path)) return;
  {
    const FileHandle file = OpenForReading(path);
    LineReader lines(file.get());
    ReadSettings(lines);
  }
  if (FileExists(HexFilename) || (missing == MissingHexFile::Keep && !HexFilename.empty())) {
    ReadImageFile(FormatOfPath(HexFilename));
  } else {
    HexFilename.clear();
  }
}

std::string FormatSettings() {
  std::string text;
  text += std::to_string(DeviceType) + "\r\n";
  text += std::to_string(LockBitSelection) + "\r\n";
  text += std::to_string(PortBase) + "\r\n";
  text += HexFilename + "\r\n";
  return text;
}

void SaveSettings() { SaveFile(SettingsPath(), FormatSettings()); }

}  // namespace zantu
