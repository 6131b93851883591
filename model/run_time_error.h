// Failures of the run-time (files that cannot be opened, read or written, a
// text field that is not a number). They end the command and are shown by
// the front end's general error box with exactly this message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zantu {

class RunTimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "File not found", "File access denied", "Disk full" or "I/O error %d".
std::string IoErrorMessage(int err);
[[noreturn]] void ThrowIoError(int err);
// "'<text>' is not a valid integer value".
[[noreturn]] void ThrowConversionError(std::string_view text);

}  // namespace zantu
