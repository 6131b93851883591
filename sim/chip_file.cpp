// SPDX-License-Identifier: GPL-2.0-or-later
// The chip state file keeps one simulated chip between runs. It is text:
//   ZANTU SIMULATED CHIP 1
//   DEVICE AT89C52
//   LOCK 0            lock bits as a digit: 1 = LB1, 2 = LB2, 4 = LB3
//   ISP ON            AT89S53 class serial-programming fuse (ON or OFF)
//   0000 <64 hex digits>   32 bytes per line; lines of 0xFF only are left out
//   END
// Lines end in CR LF; LF alone is accepted. A file is taken whole or not at all.
// The DEVICE line says which chip is in the socket, whatever device the
// user selects: a wrong choice meets the chip as it would on a real board.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

#include "model/hex_number.h"
#include "model/program_buffer.h"
#include "model/run_time_error.h"
#include "model/text_file.h"
#include "sim/chip.h"

namespace zantu::sim {

namespace {

constexpr const char* kMagic = "ZANTU SIMULATED CHIP ";
constexpr int kVersion = 1;
constexpr size_t kBytesPerLine = 32;
// Longer than any line this file holds; a longer one is unreadable.
constexpr size_t kLineLimit = 256;

uint16_t ValidType(int type, const std::string& path) {
  if (type < 0 || type >= kDeviceCount) throw FileError(path, "no valid device type is selected");
  return static_cast<uint16_t>(type);
}

bool Missing(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

void ChipSocket::LoadChipFile(const std::string& path, bool madeEmpty) {
  if (madeEmpty || Missing(path)) {  // no file yet: a blank chip of the selected type
    if (DeviceType >= kDeviceCount)
      throw FileError(path, "no such file, and no device is selected to put a blank chip of into the socket");
    InsertBlankChip(DeviceType);
    return;
  }
  std::optional<LineReader> lines;
  try {
    const FileHandle file = OpenForReading(path);
    lines.emplace(file.get());
    ReadChipLines(*lines, path);
  } catch (const FileError&) {
    throw;
  } catch (const InputStopped&) {
    throw;
  } catch (const RunTimeError& error) {
    throw FileError(path, error.what(), lines ? lines->LineNumber() : 0);
  }
}

void ChipSocket::ReadChipLines(LineReader& lines, const std::string& path) {
  uint16_t type = 0;  // the DEVICE line's, which comes before any data
  Chip loaded;
  bool sawDevice = false, sawEnd = false;
  // The line that gave each 32-byte row: a row given twice is a damaged
  // file, and which of the two is the chip cannot be known.
  std::map<uint32_t, size_t> rowLines;
  auto fail = [&](const std::string& what) { return FileError(path, what, lines.LineNumber()); };
  std::string line;
  while (!sawEnd && lines.Next(line, kLineLimit)) {
    if (lines.Cut()) throw fail("unreadable line");
    if (lines.LineNumber() == 1) {
      if (line.rfind(kMagic, 0) != 0) throw fail("not a simulated chip file");
      std::string version = line.substr(std::strlen(kMagic));
      if (version != std::to_string(kVersion))
        throw fail("version " + version + " is not supported (this program reads version " +
                   std::to_string(kVersion) + ")");
      continue;
    }
    std::istringstream fields(line);
    std::string key, value, extra;
    fields >> key >> value >> extra;
    if (!sawDevice && key != "DEVICE" && !(key == "END" && value.empty()))
      throw fail("the DEVICE line must follow the first line");
    const DeviceRow& device = DeviceTable[type];
    if (key == "END" && value.empty()) {
      sawEnd = true;
    } else if (key == "DEVICE" && extra.empty()) {
      if (sawDevice) throw fail("a second DEVICE line");
      int found = FindDeviceType(value);
      if (found < 0) throw fail("unknown device '" + value + "'");
      type = static_cast<uint16_t>(found);
      loaded.memory.assign(DeviceTable[type].size, 0xFF);
      sawDevice = true;
    } else if (key == "LOCK" && extra.empty() && value.size() == 1 && value[0] >= '0' &&
               value[0] <= '7') {
      loaded.lockBits = static_cast<uint8_t>(value[0] - '0');
    } else if (key == "ISP" && extra.empty() && (value == "ON" || value == "OFF")) {
      loaded.ispFuse = value == "ON";
    } else {
      const std::optional<uint32_t> start = ParseHexDigits(key, 4);
      if (!start || !extra.empty() || value.size() != 2 * kBytesPerLine) throw fail("unreadable line");
      const uint32_t address = *start;
      if (address % kBytesPerLine != 0 || address + kBytesPerLine > device.size)
        throw fail("address " + key + " lies outside the " + device.name + "'s " +
                   std::to_string(device.size) + " bytes");
      if (const auto [row, added] = rowLines.emplace(address, lines.LineNumber()); !added)
        throw fail("address " + key + " is given twice (first on line " + std::to_string(row->second) + ")");
      for (size_t i = 0; i < kBytesPerLine; ++i) {
        const std::optional<uint32_t> byte = ParseHexDigits(std::string_view(value).substr(2 * i, 2), 2);
        if (!byte) throw fail("unreadable line");
        loaded.memory[address + i] = static_cast<uint8_t>(*byte);
      }
    }
  }
  if (lines.LineNumber() == 0) throw FileError(path, "the simulated chip file is empty");
  if (!sawDevice || !sawEnd)
    throw FileError(path, "the simulated chip file is cut short (no END line)");

  Chip& chip = ChipOf(type);
  loaded.stuckMask = std::move(chip.stuckMask);  // injected faults are not chip state
  loaded.stuckValue = std::move(chip.stuckValue);
  chip = std::move(loaded);
  InsertChip(type);
}

std::string ChipSocket::FormatChipFile() const {
  const uint16_t type = ValidType(SocketDeviceType(), "");
  const Chip& chip = ChipOf(type);

  std::string text = std::string(kMagic) + std::to_string(kVersion) + "\r\n";
  text += std::string("DEVICE ") + DeviceTable[type].name + "\r\n";
  text += "LOCK " + std::to_string(chip.lockBits & 7) + "\r\n";
  text += std::string("ISP ") + (chip.ispFuse ? "ON" : "OFF") + "\r\n";
  for (size_t start = 0; start < chip.memory.size(); start += kBytesPerLine) {
    bool blank = true;
    for (size_t i = 0; i < kBytesPerLine; ++i) blank = blank && chip.memory[start + i] == 0xFF;
    if (blank) continue;
    text += HexText(static_cast<uint32_t>(start), 4) + ' ';
    for (size_t i = 0; i < kBytesPerLine; ++i) AppendHexByte(text, chip.memory[start + i]);
    text += "\r\n";
  }
  text += "END\r\n";
  return text;
}

void ChipSocket::SaveChipFile(const std::string& path) const {
  ValidType(SocketDeviceType(), path);
  SaveFile(path, FormatChipFile());
}

}  // namespace zantu::sim
