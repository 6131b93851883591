// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/run_time_error.h"

#include <cerrno>

namespace zantu {

std::string IoErrorMessage(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return "File not found";
    case EACCES:
    case EPERM:
    case EROFS:
      return "File access denied";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(err);
  }
}

namespace {

std::string Located(const std::string& path, const std::string& message, size_t line) {
  if (path.empty()) return message;
  // Appended piece by piece: GCC 12 at -O3 misreads a chain of + (-Wrestrict).
  std::string text = path;
  if (line > 0) {
    text += ':';
    text += std::to_string(line);
  }
  text += ": ";
  text += message;
  return text;
}

}  // namespace

FileError::FileError(const std::string& path, const std::string& message, size_t line)
    : RunTimeError(Located(path, message, line)), path_(path) {}

void ThrowIoError(int err) { throw RunTimeError(IoErrorMessage(err)); }

void ThrowFileError(const std::string& path, int err) { throw FileError(path, IoErrorMessage(err)); }

void ThrowConversionError(std::string_view text) {
  // A control character (a NUL above all) would cut or garble the message
  // wherever it is shown; the quoted field keeps its length.
  std::string shown(text);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  throw RunTimeError("'" + shown + "' is not a valid integer value");
}

}  // namespace zantu
