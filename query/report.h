// The answer block of one callsign, shared by orbeldx and qslgate: an empty line,
// the banner, an empty line, then either the five lines of a found record or
// the one " not found." line. Every line ends with CR LF.
#pragma once

#include <string_view>

#include "store/lookup.h"

namespace qsl {

void reportCallsign(StoreReader& reader, std::string_view banner, std::string_view argument);

// The usage screen: banner, empty line, "Usage:  " + name + tail, empty line.
void printUsageScreen(std::string_view banner, std::string_view programPath, std::string_view usageTail);

}  // namespace qsl
