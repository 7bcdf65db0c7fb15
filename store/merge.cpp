#include "store/merge.h"

#include <string>

#include "console/messages.h"
#include "console/screen.h"
#include "platform/error_numbers.h"
#include "platform/record_buffer.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "store/layout.h"
#include "store/lookup.h"

namespace qsl {

UpdateSource updatesFromFile(LineReader& reader, bool latestOfAdjacentOnly) {
  UpdateSource source;
  source.file = &reader;
  source.latestOfAdjacentOnly = latestOfAdjacentOnly;
  return source;
}

UpdateSource updatesFromLines(const std::vector<std::string_view>& lines) {
  UpdateSource source;
  source.heldLines = &lines;
  return source;
}

bool refuseFutureUpdate(const UpdateFields& fields, const DateText& latestAccepted) {
  if (compareDates(fields.date, latestAccepted) <= 0) return false;
  std::string shown(fields.callsign.view());
  shown.append(messages::kFutureDateMiddle).append(fields.date.view()).append(messages::kFutureDateTail);
  screenLine(shown);
  return true;
}

namespace {

// The next line of the source that has a callsign and an accepted date, as it stands.
bool readUsableLine(UpdateSource& source, const DateText& runDate, CurrentUpdate& update) {
  if (source.latestAccepted.empty()) source.latestAccepted = latestAcceptedDate(runDate);
  for (;;) {
    if (source.file != nullptr) {
      if (atEndOfLines(*source.file)) return false;
      update.line.assign(readLineView(*source.file, update.line));  // it is also the spill of a line across blocks
    } else if (source.heldLines != nullptr && source.nextHeldLine < source.heldLines->size()) {
      update.line = Line((*source.heldLines)[source.nextHeldLine++]);
    } else {
      return false;
    }
    update.fields = parseUpdateLine(update.line.view(), runDate);
    if (!update.fields.callsign.empty() && !refuseFutureUpdate(update.fields, source.latestAccepted)) return true;
  }
}

}  // namespace

bool readNextUpdate(UpdateSource& source, const DateText& runDate, CurrentUpdate& update) {
  if (!source.latestOfAdjacentOnly) return readUsableLine(source, runDate, update);
  if (source.hasLookahead) {
    update = source.lookahead;
    source.hasLookahead = false;
  } else if (!readUsableLine(source, runDate, update)) {
    return false;
  }
  while (readUsableLine(source, runDate, source.lookahead)) {
    if (source.lookahead.fields.callsign != update.fields.callsign) {
      source.hasLookahead = true;
      break;
    }
    if (compareDates(source.lookahead.fields.date, update.fields.date) > 0) update = source.lookahead;
  }
  return true;
}

namespace {

// The whole merge: its state, its slots, its source and the current update.
//
// A commit's rename reaches the disk with the next commit's files, whose syncs it
// joins, or at the merge's end: the commits stay in order, and none waits for a
// directory sync of its own. The slots a commit frees are set aside until its
// rename is on disk; only then are their free records written.
struct Merge {
  MergeState& state;
  UpdateSource& source;
  SlotStore slots;
  CurrentUpdate update;
  PrefixKey updateKey;  // of the current update, taken once per update
  bool hasUpdate = false;
  File directory;               // DataDir, opened at the first commit
  bool renameToSync = false;    // the last commit's rename is not yet on disk
  SetAsideSlots freedByRename;  // the slots that rename freed
};

// One run: the consecutive updates of one PrefixKey merged into its index file.
struct Run {
  PrefixKey key;
  StorePath indexPath;
  StorePath tempPath;
  File oldIndex;
  bool indexExisted = false;
  RecordReader oldRecords;
  File temp;
  RecordWriter newRecords;
  IndexRecord record;  // the current record of the old index
  bool hasRecord = false;
  Callsign lastWritten;
  bool hasWritten = false;
};

void readNextUpdateOf(Merge& merge) {
  merge.hasUpdate = readNextUpdate(merge.source, merge.state.runDate, merge.update);
  if (merge.hasUpdate) merge.updateKey = prefixKeyFor(merge.update.fields.callsign);
}

void readNextRecordOf(Run& run) {
  run.hasRecord = run.indexExisted && readNextRecord(run.oldRecords, &run.record);
}

// The current update belongs to this run: its key, and after every callsign the
// run has written (else a new run of its key takes it).
bool updateBelongsToRun(const Merge& merge, const Run& run) {
  if (!merge.hasUpdate) return false;
  const Callsign& callsign = merge.update.fields.callsign;
  if (merge.updateKey != run.key) return false;
  return !run.hasWritten || compareTexts(callsign, run.lastWritten) > 0;
}

void writeIndexRecord(Run& run, const IndexRecord& record) {
  appendRecord(run.newRecords, &record);
  recordLine(record.callsign.view());
  run.lastWritten = record.callsign;
  run.hasWritten = true;
}

void applyUpdate(Merge& merge, Run& run) {
  ++merge.state.appliedCount;
  if (merge.state.appliedLog != nullptr) writeLine(*merge.state.appliedLog, merge.update.line.view());
  UpdateFields& fields = merge.update.fields;
  StoredSlot stored = storeQslText(merge.slots, fields.callsign, fields.info);
  IndexRecord record;  // zero bytes past each text
  record.callsign.assign(fields.callsign.view());
  record.date.assign(fields.date.view());
  record.by.assign(fields.by.view());
  record.classLetter = stored.classLetter;
  setSlotNumber(record, stored.slotNumber);
  writeIndexRecord(run, record);
}

// "temp.out", every text it names and the log on disk, then "temp.out" renamed
// over the index: the index file is replaced whole and is never missing.
void commitIndexFile(Merge& merge, Run& run) {
  flushRecords(run.newRecords);
  std::vector<File*> toSync = {&run.temp};
  flushSlotStore(merge.slots, toSync);
  if (merge.state.appliedLog != nullptr) {
    flushText(*merge.state.appliedLog);
    toSync.push_back(&merge.state.appliedLog->file);
  }
  if (merge.renameToSync) {
    syncFilesTogether(toSync, merge.directory);  // the last commit's rename with them
    writeSetAsideSlots(merge.slots, merge.freedByRename);
  } else {
    syncFilesTogether(toSync);
  }
  int closeFailure = closeFileReporting(run.temp);
  if (closeFailure != kNoError) {
    screenLine(messages::kNotProperlyClosed);
    endProgram(closeFailure);
  }
  if (run.indexExisted) closeFile(run.oldIndex);
  if (run.indexPath.error != kNoError) stopWithRuntimeError(run.indexPath.error, "renaming", kTempIndexFile);
  renameFile(run.tempPath.path.view(), run.indexPath.path.view());
  if (!isOpen(merge.directory)) openDirectoryOf(run.indexPath.path.view(), merge.directory);
  merge.renameToSync = true;
  setAsideFreedSlots(merge.slots, merge.freedByRename);
}

// The last rename on disk, then the free records of the slots it freed.
void syncLastRename(Merge& merge) {
  if (!merge.renameToSync) return;
  if (isOpen(merge.directory)) syncAndCloseDirectory(merge.directory);
  writeSetAsideSlots(merge.slots, merge.freedByRename);
  merge.renameToSync = false;
}

void mergeIndexFile(Merge& merge) {
  Run run;
  run.key = merge.updateKey;
  run.indexPath = indexFilePath(merge.state.dataDir, run.key);
  // Only "not found" means a new index: any other failed open would make the run
  // replace the stations the file holds with its own updates alone.
  int opened = run.indexPath.error != kNoError ? run.indexPath.error
                                               : openForReading(run.indexPath.path.view(), run.oldIndex);
  if (opened != kNoError && opened != kFileNotFound) {
    std::string shown = run.indexPath.error != kNoError ? std::string(kIndexFilePrefix) + run.key.str()
                                                        : run.indexPath.path.str();
    stopWithRuntimeError(opened, "opening", shown);
  }
  run.indexExisted = opened == kNoError;
  run.tempPath = storePath(merge.state.dataDir, kTempIndexFile);
  int created = run.tempPath.error != kNoError ? run.tempPath.error : createFile(run.tempPath.path.view(), run.temp);
  if (created != kNoError) stopWithRuntimeError(created, "creating", kTempIndexFile);
  beginRecordWriter(run.newRecords, run.temp, kIndexRecordSize);
  if (run.indexExisted) {
    beginRecordReader(run.oldRecords, run.oldIndex, kIndexRecordSize);
    readNextRecordOf(run);
    if (!run.hasRecord) stopWithRuntimeError(kReadError, "reading", run.indexPath.path.view());
  }
  for (;;) {
    bool hasUpdate = updateBelongsToRun(merge, run);
    if (!hasUpdate && !run.hasRecord) break;
    int order = hasUpdate && run.hasRecord ? compareTexts(merge.update.fields.callsign, run.record.callsign) : 0;
    if (hasUpdate && (!run.hasRecord || order < 0)) {
      applyUpdate(merge, run);  // a new callsign
      readNextUpdateOf(merge);
    } else if (run.hasRecord && (!hasUpdate || order > 0)) {
      writeIndexRecord(run, run.record);
      readNextRecordOf(run);
    } else {
      if (compareDates(merge.update.fields.date, run.record.date) > 0) {
        freeSlot(merge.slots, run.record.classLetter, slotNumberOf(run.record));
        applyUpdate(merge, run);  // the record replaced
      } else {
        writeIndexRecord(run, run.record);  // the update dropped
      }
      readNextUpdateOf(merge);
      readNextRecordOf(run);
    }
  }
  commitIndexFile(merge, run);
}

}  // namespace

void mergeUpdates(MergeState& state, UpdateSource& source, const CurrentUpdate& first) {
  Merge merge{state, source, {}, {}, {}, false, {}, false, {}};
  merge.update = first;
  merge.hasUpdate = !first.fields.callsign.empty();
  merge.updateKey = prefixKeyFor(first.fields.callsign);
  beginSlotStore(merge.slots, state.dataDir, state.storeMode);
  while (merge.hasUpdate) {
    if (keyCanNameFile(merge.updateKey)) {
      mergeIndexFile(merge);
      if (stopSignalCame()) syncLastRename(merge);  // a stop leaves every commit on disk
      stopIfSignalled();  // between two commits
      continue;
    }
    std::string skipped(messages::kSkippedCallsignPrefix);
    skipped.append(merge.update.fields.callsign.view()).append(messages::kSkippedCallsignTail);
    screenLine(skipped);
    readNextUpdateOf(merge);
  }
  syncLastRename(merge);
  endSlotStore(merge.slots);
}

}  // namespace qsl
