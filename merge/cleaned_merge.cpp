/*
 * Runs the work file's lines through the store merge, then deletes both input files and shows how
 * many updates were applied. One update is read ahead as the test for any work: without it neither
 * the log nor the merge starts. The count shown comes from the merge state, so it stays at its
 * initial value on that path.
 */
#include "merge/cleaned_merge.h"

#include <memory>
#include <string>

#include "console/merge_screen.h"
#include "console/messages.h"
#include "platform/plural.h"
#include "platform/format.h"
#include "console/screen.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "platform/text_writer.h"
#include "store/index_merge.h"

namespace qsl {

void mergeIncomingUpdates(const DataDir& dataDir, const DateText& runDate, StoreMode storeMode) {
  StorePath incoming = storePath(dataDir, kIncomingUpdatesFile);
  StorePath cleaned = storePath(dataDir, kDedupWorkFile);
  auto reader = std::make_unique<LineReader>();
  int opened = openStoreLines(cleaned, *reader);
  if (opened != kNoError) stopWithRuntimeError(opened, "opening", cleaned.path.view());

  WriterScreenReport report;
  MergeState state;
  state.dataDir = dataDir;
  state.runDate = runDate;
  state.storeMode = storeMode;
  state.report = &report;
  StopsDuringMerge stops(state);
  UpdateSource source = updatesFromFile(*reader);
  source.report = &report;
  CurrentUpdate first;
  if (readNextUpdate(source, runDate, first)) {
    AppliedLog log;
    openAppliedLog(dataDir, log);
    state.appliedLog = &log;
    mergeUpdates(state, source, first);
    endAppliedLog(log);
  }
  closeLineReader(*reader);
  // The collected file goes first. A stop between the removals then leaves only the work file, and
  // dedupUpdates returns false without the collected one; the other order would clean and merge
  // the same lines again.
  removeStoreFileOrStop(incoming);
  removeStoreFileOrStop(cleaned);
  syncDataDir(dataDir);

  screenLine("");
  screenLine(format(forCount(state.appliedCount, messages::kNewOrUpdatedRecord, messages::kNewOrUpdatedRecords),
                    {{"count", state.appliedCount}}));
}

}  // namespace qsl
