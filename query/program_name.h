// The program's own name for its usage line: argument 0 without its directory
// (up to the last "/" or "\") and without its extension (from the first ".").
#pragma once

#include <string_view>

#include "store/text.h"

namespace qsl {

Text<255> programBaseName(std::string_view programPath);

}  // namespace qsl
