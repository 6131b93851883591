// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/text_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "model/hex_file.h"
#include "model/run_time_error.h"

namespace zantu {

namespace {

// Far beyond any file read whole; stops a device node or a runaway file
// from filling memory.
constexpr size_t kMaxFileBytes = size_t{256} << 20;
constexpr size_t kChunkBytes = LineReader::kChunkBytes;
constexpr char kCtrlZ = 0x1A;
constexpr int kStopPollMilliseconds = 100;

bool (*InputStopQuery)() noexcept = nullptr;

bool InputStopAsked() { return InputStopQuery != nullptr && InputStopQuery(); }

bool AskStopQuery(const void*) noexcept { return InputStopAsked(); }

// Holds back, in this thread, the signals a write raises for its own errors,
// and on the way out takes those it raised (not one that was pending before).
class HeldWriteSignals {
 public:
  HeldWriteSignals() {
    sigemptyset(&held_);
    sigaddset(&held_, SIGPIPE);
    sigaddset(&held_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &held_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    for (int signal : {SIGPIPE, SIGXFSZ})
      if (sigismember(&pending, signal) == 1 || sigismember(&previous_, signal) == 1) sigdelset(&held_, signal);
  }
  ~HeldWriteSignals() {
    const timespec none{};
    while (sigtimedwait(&held_, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  HeldWriteSignals(const HeldWriteSignals&) = delete;
  HeldWriteSignals& operator=(const HeldWriteSignals&) = delete;

 private:
  sigset_t held_, previous_;
};

}  // namespace

bool IoStopAsked() noexcept { return InputStopAsked(); }

void SetInputStopQuery(bool (*query)() noexcept) { InputStopQuery = query; }

// poll before read: poll is never restarted after a signal handler, so a
// stop signal ends the wait at once, and the timeout covers a signal that
// came just before it. A regular file or a device polls ready at once.
size_t ReadInput(int fd, char* buffer, size_t size) {
  for (;;) {
    if (InputStopAsked()) throw InputStopped();
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, InputStopQuery != nullptr ? kStopPollMilliseconds : -1);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR && errno != EAGAIN) ThrowIoError(errno);
  }
}

int OpenForWriting(const std::string& path, int flags) {
  constexpr int kRetryMilliseconds = 50;
  const int common = O_WRONLY | O_NOCTTY | O_CLOEXEC | flags;
  for (;;) {
    if (InputStopQuery == nullptr) return ::open(path.c_str(), common, 0666);
    // O_NONBLOCK: a FIFO without a reader fails with ENXIO instead of waiting.
    const int fd = ::open(path.c_str(), common | O_NONBLOCK, 0666);
    if (fd >= 0) {
      const int status = ::fcntl(fd, F_GETFL);
      if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
      }
      return fd;
    }
    const int err = errno;
    struct stat st {};
    if (err != ENXIO || ::stat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
      errno = err;
      return -1;
    }
    if (InputStopAsked()) throw OutputStopped();
    ::poll(nullptr, 0, kRetryMilliseconds);
  }
}

// poll with no wait first: `stop` is asked only of an output that takes
// nothing, so a stop never cuts a file that is being written.
void WriteOutput(int fd, std::string_view data, bool (*stop)(const void*) noexcept, const void* context) {
  HeldWriteSignals held;
  struct stat st {};
  const bool piecewise = ::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
  while (!data.empty()) {
    pollfd room{fd, POLLOUT, 0};
    int ready = ::poll(&room, 1, 0);
    if (ready == 0) {
      if (stop(context)) throw OutputStopped();
      ready = ::poll(&room, 1, kStopPollMilliseconds);
    }
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0) ThrowIoError(errno);
    // A hung-up or failed output polls ready: the write says why.
    const size_t piece = piecewise && data.size() > PIPE_BUF ? PIPE_BUF : data.size();
    const ssize_t n = ::write(fd, data.data(), piece);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) ThrowIoError(errno);
    if (n == 0) ThrowIoError(EIO);  // a device that takes nothing more
    data.remove_prefix(static_cast<size_t>(n));
  }
}

void WriteOutput(int fd, std::string_view data) { WriteOutput(fd, data, &AskStopQuery, nullptr); }

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

int FileHandle::release() { return std::exchange(fd_, -1); }

FileHandle OpenForReading(const std::string& path) {
  // Without O_NONBLOCK a FIFO's open waits for a writer, and no signal ends
  // that wait; ReadInput waits for it instead.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) ThrowIoError(errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) ThrowIoError(errno);
  if (S_ISDIR(st.st_mode)) ThrowIoError(EISDIR);
  const int flags = ::fcntl(file.get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) ThrowIoError(errno);
  return file;
}

LineReader::LineReader(std::string_view text) : window_(text) {}

LineReader::LineReader(int fd, size_t chunkBytes) : fd_(fd), buffer_(chunkBytes > 0 ? chunkBytes : 1) {}

bool LineReader::Fill() {
  if (fd_ < 0) return false;
  const size_t n = ReadInput(fd_, buffer_.data(), buffer_.size());
  window_ = std::string_view(buffer_.data(), n);
  return n > 0;
}

bool LineReader::Next(std::string& line, size_t limit) {
  line.clear();
  cut_ = false;
  bool any = false;  // a line ended at the end of the text counts only when it holds something
  size_t length = 0;  // of the line so far, with what `limit` cut off
  while (!ended_) {
    if (window_.empty() && !Fill()) {
      ended_ = true;
      break;
    }
    if (afterCr_) {
      afterCr_ = false;
      if (window_.front() == '\n') {
        window_.remove_prefix(1);
        continue;
      }
    }
    const char* p = window_.data();
    size_t i = 0;
    while (i < window_.size() && p[i] != '\r' && p[i] != '\n' && p[i] != kCtrlZ) ++i;
    if (i > 0) {
      any = true;
      length += i;
      if (length > kMaxLineBytes) {
        ++number_;
        ended_ = true;
        throw RunTimeError("line longer than 1 MiB");
      }
      const size_t room = line.size() < limit ? limit - line.size() : 0;
      line.append(p, i < room ? i : room);
      cut_ = cut_ || i > room;
    }
    if (i == window_.size()) {
      window_ = {};
      continue;
    }
    const char stop = p[i];
    window_.remove_prefix(i + 1);
    if (stop == kCtrlZ) {
      ended_ = true;
      break;
    }
    afterCr_ = stop == '\r';
    ++number_;
    return true;
  }
  if (!any) return false;
  ++number_;
  return true;
}

std::string ReadWholeFile(const std::string& path) {
  FileHandle file = OpenForReading(path);
  std::string text;
  char chunk[kChunkBytes];
  while (size_t n = ReadInput(file.get(), chunk, sizeof chunk)) {
    if (text.size() + n > kMaxFileBytes) ThrowIoError(EFBIG);
    text.append(chunk, n);
  }
  return text;
}

std::vector<std::string> SplitLines(std::string_view text) {
  LineReader reader(text);
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  return lines;
}

std::string FileNamePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace zantu
