// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "model/run_time_error.h"
#include "tests/support/test_files.h"

namespace zantu {
namespace {

using namespace zantu::testing;

// Missing-file, permission and full-disk codes get short fixed messages; the other codes listed
// fall back to their number and the system's text, as EIO gives "I/O error 5 (Input/output
// error)". The streamed code names the failing case.
TEST(TextFile, ErrnoBecomesTheRunTimeMessage) {
  struct Case { int err; const char* message; };
  const Case cases[] = {{ENOENT, "File not found"},
                        {EACCES, "File access denied"},
                        {EPERM, "File access denied"},
                        {ENOSPC, "Disk full"},
                        {EDQUOT, "Disk full"},
                        {EIO, "I/O error 5 (Input/output error)"},
                        // Each named for what it is, not as a missing or forbidden file.
                        {ENOTDIR, "I/O error 20 (Not a directory)"},
                        {EROFS, "I/O error 30 (Read-only file system)"},
                        {EISDIR, "I/O error 21 (Is a directory)"},
                        {ELOOP, "I/O error 40 (Too many levels of symbolic links)"},
                        {ENAMETOOLONG, "I/O error 36 (File name too long)"},
                        {EBADF, "I/O error 9 (Bad file descriptor)"}};
  for (const Case& c : cases) EXPECT_EQ(IoErrorMessage(c.err), c.message) << c.err;
}

TEST(TextFile, SplitLines) {
  using Lines = std::vector<std::string>;
  struct Case { std::string text; Lines lines; };
  // A trailing CR LF adds no empty line, and a lone CR or LF ends a line too. "a\r\r\nb" is a CR
  // then a CR LF, so an empty line sits between. \x1A ends the text even inside a line: "b\x1Ac"
  // yields only "b".
  const Case cases[] = {{"", {}},
                        {"a", {"a"}},
                        {"a\r\nb\r\n", {"a", "b"}},
                        {"a\nb\rc", {"a", "b", "c"}},
                        {"a\r\n\r\nb", {"a", "", "b"}},
                        {"a\r\r\nb", {"a", "", "b"}},
                        {"a\r\nb\x1A" "c\r\nd", {"a", "b"}},
                        {"a\r\n\x1A\r\n", {"a"}}};
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

// The same lines whether the text is in memory or read from a file in
// chunks of any size, a CR LF split across two chunks included.
TEST(TextFile, LineReaderGivesTheSameLinesFromMemoryAndInChunks) {
  using Lines = std::vector<std::string>;
  struct Case { std::string text; Lines lines; };
  // In "a\r\r\n\nb" the CR, the CR LF and the LF each end a line, giving two empty lines. In the
  // last case Next's limit of 4 keeps "0123" of the longer line.
  const Case cases[] = {{"", {}},
                        {"ab\r\ncd\r\n", {"ab", "cd"}},
                        {"a\r\r\n\nb", {"a", "", "", "b"}},
                        {"\r\n\r\n", {"", ""}},
                        {"abc\rdef\x1Aghi\r\n", {"abc", "def"}},
                        {"0123456789\r\nxy", {"0123", "xy"}}};  // cut to 4 characters
  TempDir dir;
  for (const Case& c : cases) {
    LineReader memory(c.text);
    std::string line;
    Lines fromMemory;
    while (memory.Next(line, 4)) fromMemory.push_back(line);
    EXPECT_EQ(fromMemory, c.lines) << c.text;
    // LineNumber counts the lines Next has handed out, so once Next returns false it equals the
    // expected count.
    EXPECT_EQ(memory.LineNumber(), c.lines.size());

    WriteBytes(dir / "text", c.text);
    // With 1-byte chunks every CR and its LF arrive in separate reads, so a CR at a chunk's end
    // cannot be taken as a line end alone. kChunkBytes takes each text here in one read.
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, LineReader::kChunkBytes}) {
      const FileHandle file = OpenForReading(dir / "text");
      LineReader reader(file.get(), chunk);
      Lines fromFile;
      while (reader.Next(line, 4)) fromFile.push_back(line);
      EXPECT_EQ(fromFile, c.lines) << c.text << " in chunks of " << chunk;
    }
  }
  // Cut tells about the line Next last returned: "0123456789" was shortened to 4 characters, while
  // "xy" fits.
  LineReader cut("0123456789\r\nxy");
  std::string line;
  ASSERT_TRUE(cut.Next(line, 4));
  EXPECT_TRUE(cut.Cut());
  ASSERT_TRUE(cut.Next(line, 4));
  EXPECT_FALSE(cut.Cut());
}

// A line of 1 MiB reads as any other; one byte more is an error naming its
// line, before the rest of it is read (an endless line never ends).
TEST(TextFile, ALineOverOneMebibyteIsAnError) {
  const std::string longest(LineReader::kMaxLineBytes, ':');
  const std::string text = "a\r\n" + longest + "\r\n" + longest + "x\r\nb\r\n";
  LineReader reader(text);
  std::string line;
  ASSERT_TRUE(reader.Next(line, 16));
  ASSERT_TRUE(reader.Next(line, 16));
  EXPECT_EQ(line, longest.substr(0, 16));
  try {
    reader.Next(line, 16);
    ADD_FAILURE() << "taken";
  } catch (const RunTimeError& error) {
    EXPECT_STREQ(error.what(), "line longer than 1 MiB");
    EXPECT_EQ(reader.LineNumber(), 3u);
  }
  // After the error the reader gives nothing more, and "b" is never returned.
  EXPECT_FALSE(reader.Next(line, 16));

  // /dev/zero never yields a line break, so only the length limit can end this read.
  const FileHandle zero = OpenForReading("/dev/zero");
  LineReader endless(zero.get());
  EXPECT_THROW(endless.Next(line, 16), RunTimeError);
}

TEST(TextFile, SaveThroughALinkKeepsTheLinkAndTheFilesModeAndOwner) {
  TempDir dir;
  const std::string target = dir / "real.txt";
  const std::string link = dir / "link.txt";
  WriteBytes(target, "old");
  // The save must carry 0640 over to the target.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  // Run as root, the program must leave a user's file with that user.
  const bool root = ::geteuid() == 0;
  // These ids are not the running user's, so a save that recreated the file as root would fail the
  // owner check.
  constexpr uid_t kUser = 4321;
  constexpr gid_t kGroup = 4322;
  if (root) {
    ASSERT_EQ(::chown(target.c_str(), kUser, kGroup), 0);
  }
  std::filesystem::create_symlink(target, link);

  // The save goes through the link's name: the link must stay a link, and the new bytes must land
  // in the target.
  SaveFile(link, "new\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "new\r\n");
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  if (root) {
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kGroup);
  } else {
    // Without root no other owner can be set, so the check is only that the caller still owns the
    // file.
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
  // Only the target and the link remain; no temporary file is left beside them.
  EXPECT_EQ(dir.EntryCount(), 2u);
  EXPECT_TRUE(FileExists(link));
  // FileExists is false for a directory as well as for a missing path.
  EXPECT_FALSE(FileExists(dir.path().string()));
  EXPECT_FALSE(FileExists(dir / "none"));
}

}  // namespace
}  // namespace zantu
