// The merge's log of applied lines, "data.new", kept exactly once across stops.
//
// Each commit's lines reach "data.new" before its index is renamed into place
// (index_merge.h), so a stop between the two would leave lines logged for a
// commit that never landed, and the rerun that applies them again would log
// them twice. So before any commit's lines go out, "qslmerge.run" records where
// the log stood before the last two commits, and for each of them its index
// file, the file its new index was written to (device and inode) and where the
// log ends with its lines. The next writer, before it touches "data.new",
// settles a record it finds: a commit landed when its index file names its new
// index; the log is cut back to the end of the last commit that landed (the
// commits land in order), and the record goes. A merge that ends removes it.
//
// Two commits are kept because a rename reaches the disk only with the next
// commit's files: after a power loss the one before the last may not have
// landed either.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/text_writer.h"
#include "store/file_names.h"

namespace qsl {

struct LoggedCommit {
  PrefixKey key;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t logEnd = 0;
};

struct AppliedLog {
  DataDir dataDir;
  TextWriter text;               // "data.new", its lines held until a commit
  File mark;                     // "qslmerge.run", made at the first commit
  std::int64_t loggedEnd = 0;    // the log's length once its held lines are out
  std::int64_t settledEnd = 0;   // where the log ended before the two commits below
  LoggedCommit commits[2];       // the last two, the later second
  int commitCount = 0;
};

// Before anything reads or writes "data.new": the log of an interrupted merge
// cut back to what its landed commits logged, and its record removed. Nothing
// to do when there is no record. A failed call stops with the run-time error
// report; a record that cannot be made out is dropped with the log as it is.
void settleInterruptedLog(const DataDir& dataDir);

// "data.new" opened for appending, made when missing. One that exists but
// cannot be opened is not reported here: the first commit's lines stop the run
// (105, file not open for output).
void openAppliedLog(const DataDir& dataDir, AppliedLog& log);
void logAppliedLine(AppliedLog& log, std::string_view line);
// A commit begins: the record names it, then its lines go out. The files to
// put on disk with the commit's own are added to toSync.
void logCommit(AppliedLog& log, const PrefixKey& key, const File& newIndex, std::vector<File*>& toSync);
// Every commit landed and on disk: the log synced and closed, the record removed.
void endAppliedLog(AppliedLog& log);

}  // namespace qsl
