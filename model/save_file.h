// SPDX-License-Identifier: GPL-2.0-or-later
// The one routine that writes a whole file: HEX files, the settings file and
// the simulated chip file all go through it.
#pragma once

#include <string>
#include <string_view>

namespace zantu {

// Saves `contents` as `path` and throws FileError (naming the path) when it
// cannot; what the path names decides how:
// - nothing yet, or a regular file: a temporary file beside it is written,
//   flushed and renamed over it, so that readers see the old file or the
//   whole new one; an existing file keeps its mode and owner. When that
//   cannot be done faithfully (a folder we may not write, an owner we may not
//   give the file back to) but the file itself is writable, it is written in
//   place. A read-only file is refused, as a shell redirect refuses it.
// - a symbolic link: opened through the kernel, which applies its link
//   protections, and written in place; a dangling link is an error and stays.
// - a character or block device, FIFO or socket: opened and written in place
//   as a shell redirect does, never replaced ("/dev/full" gives "Disk full").
// - a folder: an error.
void SaveFile(const std::string& path, std::string_view contents);

// The name SaveFile had when it only ever replaced files.
inline void WriteFileAtomically(const std::string& path, std::string_view contents) {
  SaveFile(path, contents);
}

}  // namespace zantu
