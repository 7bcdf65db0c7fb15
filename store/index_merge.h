// The index merge: applies a stream of update lines to the store, one run per
// PrefixKey. Each run reads the index file "data." + PrefixKey once, writes the
// merged index to "temp.out" and then renames "temp.out" over it; the texts of
// applied lines go to the class files (slots.h).
//
// A new callsign is inserted, a known one is replaced when the update's date is
// later (compareDates, century window) and kept otherwise. The program's report
// (merge_report.h) gets one line per index record written. Every applied line
// is counted and, when a log is given, written to it as read.
//
// An update dated more than a day after the run (latestAcceptedDate) is passed
// over with a line to the report that names it: not applied, logged or counted.
//
// A run that has applied many updates (tens of thousands) ends and commits
// there, and a new run of its key goes on: what a commit holds in memory stays
// bounded.
//
// Any input order is safe: an update whose callsign is not after the last one
// written to "temp.out" ends the run there, and a new run of its key merges it
// into the index as it now stands. So an index never comes out of order or with
// a callsign twice. A callsign whose PrefixKey cannot name a file is skipped
// with a line to the report.
//
// Only "not found" makes a run build a new index: an index file whose open
// fails otherwise stops the program with the run-time error report before the
// run writes anything, so its stations are never replaced by the run's alone.
//
// A commit flushes and fsyncs "temp.out", every class file written in the run
// and the log, then renames "temp.out" over the index: an index file is never
// missing and never names a text that is not on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "store/applied_log.h"
#include "store/file_names.h"
#include "store/merge_report.h"
#include "store/slots.h"
#include "platform/text.h"
#include "platform/line_reader.h"
#include "platform/text_writer.h"
#include "store/update_line.h"

namespace qsl {

struct IndexMerge;  // index_merge.cpp: the merge while it runs

// The state a writer's main flow holds for its whole merge.
struct MergeState {
  DataDir dataDir;
  DateText runDate;
  StoreMode storeMode = StoreMode::appendOnly;
  std::uint32_t appliedCount = 0;
  AppliedLog* appliedLog = nullptr;  // qslmerge's "data.new"; null: nothing logged
  MergeReport* report = nullptr;     // what the merge says goes there; null: nothing shown
  IndexMerge* running = nullptr;     // set while mergeUpdates runs
};

// An update line as read (cut to 255) and its parsed fields.
struct CurrentUpdate {
  Line line;
  UpdateFields fields;
  bool infoEncoded = false;  // fields.info already in its stored form
};

struct UpdateStream;   // update_stream.h
struct SortedUpdates;  // sorted_updates.h

// Where the update lines come from: a text file read on from its position, the
// same prepared ahead on helper threads, lines held in memory, or lines brought
// into callsign order, taken in order. Lines without a callsign are dropped.
struct UpdateSource {
  LineReader* file = nullptr;
  UpdateStream* stream = nullptr;
  const std::vector<std::string_view>* heldLines = nullptr;
  std::size_t nextHeldLine = 0;
  SortedUpdates* sorted = nullptr;
  // Of adjacent lines of one callsign only the one with the latest date passes
  // (the first of them on equal dates). Needs one line of look-ahead.
  bool latestOfAdjacentOnly = false;
  bool hasLookahead = false;
  CurrentUpdate lookahead;
  DateText latestAccepted;  // of the run's date, once known
  // Where a line the source refuses (a date too far ahead) is said: the merge's
  // lines while it runs, else straight to the report; neither: nothing said.
  MergeReport* report = nullptr;
  ShownLines* shown = nullptr;
};

UpdateSource updatesFromFile(LineReader& reader, bool latestOfAdjacentOnly = false);
UpdateSource updatesFromStream(UpdateStream& stream, bool latestOfAdjacentOnly = false);
UpdateSource updatesFromLines(const std::vector<std::string_view>& lines);
// Lines brought into callsign order (sorted_updates.h), taken as they come.
UpdateSource updatesFromSorted(SortedUpdates& sorted, bool latestOfAdjacentOnly = false);

// True for an update dated after latestAccepted: every pass that reads updates
// passes over it, saying so (merge_report.h).
bool isFutureUpdate(const UpdateFields& fields, const DateText& latestAccepted);

// The next line with a non-empty callsign and an accepted date; false at the
// end of the source.
bool readNextUpdate(UpdateSource& source, const DateText& runDate, CurrentUpdate& update);

// Merges `first` and every further update of the source; returns at the source's
// end with every touched index file replaced and no "temp.out" left.
void mergeUpdates(MergeState& state, UpdateSource& source, const CurrentUpdate& first);

// For a program that stops (a signal, a run-time error) while its merge runs:
// the commit on its way finished, its rename done and the lines shown meanwhile
// handed to the report, as if the stop had come right after it. Nothing when
// no merge runs. It may itself stop the program, as that commit would have.
void finishCommitOnItsWay(MergeState& state);

}  // namespace qsl
