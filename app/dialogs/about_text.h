// SPDX-License-Identifier: GPL-2.0-or-later
// The three lines that the about box and the splash show (and a fourth that
// nothing shows) are kept scrambled in the program, so that they do not stand
// in the executable as plain text.
#pragma once

namespace zantu {

inline constexpr int kAboutTextCount = 4;
inline constexpr unsigned kAboutScrambleOffset = 119;

// ResultMessage := about text n (1..4) unscrambled; empty for any other n.
void GetAboutText(int n);

}  // namespace zantu
