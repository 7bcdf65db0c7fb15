#include "store/index_merge.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/error_numbers.h"
#include "platform/record_buffer.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "platform/sync.h"
#include "platform/text_writer.h"
#include "store/index_file.h"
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

bool isFutureUpdate(const UpdateFields& fields, const DateText& latestAccepted) {
  return compareDates(fields.date, latestAccepted) > 0;
}

namespace {

// True for an update dated too far ahead, after saying so: the caller passes over it.
bool refuseFutureUpdate(UpdateSource& source, const UpdateFields& fields) {
  if (!isFutureUpdate(fields, source.latestAccepted)) return false;
  MergeReport* report = source.shown != nullptr ? source.shown->report : source.report;
  if (report == nullptr) return true;
  std::string line = report->futureDateLine(fields);
  if (source.shown != nullptr) {
    showLine(*source.shown, line);
  } else {
    report->show(line.append(report->lineEnd));
  }
  return true;
}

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
      if (!refuseFutureUpdate(source, update.fields)) return true;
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
    if (!update.fields.callsign.empty() && !refuseFutureUpdate(source, update.fields)) return true;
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
  IndexFile oldIndex;
  bool indexExisted = false;
  SyncInFlight files;
  bool syncsDirectory = false;  // the batch also makes the commit before it durable
  SetAsideSlots freed;          // the slots its run freed
};

// The overlapped commit: the commit on its way, the lines the next run shows
// meanwhile, and the slots the last rename freed, whose free records wait until
// that rename is on disk. Each is handed back once it has held: the lines to the
// program's report, the slots to the slot store.
struct CommitOnItsWay {
  PendingCommit commit;
  bool renameToSync = false;      // the last commit's rename is not yet on disk
  SetAsideSlots freedByRename{};  // the slots that rename freed
  ShownLines shown;               // held while the commit is on its way
  std::string shownMeanwhile;     // the lines handed back at the last finish
  bool stopping = false;          // finished for a stop of the program: no second stop
};

}  // namespace

// The whole merge: its state, its slots, its source and the current update.
//
// A commit's rename reaches the disk with the next commit's files, whose syncs it
// joins, or at the merge's end: the commits stay in order, and none waits for a
// directory sync of its own. The slots a commit frees are set aside until its
// rename is on disk; only then are their free records written.
struct IndexMerge {
  MergeState& state;
  UpdateSource& source;
  SlotStore slots{};
  CurrentUpdate update;
  PrefixKey updateKey;  // of the current update, taken once per update
  bool hasUpdate = false;
  CommitOnItsWay onItsWay{};
  bool secondTempNext = false;  // the temporary names take turns
  Run* current = nullptr;       // the run being merged, until its commit begins
  std::string recordLines{};    // the record lines of records copied together
};

namespace {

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
  IndexFile oldIndex;  // read from record 0 to the last
  bool indexExisted = false;
  File temp;
  RecordWriter newRecords;
  IndexRecord record;  // the current record of the old index
  bool hasRecord = false;
  Callsign lastWritten;
  bool hasWritten = false;
  std::uint32_t applied = 0;
};

void readNextUpdateOf(IndexMerge& merge) {
  merge.hasUpdate = readNextUpdate(merge.source, merge.state.runDate, merge.update);
  if (merge.hasUpdate) merge.updateKey = prefixKeyFor(merge.update.fields.callsign);
}

void readNextRecordOf(Run& run) {
  run.hasRecord = run.indexExisted && readNextIndexRecord(run.oldIndex, run.record);
}

// The current update belongs to this run: its key, and after every callsign the
// run has written (else a new run of its key takes it).
bool updateBelongsToRun(const IndexMerge& merge, const Run& run) {
  if (!merge.hasUpdate) return false;
  const Callsign& callsign = merge.update.fields.callsign;
  if (merge.updateKey != run.key) return false;
  const TextWriter* log = merge.state.appliedLog != nullptr ? &merge.state.appliedLog->text : nullptr;
  if (run.applied >= kMostUpdatesPerCommit || (log != nullptr && log->pending.size() >= kMostLogBytesPerCommit))
    return false;
  return !run.hasWritten || compareTexts(callsign, run.lastWritten) > 0;
}

void writeIndexRecord(IndexMerge& merge, Run& run, const IndexRecord& record) {
  appendRecord(run.newRecords, &record);
  showRecordLine(merge.onItsWay.shown, record.callsign.view());
  run.lastWritten = record.callsign;
  run.hasWritten = true;
}

void syncLastRename(IndexMerge& merge);

// A stop signal that came while a commit was on its way stops the writer right
// after that commit, as if the run merged meanwhile had not begun: nothing of it
// reached the store (its texts and log lines were held back, its lines are not
// shown), and its temporary index goes.
[[noreturn]] void dropRunAndStop(IndexMerge& merge) {
  Run& run = *merge.current;
  merge.current = nullptr;
  closeFileReporting(run.temp);
  removeStoreFile(run.tempPath);
  syncLastRename(merge);
  stopForSignal();
}

// The commit on its way finished: its files on disk, then (with the free records
// of the commit before it, whose rename its batch made durable) its temporary
// index renamed over the index file, which is never missing. The lines shown
// meanwhile come out after it; a failure stops the program as that commit
// itself would have, before any of them.
void finishPendingCommit(IndexMerge& merge) {
  CommitOnItsWay& onItsWay = merge.onItsWay;
  PendingCommit& commit = onItsWay.commit;
  if (!commit.active) return;
  commit.active = false;
  onItsWay.shown.holding = false;
  onItsWay.shownMeanwhile.swap(onItsWay.shown.held);  // both keep their room: no allocation per commit
  onItsWay.shown.held.clear();
  SyncFailure failure = finishSyncing(commit.files);
  if (failure.errorNumber != kNoError) stopOnSyncFailure(failure);
  if (commit.syncsDirectory) {
    writeSetAsideSlots(merge.slots, onItsWay.freedByRename);
    onItsWay.renameToSync = false;
  }
  int closeFailure = closeFileReporting(commit.temp);
  if (closeFailure != kNoError) {
    if (merge.state.report != nullptr)
      merge.state.report->endOnStorageFailure({StorageFailureKind::notProperlyClosed, closeFailure});
    stopWithRuntimeError(closeFailure, "closing", shownStoreName(merge.state.dataDir, commit.tempName));
  }
  closeIndexFile(commit.oldIndex);
  if (commit.indexPath.error != kNoError) stopWithRuntimeError(commit.indexPath.error, "renaming", shownStoreName(merge.state.dataDir, commit.tempName));
  renameStoreFileOrStop(commit.tempPath, commit.indexPath);
  onItsWay.renameToSync = true;
  onItsWay.freedByRename.slots.insert(onItsWay.freedByRename.slots.end(), commit.freed.slots.begin(),
                                      commit.freed.slots.end());
  commit.freed.slots.clear();
  holdSlotWrites(merge.slots, false);
  if (stopSignalCame() && merge.current != nullptr && !onItsWay.stopping) dropRunAndStop(merge);
  if (onItsWay.shown.report != nullptr && !onItsWay.shownMeanwhile.empty())
    onItsWay.shown.report->show(onItsWay.shownMeanwhile);
}

// The run's commit begun after the one before it has held: its temporary index,
// every text it names and its log lines written and put on their way to the
// disk, beside the directory that holds the last rename.
void startCommit(IndexMerge& merge, Run& run) {
  finishPendingCommit(merge);
  merge.current = nullptr;
  flushRecords(run.newRecords);
  PendingCommit& commit = merge.onItsWay.commit;
  commit.key = run.key;
  commit.indexPath = run.indexPath;
  commit.tempPath = run.tempPath;
  commit.tempName = run.tempName;
  commit.temp = std::move(run.temp);
  commit.indexExisted = run.indexExisted;
  commit.oldIndex = std::move(run.oldIndex);
  std::vector<File*> toSync = {&commit.temp};
  flushSlotStore(merge.slots, toSync);
  if (merge.state.appliedLog != nullptr) logCommit(*merge.state.appliedLog, commit.key, commit.temp, toSync);
  commit.syncsDirectory = merge.onItsWay.renameToSync;
  startSyncing(commit.files, toSync, commit.syncsDirectory ? merge.state.dataDir.folder.get() : nullptr);
  setAsideFreedSlots(merge.slots, commit.freed);
  commit.active = true;
  merge.onItsWay.shown.holding = true;
  holdSlotWrites(merge.slots, true);
}

// Keeps what the run holds back bounded: past the bound it waits for the commit.
void keepHeldLinesBounded(IndexMerge& merge) {
  if (merge.onItsWay.commit.active &&
      (merge.onItsWay.shown.held.size() > kMostHeldScreenBytes || slotBytesHeld(merge.slots) > kMostHeldSlotBytes))
    finishPendingCommit(merge);
}

// The callsign of an index record in place: its length byte, then its bytes.
std::string_view callsignInRecord(const char* record) {
  std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(record[0]), Callsign::capacity);
  return {record + 1, length};
}

// How many of the records come before `limit`, the first of them that does not
// ending the count: compared in place, since this runs for every record the
// merge passes.
std::size_t recordsBefore(const Callsign& limit, const char* records, std::size_t count) {
  std::string_view wanted = limit.view();
  for (std::size_t r = 0; r < count; ++r)
    if (compareBytes(wanted, callsignInRecord(records + r * kIndexRecordSize)) <= 0) return r;
  return count;
}

// Copies the old records that come before `limit` (every one left when null) to
// "temp.out" unchanged: the current record, then those already read into memory
// behind it, in place and in one piece each time.
void copyRecordsBefore(IndexMerge& merge, Run& run, const Callsign* limit) {
  while (run.hasRecord) {
    keepHeldLinesBounded(merge);
    if (limit != nullptr && compareTexts(*limit, run.record.callsign) <= 0) return;
    writeIndexRecord(merge, run, run.record);
    std::size_t inMemory = 0;
    const char* records = recordsInMemory(run.oldIndex.pass, inMemory);
    std::size_t before = limit == nullptr ? inMemory : recordsBefore(*limit, records, inMemory);
    if (recordLinesShown(merge.onItsWay.shown)) {
      std::string_view end = merge.onItsWay.shown.report->lineEnd;
      std::string& lines = merge.recordLines;
      lines.clear();
      for (std::size_t r = 0; r < before; ++r)
        lines.append(callsignInRecord(records + r * kIndexRecordSize)).append(end);
      showEndedLines(merge.onItsWay.shown, lines);
    }
    if (before > 0) {
      appendRecords(run.newRecords, records, before);
      run.lastWritten.assign(callsignInRecord(records + (before - 1) * kIndexRecordSize));
      skipRecords(run.oldIndex.pass, before);
    }
    readNextRecordOf(run);
  }
}

void applyUpdate(IndexMerge& merge, Run& run) {
  ++merge.state.appliedCount;
  ++run.applied;
  if (merge.state.appliedLog != nullptr) logAppliedLine(*merge.state.appliedLog, merge.update.line.view());
  UpdateFields& fields = merge.update.fields;
  StoredSlot stored = merge.update.infoEncoded ? storeEncodedQslText(merge.slots, fields.info)
                                               : storeQslText(merge.slots, fields.callsign, fields.info);
  IndexRecord record;  // zero bytes past each text
  record.callsign.assign(fields.callsign.view());
  record.date.assign(fields.date.view());
  record.by.assign(fields.by.view());
  record.classLetter = stored.classLetter;
  setSlotNumber(record, stored.slotNumber);
  writeIndexRecord(merge, run, record);
}

// The last rename on disk, then the free records of the slots it freed.
void syncLastRename(IndexMerge& merge) {
  finishPendingCommit(merge);
  if (!merge.onItsWay.renameToSync) return;
  syncDataDir(merge.state.dataDir);
  writeSetAsideSlots(merge.slots, merge.onItsWay.freedByRename);
  merge.onItsWay.renameToSync = false;
}

void mergeIndexFile(IndexMerge& merge) {
  Run run;
  merge.current = &run;
  run.key = merge.updateKey;
  run.indexPath = indexFilePath(merge.state.dataDir, run.key);
  // A second run of the key merges into the index as its first run left it.
  if (merge.onItsWay.commit.active && merge.onItsWay.commit.key == run.key) finishPendingCommit(merge);
  // Only "not found" means a new index: any other failed open would make the run
  // replace the stations the file holds with its own updates alone.
  int opened = openIndexFile(merge.state.dataDir, run.key, IndexAccess::pass, run.oldIndex);
  if (opened != kNoError && opened != kFileNotFound) stopOnIndexOpenFailure(run.oldIndex, opened);
  run.indexExisted = opened == kNoError;
  run.tempName = merge.secondTempNext ? kSecondTempIndexFile : kTempIndexFile;
  merge.secondTempNext = !merge.secondTempNext;
  run.tempPath = storePath(merge.state.dataDir, run.tempName);
  int created = run.tempPath.error != kNoError ? run.tempPath.error : createStoreFileAfresh(run.tempPath, run.temp);
  if (created != kNoError) stopWithRuntimeError(created, "creating", shownStoreName(merge.state.dataDir, run.tempName));
  beginRecordWriter(run.newRecords, run.temp, kIndexRecordSize);
  readNextRecordOf(run);  // none: an index that holds no whole record is an empty one, written anew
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
        writeIndexRecord(merge, run, run.record);  // the update dropped
      }
      readNextUpdateOf(merge);
      readNextRecordOf(run);
    }
  }
  startCommit(merge, run);
}

}  // namespace

void finishCommitOnItsWay(MergeState& state) {
  if (state.running == nullptr) return;
  IndexMerge& merge = *state.running;
  merge.onItsWay.stopping = true;  // the program is stopping already: no second stop for a signal
  finishPendingCommit(merge);
}

void mergeUpdates(MergeState& state, UpdateSource& source, const CurrentUpdate& first) {
  IndexMerge merge{.state = state,
              .source = source,
              .update = first,
              .updateKey = prefixKeyFor(first.fields.callsign),
              .hasUpdate = !first.fields.callsign.empty()};
  merge.onItsWay.shown.report = state.report;
  beginSlotStore(merge.slots, state.dataDir, state.storeMode, state.report);
  ShownLines* shownBefore = source.shown;
  source.shown = &merge.onItsWay.shown;  // a line the source refuses waits for the commit on its way too
  state.running = &merge;
  while (merge.hasUpdate) {
    if (keyCanNameFile(merge.updateKey)) {
      mergeIndexFile(merge);
      if (stopSignalCame()) syncLastRename(merge);  // a stop leaves every commit on disk
      stopIfSignalled();  // between two commits
      continue;
    }
    if (state.report != nullptr) showLine(merge.onItsWay.shown, state.report->skippedCallsignLine(merge.update.fields.callsign));
    readNextUpdateOf(merge);
  }
  syncLastRename(merge);
  state.running = nullptr;
  source.shown = shownBefore;
  endSlotStore(merge.slots);
  // A second temporary index left by a writer that was killed, which this merge
  // may not have written over: a note for the check, and of no use to anyone.
  StorePath secondTemp = storePath(state.dataDir, kSecondTempIndexFile);
  removeStoreFile(secondTemp);
}

}  // namespace qsl
