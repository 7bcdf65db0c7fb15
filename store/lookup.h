// The read path of the store: DataDir, the PrefixKey rule, and the lookup of one
// callsign (binary search in its index file, then the slot its record names).
// Every lookup opens and closes its files anew; nothing is cached.
#pragma once

#include "store/file_names.h"
#include "store/layout.h"
#include "store/text.h"

namespace qsl {

// ORBELDX as it stands, with "/" appended when it is not empty and does not end
// in one; empty when unset. A value too long for a DataDir stops the program
// with run-time error 3 (a cut one would name another directory).
DataDir readDataDir();

// The first three characters when the callsign begins VA, VE, VO or VY (the whole
// callsign when shorter), otherwise the first character; empty for empty.
PrefixKey prefixKeyFor(const Callsign& callsign);

// The text cut before its first NUL.
Callsign trimKey(const Callsign& text);

// Upper-cases the query in place, then searches data.<PrefixKey>. Reads at most
// floor(log2 n) + 1 records, each with one positioned read.
bool findIndexRecord(const DataDir& dataDir, Callsign& query, IndexRecord& found);

struct FetchedText {
  bool slotRead = false;  // false: letter outside A..Z, negative slot, class file not opened
  QslText text;           // decoded for display
};
// A slot at or past the end of its class file stops the program with error 100.
FetchedText fetchQslText(const DataDir& dataDir, char classLetter, std::int32_t slotNumber,
                         const Callsign& query);

}  // namespace qsl
