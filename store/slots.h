// Slot allocation: puts the encoded text of an applied update into the smallest
// size class that holds it, and frees the slot of a text that an update
// replaces. The only code that writes SlotRecords.
//
// A SlotStore serves one whole merge (all its runs). Each class file is opened
// at its first use and stays open; new records are appended through a buffer.
// syncSlotStore puts every record written so far on disk (flush and fsync of the
// files written since the last sync): the merge calls it before it commits an
// index file, so that every text an index record names is on disk first.
//
// Freeing is only remembered: the free record reaches the file after the commit
// that drops the index record naming the slot (writeFreedSlots, or
// writeSetAsideSlots once that commit is on disk), so that a stop in between
// never leaves a committed index naming a freed slot. A kill between the commit
// and the free record leaves the slot holding its old text, named by no index:
// space lost to the reuse mode, never a wrong answer.
//
// The free-slot reuse mode scans each class file once, at its first use, and
// keeps its free slots in memory, lowest first: it hands out the slots that were
// free on disk when the writer began, as a record-by-record scan from record 0
// would, but never a slot freed by this writer. Until the writer ends, a reader
// may still hold an index record it read before the commit that dropped it and
// go on to read that slot: it must find the old text (or, once the free record
// is written, an empty one), never another station's. The next writer finds the
// slot free. A stored empty text (length 0 with the mark of layout.h) is not
// free; only isFreeSlot records are.
//
// Failures: the first open of a class file by storeQslText that the system
// refuses (5), cannot read (100) or has no room for (101) is a storage failure,
// handed to the program's report (merge_report.h), which shows it and ends the
// program with that code; every other failure stops with the run-time error
// report.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "store/file_names.h"
#include "store/layout.h"
#include "store/merge_report.h"
#include "platform/text.h"

namespace qsl {

enum class StoreMode {
  appendOnly,     // a new text always goes to a new record at the end
  freeSlotReuse,  // the lowest free slot of its class, else a new record at the end
};

struct StoredSlot {
  char classLetter = 'A';
  std::int32_t slotNumber = 0;
};

// One class file as a SlotStore holds it.
struct ClassFile {
  File file;                             // open once used
  std::int64_t recordsOnDisk = 0;        // whole records before pendingAppends
  std::string pendingAppends;            // appended records not yet written
  std::vector<std::int32_t> heldSlots;   // reuse mode: slots on disk given new texts, not yet written
  std::string heldTexts;                 // their records, in the same order
  bool written = false;                  // written since the last sync
  std::set<std::int32_t> freeSlots;      // reuse mode: the free slots on disk at first use, lowest first
  std::vector<std::int32_t> freedSlots;  // freed since the last commit, to write then
};

struct SlotStore {
  DataDir dataDir;
  StoreMode mode = StoreMode::appendOnly;
  bool holdWrites = false;  // no text reaches a file before the next flush
  MergeReport* report = nullptr;  // where a storage failure goes
  ClassFile classes[kClassCount];  // A .. Z
};

void beginSlotStore(SlotStore& store, const DataDir& dataDir, StoreMode mode, MergeReport* report = nullptr);

// Encodes text in place (the caller then holds the encoded form), writes it to
// its class and returns the class and slot.
StoredSlot storeQslText(SlotStore& store, const Callsign& callsign, QslText& text);
// The same for a text already encoded (encodeQslText with its callsign).
StoredSlot storeEncodedQslText(SlotStore& store, const QslText& encoded);

// Frees the slot an index record names. A letter outside A..Z, a negative slot
// and a slot at or past the end of its class file name no text: nothing changes.
void freeSlot(SlotStore& store, char classLetter, std::int32_t slotNumber);

// New texts are kept in memory until they are flushed: a writer that stores the
// texts of a run while the commit before it is still on its way, and that may
// yet drop that run, writes nothing of it before that commit has held. Reused
// slots are always written at the flush, in slot order.
void holdSlotWrites(SlotStore& store, bool hold);
std::size_t slotBytesHeld(const SlotStore& store);

// Every record written so far on disk: buffers written, written files fsynced.
void syncSlotStore(SlotStore& store);
// The buffers written; the files written since the last sync added to toSync,
// for the caller to put on disk together with its own.
void flushSlotStore(SlotStore& store, std::vector<File*>& toSync);

// After a commit: writes the free records of the slots freed before it.
void writeFreedSlots(SlotStore& store);

// The slots freed before a commit, set aside at it, for a caller whose commit is
// on disk only some time later: their free records are written then, never
// before, and slots freed in the meantime wait for their own commit.
struct SetAsideSlots {
  std::vector<std::pair<int, std::int32_t>> slots;  // class index (A = 0), slot
};
void setAsideFreedSlots(SlotStore& store, SetAsideSlots& into);
void writeSetAsideSlots(SlotStore& store, SetAsideSlots& slots);  // and empties the list

// writeFreedSlots, syncSlotStore, then every class file closed.
void endSlotStore(SlotStore& store);

}  // namespace qsl
