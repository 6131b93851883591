// SPDX-License-Identifier: GPL-2.0-or-later
// A chip's image against a file's, byte by byte and bit by bit: where they
// differ, and how often each data bit reads 0 where the file has 1 and 1
// where it has 0, so that one stuck bit shows at a glance.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zantu {

inline constexpr size_t kListedDifferences = 20;

struct ByteDifference {
  uint16_t address;
  uint8_t chip, file;
  bool operator==(const ByteDifference&) const = default;
};

struct ImageComparison {
  uint32_t compared = 0;
  uint32_t differing = 0;
  std::vector<ByteDifference> listed;  // the first kListedDifferences
  std::array<uint32_t, 8> zeroForOne{};  // by bit: the chip has 0 where the file has 1
  std::array<uint32_t, 8> oneForZero{};  // by bit: the chip has 1 where the file has 0
};

// Cells hold byte values (ProgramBuffer's); both spans are compared over
// the shorter one's length.
ImageComparison CompareImages(std::span<const uint16_t> chip, std::span<const uint16_t> file);

// "0005: chip FE, file FF" for each listed byte, "… and N more", then how
// many bytes differ and the table of bits; or the one line of equal images.
std::string ComparisonReport(const ImageComparison& comparison);

// The chip read as DoRead reads it, against the image the buffer held, over
// DeviceSize. The buffer then holds the chip's image.
ImageComparison DoCompare();

// compare as a row of the operations table: DoCompare, its outcome kept in
// LastComparison for the row's report.
extern ImageComparison LastComparison;
void DoCompareChip();

}  // namespace zantu
