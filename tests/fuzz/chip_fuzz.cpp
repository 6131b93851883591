// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated chip file reader on any text (the first byte picks the
// selected device): only FileError escapes, a refused file changes nothing,
// and an accepted one is written and read back to the same text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/device_table.h"
#include "model/program_buffer.h"
#include "model/run_time_error.h"
#include "model/text_file.h"
#include "sim/board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zantu;
  static sim::Board board;
  if (size == 0) return 0;
  DeviceType = static_cast<uint16_t>(data[0] % kDeviceCount);
  SetDeviceSize();
  const std::string before = board.Socket().FormatChipFile();
  LineReader lines(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    board.Socket().ReadChipLines(lines, "fuzz.chip");
  } catch (const FileError& error) {
    FUZZ_CHECK(std::string_view(error.what()).starts_with("fuzz.chip"));
    FUZZ_CHECK(board.Socket().FormatChipFile() == before);
    return 0;
  }
  const std::string written = board.Socket().FormatChipFile();
  LineReader again(written);
  board.Socket().ReadChipLines(again, "written.chip");
  FUZZ_CHECK(board.Socket().FormatChipFile() == written);
  return 0;
}
