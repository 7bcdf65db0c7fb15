/*
 * Streams an index through the caller's edit into a temporary file and decides only after the last
 * record what becomes of the two. The counts gathered in the loop make that choice: both files go,
 * the temporary one goes, or it replaces the index. Reading has ended and the index is closed
 * before either name is touched.
 */
#include "store/index_rewrite.h"

#include <cstring>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/record_buffer.h"
#include "store/index_file.h"
#include "platform/stop.h"
#include "platform/sync.h"

namespace qsl {

IndexRewrite rewriteIndexFile(const DataDir& dataDir, std::string_view indexName, const RecordEdit& edit) {
  IndexRewrite outcome;
  StorePath indexPath = storePath(dataDir, indexName);
  if (indexPath.error != kNoError) stopWithRuntimeError(indexPath.error, "opening", indexName);
  IndexFile index;
  int failure = openIndexFileNamed(dataDir, indexName, IndexAccess::pass, index);
  if (failure == kFileNotFound) return outcome;
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", indexPath.path.view());

  StorePath tempPath = storePath(dataDir, kTempIndexFile);
  File temp;
  failure = createStoreFileAfresh(tempPath, temp);
  if (failure != kNoError) stopWithRuntimeError(failure, "creating", kTempIndexFile);
  RecordWriter writer;
  beginRecordWriter(writer, temp, kIndexRecordSize);
  IndexRecord record;
  while (readNextIndexRecord(index, record)) {
    ++outcome.records;
    // Compared byte for byte after the edit, so an accepted but unaltered record does not count as
    // changed.
    IndexRecord before = record;
    if (!edit(record)) {
      ++outcome.dropped;
      continue;
    }
    if (std::memcmp(&before, &record, kIndexRecordSize) != 0) ++outcome.changed;
    appendRecord(writer, &record);
  }
  closeIndexFile(index);
  // Must precede the unchanged test: with 0 records and 0 dropped both hold, and that one would
  // keep the empty index.
  if (outcome.records == outcome.dropped) {  // nothing left: no empty index stays behind
    closeFile(temp);
    removeStoreFileOrStop(tempPath);
    removeStoreFileOrStop(indexPath);
    syncDataDir(dataDir);
    outcome.removed = true;
    return outcome;
  }
  if (outcome.changed == 0 && outcome.dropped == 0) {
    closeFile(temp);
    removeStoreFileOrStop(tempPath);
    return outcome;
  }
  // Buffered records must reach the file before the sync, and the sync must precede the rename.
  flushRecords(writer);
  syncFile(temp);
  closeFile(temp);
  renameStoreFileOrStop(tempPath, indexPath);
  syncDataDir(dataDir);
  return outcome;
}

}  // namespace qsl
