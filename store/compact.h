// Compaction: the class files rebuilt without free slots, the index files
// rewritten to match. Safe to stop at any moment, a kill included, and a rerun
// finishes the job:
//   1. the live texts past the live count of their class are copied into the
//      free slots below it (slots no record names: nobody sees them), and the
//      class files go to the disk;
//   2. each index file naming a moved text is committed anew by rename
//      (index_rewrite.h): it names the copy from then on;
//   3. the class files are cut to their live count, last.
// Every moment in between, each record names a slot holding its own text. A
// damaged store (check.h) is refused, changing nothing.
#pragma once

#include <cstdint>

#include "store/check.h"
#include "store/file_names.h"
#include "store/layout.h"

namespace qsl {

struct CompactOutcome {
  CheckOutcome check;  // of the store before
  bool refused = false;
  std::int64_t slotsBefore[kClassCount] = {};
  std::int64_t slotsAfter[kClassCount] = {};
  std::int64_t moved[kClassCount] = {};
  std::int64_t indexFilesRewritten = 0;
};

// Damage findings of the check before go to the sink.
CompactOutcome compactStore(const DataDir& dataDir, const FindingSink& damage);

}  // namespace qsl
