// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace zantu {

// Outcome of the last operation that reports one: exactly "OK" on success,
// otherwise a readable report whose lines are separated by a single '\r'.
// Set by the HEX reader and writer, the device dispatchers, the signature
// sequences and the about texts.
extern std::string ResultMessage;

inline constexpr const char* kResultOk = "OK";

}  // namespace zantu
