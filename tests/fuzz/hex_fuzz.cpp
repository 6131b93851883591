// SPDX-License-Identifier: GPL-2.0-or-later
// The HEX reader on any text: only its documented errors escape; whatever it
// leaves in the buffer, the writer's text reads back to the same buffer; and
// a file descriptor read in small chunks gives the lines that memory gives.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "model/device_table.h"
#include "model/hex_file.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "model/text_file.h"

namespace {

using namespace zantu;

std::vector<std::string> LinesOf(LineReader& reader) {
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(line, 100)) lines.push_back(line + (reader.Cut() ? "<cut>" : ""));
  return lines;
}

void CheckChunkedLines(std::string_view text, size_t chunk) {
  const int fd = ::memfd_create("hex_fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  const FileHandle file(fd);
  FUZZ_CHECK(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
  LineReader fromMemory(text);
  LineReader fromFile(fd, chunk);
  FUZZ_CHECK(LinesOf(fromMemory) == LinesOf(fromFile));
  FUZZ_CHECK(fromMemory.LineNumber() == fromFile.LineNumber());
}

// The smallest device that holds every cell the load changed, so that most
// runs write and read back a small file.
uint16_t DeviceCoveringTheLoad() {
  uint32_t used = 0;
  for (uint32_t a = kBufferCells; a > 0; --a)
    if (ProgramBuffer[a - 1] != kErasedCell) {
      used = a;
      break;
    }
  uint16_t best = 0;
  for (uint16_t type = 0; type < kDeviceCount; ++type) {
    const uint32_t size = DeviceTable[type].size;
    const uint32_t bestSize = DeviceTable[best].size;
    if (size >= used && (bestSize < used || size < bestSize)) best = type;
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Chunks of a few bytes cost a system call each: a prefix is enough to
  // put every kind of line end on a chunk boundary.
  CheckChunkedLines(text.substr(0, 512), size > 0 ? 1 + data[0] % 7 : 1);

  ResetDataModel();
  ResultMessage.clear();
  try {
    ReadHexText(text);
    FUZZ_CHECK(ResultMessage == kResultOk || ResultMessage == kHexFormatError ||
               ResultMessage == kHexRangeError || ResultMessage == kHexChecksumError);
  } catch (const RunTimeError& error) {
    FUZZ_CHECK(std::string_view(error.what()).ends_with("is not a valid integer value"));
  }

  DeviceType = DeviceCoveringTheLoad();
  SetDeviceSize();
  const auto before = ProgramBuffer;
  const std::string written = FormatHexFile();
  std::fill(ProgramBuffer.begin(), ProgramBuffer.begin() + DeviceSize, 0);
  ReadHexText(written);
  FUZZ_CHECK(ResultMessage == kResultOk);
  FUZZ_CHECK(ProgramBuffer == before);
  return 0;
}
