// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dialogs/about_text.h"

#include <cstddef>

#include "model/result.h"
#include "zantu_version.h"

namespace zantu {

namespace {
// Each character code is stored raised by kAboutScrambleOffset (mod 256); a
// zero byte, left as it is, ends the line. The scrambling runs at compile
// time, so only the scrambled bytes reach the executable.
template <size_t N>
struct ScrambledLine {
  unsigned char bytes[N] = {};
  consteval ScrambledLine(const char (&text)[N]) {
    for (size_t i = 0; i + 1 < N; ++i)
      bytes[i] = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) + kAboutScrambleOffset);
  }
};

constexpr ScrambledLine kAboutLine1("Programmer for 8051 chips");
constexpr ScrambledLine kAboutLine2("(C) 2026 Zantu developers");
constexpr ScrambledLine kAboutLine3("GPL-2.0-or-later, no warranty");
constexpr ScrambledLine kAboutLine4("Zantu " ZANTU_VERSION " for Linux and Qt 6");

constexpr const unsigned char* kAboutLines[kAboutTextCount] = {kAboutLine1.bytes, kAboutLine2.bytes,
                                                               kAboutLine3.bytes, kAboutLine4.bytes};
}  // namespace

void GetAboutText(int n) {
  ResultMessage.clear();
  if (n < 1 || n > kAboutTextCount) return;
  for (const unsigned char* p = kAboutLines[n - 1]; *p != 0; ++p)
    ResultMessage.push_back(static_cast<char>(static_cast<unsigned char>(*p - kAboutScrambleOffset)));
}

}  // namespace zantu
