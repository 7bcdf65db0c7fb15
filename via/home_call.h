// The home call of a callsign logged with a prefix or a suffix: DL/K1ABC,
// K1ABC/P, K1ABC/MM, EA8/DL1XY/QRP.
//
// The parts between "/" that have the shape of a callsign (at least three
// characters of letters and digits, at least one of each, ending in a letter)
// are candidates, and the longest wins; of two as long, the first. So a country
// prefix (DL, KH6, VP9), a region digit (4) and a suffix (P, M, MM, AM, QRP)
// never win over the call beside it. A callsign without "/" has no home call of
// its own; neither has one without a callsign-shaped part.
#pragma once

#include <string_view>

namespace qsl {

// The home call, or empty when there is none other than the callsign itself.
std::string_view homeCallOf(std::string_view callsign);

}  // namespace qsl
