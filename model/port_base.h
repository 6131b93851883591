// SPDX-License-Identifier: GPL-2.0-or-later
// Which printer port the board hangs on: part of the data model, kept in the
// settings file; the hardware link reaches the port it names.
#pragma once

#include <cstdint>

namespace zantu {

extern uint16_t PortBase;  // I/O base of the printer port; 0 = simulated board

inline constexpr uint16_t kLpt1Base = 0x378;
inline constexpr uint16_t kLpt2Base = 0x278;
inline constexpr uint16_t kLpt3Base = 0x3BC;
inline constexpr uint16_t kSimulatedPortBase = 0;

}  // namespace zantu
