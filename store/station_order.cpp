/*
 * Walks the index files in name order, gathers neighbours whose keys share a first byte, and
 * merges each such group by holding one current record per file and visiting the least. The result
 * is in order only if each file is itself in callsign order.
 */
#include "store/station_order.h"

#include <memory>
#include <vector>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "store/index_file.h"
#include "platform/stop.h"
#include "store/store_files.h"

namespace qsl {
namespace {

struct OpenIndex {
  IndexFile index;
  IndexRecord record;
  bool hasRecord = false;
};

void mergeGroup(const DataDir& dataDir, const std::vector<const IndexFileName*>& group,
                const std::function<void(const IndexRecord&)>& visit) {
  std::vector<std::unique_ptr<OpenIndex>> open;
  for (const IndexFileName* name : group) {
    auto index = std::make_unique<OpenIndex>();
    if (int failure = openIndexFileNamed(dataDir, name->name, IndexAccess::pass, index->index); failure != kNoError)
      stopWithRuntimeError(failure, "opening", shownStoreName(dataDir, name->name));
    index->hasRecord = readNextIndexRecord(index->index, index->record);
    open.push_back(std::move(index));
  }
  for (;;) {
    OpenIndex* first = nullptr;
    // The strict comparison lets the earlier file win a tie; a callsign found in two files is
    // visited twice, once from each.
    for (auto& index : open)
      if (index->hasRecord && (first == nullptr || compareTexts(index->record.callsign, first->record.callsign) < 0))
        first = index.get();
    if (first == nullptr) break;
    // The visitor sees the reader's own record, which the next line overwrites: what it wants to
    // keep it must copy.
    visit(first->record);
    first->hasRecord = readNextIndexRecord(first->index, first->record);
  }
  for (auto& index : open) closeIndexFile(index->index);
}

}  // namespace

void forEachStation(const DataDir& dataDir, const std::function<void(const IndexRecord&)>& visit) {
  StoreFiles files = findStoreFiles(dataDir);  // in byte order of name, so of key
  std::vector<const IndexFileName*> group;
  for (std::size_t i = 0; i < files.indexFiles.size(); ++i) {
    group.push_back(&files.indexFiles[i]);
    // The last file ends its group before the next key is looked at. Keys "V", "VE3", "W" give two
    // groups: the first two files together, then "W".
    bool groupEnds = i + 1 == files.indexFiles.size() || files.indexFiles[i + 1].key[0] != files.indexFiles[i].key[0];
    if (!groupEnds) continue;
    mergeGroup(dataDir, group, visit);
    group.clear();
  }
}

}  // namespace qsl
