#include "store/manager_search.h"

#include <algorithm>
#include <cstring>

#include "platform/directory.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "store/codec.h"
#include "store/layout.h"
#include "store/lookup.h"
#include "store/store_files.h"

namespace qsl {
namespace {

constexpr std::string_view kViaWord = "VIA";
constexpr std::size_t kClassReadChunk = 1 << 20;

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

struct ReadIndex {
  StorePath name;
  File file;
};

// Its records appended; the file stays open, for the check that it still
// stands under its name once the texts have been read.
void readIndexFile(const DataDir& dataDir, const PrefixKey& key, std::vector<IndexRecord>& records,
                   std::vector<ReadIndex>& read) {
  ReadIndex index{indexFilePath(dataDir, key), {}};
  if (index.name.error != kNoError || openForReading(index.name.path.view(), index.file) != kNoError)
    return;  // as a lookup: not found
  std::int64_t count = index.file.sizeWhenOpened / static_cast<std::int64_t>(kIndexRecordSize);
  std::size_t first = records.size();
  records.resize(first + static_cast<std::size_t>(count));
  readBytesAt(index.file, 0, records.data() + first, static_cast<std::size_t>(count) * kIndexRecordSize);
  read.push_back(std::move(index));
}

// False when a writer has put a new index in the place of one that was read:
// a slot named by the old one may hold another station's text by now.
bool closeIndexesStillNamed(std::vector<ReadIndex>& read) {
  bool allStand = true;
  for (ReadIndex& index : read) {
    if (!pathStillNames(index.name.path.view(), index.file)) allStand = false;
    closeFile(index.file);
  }
  return allStand;
}

// A route that cannot hold "VIA" once decoded: no code v, no V written out, and
// no V that the station's own callsign could bring in. A callsign with a
// lower-case letter makes codes of its own: such texts are always decoded.
bool cannotNameAnyManager(std::string_view encoded, std::string_view callsign) {
  if (encoded.find_first_of("vV") != std::string_view::npos) return false;
  if (encoded.find('c') == std::string_view::npos) return true;
  for (char c : callsign)
    if (c == 'V' || (c >= 'a' && c <= 'z')) return false;
  return true;
}

struct SlotVisit {
  std::int32_t slot;
  std::uint32_t record;
};

void visitClass(const DataDir& dataDir, const SizeClass& sizeClass, std::vector<SlotVisit>& visits,
                const std::vector<IndexRecord>& records, const Callsign& manager,
                std::vector<ManagedStation>& found) {
  if (visits.empty()) return;
  std::sort(visits.begin(), visits.end(),
            [](const SlotVisit& a, const SlotVisit& b) { return a.slot < b.slot; });
  StorePath name = storePath(dataDir, classFileName(sizeClass).view());
  File classFile;
  if (name.error != kNoError || openForReading(name.path.view(), classFile) != kNoError) return;  // unreadable
  const std::int64_t size = static_cast<std::int64_t>(sizeClass.recordSize);
  const std::int64_t slotsInFile = classFile.sizeWhenOpened / size;
  const std::int64_t chunkSlots = std::max<std::int64_t>(1, kClassReadChunk / sizeClass.recordSize);
  std::vector<char> chunk;
  std::int64_t chunkFirst = 0, chunkCount = 0;
  SlotRecord slot;
  for (const SlotVisit& visit : visits) {
    if (visit.slot >= slotsInFile) readRecord(classFile, visit.slot, sizeClass.recordSize, slot.bytes);  // stops: 100
    if (visit.slot < chunkFirst || visit.slot >= chunkFirst + chunkCount) {
      chunkFirst = visit.slot;
      chunkCount = std::min(chunkSlots, slotsInFile - chunkFirst);
      chunk.resize(static_cast<std::size_t>(chunkCount * size));
      readBytesAt(classFile, chunkFirst * size, chunk.data(), chunk.size());
    }
    std::memcpy(slot.bytes, chunk.data() + (visit.slot - chunkFirst) * size, sizeClass.recordSize);
    QslText text = slotText(slot, sizeClass);
    const IndexRecord& record = records[visit.record];
    Callsign callsign = trimKey(record.callsign);
    if (cannotNameAnyManager(text.view(), callsign.view())) continue;
    decodeQslText(text, callsign);
    if (!routeNamesManager(text.view(), manager.view())) continue;
    ManagedStation station{callsign, record.date, text};
    station.firstLine.cutTo(text.view().find('|'));
    found.push_back(station);
  }
  closeFile(classFile);
}

}  // namespace

bool routeNamesManager(std::string_view route, std::string_view manager) {
  if (manager.empty()) return false;
  for (std::size_t at = route.find(kViaWord); at != std::string_view::npos; at = route.find(kViaWord, at + 1)) {
    if (at > 0 && isLetterOrDigit(route[at - 1])) continue;
    std::size_t call = at + kViaWord.size();
    if (call >= route.size() || route[call] != ' ') continue;
    while (call < route.size() && route[call] == ' ') ++call;
    if (route.substr(call, manager.size()) != manager) continue;
    std::size_t after = call + manager.size();
    if (after == route.size() || (!isLetterOrDigit(route[after]) && route[after] != '/')) return true;
  }
  return false;
}

namespace {

std::vector<ManagedStation> scanOnce(const DataDir& dataDir, const Callsign& manager, bool& indexesStood) {
  int error = kNoError;
  std::vector<std::string> names = directoryEntries(dataDir.view(), error);
  if (error != kNoError) stopWithRuntimeError(error, "reading the directory", dataDir.empty() ? "." : dataDir.view());
  std::vector<IndexRecord> records;
  std::vector<ReadIndex> read;
  for (const std::string& name : names) {
    if (std::optional<PrefixKey> key = indexFileKey(name)) readIndexFile(dataDir, *key, records, read);
  }
  std::vector<SlotVisit> visits[kClassCount];
  for (std::size_t k = 0; k < records.size(); ++k) {
    std::optional<SizeClass> sizeClass = sizeClassOfLetter(records[k].classLetter);
    std::int32_t slot = slotNumberOf(records[k]);
    if (sizeClass && slot >= 0)
      visits[sizeClass->letter - 'A'].push_back({slot, static_cast<std::uint32_t>(k)});
  }
  std::vector<ManagedStation> found;
  for (int letter = 0; letter < kClassCount; ++letter)
    visitClass(dataDir, *sizeClassOfLetter(static_cast<char>('A' + letter)), visits[letter], records, manager, found);
  indexesStood = closeIndexesStillNamed(read);
  return found;
}

}  // namespace

std::vector<ManagedStation> findStationsManagedBy(const DataDir& dataDir, const Callsign& manager) {
  bool indexesStood = false;
  std::vector<ManagedStation> found;
  while (!indexesStood) found = scanOnce(dataDir, manager, indexesStood);
  std::sort(found.begin(), found.end(), [](const ManagedStation& a, const ManagedStation& b) {
    return compareTexts(a.callsign, b.callsign) < 0;
  });
  return found;
}

}  // namespace qsl
