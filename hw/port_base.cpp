// SPDX-License-Identifier: GPL-2.0-or-later
#include "hw/port.h"

namespace zantu {

uint16_t PortBase = kLpt1Base;

}  // namespace zantu
