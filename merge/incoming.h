// The merge of "data.in" into the store, as one step of a qslmerge run: the
// cleaned updates merged from the first line with a callsign on, every applied
// line logged to "data.new" (created when missing), "data.in" deleted, and the
// count of new or updated records shown after an empty line.
//
// Without a "data.in" nothing happens and nothing is shown. A "data.in" without
// any line with a callsign touches no store file and no "data.new", and is
// deleted with a count of 0. "data.new" is on disk before each index file is
// committed (the merge's commit), and again before "data.in" is deleted, so an
// update is never in the store without being in the log.
#pragma once

#include "store/file_names.h"
#include "store/slots.h"
#include "store/text.h"

namespace qsl {

void mergeIncomingUpdates(const DataDir& dataDir, const DateText& runDate, StoreMode storeMode);

}  // namespace qsl
