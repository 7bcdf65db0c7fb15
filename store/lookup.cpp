#include "store/lookup.h"

#include "platform/environment.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "store/codec.h"

namespace qsl {

DataDir readDataDir() {
  std::string_view value = environmentValue(kDataDirVariable).value_or("");
  bool needsSlash = !value.empty() && value.back() != '/';
  if (value.size() + (needsSlash ? 1 : 0) > DataDir::capacity)
    stopWithRuntimeError(kPathNotFound, "reading", kDataDirVariable);
  DataDir dir(value);
  if (needsSlash) dir.append('/');
  return dir;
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

bool findIndexRecord(const DataDir& dataDir, Callsign& query, IndexRecord& found) {
  upperCaseInPlace(query);
  StorePath name = indexFilePath(dataDir, prefixKeyFor(query));
  if (name.error != kNoError) return false;
  File index;
  if (openForReading(name.path.view(), index) != kNoError) return false;
  std::int64_t count = index.sizeWhenOpened / static_cast<std::int64_t>(kIndexRecordSize);  // readers never grow it
  std::int64_t lo = 0, hi = count - 1;
  bool isFound = false;
  IndexRecord record;
  while (!isFound && lo <= hi) {
    std::int64_t mid = (lo + hi) / 2;
    readRecord(index, mid, kIndexRecordSize, &record);
    int order = compareTexts(query, trimKey(record.callsign));
    if (order < 0) hi = mid - 1;
    else if (order == 0) isFound = true;
    else lo = mid + 1;
  }
  closeFile(index);
  if (isFound) found = record;
  return isFound;
}

FetchedText fetchQslText(const DataDir& dataDir, char classLetter, std::int32_t slotNumber,
                         const Callsign& query) {
  FetchedText fetched;
  std::optional<SizeClass> sizeClass = sizeClassOfLetter(classLetter);
  if (!sizeClass || slotNumber < 0) return fetched;
  StorePath name = storePath(dataDir, classFileName(*sizeClass).view());
  File classFile;
  if (name.error != kNoError || openForReading(name.path.view(), classFile) != kNoError)
    return fetched;
  SlotRecord slot;
  readRecord(classFile, slotNumber, sizeClass->recordSize, slot.bytes);
  closeFile(classFile);
  fetched.slotRead = true;
  fetched.text = slotText(slot, *sizeClass);
  decodeQslTextForDisplay(fetched.text, query);
  return fetched;
}

}  // namespace qsl
