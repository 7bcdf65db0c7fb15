#include "store/slots.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/error_numbers.h"
#include "platform/stop.h"
#include "platform/sync.h"
#include "store/codec.h"

namespace qsl {
namespace {

constexpr std::size_t kAppendFlushAt = 1 << 16;
constexpr std::size_t kScanBlockBytes = 1 << 18;

ClassFile& classFileOf(SlotStore& store, const SizeClass& sizeClass) {
  return store.classes[sizeClass.letter - 'A'];
}

std::int64_t recordsOf(const ClassFile& classFile, const SizeClass& sizeClass) {
  return classFile.recordsOnDisk + static_cast<std::int64_t>(classFile.pendingAppends.size() / sizeClass.recordSize);
}

// A storage failure ends the run through the program's report, which shows it
// in its words; without one, as a run-time error.
[[noreturn]] void endOnStorageFailure(SlotStore& store, StorageFailureKind kind, int errorNumber,
                                      const StorePath& name) {
  if (store.report != nullptr) store.report->endOnStorageFailure({kind, errorNumber});
  stopWithRuntimeError(errorNumber, "opening", name.path.view());
}

// The free slots among `records` records at `bytes`, the first of them slot
// `first`: a length byte 0 is looked at further, any other is a text.
void collectFreeSlots(ClassFile& classFile, const SizeClass& sizeClass, const char* bytes, std::int64_t first,
                      std::int64_t records) {
  SlotRecord head;  // the length byte and the ten bytes that may hold the empty-text mark
  for (std::int64_t r = 0; r < records; ++r) {
    const char* record = bytes + r * static_cast<std::int64_t>(sizeClass.recordSize);
    if (record[0] != 0) continue;
    std::memcpy(head.bytes, record, 1 + sizeof kStoredEmptyTextMark);
    if (isFreeSlot(head)) classFile.freeSlots.insert(static_cast<std::int32_t>(first + r));
  }
}

// Every free slot of the file, in one sequential pass.
void scanFreeSlots(ClassFile& classFile, const SizeClass& sizeClass) {
  classFile.freeSlots.clear();
  std::string block(kScanBlockBytes / sizeClass.recordSize * sizeClass.recordSize, '\0');
  for (std::int64_t first = 0; first < classFile.recordsOnDisk;) {
    std::int64_t records = std::min<std::int64_t>(classFile.recordsOnDisk - first,
                                                  static_cast<std::int64_t>(block.size() / sizeClass.recordSize));
    std::size_t bytes = static_cast<std::size_t>(records) * sizeClass.recordSize;
    std::int64_t offset = first * static_cast<std::int64_t>(sizeClass.recordSize);
    if (readBytesAt(classFile.file, offset, block.data(), bytes) != bytes)
      stopWithRuntimeError(kReadError, "reading", classFile.file.name);
    collectFreeSlots(classFile, sizeClass, block.data(), first, records);
    first += records;
  }
}

void startUsing(SlotStore& store, ClassFile& classFile, const SizeClass& sizeClass) {
  classFile.recordsOnDisk = recordCount(classFile.file, sizeClass.recordSize);
  classFile.pendingAppends.clear();
  if (store.mode == StoreMode::freeSlotReuse) scanFreeSlots(classFile, sizeClass);
}

// The full name, or the file's own name when no full name could be formed.
std::string shownName(const StorePath& name, const SizeClass& sizeClass) {
  return name.error != kNoError ? classFileName(sizeClass).str() : name.path.str();
}

// A name that is there but no regular file (a symlink, a FIFO, a folder) is
// not the store's: a clear stop naming it, not the storage message that a
// refused open of the store's own file gets.
void stopIfNotOurs(const StorePath& name) {
  EntryKind kind = EntryKind::missing;
  if (name.error == kNoError && name.folder != nullptr && entryKind(*name.folder, name.ownName(), kind) == kNoError &&
      kind != EntryKind::missing && kind != EntryKind::regularFile)
    stopWithRuntimeError(kAccessDenied, "opening", name.path.view());
}

// The open of a store, with its tested outcomes.
void openForStore(SlotStore& store, ClassFile& classFile, const SizeClass& sizeClass) {
  StorePath name = storePath(store.dataDir, classFileName(sizeClass).view());
  int outcome = openStoreFile(name, Access::readWrite, classFile.file);
  if (outcome == kAccessDenied) stopIfNotOurs(name);
  switch (outcome) {
    case kNoError:
      break;
    case kFileNotFound: {
      int created = openStoreFile(name, Access::createNew, classFile.file);
      if (created != kNoError) stopWithRuntimeError(created, "creating", name.path.view());
      break;
    }
    case kAccessDenied: endOnStorageFailure(store, StorageFailureKind::directoryFull, kAccessDenied, name);
    case kReadError: endOnStorageFailure(store, StorageFailureKind::diskReadError, kReadError, name);
    case kDiskFull: endOnStorageFailure(store, StorageFailureKind::diskFull, kDiskFull, name);
    case kFileNotAssigned:
    case kFileNotOpen:
      if (openStoreFile(name, Access::readWrite, classFile.file) == kFileNotFound)
        openStoreFile(name, Access::createNew, classFile.file);
      break;
    default:
      break;  // not open: the write below stops with error 103
  }
  if (!isOpen(classFile.file)) stopWithRuntimeError(kFileNotOpen, "writing", shownName(name, sizeClass));
  startUsing(store, classFile, sizeClass);
}

void openForFree(SlotStore& store, ClassFile& classFile, const SizeClass& sizeClass) {
  StorePath name = storePath(store.dataDir, classFileName(sizeClass).view());
  int outcome = openStoreFile(name, Access::readWrite, classFile.file);
  if (outcome != kNoError) stopWithRuntimeError(outcome, "opening", shownName(name, sizeClass));
  startUsing(store, classFile, sizeClass);
}

// The reused slots' new texts, in slot order, adjacent slots in one write.
void writeHeldTexts(ClassFile& classFile, const SizeClass& sizeClass) {
  if (classFile.heldSlots.empty()) return;
  std::vector<std::size_t> order(classFile.heldSlots.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return classFile.heldSlots[a] < classFile.heldSlots[b]; });
  std::string run;
  std::int64_t runFirst = 0;
  auto writeRun = [&] {
    if (!run.empty()) writeBytesAt(classFile.file, runFirst * static_cast<std::int64_t>(sizeClass.recordSize), run.data(), run.size());
    run.clear();
  };
  for (std::size_t i : order) {
    std::int64_t slot = classFile.heldSlots[i];
    if (run.empty() || slot != runFirst + static_cast<std::int64_t>(run.size() / sizeClass.recordSize)) {
      writeRun();
      runFirst = slot;
    }
    run.append(classFile.heldTexts, i * sizeClass.recordSize, sizeClass.recordSize);
  }
  writeRun();
  classFile.heldSlots.clear();
  classFile.heldTexts.clear();
}

void flushAppends(ClassFile& classFile, const SizeClass& sizeClass) {
  writeHeldTexts(classFile, sizeClass);
  if (classFile.pendingAppends.empty()) return;
  writeBytesAt(classFile.file, classFile.recordsOnDisk * static_cast<std::int64_t>(sizeClass.recordSize),
               classFile.pendingAppends.data(), classFile.pendingAppends.size());
  classFile.recordsOnDisk = recordsOf(classFile, sizeClass);
  classFile.pendingAppends.clear();
}

// Writes one record at an existing slot, on disk or still in the append buffer;
// a slot whose new text is still held gets the record in its place (the later
// write wins, as on disk).
void rewriteSlot(ClassFile& classFile, const SizeClass& sizeClass, std::int64_t slot, const SlotRecord& record) {
  if (slot >= classFile.recordsOnDisk) {
    std::size_t at = static_cast<std::size_t>(slot - classFile.recordsOnDisk) * sizeClass.recordSize;
    std::memcpy(classFile.pendingAppends.data() + at, record.bytes, sizeClass.recordSize);
  } else if (auto held = std::find(classFile.heldSlots.begin(), classFile.heldSlots.end(), slot);
             held != classFile.heldSlots.end()) {
    std::size_t at = static_cast<std::size_t>(held - classFile.heldSlots.begin()) * sizeClass.recordSize;
    std::memcpy(classFile.heldTexts.data() + at, record.bytes, sizeClass.recordSize);
  } else {
    writeRecord(classFile.file, slot, sizeClass.recordSize, record.bytes);
  }
  classFile.written = true;
}

SlotRecord textRecord(const QslText& text) {
  SlotRecord record;  // zero bytes after the text
  if (text.empty()) {
    markStoredEmptyText(record);
  } else {
    record.bytes[0] = static_cast<std::uint8_t>(text.size());
    std::memcpy(record.bytes + 1, text.chars, text.size());
  }
  return record;
}

}  // namespace

void beginSlotStore(SlotStore& store, const DataDir& dataDir, StoreMode mode, MergeReport* report) {
  store.dataDir = dataDir;
  store.mode = mode;
  store.report = report;
  for (ClassFile& classFile : store.classes) classFile = ClassFile{};
}

StoredSlot storeQslText(SlotStore& store, const Callsign& callsign, QslText& text) {
  encodeQslText(text, callsign);
  return storeEncodedQslText(store, text);
}

StoredSlot storeEncodedQslText(SlotStore& store, const QslText& text) {
  SizeClass sizeClass = sizeClassForLength(text.size());
  ClassFile& classFile = classFileOf(store, sizeClass);
  if (!isOpen(classFile.file)) openForStore(store, classFile, sizeClass);
  SlotRecord record = textRecord(text);
  std::int64_t slot;
  if (store.mode == StoreMode::freeSlotReuse && !classFile.freeSlots.empty()) {
    slot = *classFile.freeSlots.begin();
    classFile.freeSlots.erase(classFile.freeSlots.begin());
    if (slot >= classFile.recordsOnDisk) {
      rewriteSlot(classFile, sizeClass, slot, record);
    } else {
      classFile.heldSlots.push_back(static_cast<std::int32_t>(slot));
      classFile.heldTexts.append(reinterpret_cast<const char*>(record.bytes), sizeClass.recordSize);
      classFile.written = true;
      if (!store.holdWrites && classFile.heldTexts.size() >= kAppendFlushAt) flushAppends(classFile, sizeClass);
    }
  } else {
    slot = recordsOf(classFile, sizeClass);
    if (slot > std::numeric_limits<std::int32_t>::max())
      stopWithRuntimeError(kValueOutOfRange, "writing", classFile.file.name);
    classFile.pendingAppends.append(reinterpret_cast<const char*>(record.bytes), sizeClass.recordSize);
    classFile.written = true;
    if (!store.holdWrites && classFile.pendingAppends.size() >= kAppendFlushAt) flushAppends(classFile, sizeClass);
  }
  return StoredSlot{sizeClass.letter, static_cast<std::int32_t>(slot)};
}

void freeSlot(SlotStore& store, char classLetter, std::int32_t slotNumber) {
  std::optional<SizeClass> sizeClass = sizeClassOfLetter(classLetter);
  if (!sizeClass || slotNumber < 0) return;
  ClassFile& classFile = classFileOf(store, *sizeClass);
  if (!isOpen(classFile.file)) openForFree(store, classFile, *sizeClass);
  if (slotNumber >= recordsOf(classFile, *sizeClass)) return;
  classFile.freedSlots.push_back(slotNumber);
  // An index record that names a slot already free on disk: the slot is not
  // handed out by this writer, or the free record written after the commit
  // would land on its new text.
  classFile.freeSlots.erase(slotNumber);
}

void holdSlotWrites(SlotStore& store, bool hold) { store.holdWrites = hold; }

std::size_t slotBytesHeld(const SlotStore& store) {
  std::size_t bytes = 0;
  for (const ClassFile& classFile : store.classes) bytes += classFile.pendingAppends.size() + classFile.heldTexts.size();
  return bytes;
}

void flushSlotStore(SlotStore& store, std::vector<File*>& toSync) {
  for (int i = 0; i < kClassCount; ++i) {
    ClassFile& classFile = store.classes[i];
    if (!isOpen(classFile.file)) continue;
    flushAppends(classFile, sizeClassAt(i));
    if (classFile.written) toSync.push_back(&classFile.file);
    classFile.written = false;
  }
}

void syncSlotStore(SlotStore& store) {
  std::vector<File*> toSync;
  flushSlotStore(store, toSync);
  syncFilesTogether(toSync);
}

void writeFreedSlots(SlotStore& store) {
  SetAsideSlots freed;
  setAsideFreedSlots(store, freed);
  writeSetAsideSlots(store, freed);
}

void setAsideFreedSlots(SlotStore& store, SetAsideSlots& into) {
  for (int i = 0; i < kClassCount; ++i) {
    ClassFile& classFile = store.classes[i];
    for (std::int32_t slot : classFile.freedSlots) into.slots.emplace_back(i, slot);
    classFile.freedSlots.clear();
  }
}

void writeSetAsideSlots(SlotStore& store, SetAsideSlots& slots) {
  SlotRecord freeRecord;  // length 0, zeros elsewhere
  for (auto [i, slot] : slots.slots) rewriteSlot(store.classes[i], sizeClassAt(i), slot, freeRecord);
  slots.slots.clear();
}

void endSlotStore(SlotStore& store) {
  writeFreedSlots(store);
  syncSlotStore(store);
  for (ClassFile& classFile : store.classes)
    if (isOpen(classFile.file)) closeFile(classFile.file);
}

}  // namespace qsl
