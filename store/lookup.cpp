#include "store/lookup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/environment.h"
#include "platform/error_numbers.h"
#include "platform/parallel.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "platform/folder.h"
#include "store/codec.h"

namespace qsl {
namespace {

constexpr std::ptrdiff_t kNoIndex = -1;

// Where the key's kept index stands in reader.indexes, opened at its first use;
// kNoIndex when there is none. Any other failure to open it stops the program.
std::ptrdiff_t keptIndexAt(StoreReader& reader, const PrefixKey& key) {
  for (std::size_t at = 0; at < reader.indexes.size(); ++at)
    if (reader.indexes[at].key == key) return static_cast<std::ptrdiff_t>(at);
  IndexFile index;
  int failure = openIndexFile(reader.dataDir, key, IndexAccess::search, index);
  if (isNotThere(failure)) return kNoIndex;
  if (failure != kNoError) stopOnIndexOpenFailure(index, failure);
  reader.indexes.push_back(std::move(index));
  return static_cast<std::ptrdiff_t>(reader.indexes.size() - 1);
}

IndexFile* keptIndexFor(StoreReader& reader, const PrefixKey& key) {
  std::ptrdiff_t at = keptIndexAt(reader, key);
  return at == kNoIndex ? nullptr : &reader.indexes[static_cast<std::size_t>(at)];
}

// The class file of the letter, opened at its first use; null when there is
// none. Any other failure to open it stops the program.
File* keptClassFile(StoreReader& reader, const SizeClass& sizeClass) {
  File& classFile = reader.classFiles[sizeClass.letter - 'A'];
  if (!isOpen(classFile)) {
    int failure = openStoreFile(storePath(reader.dataDir, classFileName(sizeClass).view()), Access::read, classFile);
    if (isNotThere(failure)) return nullptr;
    if (failure != kNoError) stopWithRuntimeError(failure, "opening", classFile.name);
  }
  return &classFile;
}

// The slot's text from an open class file; opens nothing and never stops.
FetchedText readSlotText(const File& classFile, const SizeClass& sizeClass, std::int32_t slotNumber,
                         const Callsign& query) {
  FetchedText fetched;
  SlotRecord slot;
  std::int64_t offset = static_cast<std::int64_t>(slotNumber) * static_cast<std::int64_t>(sizeClass.recordSize);
  std::size_t done = 0;
  fetched.readError = readBytesAtReporting(classFile, offset, slot.bytes, sizeClass.recordSize, done);
  if (fetched.readError != kNoError) return fetched;
  if (done != sizeClass.recordSize) {
    fetched.slotPastEnd = true;
    return fetched;
  }
  fetched.slotRead = true;
  fetched.text = slotText(slot, sizeClass);
  decodeQslTextForDisplay(fetched.text, query);
  // Decoding only lengthens a text: one that was cut fills the whole QslText.
  if (fetched.text.size() == QslText::capacity)
    fetched.uncut = decodeQslTextForDisplayUncut(slotTextView(reinterpret_cast<const char*>(slot.bytes), sizeClass), query);
  return fetched;
}

// The callsign of a record as the search compares it: cut before its first NUL.
std::string_view keyOf(const IndexRecord& record) {
  std::string_view key = record.callsign.view();
  return key.substr(0, key.find('\0'));
}

bool searchIndex(IndexFile& index, const Callsign& query, IndexRecord& found) {
  std::int64_t lo = 0, hi = index.recordCount - 1;
  IndexRecord read;
  while (lo <= hi) {
    std::int64_t mid = (lo + hi) / 2;
    const IndexRecord* record = &indexRecordAt(index, mid, read);
    int order = compareBytes(query.view(), keyOf(*record));
    if (order < 0) hi = mid - 1;
    else if (order > 0) lo = mid + 1;
    else {
      found = *record;
      return true;
    }
  }
  return false;
}

}  // namespace

DataDir readDataDir() {
  std::string_view value = environmentValue(kDataDirVariable).value_or("");
  bool needsSlash = !value.empty() && value.back() != '/';
  if (value.size() + (needsSlash ? 1 : 0) > Text<255>::capacity)
    stopWithRuntimeError(kPathNotFound, "reading", kDataDirVariable);
  std::string path(value);
  if (needsSlash) path.push_back('/');
  return DataDir(path);
}

PrefixKey prefixKeyFor(const Callsign& callsign) {
  std::string_view c = callsign.view();
  if (c.size() >= 2 && c[0] == 'V' && (c[1] == 'A' || c[1] == 'E' || c[1] == 'O' || c[1] == 'Y'))
    return PrefixKey(c.substr(0, 3));
  return PrefixKey(c.substr(0, 1));
}

Callsign trimKey(const Callsign& text) {
  std::string_view v = text.view();
  return Callsign(v.substr(0, v.find('\0')));
}

void openStoreReader(StoreReader& reader, const DataDir& dataDir) {
  reader.dataDir = dataDir;
  reader.indexes.clear();
}

void closeStoreReader(StoreReader& reader) {
  for (IndexFile& index : reader.indexes) closeIndexFile(index);
  reader.indexes.clear();
  for (File& classFile : reader.classFiles)
    if (isOpen(classFile)) closeFile(classFile);
}

bool findIndexRecord(StoreReader& reader, Callsign& query, IndexRecord& found) {
  upperCaseInPlace(query);
  IndexFile* index = keptIndexFor(reader, prefixKeyFor(query));
  return index != nullptr && searchIndex(*index, query, found);
}

FetchedText fetchQslText(StoreReader& reader, char classLetter, std::int32_t slotNumber, const Callsign& query) {
  std::optional<SizeClass> sizeClass = sizeClassOfLetter(classLetter);
  if (!sizeClass || slotNumber < 0) return FetchedText();
  File* classFile = keptClassFile(reader, *sizeClass);
  if (classFile == nullptr) return FetchedText();
  FetchedText fetched = readSlotText(*classFile, *sizeClass, slotNumber, query);
  if (fetched.readError != kNoError) stopWithRuntimeError(fetched.readError, "reading", classFile->name);
  return fetched;
}

namespace {

[[noreturn]] void stopAtSlotPastEnd(const StoreReader& reader, char classLetter) {
  stopWithRuntimeError(kReadError, "reading", reader.classFiles[classLetter - 'A'].name);
}

}  // namespace

CallsignAnswer lookUpCallsign(StoreReader& reader, Callsign& query) {
  for (;;) {
    CallsignAnswer answer;
    answer.found = findIndexRecord(reader, query, answer.record);
    if (!answer.found) return answer;
    answer.fetched = fetchQslText(reader, answer.record.classLetter, slotNumberOf(answer.record), query);
    const IndexFile* searched = keptIndexFor(reader, prefixKeyFor(query));
    if (indexStillStands(*searched)) {
      if (answer.fetched.slotPastEnd) stopAtSlotPastEnd(reader, answer.record.classLetter);
      return answer;
    }
    // A writer has committed a new index since: the slot may be another station's now.
    DataDir dataDir = reader.dataDir;
    closeStoreReader(reader);
    openStoreReader(reader, dataDir);
  }
}

void stopIfAnswerStops(const StoreReader& reader, const CallsignAnswer& answer) {
  const char letter = answer.record.classLetter;
  if (answer.fetched.readError != kNoError)
    stopWithRuntimeError(answer.fetched.readError, "reading", reader.classFiles[letter - 'A'].name);
  if (answer.fetched.slotPastEnd) stopAtSlotPastEnd(reader, letter);
}

namespace {

// A share of a batch: a thread of its own pays for itself from about this
// many lookups on (its start costs some tens of microseconds, a lookup a few);
// beyond eight threads the gain is small, on a machine that may have fewer.
constexpr std::size_t kLookupsPerThread = 128;
constexpr std::size_t kMostLookupThreads = 8;

// A query's place in the order of the searches: its callsign's bytes as two
// big-endian numbers, so that the sort compares numbers. The order only
// decides which query comes when, never an answer.
struct SearchTurn {
  std::uint64_t high = 0, low = 0;
  std::uint32_t query = 0;
};

SearchTurn searchTurnOf(const Callsign& callsign, std::uint32_t query) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, callsign.view().data(), callsign.size());
  SearchTurn turn;
  for (int i = 0; i < 8; ++i) {
    turn.high = turn.high << 8 | bytes[i];
    turn.low = turn.low << 8 | bytes[8 + i];
  }
  turn.query = query;
  return turn;
}

}  // namespace

void lookUpCallsigns(StoreReader& reader, std::vector<Callsign>& queries, const TakeAnswer& take) {
  const std::size_t count = queries.size();
  std::vector<PrefixKey> keys(count);
  for (std::size_t k = 0; k < count; ++k) {
    upperCaseInPlace(queries[k]);
    keys[k] = prefixKeyFor(queries[k]);
  }
  // In callsign order, a thread's share lies in one stretch of one or a few
  // index files, and the searches of one file follow each other.
  std::vector<SearchTurn> turns(count);
  for (std::size_t k = 0; k < count; ++k) turns[k] = searchTurnOf(queries[k], static_cast<std::uint32_t>(k));
  std::sort(turns.begin(), turns.end(), [](const SearchTurn& a, const SearchTurn& b) {
    return a.high != b.high ? a.high < b.high : a.low < b.low;
  });
  std::vector<std::uint32_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = turns[i].query;
  const std::size_t shares = sharesFor(count, kLookupsPerThread, kMostLookupThreads);
  for (;;) {
    // The files are opened here, on this thread; the shares only read them.
    std::vector<std::ptrdiff_t> indexOf(count, kNoIndex);
    std::ptrdiff_t lastIndex = kNoIndex;
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t k = order[i];
      if (i == 0 || !(keys[k] == keys[order[i - 1]])) lastIndex = keptIndexAt(reader, keys[k]);
      indexOf[k] = lastIndex;
    }
    std::vector<IndexRecord> records(count);
    std::vector<std::uint8_t> found(count, 0);
    runInShares(count, shares, [&](const Share& share) {
      for (std::size_t i = share.begin; i < share.end; ++i) {
        std::uint32_t k = order[i];
        if (indexOf[k] != kNoIndex)
          found[k] = searchIndex(reader.indexes[static_cast<std::size_t>(indexOf[k])], queries[k], records[k]);
      }
    });
    const File* classFiles[kClassCount] = {};
    for (std::size_t k = 0; k < count; ++k) {
      std::optional<SizeClass> sizeClass = sizeClassOfLetter(records[k].classLetter);
      if (found[k] && sizeClass && classFiles[sizeClass->letter - 'A'] == nullptr)
        classFiles[sizeClass->letter - 'A'] = keptClassFile(reader, *sizeClass);
    }
    runInShares(count, shares, [&](const Share& share) {
      CallsignAnswer answer;
      for (std::size_t i = share.begin; i < share.end; ++i) {
        std::uint32_t k = order[i];
        answer.found = found[k] != 0;
        answer.record = records[k];
        answer.fetched = FetchedText();
        std::optional<SizeClass> sizeClass = sizeClassOfLetter(answer.record.classLetter);
        std::int32_t slot = slotNumberOf(answer.record);
        if (answer.found && sizeClass && slot >= 0 && classFiles[sizeClass->letter - 'A'] != nullptr)
          answer.fetched = readSlotText(*classFiles[sizeClass->letter - 'A'], *sizeClass, slot, queries[k]);
        take(k, answer);
      }
    });
    bool allStand = true;
    for (const IndexFile& index : reader.indexes)
      if (!indexStillStands(index)) allStand = false;
    if (allStand) return;
    // A writer has committed a new index since: a slot may be another station's now.
    DataDir dataDir = reader.dataDir;
    closeStoreReader(reader);
    openStoreReader(reader, dataDir);
  }
}

std::vector<CallsignAnswer> lookUpCallsigns(StoreReader& reader, std::vector<Callsign>& queries) {
  std::vector<CallsignAnswer> answers(queries.size());
  lookUpCallsigns(reader, queries, [&answers](std::size_t query, const CallsignAnswer& answer) { answers[query] = answer; });
  return answers;
}

bool findIndexRecord(const DataDir& dataDir, Callsign& query, IndexRecord& found) {
  StoreReader reader;
  openStoreReader(reader, dataDir);
  bool isFound = findIndexRecord(reader, query, found);
  closeStoreReader(reader);
  return isFound;
}

FetchedText fetchQslText(const DataDir& dataDir, char classLetter, std::int32_t slotNumber,
                         const Callsign& query) {
  StoreReader reader;
  openStoreReader(reader, dataDir);
  FetchedText fetched = fetchQslText(reader, classLetter, slotNumber, query);
  if (fetched.slotPastEnd) stopAtSlotPastEnd(reader, classLetter);
  closeStoreReader(reader);
  return fetched;
}

}  // namespace qsl
