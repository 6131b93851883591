// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/run_time_error.h"

#include <cerrno>
#include <cstring>

#include "model/hex_number.h"

namespace zantu {

std::string FileDisplayName(std::string_view path) {
  std::string shown;
  shown.reserve(path.size());
  for (const char c : path) {
    const unsigned char code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code != 0x7F) {
      shown += c;
      continue;
    }
    switch (c) {
      case '\n': shown += "\\n"; break;
      case '\r': shown += "\\r"; break;
      case '\t': shown += "\\t"; break;
      default:
        shown += "\\x";
        AppendHexByte(shown, code);
    }
  }
  return shown;
}

// ENOTDIR (a part of the path is a file) and EROFS are named by the
// system's reason: "not found" and "access denied" would send the user
// looking in the wrong place.
std::string IoErrorMessage(int err) {
  switch (err) {
    case ENOENT:
      return "File not found";
    case EACCES:
    case EPERM:
      return "File access denied";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    default: {
      std::string text = "I/O error ";
      text += std::to_string(err);
      text += " (";
      text += std::strerror(err);
      text += ')';
      return text;
    }
  }
}

namespace {

std::string Located(const std::string& path, const std::string& message, size_t line) {
  if (path.empty()) return message;
  // Appended piece by piece: GCC 12 at -O3 misreads a chain of + (-Wrestrict).
  std::string text = FileDisplayName(path);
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

IoError::IoError(int err) : RunTimeError(IoErrorMessage(err)), err_(err) {}

void ThrowIoError(int err) { throw IoError(err); }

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
