// The index merge on the writers' screen (qslmerge, qslload): the merge's report
// in the programs' words (store/merge_report.h), and a stop while it merges.
#pragma once

#include "store/index_merge.h"
#include "store/merge_report.h"

namespace qsl {

// Record lines and messages as screen lines; a storage failure as its message,
// then the end with its error number.
struct WriterScreenReport final : MergeReport {
  WriterScreenReport();
  std::string futureDateLine(const UpdateFields& fields) const override;
  std::string skippedCallsignLine(const Callsign& callsign) const override;
  void show(std::string_view endedLines) override;
  [[noreturn]] void endOnStorageFailure(const StorageFailure& failure) override;
};

// For a pass of the program's own that reads updates (the cleaning, the load's
// ordering): true for an update dated after latestAccepted, after its screen
// line; the caller passes over it.
bool refuseFutureUpdate(const UpdateFields& fields, const DateText& latestAccepted);

// The stops of a program while it merges, for as long as this lives: a stop
// signal, and any other stop while the state's merge runs, first finish the
// commit on its way (store/index_merge.h), so that the screen shows what the
// store holds; a signal then ends the program with its line and 128 + N
// (screen.h). Afterwards a signal stops as before it.
class StopsDuringMerge {
 public:
  explicit StopsDuringMerge(MergeState& state);
  ~StopsDuringMerge();
  StopsDuringMerge(const StopsDuringMerge&) = delete;
  StopsDuringMerge& operator=(const StopsDuringMerge&) = delete;
};

}  // namespace qsl
