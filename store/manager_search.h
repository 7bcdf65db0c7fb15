// The stations whose stored route names a given manager: "VIA" as a word, one
// or more blanks, then the manager's callsign as a word (not followed by a
// letter, a digit or "/"), in the route as the codec decodes it, so whether it
// was stored as "v" + call, "qv" + call or with the station's own call encoded
// inside it.
//
// A full scan in a single pass: every index file of DataDir read once from
// start to end, then each class file read once in the order of its slots,
// only the slots that a record names. Free and stale slots are not looked at.
// The class files' reading is shared out over a few threads, each taking the
// next stretch of slots of one class; what they find is merged in class and
// slot order, then sorted, as one thread's scan would give it.
// When a writer has put a new index file in the place of one the scan read,
// a slot may hold another station's text by then: the scan runs again.
#pragma once

#include <string_view>
#include <vector>

#include "store/file_names.h"
#include "platform/text.h"

namespace qsl {

struct ManagedStation {
  Callsign callsign;  // as stored, cut at a NUL as lookups cut it
  DateText date;
  QslText firstLine;  // of the decoded route
};

// Sorted by callsign in byte order. A record whose slot lies past the end of
// its class file stops the program with run-time error 100, as its lookup
// would; one whose class file cannot be opened is passed over.
std::vector<ManagedStation> findStationsManagedBy(const DataDir& dataDir, const Callsign& manager);

// The rule on one decoded route (its lines separated by "|").
bool routeNamesManager(std::string_view decodedRoute, std::string_view manager);

}  // namespace qsl
