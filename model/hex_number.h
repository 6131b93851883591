// SPDX-License-Identifier: GPL-2.0-or-later
// The one hexadecimal number parser: HEX file fields and the command line's
// hexadecimal values read digits the same way.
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

// The low eight bits of `byte` as two upper-case digits, appended to `out`.
void AppendHexByte(std::string& out, unsigned byte);

}  // namespace zantu
