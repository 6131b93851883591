// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/image_format.h"

#include "model/binary_file.h"
#include "model/hex_file.h"
#include "model/no_case.h"
#include "model/result.h"
#include "model/srec_file.h"
#include "model/text_file.h"

namespace zantu {

namespace {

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

void ReadImageFile(ImageFormat format) {
  switch (format) {
    case ImageFormat::IntelHex: ReadHexFile(); return;
    case ImageFormat::Binary: ReadBinaryFile(HexFilename); return;
    case ImageFormat::SRecord: ReadSRecordFile(HexFilename); return;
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
