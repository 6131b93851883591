// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/binary_file.h"

#include <algorithm>

#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "model/text_file.h"

namespace zantu {

void ReadBinaryText(std::string_view data) {
  const size_t stored = std::min<size_t>(data.size(), kBufferCells);
  for (size_t a = 0; a < stored; ++a) ProgramBuffer[a] = static_cast<uint8_t>(data[a]);
  ResultMessage = data.size() > kBufferCells ? kHexRangeError : kResultOk;
}

void ReadBinaryFrom(int fd) {
  // One byte past the buffer is enough to know the image is too long; the
  // rest is never read, so a huge file costs no memory.
  std::string data(kBufferCells + 1, '\0');
  size_t got = 0;
  while (got < data.size()) {
    const size_t n = ReadInput(fd, data.data() + got, data.size() - got);
    if (n == 0) break;
    got += n;
  }
  data.resize(got);
  ReadBinaryText(data);
}

void ReadBinaryFile(const std::string& path) {
  const FileHandle file = OpenForReading(path);
  ReadBinaryFrom(file.get());
}

std::string FormatBinaryFile() {
  std::string bytes(DeviceSize, '\0');
  for (uint32_t a = 0; a < DeviceSize; ++a) bytes[a] = static_cast<char>(ProgramBuffer[a] & 0xFF);
  return bytes;
}

}  // namespace zantu
