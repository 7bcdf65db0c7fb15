// One index file as a reader holds it: the one way the suite reads an index
// ("data." + PrefixKey) — lookups, the manager search, the check, the store's
// order for the dump, the rewrite of qslstore's commands and the index merge.
//
// An index is opened by its PrefixKey (or by its own name, from a listing)
// through openStoreFile: never through a symlink, only a regular file. The open
// returns its failure: one that isNotThere is no index (not found; an empty one
// to a writer), any other is for the caller to stop on (stopOnIndexOpenFailure,
// naming the file), before anything depends on it. Its whole records are those
// the file had when opened; a partial record at its end is never read.
//
// Three ways to read it: from record 0 to the last in large blocks (a pass),
// mapped when the system can and else one record at a time from the file (a
// lookup's binary search), or mapped and else all records read into memory (a
// scan). A reader that keeps an index while a writer may rename a new one into
// its place asks indexStillStands before it trusts a text that a record named.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/record_buffer.h"
#include "store/file_names.h"
#include "store/layout.h"

namespace qsl {

enum class IndexAccess {
  pass,      // readNextIndexRecord, from record 0
  search,    // indexRecordAt: mapped, else each record read when asked for
  inMemory,  // indexRecords: mapped, else all records read at the open
};

struct IndexFile {
  PrefixKey key;
  StorePath name;
  File file;
  IndexAccess access = IndexAccess::pass;
  std::int64_t recordCount = 0;   // whole records when opened; readers never grow it
  const char* mapped = nullptr;   // the whole records, or null
  std::vector<IndexRecord> read;  // inMemory: the records when they could not be mapped
  RecordReader pass;              // pass: the records in blocks

  IndexFile() = default;
  IndexFile(IndexFile&& other) noexcept;
  IndexFile& operator=(IndexFile&& other) noexcept;
  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile();  // unmapped and closed
};

// 0 when open; otherwise the open's error number, the index left closed.
int openIndexFile(const DataDir& dataDir, const PrefixKey& key, IndexAccess access, IndexFile& index);
int openIndexFileNamed(const DataDir& dataDir, std::string_view ownName, IndexAccess access, IndexFile& index);
// An index file under a name of its own (a DOS store's "DATA.K" being brought in).
int openIndexFileAt(const StorePath& name, IndexAccess access, IndexFile& index);
// The run-time error report for a failed open, naming the index file.
[[noreturn]] void stopOnIndexOpenFailure(const IndexFile& index, int failure);

// pass: the next record; false after the last.
bool readNextIndexRecord(IndexFile& index, IndexRecord& into);
// search or inMemory: record `number` (below recordCount), in place or read
// into `scratch` (a failed read stops the program with the run-time error report).
const IndexRecord& indexRecordAt(IndexFile& index, std::int64_t number, IndexRecord& scratch);
// inMemory: all the records.
const IndexRecord* indexRecords(const IndexFile& index);

// Whether the index's name still names the file that was opened.
bool indexStillStands(const IndexFile& index);
void closeIndexFile(IndexFile& index);

}  // namespace qsl
