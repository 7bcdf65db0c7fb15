// The cleaning pass over "data.in" before the merge: one line left per callsign,
// the one with the latest date, and no line too short to be an update.
//
// The pass reads the whole file, drops every short line (fewer than 10
// characters), orders the rest by parsed callsign (byte order, stable: lines of
// one callsign keep their file order), and then takes each group of lines with
// one callsign:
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
// The result goes to "data.wrk", which is flushed to disk and then renamed over
// "data.in": at every moment one of the two holds the updates whole.
#pragma once

#include "store/file_names.h"
#include "store/text.h"

namespace qsl {

// A missing or unreadable "data.in" is left alone: there is nothing to clean.
void dedupUpdates(const DataDir& dataDir, const DateText& runDate);

}  // namespace qsl
