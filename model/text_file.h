// SPDX-License-Identifier: GPL-2.0-or-later
// Text files read as a stream of lines, so that a file of any size costs a
// fixed amount of memory and a reader that stops early reads no further.
// Errors become RunTimeError with the run-time's message.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/run_time_error.h"
#include "model/save_file.h"  // the writers that read also save

namespace zantu {

// Owns one open file descriptor and closes it.
class FileHandle {
 public:
  explicit FileHandle(int fd = -1) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  int release();

 private:
  int fd_;
};

// `path` opened for reading; RunTimeError when it cannot be, or names a folder.
// A FIFO opens at once, writer or not: the reads wait for its writer.
FileHandle OpenForReading(const std::string& path);

// A read that waits for input (a pipe, a FIFO, a terminal, an endless
// device) asks `query` before each chunk and every 100 ms while it waits;
// true ends it with InputStopped. The floor that owns stopping installs its
// query; without one (nullptr) a read waits as long as its input does.
void SetInputStopQuery(bool (*query)() noexcept);

class InputStopped : public RunTimeError {
 public:
  InputStopped() : RunTimeError("reading was stopped") {}

 protected:
  explicit InputStopped(const std::string& message) : RunTimeError(message) {}
};

// A stop while an output took nothing: a FIFO without a reader, a reader
// that does not read, a full pipe.
class OutputStopped : public InputStopped {
 public:
  OutputStopped() : InputStopped("stopped while waiting for a reader") {}
};

// Whether the installed stop query asks for a stop (false without one).
bool IoStopAsked() noexcept;

// Up to `size` bytes of `fd` into `buffer`, 0 at its end; RunTimeError
// from errno, InputStopped as above.
size_t ReadInput(int fd, char* buffer, size_t size);

// open(path, O_WRONLY | `flags`, 0666) as a shell redirect does it: -1 with
// errno when it cannot be opened. A FIFO opens only once it has a reader;
// while a stop query is installed that wait asks it, and ends with
// OutputStopped.
int OpenForWriting(const std::string& path, int flags);

// All of `data` to `fd`, which may be shared and blocking (standard output):
// a pipe, FIFO, socket or terminal is written at most PIPE_BUF bytes at a
// time once poll finds room, so no write waits. `stop` is asked only while
// the output takes nothing; true ends the write with OutputStopped. SIGPIPE
// and SIGXFSZ are held back meanwhile: a closed pipe or a file size limit is
// EPIPE or EFBIG, thrown as RunTimeError like any other errno.
void WriteOutput(int fd, std::string_view data, bool (*stop)(const void* context) noexcept, const void* context);
// The same, asking the installed stop query.
void WriteOutput(int fd, std::string_view data);

// Lines of a text: CR LF, LF alone and CR alone each end a line; a Ctrl-Z
// (0x1A) ends the text, and what precedes it on its line is a line when it is
// not empty. A last line without an end is a line. The text comes from
// memory or from a file descriptor, read in chunks as the lines are taken.
class LineReader {
 public:
  static constexpr size_t kWholeLine = std::numeric_limits<size_t>::max();
  static constexpr size_t kChunkBytes = 64 * 1024;
  // No text this program reads has a line near this long: a longer one is a
  // format error, thrown before the rest of it is read (a device or a file
  // of one endless line would otherwise be read for ever).
  static constexpr size_t kMaxLineBytes = size_t{1} << 20;

  explicit LineReader(std::string_view text);
  // Reads `fd` (not closed here) `chunkBytes` at a time.
  explicit LineReader(int fd, size_t chunkBytes = kChunkBytes);

  // The next line into `line`, without its end. Characters beyond `limit`
  // are skipped (Cut() then says so). False when the text has ended.
  // RunTimeError for a line longer than kMaxLineBytes; LineNumber() is then its number.
  bool Next(std::string& line, size_t limit = kWholeLine);
  size_t LineNumber() const { return number_; }  // of the last line given, from 1
  bool Cut() const { return cut_; }

 private:
  bool Fill();

  int fd_ = -1;
  std::vector<char> buffer_;
  std::string_view window_;  // bytes not taken yet
  size_t number_ = 0;
  bool cut_ = false;
  bool ended_ = false;
  bool afterCr_ = false;  // an LF right after a CR belongs to that line's end
};

// The whole file, or RunTimeError mapped from errno; for small binary files.
std::string ReadWholeFile(const std::string& path);

// All lines of `text` by the rules of LineReader.
std::vector<std::string> SplitLines(std::string_view text);

// True when `path` names an existing regular file (after links).
bool FileExists(const std::string& path);

}  // namespace zantu
