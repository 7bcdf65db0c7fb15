#include "store/lookup.h"

#include <cstring>
#include <string>

#include "console/messages.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/error_numbers.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "store/codec.h"

namespace qsl {
namespace {

void dropIndex(KeptIndex& index) {
  unmapBytes(index.mapped, static_cast<std::size_t>(index.recordCount) * kIndexRecordSize);
  index.mapped = nullptr;
  if (isOpen(index.file)) closeFile(index.file);
}

// The kept index of the key, opened at its first use; null when it cannot be opened.
KeptIndex* keptIndexFor(StoreReader& reader, const PrefixKey& key) {
  for (KeptIndex& index : reader.indexes)
    if (index.key == key) return &index;
  KeptIndex index;
  index.key = key;
  index.name = indexFilePath(reader.dataDir, key);
  if (index.name.error != kNoError || openForReading(index.name.path.view(), index.file) != kNoError)
    return nullptr;
  index.recordCount = index.file.sizeWhenOpened / static_cast<std::int64_t>(kIndexRecordSize);
  index.mapped = mapForReading(index.file, static_cast<std::size_t>(index.recordCount) * kIndexRecordSize);
  reader.indexes.push_back(std::move(index));
  return &reader.indexes.back();
}

// The callsign of a record as the search compares it: cut before its first NUL.
std::string_view keyOf(const IndexRecord& record) {
  std::string_view key = record.callsign.view();
  return key.substr(0, key.find('\0'));
}

bool searchIndex(KeptIndex& index, const Callsign& query, IndexRecord& found) {
  std::int64_t lo = 0, hi = index.recordCount - 1;
  IndexRecord read;
  while (lo <= hi) {
    std::int64_t mid = (lo + hi) / 2;
    const IndexRecord* record = &read;
    if (index.mapped != nullptr)  // records are all bytes: any address holds one
      record = reinterpret_cast<const IndexRecord*>(index.mapped + mid * static_cast<std::int64_t>(kIndexRecordSize));
    else
      readRecord(index.file, mid, kIndexRecordSize, &read);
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
  if (value.size() + (needsSlash ? 1 : 0) > DataDir::capacity)
    stopWithRuntimeError(kPathNotFound, "reading", kDataDirVariable);
  DataDir dir(value);
  if (needsSlash) dir.append('/');
  return dir;
}

bool dataDirIsThere(const DataDir& dataDir) {
  FolderState state = folderState(dataDir.view());
  if (state == FolderState::folder) return true;
  std::string line(messages::kDataDirPrefix);
  line.append(environmentValue(kDataDirVariable).value_or(dataDir.view()));  // as the sysop set it
  line.append(state == FolderState::missing ? messages::kDataDirMissingTail : messages::kDataDirNotAFolderTail);
  writeErr(line.append("\n"));
  return false;
}

DataDir readWritersDataDir() {
  DataDir dataDir = readDataDir();
  if (!dataDirIsThere(dataDir)) endProgram(kNoDataDirExitCode);
  return dataDir;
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
  for (KeptIndex& index : reader.indexes) dropIndex(index);
  reader.indexes.clear();
  for (File& classFile : reader.classFiles)
    if (isOpen(classFile)) closeFile(classFile);
  if (isOpen(reader.directory)) closeFile(reader.directory);
}

bool findIndexRecord(StoreReader& reader, Callsign& query, IndexRecord& found) {
  upperCaseInPlace(query);
  KeptIndex* index = keptIndexFor(reader, prefixKeyFor(query));
  return index != nullptr && searchIndex(*index, query, found);
}

FetchedText fetchQslText(StoreReader& reader, char classLetter, std::int32_t slotNumber, const Callsign& query) {
  FetchedText fetched;
  std::optional<SizeClass> sizeClass = sizeClassOfLetter(classLetter);
  if (!sizeClass || slotNumber < 0) return fetched;
  File& classFile = reader.classFiles[classLetter - 'A'];
  if (!isOpen(classFile)) {
    StorePath name = storePath(reader.dataDir, classFileName(*sizeClass).view());
    if (name.error != kNoError || openForReading(name.path.view(), classFile) != kNoError) return fetched;
  }
  SlotRecord slot;
  std::int64_t offset = static_cast<std::int64_t>(slotNumber) * static_cast<std::int64_t>(sizeClass->recordSize);
  if (readBytesAt(classFile, offset, slot.bytes, sizeClass->recordSize) != sizeClass->recordSize) {
    fetched.slotPastEnd = true;
    return fetched;
  }
  fetched.slotRead = true;
  fetched.text = slotText(slot, *sizeClass);
  decodeQslTextForDisplay(fetched.text, query);
  return fetched;
}

namespace {

[[noreturn]] void stopAtSlotPastEnd(const StoreReader& reader, char classLetter) {
  stopWithRuntimeError(kReadError, "reading", reader.classFiles[classLetter - 'A'].name);
}

}  // namespace

namespace {
// Whether the index's name still names the file searched: looked up in the kept
// DataDir, or by the whole path when the directory cannot be opened.
bool indexStillStands(StoreReader& reader, const KeptIndex& index) {
  std::string_view path = index.name.path.view();
  if (!isOpen(reader.directory)) openDirectoryOf(path, reader.directory);
  if (!isOpen(reader.directory)) return pathStillNames(path, index.file);
  return nameStillNames(reader.directory, path.substr(path.rfind('/') + 1), index.file);
}
}  // namespace

CallsignAnswer lookUpCallsign(StoreReader& reader, Callsign& query) {
  for (;;) {
    CallsignAnswer answer;
    answer.found = findIndexRecord(reader, query, answer.record);
    if (!answer.found) return answer;
    answer.fetched = fetchQslText(reader, answer.record.classLetter, slotNumberOf(answer.record), query);
    const KeptIndex* searched = keptIndexFor(reader, prefixKeyFor(query));
    if (indexStillStands(reader, *searched)) {
      if (answer.fetched.slotPastEnd) stopAtSlotPastEnd(reader, answer.record.classLetter);
      return answer;
    }
    // A writer has committed a new index since: the slot may be another station's now.
    DataDir dataDir = reader.dataDir;
    closeStoreReader(reader);
    openStoreReader(reader, dataDir);
  }
}

std::vector<CallsignAnswer> lookUpCallsigns(StoreReader& reader, std::vector<Callsign>& queries) {
  for (;;) {
    std::vector<CallsignAnswer> answers(queries.size());
    for (std::size_t k = 0; k < queries.size(); ++k) {
      CallsignAnswer& answer = answers[k];
      answer.found = findIndexRecord(reader, queries[k], answer.record);
      if (answer.found)
        answer.fetched = fetchQslText(reader, answer.record.classLetter, slotNumberOf(answer.record), queries[k]);
    }
    bool allStand = true;
    for (const KeptIndex& index : reader.indexes)
      if (!pathStillNames(index.name.path.view(), index.file)) allStand = false;
    if (allStand) {
      for (const CallsignAnswer& answer : answers)
        if (answer.fetched.slotPastEnd) stopAtSlotPastEnd(reader, answer.record.classLetter);
      return answers;
    }
    DataDir dataDir = reader.dataDir;  // as in lookUpCallsign
    closeStoreReader(reader);
    openStoreReader(reader, dataDir);
  }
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
