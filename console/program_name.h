// The program's own name for its usage line: argument 0 without its directory
// (up to the last "/" or "\") and without its extension (from the first ".").
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace qsl {

Text<255> programBaseName(std::string_view programPath);

// A program's usage line (console/messages.h) with "{program}" filled by its
// programBaseName.
std::string usageLine(std::string_view programPath, std::string_view usage);

}  // namespace qsl
