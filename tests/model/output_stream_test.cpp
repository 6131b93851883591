// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/output_stream.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "model/run_time_error.h"
#include "model/save_file.h"
#include "model/text_file.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

using namespace std::chrono_literals;

std::atomic<bool> StopFlag{false};
bool StopAsked() noexcept { return StopFlag.load(); }

// A pipe whose read end the test holds and does not read.
struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
  ~Pipe() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
  // /proc/self/fd/N opens the pipe itself, as a FIFO's path would.
  std::string WritePath() const { return "/proc/self/fd/" + std::to_string(ends[1]); }
  std::string Drain() const {
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(ends[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    return text;
  }
};

// The message Close ends with, "" when it returns.
std::string CloseMessage(OutputStream& out) {
  try {
    out.Close();
  } catch (const RunTimeError& error) {
    return error.what();
  }
  return "";
}

std::string Numbered(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += std::to_string(i) + "\n";
  return text;
}

TEST(OutputStream, SmallAndLargeWritesArriveWholeAndInOrder) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "out.txt").string();
  const std::string small = Numbered(50000), large(200000, 'x');
  OutputStream out(path);
  for (size_t at = 0; at < small.size(); at += 7) out.Write(std::string_view(small).substr(at, 7));
  out.Write(large);
  out.Write("end\n");
  EXPECT_EQ(CloseMessage(out), "");
  EXPECT_EQ(testing::ReadBytes(path), small + large + "end\n");
}

// Past its limit a stalled output is cut short: what it holds is a whole
// beginning, and Close does not wait for a reader that does not read.
TEST(OutputStream, AReaderThatDoesNotReadCutsTheOutputAtItsLimit) {
  Pipe pipe;
  const std::string text = Numbered(400000);  // about 2.6 MiB
  OutputStream out(pipe.WritePath(), size_t{1} << 20);
  for (size_t at = 0; at < text.size(); at += 1000) out.Write(std::string_view(text).substr(at, 1000));
  EXPECT_EQ(CloseMessage(out), "its reader fell 1 MiB behind; the rest was left out");
  const std::string got = pipe.Drain();
  EXPECT_FALSE(got.empty());
  EXPECT_EQ(got, text.substr(0, got.size()));
}

// Below the limit Close waits for the reader, until a stop.
TEST(OutputStream, AStopEndsTheWaitForTheReader) {
  Pipe pipe;
  SetInputStopQuery(&StopAsked);
  StopFlag = false;
  OutputStream out(pipe.WritePath());
  out.Write(std::string(300000, 'y'));
  std::atomic<bool> closed{false};
  std::thread stopper([&] {
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(closed) << "Close waits while the reader holds the rest";
    StopFlag = true;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CloseMessage(out), "stopped while waiting for a reader");
  closed = true;
  stopper.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  SetInputStopQuery(nullptr);
  StopFlag = false;
  EXPECT_EQ(pipe.Drain(), std::string(65536, 'y'));
}

// SIGPIPE is held back: a reader that has gone is an error, not the end of the process.
TEST(OutputStream, AReaderThatHasGoneIsAnError) {
  Pipe pipe;
  OutputStream out(pipe.WritePath());
  ::close(pipe.ends[0]);
  pipe.ends[0] = -1;
  out.Write("lost\n");
  EXPECT_EQ(CloseMessage(out), "I/O error 32 (Broken pipe)");
}

// A save finds the temporary file a killed save left beside its file, and
// removes it when its process is gone; a live process's is not touched.
TEST(SaveFile, RemovesTheTemporaryFileOfADeadSave) {
  testing::TempDir dir;
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  const std::filesystem::path left = dir.path() / (".chip.tmp" + std::to_string(dead) + "_0");
  const std::filesystem::path live = dir.path() / (".chip.tmp" + std::to_string(::getppid()) + "_3");
  const std::filesystem::path other = dir.path() / (".chipx.tmp" + std::to_string(dead) + "_0");
  for (const auto& path : {left, live, other}) testing::WriteBytes(path.string(), "half");
  SaveFile((dir.path() / "chip").string(), "whole\n");
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other)) << "another file's temporary";
  EXPECT_EQ(testing::ReadBytes((dir.path() / "chip").string()), "whole\n");
}

}  // namespace
}  // namespace zantu
