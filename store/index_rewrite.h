// An index file rewritten whole, the way the merge commits one: its records,
// each edited or dropped, into "temp.out"; "temp.out" on disk; then renamed
// over the index file and the folder synced. A reader sees the old file or the
// new one, never a part; a stop before the rename leaves the old one in place
// (and a "temp.out" that the next writer overwrites).
//
// An index left without a record is removed instead (and the folder synced):
// an empty index file is of no use and would only stand in the way.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "store/file_names.h"
#include "store/layout.h"

namespace qsl {

// Edits a record in place; false drops it.
using RecordEdit = std::function<bool(IndexRecord&)>;

struct IndexRewrite {
  std::int64_t records = 0;  // records of the old file
  std::int64_t changed = 0;
  std::int64_t dropped = 0;
  bool removed = false;  // no record left: the index file is gone
};

// Nothing is renamed when no record changes: "temp.out" is removed and the
// index file stays as it was, unless it holds no whole record (then it is
// removed). A missing index file is left missing.
IndexRewrite rewriteIndexFile(const DataDir& dataDir, std::string_view indexName, const RecordEdit& edit);

}  // namespace qsl
