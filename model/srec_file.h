// SPDX-License-Identifier: GPL-2.0-or-later
// Motorola S-record program images (S19, S28, S37).
#pragma once

#include <string>
#include <string_view>

namespace zantu {

class LineReader;

// Lays the data records (S1, S2, S3) of `text` over ProgramBuffer and leaves
// "OK" or an error naming the line in ResultMessage. Reading stops at the
// first bad line (bytes stored before it stay) and at an end record (S7, S8,
// S9); header and count records are checked and skipped, S4 is skipped.
// Every record's checksum is tested before its bytes are stored.
void ReadSRecordText(std::string_view text);
// The same from a stream of lines, with the error alone in ResultMessage:
// lines.LineNumber() then names the bad line.
void ReadSRecordLines(LineReader& lines);
// The same for the file at `path`; RunTimeError when it cannot be read.
void ReadSRecordFile(const std::string& path);
// S19 over the whole device: an empty S0 header, 16-byte S1 records, the S5
// record count and the S9 end record, CR LF line ends.
std::string FormatSRecordFile();

inline constexpr const char* kSRecordFormatError = "Invalid S-Record File Format . . .";

}  // namespace zantu
