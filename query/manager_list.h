// The answer to "which stations does this manager handle" (orbeldx --manager,
// qslgate --manager): an empty line, the banner, an empty line, one line per
// station (callsign, date, the route's first line), sorted by callsign, then
// the count. A limit shows only the first stations, and the count says so.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/answer.h"
#include "store/file_names.h"

namespace qsl {

constexpr std::size_t kNoStationLimit = 0;

void reportManagedStations(const DataDir& dataDir, std::string_view banner, std::string_view managerArgument,
                           std::size_t stationLimit, AnswerLineEnds lineEnds);

// orbeldx --brief --manager: the station lines alone, their fields separated by
// tabs (callsign, date, the route's first line); no banner, no count.
void reportManagedStationsBriefly(const DataDir& dataDir, std::string_view managerArgument);

}  // namespace qsl
