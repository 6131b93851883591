// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/hex_number.h"

#include <gtest/gtest.h>

namespace zantu {
namespace {

// ParseHexDigits takes bare hex digits only, while ParseHexNumber also takes a leading 0x or 0X.
// The prefix does not count toward maxDigits: "0x3BC" has three digits within a width of 4 and is
// accepted. Both parsers reject a sign, a leading blank, a non-hex character, more digits than
// maxDigits ("12345" against 4), empty text and a prefix with no digits.
TEST(HexNumber, DigitsOnlyUpToTheWidthAndAPrefixOnlyWhereTyped) {
  struct Case {
    const char* text;
    size_t maxDigits;
    std::optional<uint32_t> digits, number;
  };
  const Case cases[] = {
      {"1f", 2, 0x1F, 0x1F},
      {"FFFF", 4, 0xFFFF, 0xFFFF},
      {"12345", 4, std::nullopt, std::nullopt},
      {"0x3BC", 4, std::nullopt, 0x3BC},
      {"0X00", 2, std::nullopt, 0x00},
      {"0x", 4, std::nullopt, std::nullopt},  // a prefix without digits
      {"", 2, std::nullopt, std::nullopt},
      {"+1", 2, std::nullopt, std::nullopt},
      {"-1", 2, std::nullopt, std::nullopt},
      {" 1", 2, std::nullopt, std::nullopt},
      {"1G", 2, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHexDigits(c.text, c.maxDigits), c.digits);
    EXPECT_EQ(ParseHexNumber(c.text, c.maxDigits), c.number);
  }
}

// HexText pads with leading zeros up to the requested width but never truncates: 0xBEEF at width 2
// stays "BEEF".
TEST(HexNumber, TextPadsToTheWidthAndNeverCutsAValue) {
  struct Case {
    uint32_t value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {0x378, 1, "378"}, {0xA, 4, "000A"},     {0, 1, "0"},        {0, 2, "00"},
      {0xBEEF, 2, "BEEF"}, {0xFFFFFFFF, 1, "FFFFFFFF"}, {0x7E, 2, "7E"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexText(c.value, c.digits), c.text);
    // A width of 8 holds any uint32_t, so this round trip also shows that HexText writes no 0x
    // prefix, which ParseHexDigits would reject.
    EXPECT_EQ(ParseHexDigits(HexText(c.value, c.digits), 8), c.value);
  }
}

}  // namespace
}  // namespace zantu
