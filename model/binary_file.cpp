#include "model/binary_file.h"

#include <algorithm>

#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/text_file.h"

namespace zantu {

void ReadBinaryText(std::string_view data) {
  const size_t stored = std::min<size_t>(data.size(), kBufferCells);
  for (size_t a = 0; a < stored; ++a) ProgramBuffer[a] = static_cast<uint8_t>(data[a]);
  ResultMessage = data.size() > kBufferCells ? kHexRangeError : kResultOk;
}

void ReadBinaryFile(const std::string& path) { ReadBinaryText(ReadWholeFile(path)); }

std::string FormatBinaryFile() {
  std::string bytes(DeviceSize, '\0');
  for (uint32_t a = 0; a < DeviceSize; ++a) bytes[a] = static_cast<char>(ProgramBuffer[a] & 0xFF);
  return bytes;
}

}  // namespace zantu
