// SPDX-License-Identifier: GPL-2.0-or-later
// The three program image formats: Intel HEX, raw binary, Motorola S-record.
// A file's format is chosen by its extension, Intel HEX when it has none or
// another; the front ends may name it instead (zantu-cli -f).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zantu {

class LineReader;

enum class ImageFormat : uint8_t { IntelHex, Binary, SRecord };

// .hex .ihx: Intel HEX; .bin: binary; .s19 .s28 .s37 .srec .mot: S-record;
// anything else: Intel HEX. The case of the extension does not matter.
ImageFormat FormatOfPath(std::string_view path);
// "ihex", "bin" or "srec" (any case); nullopt for another name.
std::optional<ImageFormat> FindImageFormat(std::string_view name);
inline constexpr const char* kImageFormatNames = "ihex, bin, srec";

// Reads HexFilename in `format` into ProgramBuffer (without clearing it
// first) and leaves "OK" or the reader's error in ResultMessage; RunTimeError
// when the file cannot be read (or, for HEX, a field is not hexadecimal).
// LastImageLoad then tells what the read did.
void ReadImageFile(ImageFormat format);

// What the last ReadImageFile did, for a front end to say so: where it
// stopped, and which of the bytes it stored lie beyond the selected device
// (they stay in the buffer, but no display or device command reaches them).
struct ImageLoad {
  size_t stoppedAtLine = 0;    // the bad line a text reader stopped at; 0 when none (or binary)
  size_t aboveDevice = 0;      // bytes stored at DeviceSize or above
  uint32_t firstAboveDevice = 0;  // the lowest of them
};
extern ImageLoad LastImageLoad;
// The same from the open descriptor `fd` (a file, standard input), with the
// error alone in ResultMessage: `lines` reads that descriptor, so after a
// failure lines.LineNumber() names the bad line (0 for binary, which has none).
void ReadImageFrom(ImageFormat format, int fd, LineReader& lines);
// Writes DeviceSize bytes of ProgramBuffer to HexFilename in `format`,
// atomically, and sets ResultMessage to "OK"; RunTimeError on failure.
void WriteImageFile(ImageFormat format);
// The bytes WriteImageFile writes.
std::string FormatImageFile(ImageFormat format);

}  // namespace zantu
