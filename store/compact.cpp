/*
 * Works from the set of named slots that the check gathers, which no later step changes. The
 * copying pass and the index pass each work out from it which slot goes where, so no table of
 * moves is kept, and the two must go on counting in the same way. Index files are rewritten only
 * after the copies of all classes are synced, and class files are cut only after the last index
 * file, because until then a record may still name a slot past the live count.
 */
#include "store/compact.h"

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/sync.h"
#include "store/index_rewrite.h"
#include "store/store_files.h"

namespace qsl {
namespace {

void openClassFile(const DataDir& dataDir, const SizeClass& sizeClass, File& file) {
  StorePath path = storePath(dataDir, classFileName(sizeClass).view());
  int failure = openStoreFile(path, Access::readWrite, file);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", shownStoreName(dataDir, classFileName(sizeClass).view()));
}

// Step 1 for one class: the k-th named slot at or past `live` is copied to the
// k-th unnamed slot below it.
std::int64_t copyLiveTextsDown(const DataDir& dataDir, int classIndex, const SlotBits& named, std::int64_t live) {
  // With slots 0, 2, 5 and 6 named, `live` is 4: slot 5 goes to slot 1 and slot 6 to slot 3. As
  // many named slots lie past `live` as unnamed ones below it, so `target` stays below `live`.
  SizeClass sizeClass = sizeClassAt(classIndex);
  File file;
  openClassFile(dataDir, sizeClass, file);
  SlotRecord record;
  std::int64_t moved = 0;
  std::int64_t target = 0;
  for (std::int64_t source = live; source < named.slots; ++source) {
    if (!isSet(named, source)) continue;
    while (isSet(named, target)) ++target;
    readRecord(file, source, sizeClass.recordSize, record.bytes);
    writeRecord(file, target, sizeClass.recordSize, record.bytes);
    ++target;
    ++moved;
  }
  if (moved > 0) syncFile(file);
  closeFile(file);
  return moved;
}

}  // namespace

CompactOutcome compactStore(const DataDir& dataDir, const FindingSink& damage) {
  CompactOutcome outcome;
  NamedSlots named;
  outcome.check = checkStore(dataDir, [&](const Finding& finding) {
    if (finding.severity == Severity::damage) damage(finding);
  }, &named);
  // On a refusal the slot and move counts of the outcome all stay zero.
  if (outcome.check.damage > 0) {
    outcome.refused = true;
    return outcome;
  }
  std::int64_t live[kClassCount] = {};
  for (int i = 0; i < kClassCount; ++i) {
    const ClassSummary& summary = outcome.check.summary.classes[i];
    live[i] = summary.used;
    outcome.slotsBefore[i] = summary.slots;
    outcome.slotsAfter[i] = summary.used;
    if (!summary.filePresent) continue;
    countSlotBits(named.classes[i]);
    outcome.moved[i] = copyLiveTextsDown(dataDir, i, named.classes[i], live[i]);
    stopIfSignalled();  // the copies are on disk; nothing names them yet
  }

  for (const IndexFileName& file : findStoreFiles(dataDir).indexFiles) {
    IndexRewrite rewrite = rewriteIndexFile(dataDir, file.name, [&](IndexRecord& record) {
      int classIndex = record.classLetter - 'A';  // every letter is A..Z: the check found no damage
      const SlotBits& bits = named.classes[classIndex];
      std::int32_t slot = slotNumberOf(record);
      // In the example of slots 0, 2, 5 and 6, slot 6 has one named slot between `live` and
      // itself, so its rank is 1 and it gets the second clear slot, 3, where its text was copied.
      if (slot >= live[classIndex]) {
        std::int64_t rank = setBefore(bits, slot) - setBefore(bits, live[classIndex]);
        setSlotNumber(record, static_cast<std::int32_t>(nthClearSlot(bits, rank)));
      }
      return true;
    });
    if (rewrite.changed > 0 || rewrite.removed) ++outcome.indexFilesRewritten;
    stopIfSignalled();  // between two commits
  }

  for (int i = 0; i < kClassCount; ++i) {
    if (!outcome.check.summary.classes[i].filePresent || outcome.slotsBefore[i] == live[i]) continue;
    SizeClass sizeClass = sizeClassAt(i);
    File file;
    openClassFile(dataDir, sizeClass, file);
    truncateFile(file, live[i] * static_cast<std::int64_t>(sizeClass.recordSize));
    syncFile(file);
    closeFile(file);
  }
  return outcome;
}

}  // namespace qsl
