// Messages of the programs whose standard output carries data: one line each on
// standard error, written at once (unbuffered), so that they never mix into the
// data and are not lost when the program stops.
#pragma once

#include <string_view>

namespace qsl {

void errorLine(std::string_view line);  // line + LF on standard error

}  // namespace qsl
