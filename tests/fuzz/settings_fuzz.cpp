// SPDX-License-Identifier: GPL-2.0-or-later
// The settings reader on any text: only the conversion error escapes, and
// what it took is written and read back unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "hw/port.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/run_time_error.h"
#include "model/settings.h"
#include "model/text_file.h"

namespace {

using namespace zantu;

// The four globals the settings reader sets, held together so that the defaulted == compares all
// of them in one check.
struct Values {
  uint16_t deviceType, lockBits, port;
  std::string hexFile;
  bool operator==(const Values&) const = default;
};

Values Current() { return {DeviceType, LockBitSelection, PortBase, HexFilename}; }

void StartValues() {
  ResetDataModel();
  ResetHexState();
  // Both readings start from this same port value, so a port the text never sets still compares
  // equal after the round trip.
  PortBase = 0x378;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartValues();
  LineReader lines(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    ReadSettings(lines);
  } catch (const RunTimeError& error) {
    FUZZ_CHECK(std::string_view(error.what()).ends_with("is not a valid integer value"));
    return 0;
  }
  FUZZ_CHECK(DeviceType < kDeviceCount);
  const Values taken = Current();
  const std::string written = FormatSettings();
  // The second reading starts from the same reset state, so any value it takes can come only from
  // the written text. It also runs outside the try, so a throw while reading back the program's
  // own output stops the fuzzer.
  StartValues();
  LineReader again(written);
  ReadSettings(again);
  FUZZ_CHECK(Current() == taken);
  return 0;
}
