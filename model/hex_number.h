// SPDX-License-Identifier: GPL-2.0-or-later
// The one hexadecimal number parser and formatter: HEX file fields, the
// command line's values, messages and dialogs read and write digits the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zantu {

// 1 to maxDigits hexadecimal digits (either case) and nothing else; nullopt
// for an empty text, a longer one, a sign, blanks or any other character.
std::optional<uint32_t> ParseHexDigits(std::string_view text, size_t maxDigits);

// The same after an optional "0x" or "0X", as a user types a number.
std::optional<uint32_t> ParseHexNumber(std::string_view text, size_t maxDigits);

// `value` in upper-case digits, at least `digits` of them (leading zeros):
// HexText(0x378, 1) is "378", HexText(0xA, 4) is "000A".
std::string HexText(uint32_t value, int digits);

// The low eight bits of `byte` as two upper-case digits, appended to `out`.
void AppendHexByte(std::string& out, unsigned byte);

}  // namespace zantu
