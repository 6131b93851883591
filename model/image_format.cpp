// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/image_format.h"

#include <array>
#include <optional>

#include "model/binary_file.h"
#include "model/hex_file.h"
#include "model/no_case.h"
#include "model/program_buffer.h"
#include "model/result.h"
#include "model/run_time_error.h"
#include "model/srec_file.h"
#include "model/text_file.h"

namespace zantu {

namespace {

// No byte has this value: a cell the reader leaves holds it still.
constexpr uint16_t kUntouchedCell = 0xFFFF;

struct FormatName {
  const char* name;  // extension or -f name, lower case
  ImageFormat format;
};

constexpr FormatName kExtensions[] = {
    {"hex", ImageFormat::IntelHex}, {"ihx", ImageFormat::IntelHex}, {"bin", ImageFormat::Binary},
    {"s19", ImageFormat::SRecord},  {"s28", ImageFormat::SRecord},  {"s37", ImageFormat::SRecord},
    {"srec", ImageFormat::SRecord}, {"mot", ImageFormat::SRecord},
};

constexpr FormatName kOptionNames[] = {
    {"ihex", ImageFormat::IntelHex}, {"bin", ImageFormat::Binary}, {"srec", ImageFormat::SRecord}};

}  // namespace

ImageFormat FormatOfPath(std::string_view path) {
  const std::string name = FileNamePart(std::string(path));
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return ImageFormat::IntelHex;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  for (const FormatName& entry : kExtensions)
    if (EqualsNoCase(extension, entry.name)) return entry.format;
  return ImageFormat::IntelHex;
}

std::optional<ImageFormat> FindImageFormat(std::string_view name) {
  for (const FormatName& entry : kOptionNames)
    if (EqualsNoCase(name, entry.name)) return entry.format;
  return std::nullopt;
}

ImageLoad LastImageLoad;

// The file is read over a buffer of cells no byte can hold, so that every
// cell it stored is seen, also one that it set to the value already there;
// the cells it left take their old values back, on every way out.
void ReadImageFile(ImageFormat format) {
  LastImageLoad = {};
  const auto before = ProgramBuffer;
  ProgramBuffer.fill(kUntouchedCell);
  std::optional<LineReader> lines;
  struct Restore {
    const std::array<uint16_t, kBufferCells>& before;
    std::optional<LineReader>& lines;
    ~Restore() {
      for (uint32_t a = 0; a < kBufferCells; ++a) {
        if (ProgramBuffer[a] == kUntouchedCell) {
          ProgramBuffer[a] = before[a];
        } else if (a >= DeviceSize && LastImageLoad.aboveDevice++ == 0) {
          LastImageLoad.firstAboveDevice = a;
        }
      }
      if (lines && ResultMessage != kResultOk) LastImageLoad.stoppedAtLine = lines->LineNumber();
    }
  } restore{before, lines};
  const FileHandle file = OpenForReading(HexFilename);
  lines.emplace(file.get());
  try {
    ReadImageFrom(format, file.get(), *lines);
  } catch (const RunTimeError&) {
    LastImageLoad.stoppedAtLine = lines->LineNumber();
    throw;
  }
}

void ReadImageFrom(ImageFormat format, int fd, LineReader& lines) {
  switch (format) {
    case ImageFormat::IntelHex: ReadHexLines(lines); return;
    case ImageFormat::Binary: ReadBinaryFrom(fd); return;
    case ImageFormat::SRecord: ReadSRecordLines(lines); return;
  }
}

std::string FormatImageFile(ImageFormat format) {
  switch (format) {
    case ImageFormat::Binary: return FormatBinaryFile();
    case ImageFormat::SRecord: return FormatSRecordFile();
    case ImageFormat::IntelHex: break;
  }
  return FormatHexFile();
}

void WriteImageFile(ImageFormat format) {
  if (format == ImageFormat::IntelHex) {
    WriteHexFile();
    return;
  }
  WriteFileAtomically(HexFilename, FormatImageFile(format));
  ResultMessage = kResultOk;
}

}  // namespace zantu
