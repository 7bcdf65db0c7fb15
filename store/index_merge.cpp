#include "store/index_merge.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/messages.h"
#include "platform/format.h"
#include "console/screen.h"
#include "platform/error_numbers.h"
#include "platform/record_buffer.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "platform/sync.h"
#include "platform/text_writer.h"
#include "store/layout.h"
#include "store/lookup.h"
#include "store/sorted_updates.h"
#include "store/update_stream.h"

namespace qsl {

UpdateSource updatesFromFile(LineReader& reader, bool latestOfAdjacentOnly) {
  UpdateSource source;
  source.file = &reader;
  source.latestOfAdjacentOnly = latestOfAdjacentOnly;
  return source;
}

UpdateSource updatesFromStream(UpdateStream& stream, bool latestOfAdjacentOnly) {
  UpdateSource source;
  source.stream = &stream;
  source.latestOfAdjacentOnly = latestOfAdjacentOnly;
  return source;
}

UpdateSource updatesFromSorted(SortedUpdates& sorted, bool latestOfAdjacentOnly) {
  UpdateSource source;
  source.sorted = &sorted;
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
  screenLine(format(messages::kFutureDate, {{"callsign", fields.callsign.view()}, {"date", fields.date.view()}}));
  return true;
}

namespace {

// The next line of the source that has a callsign and an accepted date, as it stands.
bool readUsableLine(UpdateSource& source, const DateText& runDate, CurrentUpdate& update) {
  if (source.latestAccepted.empty()) source.latestAccepted = latestAcceptedDate(runDate);
  for (;;) {
    update.infoEncoded = false;
    if (source.stream != nullptr) {
      std::string_view line;
      if (!takePreparedUpdate(*source.stream, line, update.fields)) return false;
      update.line.assign(line);
      update.infoEncoded = true;
      if (!refuseFutureUpdate(update.fields, source.latestAccepted)) return true;
      continue;
    }
    if (source.file != nullptr) {
      if (atEndOfLines(*source.file)) return false;
      update.line.assign(readLineView(*source.file, update.line));  // it is also the spill of a line across blocks
    } else if (source.heldLines != nullptr && source.nextHeldLine < source.heldLines->size()) {
      update.line = Line((*source.heldLines)[source.nextHeldLine++]);
    } else if (SortedUpdate next; source.sorted != nullptr && nextSortedUpdate(*source.sorted, next)) {
      update.line.assign(next.text);
    } else {
      return false;
    }
    update.fields = parseUpdateLine(update.line.view(), runDate);
    if (!update.fields.callsign.empty() && !refuseFutureUpdate(update.fields, source.latestAccepted)) return true;
  }
}

}  // namespace

namespace {

// A text's length byte and characters, in whole 32-byte pieces, not the rest of
// a long text's array: for the look-ahead, taken for every line. (A copy of the
// length alone compiles to a string move whose start costs more than the copy.)
template <std::size_t N>
void copyUsedBytes(Text<N>& to, const Text<N>& from) {
  constexpr std::size_t kPiece = 32;
  if constexpr ((N + 1) % kPiece != 0) {
    to = from;
  } else {
    auto* out = reinterpret_cast<unsigned char*>(&to);
    const auto* in = reinterpret_cast<const unsigned char*>(&from);
    for (std::size_t at = 0; at < 1 + from.size(); at += kPiece) std::memcpy(out + at, in + at, kPiece);
  }
}

void copyUpdate(CurrentUpdate& to, const CurrentUpdate& from) {
  copyUsedBytes(to.line, from.line);
  copyUsedBytes(to.fields.callsign, from.fields.callsign);
  copyUsedBytes(to.fields.date, from.fields.date);
  copyUsedBytes(to.fields.by, from.fields.by);
  copyUsedBytes(to.fields.info, from.fields.info);
  to.infoEncoded = from.infoEncoded;
}

}  // namespace

bool readNextUpdate(UpdateSource& source, const DateText& runDate, CurrentUpdate& update) {
  if (!source.latestOfAdjacentOnly) return readUsableLine(source, runDate, update);
  if (source.hasLookahead) {
    copyUpdate(update, source.lookahead);
    source.hasLookahead = false;
  } else if (!readUsableLine(source, runDate, update)) {
    return false;
  }
  while (readUsableLine(source, runDate, source.lookahead)) {
    if (source.lookahead.fields.callsign != update.fields.callsign) {
      source.hasLookahead = true;
      break;
    }
    if (compareDates(source.lookahead.fields.date, update.fields.date) > 0) copyUpdate(update, source.lookahead);
  }
  return true;
}

namespace {

struct Run;

// A commit on its way to the disk: its temporary index, the texts it names and
// its log lines syncing on helper threads while the next run merges into the
// other temporary name. Its rename follows once they are all on disk, before the
// next commit's files are written out: one commit is on its way at a time, in
// the order of the runs, and whatever the next run shows waits for it.
struct PendingCommit {
  bool active = false;
  PrefixKey key;
  StorePath indexPath;
  StorePath tempPath;
  std::string_view tempName;
  File temp;
  File oldIndex;
  bool indexExisted = false;
  SyncInFlight files;
  bool syncsDirectory = false;  // the batch also makes the commit before it durable
  SetAsideSlots freed;          // the slots its run freed
};

// The whole merge: its state, its slots, its source and the current update.
//
// A commit's rename reaches the disk with the next commit's files, whose syncs it
// joins, or at the merge's end: the commits stay in order, and none waits for a
// directory sync of its own. The slots a commit frees are set aside until its
// rename is on disk; only then are their free records written.
struct Merge {
  MergeState& state;
  UpdateSource& source;
  SlotStore slots{};
  CurrentUpdate update;
  PrefixKey updateKey;  // of the current update, taken once per update
  bool hasUpdate = false;
  bool renameToSync = false;    // the last commit's rename is not yet on disk
  SetAsideSlots freedByRename{};  // the slots that rename freed
  PendingCommit pending{};
  bool secondTempNext = false;  // the temporary names take turns
  Run* current = nullptr;       // the run being merged, until its commit begins
  std::string recordLines{};    // the console lines of records copied together
};

// What the next run may show and store before the commit on its way has held;
// past it the run waits for that commit (the memory stays the same whatever the
// store's size).
constexpr std::size_t kMostHeldScreenBytes = 1 << 19;
constexpr std::size_t kMostHeldSlotBytes = 1 << 19;
// What one run may apply before its commit: a run of more (a huge data.in, most
// of it under one PrefixKey) ends there, commits, and a new run of its key goes
// on from the index as it then stands, so that the log lines, texts and freed
// slots a commit holds stay bounded whatever the number of updates.
constexpr std::uint32_t kMostUpdatesPerCommit = 262144;
constexpr std::size_t kMostLogBytesPerCommit = std::size_t{16} << 20;

// One run: the consecutive updates of one PrefixKey merged into its index file.
struct Run {
  PrefixKey key;
  StorePath indexPath;
  StorePath tempPath;
  std::string_view tempName;
  File oldIndex;
  bool indexExisted = false;
  RecordReader oldRecords;
  File temp;
  RecordWriter newRecords;
  IndexRecord record;  // the current record of the old index
  bool hasRecord = false;
  Callsign lastWritten;
  bool hasWritten = false;
  std::uint32_t applied = 0;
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
  const TextWriter* log = merge.state.appliedLog;
  if (run.applied >= kMostUpdatesPerCommit || (log != nullptr && log->pending.size() >= kMostLogBytesPerCommit))
    return false;
  return !run.hasWritten || compareTexts(callsign, run.lastWritten) > 0;
}

void writeIndexRecord(Run& run, const IndexRecord& record) {
  appendRecord(run.newRecords, &record);
  recordLine(record.callsign.view());
  run.lastWritten = record.callsign;
  run.hasWritten = true;
}

Merge* mergeOnItsWay = nullptr;  // for a stop while a commit is on its way

void syncLastRename(Merge& merge);

// A stop signal that came while a commit was on its way stops the writer right
// after that commit, as if the run merged meanwhile had not begun: nothing of it
// reached the store (its texts and log lines were held back, its lines are not
// shown), and its temporary index goes.
[[noreturn]] void dropRunAndStop(Merge& merge) {
  Run& run = *merge.current;
  merge.current = nullptr;
  closeFileReporting(run.temp);
  removeStoreFile(run.tempPath);
  syncLastRename(merge);
  stopIfSignalled();
  endProgram(kNoError);  // not reached: the signal's stop ends the program
}

// The commit on its way finished: its files on disk, then (with the free records
// of the commit before it, whose rename its batch made durable) its temporary
// index renamed over the index file, which is never missing. The lines shown
// meanwhile come out after it; a failure stops the program as that commit
// itself would have, before any of them.
void finishPendingCommit(Merge& merge) {
  PendingCommit& commit = merge.pending;
  if (!commit.active) return;
  commit.active = false;
  std::string_view shownMeanwhile = takeHeldLines();
  SyncFailure failure = finishSyncing(commit.files);
  if (failure.errorNumber != kNoError) stopOnSyncFailure(failure);
  if (commit.syncsDirectory) {
    writeSetAsideSlots(merge.slots, merge.freedByRename);
    merge.renameToSync = false;
  }
  int closeFailure = closeFileReporting(commit.temp);
  if (closeFailure != kNoError) {
    screenLine(messages::kNotProperlyClosed);
    endProgram(closeFailure);
  }
  if (commit.indexExisted) closeFile(commit.oldIndex);
  if (commit.indexPath.error != kNoError) stopWithRuntimeError(commit.indexPath.error, "renaming", commit.tempName);
  renameStoreFileOrStop(commit.tempPath, commit.indexPath);
  merge.renameToSync = true;
  merge.freedByRename.slots.insert(merge.freedByRename.slots.end(), commit.freed.slots.begin(),
                                   commit.freed.slots.end());
  commit.freed.slots.clear();
  holdSlotWrites(merge.slots, false);
  if (stopSignalCame() && merge.current != nullptr && mergeOnItsWay == &merge) dropRunAndStop(merge);
  showLines(shownMeanwhile);
}

void finishCommitBeforeStop() {
  Merge* merge = mergeOnItsWay;
  mergeOnItsWay = nullptr;  // the program is stopping already: no second stop for a signal
  if (merge != nullptr) finishPendingCommit(*merge);
}

// The run's commit begun after the one before it has held: its temporary index,
// every text it names and its log lines written and put on their way to the
// disk, beside the directory that holds the last rename.
void startCommit(Merge& merge, Run& run) {
  finishPendingCommit(merge);
  merge.current = nullptr;
  flushRecords(run.newRecords);
  PendingCommit& commit = merge.pending;
  commit.key = run.key;
  commit.indexPath = run.indexPath;
  commit.tempPath = run.tempPath;
  commit.tempName = run.tempName;
  commit.temp = std::move(run.temp);
  commit.indexExisted = run.indexExisted;
  commit.oldIndex = std::move(run.oldIndex);
  std::vector<File*> toSync = {&commit.temp};
  flushSlotStore(merge.slots, toSync);
  if (merge.state.appliedLog != nullptr) {
    flushText(*merge.state.appliedLog);
    toSync.push_back(&merge.state.appliedLog->file);
  }
  commit.syncsDirectory = merge.renameToSync;
  startSyncing(commit.files, toSync, commit.syncsDirectory ? merge.state.dataDir.folder.get() : nullptr);
  setAsideFreedSlots(merge.slots, commit.freed);
  commit.active = true;
  mergeOnItsWay = &merge;
  finishBeforeStop(finishCommitBeforeStop);
  holdScreenLines();
  holdSlotWrites(merge.slots, true);
}

// Keeps what the run holds back bounded: past the bound it waits for the commit.
void keepHeldLinesBounded(Merge& merge) {
  if (merge.pending.active &&
      (heldScreenBytes() > kMostHeldScreenBytes || slotBytesHeld(merge.slots) > kMostHeldSlotBytes))
    finishPendingCommit(merge);
}

// The callsign of an index record in place: its length byte, then its bytes.
std::string_view callsignInRecord(const char* record) {
  std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(record[0]), Callsign::capacity);
  return {record + 1, length};
}

// How many of the records come before `limit`, the first of them that does not
// ending the count. Byte order, as compareBytes: compared here in place, since
// this runs for every record the merge passes.
std::size_t recordsBefore(const Callsign& limit, const char* records, std::size_t count) {
  std::string_view wanted = limit.view();
  for (std::size_t r = 0; r < count; ++r) {
    std::string_view callsign = callsignInRecord(records + r * kIndexRecordSize);
    std::size_t common = std::min(wanted.size(), callsign.size());
    std::size_t at = 0;
    while (at < common && wanted[at] == callsign[at]) ++at;
    bool limitFirst = at < common ? static_cast<unsigned char>(wanted[at]) < static_cast<unsigned char>(callsign[at])
                                  : wanted.size() <= callsign.size();
    if (limitFirst) return r;
  }
  return count;
}

// Copies the old records that come before `limit` (every one left when null) to
// "temp.out" unchanged: the current record, then those already read into memory
// behind it, in place and in one piece each time.
void copyRecordsBefore(Merge& merge, Run& run, const Callsign* limit) {
  while (run.hasRecord) {
    keepHeldLinesBounded(merge);
    if (limit != nullptr && compareTexts(*limit, run.record.callsign) <= 0) return;
    writeIndexRecord(run, run.record);
    std::size_t inMemory = 0;
    const char* records = recordsInMemory(run.oldRecords, inMemory);
    std::size_t before = limit == nullptr ? inMemory : recordsBefore(*limit, records, inMemory);
    if (recordLinesShown()) {
      std::string_view end = screenLineEnd();
      std::string& lines = merge.recordLines;
      lines.clear();
      for (std::size_t r = 0; r < before; ++r)
        lines.append(callsignInRecord(records + r * kIndexRecordSize)).append(end);
      recordLinesTogether(lines);
    }
    if (before > 0) {
      appendRecords(run.newRecords, records, before);
      run.lastWritten.assign(callsignInRecord(records + (before - 1) * kIndexRecordSize));
      skipRecords(run.oldRecords, before);
    }
    readNextRecordOf(run);
  }
}

void applyUpdate(Merge& merge, Run& run) {
  ++merge.state.appliedCount;
  ++run.applied;
  if (merge.state.appliedLog != nullptr) writeLine(*merge.state.appliedLog, merge.update.line.view());
  UpdateFields& fields = merge.update.fields;
  StoredSlot stored = merge.update.infoEncoded ? storeEncodedQslText(merge.slots, fields.info)
                                               : storeQslText(merge.slots, fields.callsign, fields.info);
  IndexRecord record;  // zero bytes past each text
  record.callsign.assign(fields.callsign.view());
  record.date.assign(fields.date.view());
  record.by.assign(fields.by.view());
  record.classLetter = stored.classLetter;
  setSlotNumber(record, stored.slotNumber);
  writeIndexRecord(run, record);
}

// The last rename on disk, then the free records of the slots it freed.
void syncLastRename(Merge& merge) {
  finishPendingCommit(merge);
  if (!merge.renameToSync) return;
  syncDataDir(merge.state.dataDir);
  writeSetAsideSlots(merge.slots, merge.freedByRename);
  merge.renameToSync = false;
}

void mergeIndexFile(Merge& merge) {
  Run run;
  merge.current = &run;
  run.key = merge.updateKey;
  run.indexPath = indexFilePath(merge.state.dataDir, run.key);
  // A second run of the key merges into the index as its first run left it.
  if (merge.pending.active && merge.pending.key == run.key) finishPendingCommit(merge);
  // Only "not found" means a new index: any other failed open would make the run
  // replace the stations the file holds with its own updates alone.
  int opened = openStoreFile(run.indexPath, Access::read, run.oldIndex);
  if (opened != kNoError && opened != kFileNotFound) {
    std::string shown = run.indexPath.error != kNoError ? std::string(kIndexFilePrefix) + run.key.str()
                                                        : run.indexPath.path.str();
    stopWithRuntimeError(opened, "opening", shown);
  }
  run.indexExisted = opened == kNoError;
  run.tempName = merge.secondTempNext ? kSecondTempIndexFile : kTempIndexFile;
  merge.secondTempNext = !merge.secondTempNext;
  run.tempPath = storePath(merge.state.dataDir, run.tempName);
  int created = run.tempPath.error != kNoError ? run.tempPath.error : createStoreFileAfresh(run.tempPath, run.temp);
  if (created != kNoError) stopWithRuntimeError(created, "creating", run.tempName);
  beginRecordWriter(run.newRecords, run.temp, kIndexRecordSize);
  if (run.indexExisted) {
    beginRecordReader(run.oldRecords, run.oldIndex, kIndexRecordSize);
    readNextRecordOf(run);  // none: an index that holds no whole record is an empty one, written anew
  }
  for (;;) {
    keepHeldLinesBounded(merge);
    bool hasUpdate = updateBelongsToRun(merge, run);
    if (!hasUpdate && !run.hasRecord) break;
    // The records before the update (all that are left when none belongs here)
    // stay as they are; copying them leaves the update's place in the run as it was.
    copyRecordsBefore(merge, run, hasUpdate ? &merge.update.fields.callsign : nullptr);
    if (!hasUpdate) continue;
    int order = run.hasRecord ? compareTexts(merge.update.fields.callsign, run.record.callsign) : -1;
    if (order < 0) {
      applyUpdate(merge, run);  // a new callsign
      readNextUpdateOf(merge);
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
  startCommit(merge, run);
}

}  // namespace

void mergeUpdates(MergeState& state, UpdateSource& source, const CurrentUpdate& first) {
  Merge merge{.state = state,
              .source = source,
              .update = first,
              .updateKey = prefixKeyFor(first.fields.callsign),
              .hasUpdate = !first.fields.callsign.empty()};
  beginSlotStore(merge.slots, state.dataDir, state.storeMode);
  while (merge.hasUpdate) {
    if (keyCanNameFile(merge.updateKey)) {
      mergeIndexFile(merge);
      if (stopSignalCame()) syncLastRename(merge);  // a stop leaves every commit on disk
      stopIfSignalled();  // between two commits
      continue;
    }
    screenLine(format(messages::kSkippedCallsign, {{"callsign", merge.update.fields.callsign.view()}}));
    readNextUpdateOf(merge);
  }
  syncLastRename(merge);
  mergeOnItsWay = nullptr;
  finishBeforeStop(nullptr);
  endSlotStore(merge.slots);
  // A second temporary index left by a writer that was killed, which this merge
  // may not have written over: a note for the check, and of no use to anyone.
  StorePath secondTemp = storePath(state.dataDir, kSecondTempIndexFile);
  removeStoreFile(secondTemp);
}

}  // namespace qsl
