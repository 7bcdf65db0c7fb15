// The merge of the cleaned updates into the store, as one step of a qslmerge
// run: the lines of "data.wrk" (dedup.h) merged from the first line with a
// callsign on, every applied line logged to "data.new" (created when missing),
// then "data.in" and "data.wrk" deleted, and the count of new or updated
// records shown after an empty line.
//
// A "data.wrk" without any line with a callsign touches no store file and no
// "data.new", and both files are deleted with a count of 0. The lines an index
// file's run applied reach "data.new" in that index file's commit, on disk
// before the index is renamed into place: an update is never in the store
// without being in the log, and a stop before the commit logs nothing of the
// run, so the rerun that applies it logs it once. "data.in" goes only after the
// last commit, so every stop leaves its lines for the rerun.
#pragma once

#include "store/file_names.h"
#include "store/slots.h"
#include "platform/text.h"

namespace qsl {

void mergeIncomingUpdates(const DataDir& dataDir, const DateText& runDate, StoreMode storeMode);

}  // namespace qsl
