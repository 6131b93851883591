// SPDX-License-Identifier: GPL-2.0-or-later
// Intel HEX reader and writer over ProgramBuffer, and the current file name.
#pragma once

#include <string>
#include <string_view>

namespace zantu {

class LineReader;

extern std::string HexFilename;  // current HEX file, empty when none
extern std::string FilePath;     // directory of the last HexFilename, with its trailing '/'

// Reads HexFilename into ProgramBuffer (without clearing it first) and leaves
// "OK" or one of the three load errors in ResultMessage. Throws RunTimeError
// when the file cannot be read or a field is not hexadecimal.
void ReadHexFile();
// The reader itself, over lines from anywhere (a file, standard input,
// memory): what ReadHexFile does with HexFilename's lines. It takes no line
// after the one it stops at, so `lines.LineNumber()` then names that line.
void ReadHexLines(LineReader& lines);
// What the last ReadHexLines let pass without an error. The window says
// nothing of it; zantu-cli warns.
struct HexReadNotes {
  bool sawEndRecord = false;
  bool endChecksumWrong = false;
  size_t trailingLines = 0;      // records with characters after their checksum
  size_t firstTrailingLine = 0;  // the first of them, from 1
  size_t unknownRecords = 0;     // records of a type the reader does not know, skipped
};
extern HexReadNotes LastHexReadNotes;

// The reader over text in memory.
void ReadHexText(std::string_view text);
// Writes DeviceSize bytes of ProgramBuffer to HexFilename through SaveFile
// and sets ResultMessage to "OK". Throws FileError (naming the file) when it
// cannot be written; an old file then survives.
void WriteHexFile();
// The text WriteHexFile writes: DeviceSize/16 records of 16 bytes, the end
// record, CRLF line ends.
std::string FormatHexFile();
// FilePath := directory part of HexFilename, when HexFilename is not empty.
void GetFilePath();

// What follows the last '/', and what precedes it including the '/'.
std::string FileNamePart(const std::string& path);
std::string DirectoryPart(const std::string& path);

inline constexpr const char* kHexFormatError = "Invalid Hex File Format . . .";
inline constexpr const char* kHexRangeError = "Address out of range . . .";
inline constexpr const char* kHexChecksumError = "Data Checksum Error . . .";

void ResetHexState();  // both names empty (tests)

}  // namespace zantu
