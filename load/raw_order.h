// qslload's raw file brought into merge order: lines by callsign (byte order,
// stable), of the lines of one callsign only the one with the latest date
// (compareDates; the first of them on equal dates), lines without a callsign
// and lines dated more than a day ahead (store/index_merge.h) dropped. The raw file itself
// is never changed.
//
// A file already in order is not held in memory: it streams into the merge,
// which resolves adjacent lines of one callsign as it reads them, its lines
// parsed and encoded ahead on helper threads (update_stream.h). Only a file out
// of order is read whole and sorted, in memory up to a bound and past it in
// runs on disk inside DataDir (store/sorted_updates.h), so that memory stays
// bounded whatever the file's size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "store/index_merge.h"
#include "platform/text.h"
#include "platform/line_reader.h"
#include "store/sorted_updates.h"
#include "store/update_stream.h"

namespace qsl {

// The lines of a raw file out of order, brought into callsign order.
struct HeldRawLines {
  SortedUpdates sorted;
};

// Reads the file to its end and rewinds it: whether the callsigns of its lines
// (those that have one) never go down. Chunks of it are checked side by side.
bool rawFileIsInOrder(LineReader& reader);

// Reads the whole file into `held`: every line with a callsign and an accepted date.
void holdInMergeOrder(LineReader& reader, const DataDir& dataDir, const DateText& runDate, HeldRawLines& held);

// The merge's source for the raw file: streamed when in order, else sorted.
UpdateSource rawUpdateSource(LineReader& reader, const DataDir& dataDir, const DateText& runDate, HeldRawLines& held,
                             UpdateStream& stream);
// Run files the sorting made removed.
void endRawUpdates(HeldRawLines& held);

}  // namespace qsl
