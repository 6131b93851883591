// SPDX-License-Identifier: GPL-2.0-or-later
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

// A run-time failure on one named file, for the front ends that must say
// which file: what() is "<path>: <message>", or "<path>:<line>: <message>"
// when it concerns one line of it, with the path as FileDisplayName shows it.
class FileError : public RunTimeError {
 public:
  FileError(const std::string& path, const std::string& message, size_t line = 0);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A failure the system reported: what() is IoErrorMessage's text for it, and
// the number stays for a front end that adds the system's own reason.
class IoError : public RunTimeError {
 public:
  explicit IoError(int err);
  int err() const { return err_; }

 private:
  int err_;
};

// `path` as every message shows it: control characters escaped ("\n",
// "\x1B"), so that a file's name can neither split a message nor send a
// sequence to the terminal.
std::string FileDisplayName(std::string_view path);

// "File not found", "File access denied", "Disk full", or "I/O error %d
// (<the system's reason>)".
std::string IoErrorMessage(int err);
[[noreturn]] void ThrowIoError(int err);
[[noreturn]] void ThrowFileError(const std::string& path, int err);
// "'<text>' is not a valid integer value".
[[noreturn]] void ThrowConversionError(std::string_view text);

}  // namespace zantu
