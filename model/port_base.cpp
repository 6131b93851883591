// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/port_base.h"

namespace zantu {

uint16_t PortBase = kLpt1Base;

}  // namespace zantu
