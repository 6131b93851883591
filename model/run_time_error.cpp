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

void ThrowIoError(int err) { throw RunTimeError(IoErrorMessage(err)); }

void ThrowConversionError(std::string_view text) {
  throw RunTimeError("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace zantu
