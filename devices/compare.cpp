// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/compare.h"

#include <algorithm>
#include <cstdio>

#include "devices/dispatchers.h"
#include "model/hex_number.h"
#include "model/program_buffer.h"

namespace zantu {

namespace {

// One row of the bit table: the label, then bits 7 to 0 in columns of six.
std::string BitRow(const char* label, const std::array<uint32_t, 8>& cells) {
  char cell[16];
  std::string row = label;
  // The label is padded, or cut, to 16 columns so the six-wide bit columns line up under one
  // another.
  row.resize(16, ' ');
  for (int bit = 7; bit >= 0; --bit) {
    std::snprintf(cell, sizeof cell, "%6u", static_cast<unsigned>(cells[bit]));
    row += cell;
  }
  return row + '\n';
}

}  // namespace

ImageComparison CompareImages(std::span<const uint16_t> chip, std::span<const uint16_t> file) {
  ImageComparison result;
  result.compared = static_cast<uint32_t>(std::min(chip.size(), file.size()));
  for (uint32_t a = 0; a < result.compared; ++a) {
    // Only the low byte of each cell counts, so cells 0x01FE and 0x00FE compare equal.
    const auto c = static_cast<uint8_t>(chip[a]);
    const auto f = static_cast<uint8_t>(file[a]);
    if (c == f) continue;
    ++result.differing;
    // Every difference is counted, but only the first kListedDifferences go into the list.
    if (result.listed.size() < kListedDifferences) result.listed.push_back({static_cast<uint16_t>(a), c, f});
    for (int bit = 0; bit < 8; ++bit) {
      const uint8_t mask = static_cast<uint8_t>(1u << bit);
      // Example: file FF and chip FE differ only in bit 0, so zeroForOne[0] grows by one and no
      // other cell changes.
      if ((f & mask) && !(c & mask)) ++result.zeroForOne[bit];
      if (!(f & mask) && (c & mask)) ++result.oneForZero[bit];
    }
  }
  return result;
}

std::string ComparisonReport(const ImageComparison& comparison) {
  if (comparison.differing == 0)
    return "Chip and file are equal (" + std::to_string(comparison.compared) + " bytes)\n";
  std::string text;
  for (const ByteDifference& d : comparison.listed) {
    text += HexText(d.address, 4) + ": chip " + HexText(d.chip, 2) + ", file " + HexText(d.file, 2) + "\n";
  }
  if (comparison.differing > comparison.listed.size())
    text += "\u2026 and " + std::to_string(comparison.differing - comparison.listed.size()) + " more\n";
  text += std::to_string(comparison.differing) + " of " + std::to_string(comparison.compared) + " bytes " +
          (comparison.differing == 1 ? "differs\n" : "differ\n");
  // The header row passes the bit numbers themselves as cells, so each label sits above its own
  // column.
  text += BitRow("bit", {0, 1, 2, 3, 4, 5, 6, 7});
  text += BitRow("chip 0, file 1", comparison.zeroForOne);
  text += BitRow("chip 1, file 0", comparison.oneForZero);
  return text;
}

ImageComparison LastComparison;

void DoCompareChip() {
  // This is cleared first so that, if DoCompare throws, no earlier comparison stays behind for the
  // row's report.
  LastComparison = {};
  LastComparison = DoCompare();
}

ImageComparison DoCompare() {
  // The file's image is copied before DoRead, because DoRead leaves the chip's image in
  // ProgramBuffer.
  const std::vector<uint16_t> file(ProgramBuffer.begin(), ProgramBuffer.begin() + DeviceSize);
  DoRead();
  return CompareImages({ProgramBuffer.data(), DeviceSize}, file);
}

}  // namespace zantu
