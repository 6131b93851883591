#include "model/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "model/hex_file.h"
#include "model/run_time_error.h"

namespace zantu {

namespace {

// Far beyond any HEX or settings file; stops a device node or a runaway file
// from filling memory.
constexpr size_t kMaxFileBytes = size_t{256} << 20;
constexpr char kCtrlZ = 0x1A;

// Closes on every exit; errors on close matter only when writing, which
// checks them itself.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIoError(errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}

// Opens a new file beside `target` that no one else can have opened; mode
// 0666 lets the umask decide, as a plain create would.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  const std::string stem = DirectoryPart(target) + "." + FileNamePart(target) + ".tmp";
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = stem + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) ThrowIoError(errno);
  }
  ThrowIoError(EEXIST);
}

std::string ResolveLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;  // dangling: replace the link
  return resolved;
}

void SyncDirectory(const std::string& path) {
  std::string dir = DirectoryPart(path);
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename is done; this only hurries it to disk
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string FileNamePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirectoryPart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ReadWholeFile(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) ThrowIoError(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowIoError(errno);
  if (S_ISDIR(st.st_mode)) ThrowIoError(EISDIR);
  std::string text;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIoError(errno);
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > kMaxFileBytes) ThrowIoError(EFBIG);
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

std::vector<std::string> SplitLines(std::string_view text) {
  if (size_t eof = text.find(kCtrlZ); eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

void WriteFileAtomically(const std::string& path, std::string_view contents) {
  // An empty name would put the temporary file in the working directory and
  // then fail the rename; report it as the plain create would.
  if (path.empty()) ThrowIoError(ENOENT);
  const std::string target = ResolveLink(path);
  std::string tempPath;
  Fd fd(CreateTempBeside(target, tempPath));
  try {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // The replacement keeps the old file's owner and permissions, as an
      // overwrite in place would: run as root, the program must not take a
      // user's file away from them. Only root may give a file away; for
      // anyone else the owner is theirs already. The mode comes second, as
      // a change of owner clears the set-id bits.
      if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
        // Not ours to give away: the file stays with whoever writes it.
      }
      ::fchmod(fd.get(), st.st_mode & 07777);
    }
    WriteAll(fd.get(), contents);
    if (::fsync(fd.get()) != 0) ThrowIoError(errno);
    if (::close(fd.release()) != 0) ThrowIoError(errno);
    if (::rename(tempPath.c_str(), target.c_str()) != 0) ThrowIoError(errno);
  } catch (...) {
    ::unlink(tempPath.c_str());
    throw;
  }
  SyncDirectory(target);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace zantu
