// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/result.h"

namespace zantu {

std::string ResultMessage;

}  // namespace zantu
