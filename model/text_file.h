// Whole-file text I/O shared by the HEX reader and writer, the settings file
// and anything else that keeps a small file: errors become RunTimeError with
// the run-time's message, and writes never leave a half-written target.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zantu {

// The whole file, or RunTimeError mapped from errno.
std::string ReadWholeFile(const std::string& path);

// Lines of a text file: CR LF, LF alone and CR alone each end a line; a
// Ctrl-Z (0x1A) ends the text, and what precedes it on its line is a line
// when it is not empty. A last line without an end is a line.
std::vector<std::string> SplitLines(std::string_view text);

// Replaces `path` with `contents` so that readers see either the old file or
// the whole new one: a temporary file in the same directory is written,
// flushed to disk and renamed over the target; on any failure it is removed,
// the target is untouched, and RunTimeError is thrown. A symbolic link is
// followed, so the file it names is replaced and the link stays.
void WriteFileAtomically(const std::string& path, std::string_view contents);

// True when `path` names an existing regular file (after links).
bool FileExists(const std::string& path);

}  // namespace zantu
