// The check of a whole store: every index file and class file read once, every
// broken invariant reported as one finding, and a summary. Read-only. It is the
// oracle of the fault tests: a store that any stop of a writer leaves behind
// passes it (what a stop may leak shows as a note, not as damage).
//
// Damage: index records out of order or duplicated, a record in the wrong index
// file for its PrefixKey, a text field's length byte over its width, a class
// letter outside A..Z, a slot negative or past the end of its class file, two
// records naming one slot, a record naming a free slot, a slot length byte over
// what its class holds, a partial record at an index file's end.
// Notes: a left-over "temp.out", "temp2.out", "data.wrk" or "qslmerge.run", an index file that
// holds no whole record (every program takes it for an empty index), a slot in use that no record
// names, a partial record at a class file's end (an append cut short by a full
// disk; the next append writes over it), and a record naming a class A slot of
// length 0 without the empty-text mark (the way a store written before the mark
// keeps an empty text).
//
// Memory: one bit per slot (which slots a record names), plus a count per 512
// slots for the rank queries of compaction; nothing else grows with the store.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/file_names.h"
#include "store/layout.h"

namespace qsl {

enum class Severity { damage, note };
enum class Problem {
  leftOverFile,
  partialRecord,
  fieldTooLong,
  outOfOrder,
  duplicated,
  wrongIndexFile,
  badClassLetter,
  slotOutsideFile,
  slotNamedTwice,
  namesFreeSlot,
  slotLengthTooLong,
  unmarkedEmptyText,
  unnamedSlot,
  emptyIndexFile,
};

struct Finding {
  Severity severity = Severity::damage;
  Problem problem = Problem::leftOverFile;
  char classLetter = 0;        // the slot concerned, where there is one
  std::int32_t slotNumber = -1;
  std::string line;            // "damage: ..." or "note: ...", without a line end
};
using FindingSink = std::function<void(const Finding&)>;

struct ClassSummary {
  bool filePresent = false;
  std::int64_t slots = 0;  // whole records of the file
  std::int64_t used = 0;   // slots that records name
  std::int64_t bytes = 0;
};

struct StoreSummary {
  std::int64_t stations = 0;  // index records
  std::int64_t indexFiles = 0;
  std::int64_t indexBytes = 0;
  ClassSummary classes[kClassCount];
};

// One bit per slot of one class: set for a slot that a record names. Ranks
// (how many bits are set before a slot) come from a count per block.
struct SlotBits {
  std::vector<std::uint64_t> words;
  std::vector<std::uint32_t> setBeforeBlock;  // filled by countSlotBits
  std::int64_t slots = 0;
};
struct NamedSlots {
  SlotBits classes[kClassCount];
};

bool isSet(const SlotBits& bits, std::int64_t slot);
void countSlotBits(SlotBits& bits);
std::int64_t setBefore(const SlotBits& bits, std::int64_t slot);         // after countSlotBits
std::int64_t nthClearSlot(const SlotBits& bits, std::int64_t n);         // after countSlotBits

struct CheckOutcome {
  StoreSummary summary;
  std::int64_t damage = 0;
  std::int64_t notes = 0;
};

// Reads the whole store, hands each finding to the sink in the order found, and
// keeps which slots records name in `named` when it is given.
CheckOutcome checkStore(const DataDir& dataDir, const FindingSink& sink, NamedSlots* named = nullptr);

// The summary alone, from file sizes and one pass over the index files.
StoreSummary storeSummary(const DataDir& dataDir);

// The summary as lines, each ending in LF.
std::string summaryText(const StoreSummary& summary);

// Bytes below 32 and from 127 up shown as \xNN, so that a damaged field
// cannot steer the sysop's terminal.
std::string shownBytes(std::string_view bytes);

}  // namespace qsl
