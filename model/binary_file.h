// SPDX-License-Identifier: GPL-2.0-or-later
// Raw binary program images: byte i of the file is the byte at address i.
#pragma once

#include <string>
#include <string_view>

namespace zantu {

// Lays the bytes of `data` over ProgramBuffer from address 0 and leaves "OK"
// in ResultMessage, or the range error when the data is longer than the
// buffer (the bytes that fit stay stored).
void ReadBinaryText(std::string_view data);
// The same for what the open descriptor `fd` gives (standard input); reads
// no more than one byte past the buffer. RunTimeError when it cannot be read.
void ReadBinaryFrom(int fd);
// The same for the file at `path`; RunTimeError when it cannot be read.
void ReadBinaryFile(const std::string& path);
// Cells 0 .. DeviceSize-1 as bytes.
std::string FormatBinaryFile();

}  // namespace zantu
