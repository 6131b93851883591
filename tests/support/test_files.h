// SPDX-License-Identifier: GPL-2.0-or-later
// Test helpers for file code: a fresh directory per test, removed with
// everything in it afterwards, raw file bytes, Intel HEX records, and the
// run-time message thrown.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/hex_number.h"

#include "model/run_time_error.h"

namespace zantu::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zantu-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Full path of `name` inside the directory.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }
  // How many entries it holds, for checking that nothing was left behind.
  size_t EntryCount() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(path_),
                                             std::filesystem::directory_iterator()));
  }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One Intel HEX record with its checksum, without a line end; `skew` is
// added to the checksum to spoil it.
inline std::string HexRecord(unsigned type, unsigned address, const std::vector<uint8_t>& data,
                             unsigned skew = 0) {
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::string line = ":";
  AppendHexByte(line, static_cast<unsigned>(data.size()));
  line += HexText(address & 0xFFFF, 4);
  AppendHexByte(line, type);
  for (uint8_t b : data) {
    AppendHexByte(line, b);
    sum += b;
  }
  AppendHexByte(line, (0x100 - (sum & 0xFF) + skew) & 0xFF);
  return line;
}

// A data record as the writer ends it (CR LF), and the end-of-file record.
inline std::string HexDataLine(unsigned address, const std::vector<uint8_t>& data, unsigned skew = 0) {
  return HexRecord(0, address, data, skew) + "\r\n";
}
inline const std::string kHexEndLine = ":00000001FF\r\n";

// The RunTimeError message `action` throws, or "" when it returns normally.
inline std::string ThrownMessage(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunTimeError& e) {
    return e.what();
  }
  return "";
}

}  // namespace zantu::testing
