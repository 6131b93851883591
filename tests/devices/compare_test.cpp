// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/compare.h"

#include <gtest/gtest.h>

#include <vector>

namespace zantu {
namespace {

// The images are uint16_t cells. The tests fill them with byte values only.
std::vector<uint16_t> Image(size_t size, uint16_t fill) { return std::vector<uint16_t>(size, fill); }

// Here `compared` counts every byte, and the report gives 0x1000 as 4096 in decimal.
TEST(CompareImages, EqualImagesSayHowManyBytesWereCompared) {
  const auto image = Image(0x1000, 0x5A);
  const ImageComparison comparison = CompareImages(image, image);
  EXPECT_EQ(comparison.compared, 0x1000u);
  EXPECT_EQ(comparison.differing, 0u);
  EXPECT_EQ(ComparisonReport(comparison), "Chip and file are equal (4096 bytes)\n");
}

// Bit 0 stuck low over a whole chip: every odd file byte differs, and the
// table shows it in one column.
TEST(CompareImages, AStuckBitShowsInOneColumn) {
  // The chip is the file with bit 0 cleared, so the odd addresses differ: 0x400 of 0x800.
  std::vector<uint16_t> file(0x800), chip(0x800);
  for (size_t a = 0; a < file.size(); ++a) {
    file[a] = static_cast<uint8_t>(a);
    chip[a] = static_cast<uint8_t>(a & ~1u);
  }
  const ImageComparison comparison = CompareImages(chip, file);
  EXPECT_EQ(comparison.differing, 0x400u);
  // These arrays are indexed by bit number, so bit 0 is index 0. The table prints bit 7 first,
  // which puts 1024 in the last column.
  EXPECT_EQ(comparison.zeroForOne, (std::array<uint32_t, 8>{0x400, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(comparison.oneForZero, (std::array<uint32_t, 8>{}));
  ASSERT_EQ(comparison.listed.size(), kListedDifferences);
  EXPECT_EQ(comparison.listed[0], (ByteDifference{0x0001, 0x00, 0x01}));
  // The list keeps the first differences in address order. Entry 19 is the 20th odd address, 0x27,
  // and the other 1024 − 20 = 1004 are only counted.
  EXPECT_EQ(comparison.listed[19], (ByteDifference{0x0027, 0x26, 0x27}));

  const std::string report = ComparisonReport(comparison);
  // The first 46 characters are two lines of 23 characters each.
  EXPECT_EQ(report.substr(0, 46), "0001: chip 00, file 01\n0003: chip 02, file 03\n");
  EXPECT_NE(report.find("0027: chip 26, file 27\n\u2026 and 1004 more\n"), std::string::npos) << report;
  EXPECT_NE(report.find("1024 of 2048 bytes differ\n"
                        "bit                  7     6     5     4     3     2     1     0\n"
                        "chip 0, file 1       0     0     0     0     0     0     0  1024\n"
                        "chip 1, file 0       0     0     0     0     0     0     0     0\n"),
            std::string::npos)
      << report;
}

TEST(CompareImages, BothDirectionsOfABitAndASingleDifference) {
  auto file = Image(16, 0xFF);
  auto chip = file;
  // Index 7 of zeroForOne counts this byte.
  chip[5] = 0x7F;  // bit 7 reads 0 where the file has 1
  file[9] = 0x00;  // the chip's FF has 1 where the file has 0: every bit
  ImageComparison comparison = CompareImages(chip, file);
  EXPECT_EQ(comparison.differing, 2u);
  EXPECT_EQ(comparison.zeroForOne, (std::array<uint32_t, 8>{0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(comparison.oneForZero, (std::array<uint32_t, 8>{1, 1, 1, 1, 1, 1, 1, 1}));
  // With two differences, the list is not cut, so no "more" line appears.
  EXPECT_EQ(ComparisonReport(comparison).find("more"), std::string::npos);

  // With one difference left, the count line takes the singular "differs".
  file[9] = 0xFF;
  comparison = CompareImages(chip, file);
  EXPECT_EQ(ComparisonReport(comparison).substr(0, 49), "0005: chip 7F, file FF\n1 of 16 bytes differs\nbit ");
}

}  // namespace
}  // namespace zantu
