// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/hex_number.h"

#include <charconv>

namespace zantu {

// Rejects an empty text, a text longer than maxDigits, and maxDigits above 8, since eight digits
// already fill 32 bits. With base 16, from_chars takes neither a sign nor "0x" here. The check
// stop != end catches a stray character, so "1G" stops at G and gives nullopt.
std::optional<uint32_t> ParseHexDigits(std::string_view text, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits || maxDigits > 8) return std::nullopt;
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, 16);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<uint32_t> ParseHexNumber(std::string_view text, size_t maxDigits) {
  // The prefix is removed only when something follows it, so "0x" alone fails at its 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  return ParseHexDigits(text, maxDigits);
}

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}  // namespace

// Builds the text from the lowest digit up by inserting at the front. The do-while makes a value
// of 0 give "0" even when digits is 0.
std::string HexText(uint32_t value, int digits) {
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0 || static_cast<int>(text.size()) < digits);
  return text;
}

// Masks each nibble, so 0x1AB appends "AB".
void AppendHexByte(std::string& out, unsigned byte) {
  out += kDigits[(byte >> 4) & 0xF];
  out += kDigits[byte & 0xF];
}

}  // namespace zantu
