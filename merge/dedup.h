// The cleaning pass over "data.in" before the merge: one line left per callsign,
// the one with the latest date, and no line too short to be an update.
//
// The pass reads the whole file, drops every short line (fewer than 10
// characters) and every line dated more than a day ahead, with a console line
// naming it (store/index_merge.h), orders the rest by parsed callsign (byte order, stable:
// lines of one callsign keep their file order), and then takes each group of
// lines with one callsign:
// - the line with the latest date wins (compareDates, century window), the
//   first of them on equal dates;
// - the winner is written rebuilt from its parsed fields (empty or slashed date
//   as runDate, short date padded, empty supplier as "UNKNOWN", one trailing "|"
//   of the info removed), except that the last group, when it is a single line,
//   is written exactly as read;
// - a group without a callsign is dropped, unless it is the only group: then
//   its last line is written as read (the merge passes over it).
// A file with no line left becomes a file of one empty line.
//
// Short lines go before the ordering, so a short line of some callsign can never
// win that callsign's group and take a valid update down with it.
//
// The result goes to "data.wrk", flushed to disk; "data.in" stays as it was
// collected until the merge of "data.wrk" has finished (cleaned_merge.h). So a run
// that stops anywhere leaves the collected lines for the next run, which cleans
// them once, as a single run would: cleaning a cleaned file again would change
// it (one more trailing "|" dropped, the last line rebuilt).
#pragma once

#include "store/file_names.h"
#include "platform/text.h"

namespace qsl {

// True when "data.wrk" holds the cleaned lines of "data.in". A missing or
// unreadable "data.in" is left alone: there is nothing to clean (false).
bool dedupUpdates(const DataDir& dataDir, const DateText& runDate);

}  // namespace qsl
