#include "model/result.h"

namespace zantu {

std::string ResultMessage;

}  // namespace zantu
