// The read path of the store: DataDir, the PrefixKey rule, and the lookup of one
// callsign (binary search in its index file, then the slot its record names).
//
// A StoreReader keeps every store file it opens for the rest of the reader's run:
// index files mapped as they stood when opened, class files open. Writers only
// ever replace an index file by renaming a new one over it, so a kept index is
// always a whole, ordered file; class files are written in place and a kept one
// sees every write. Because a writer in reuse mode may hand a freed slot to
// another station once the commit freeing it is done, lookUpCallsign checks
// after reading a slot that the index name still names the file it searched; if
// not, it opens the store afresh and looks again. So does a slot past the end of
// its class file when the index has been replaced meanwhile (compaction cuts
// the class files after committing the indexes that no longer name their
// tails). A reader never writes, creates or locks anything.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "store/file_names.h"
#include "store/index_file.h"
#include "store/layout.h"
#include "platform/text.h"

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

struct StoreReader {
  DataDir dataDir;
  std::vector<IndexFile> indexes;  // a failed open is not kept: the next lookup tries again
  File classFiles[kClassCount];    // A .. Z, open once used
};

void openStoreReader(StoreReader& reader, const DataDir& dataDir);
void closeStoreReader(StoreReader& reader);

// Upper-cases the query in place, then searches data.<PrefixKey>. Looks at most
// floor(log2 n) + 1 records.
bool findIndexRecord(StoreReader& reader, Callsign& query, IndexRecord& found);

struct FetchedText {
  bool slotRead = false;     // false: letter outside A..Z, negative slot, class file not opened
  bool slotPastEnd = false;  // the class file ends before the slot: nothing read
  int readError = 0;         // the error number of a failed read (in a batch; a single fetch stops on it)
  QslText text;              // decoded for display
  // The display form without the decoder's cuts to 255 characters, only where
  // text had to be cut (empty otherwise: text is whole). wholeText gives either.
  std::string uncut;
};
inline std::string_view wholeText(const FetchedText& fetched) {
  return fetched.uncut.empty() ? fetched.text.view() : std::string_view(fetched.uncut);
}
// A slot at or past the end of its class file comes back as slotPastEnd.
FetchedText fetchQslText(StoreReader& reader, char classLetter, std::int32_t slotNumber, const Callsign& query);

struct CallsignAnswer {
  bool found = false;
  IndexRecord record;
  FetchedText fetched;
};
// The record of the (upper-cased) query and the text it names, both from one
// index file that still stood under its name after the slot was read. A slot at
// or past the end of its class file, named by an index that still stands, stops
// the program with error 100.
CallsignAnswer lookUpCallsign(StoreReader& reader, Callsign& query);

// Many callsigns at once (a log, a list): each upper-cased and looked up as
// lookUpCallsign does, with one check at the end that every index file
// searched still stands under its name, in place of one check a callsign; when
// one does not, all again. The searches go in callsign order, and a large
// batch is shared out over a few threads; the answers come back in the order
// of the queries. An answer where lookUpCallsign would
// have stopped (a slot past the end of its class file named by an index that
// still stands, a failed read) is left for the caller to stop on in its turn,
// with stopIfAnswerStops: nothing stops inside the batch but a failed search.
std::vector<CallsignAnswer> lookUpCallsigns(StoreReader& reader, std::vector<Callsign>& queries);
// The same, each answer handed to take(query's place, answer) on the thread
// that found it, while the batch runs, so that the caller keeps of it only
// what it needs. When the batch is looked up again, every query's answer is
// handed over again and the last one counts: the answers stand once the call
// returns.
using TakeAnswer = std::function<void(std::size_t query, const CallsignAnswer& answer)>;
void lookUpCallsigns(StoreReader& reader, std::vector<Callsign>& queries, const TakeAnswer& take);
// Stops the program as lookUpCallsign would have at this answer; returns when
// it would not have.
void stopIfAnswerStops(const StoreReader& reader, const CallsignAnswer& answer);

// One lookup with files of its own, opened and closed within the call; a slot
// at or past the end of its class file stops the program with error 100.
bool findIndexRecord(const DataDir& dataDir, Callsign& query, IndexRecord& found);
FetchedText fetchQslText(const DataDir& dataDir, char classLetter, std::int32_t slotNumber,
                         const Callsign& query);

}  // namespace qsl
