// Stations taken out of the store: their index records go and their slots
// become free. Each index file concerned is rewritten once (index_rewrite.h);
// the slots of its dropped records are freed only after that commit
// (slots.h: freeSlot, then writeFreedSlots), so no reader and no stop ever
// sees an index record naming a slot that is free or holds another's text.
#pragma once

#include <vector>

#include "store/file_names.h"
#include "platform/text.h"

namespace qsl {

// Removes the stations whose callsign is exactly one of these; for each, whether
// it was there.
std::vector<bool> deleteStations(const DataDir& dataDir, const std::vector<Callsign>& callsigns);

}  // namespace qsl
