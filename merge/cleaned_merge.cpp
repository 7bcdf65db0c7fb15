#include "merge/cleaned_merge.h"

#include <memory>
#include <string>

#include "console/messages.h"
#include "console/plural.h"
#include "platform/format.h"
#include "console/screen.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "platform/text_writer.h"
#include "store/index_merge.h"

namespace qsl {
namespace {

// A "data.new" that exists but cannot be opened is not reported here: the
// first line logged then stops the run (105, file not open for output), or,
// with nothing logged, the final flush (103).
void openAppliedLog(const DataDir& dataDir, TextWriter& log) {
  StorePath path = storePath(dataDir, kAppliedLogFile);
  log.file.name = std::string(kAppliedLogFile);
  if (path.error != 0) return;
  if (openStoreTextForAppending(path, log) == kFileNotFound) openStoreFile(path, Access::createNew, log.file);
  log.holdsLinesUntilFlushed = true;  // written by the merge's commits
}

}  // namespace

void mergeIncomingUpdates(const DataDir& dataDir, const DateText& runDate, StoreMode storeMode) {
  StorePath incoming = storePath(dataDir, kIncomingUpdatesFile);
  StorePath cleaned = storePath(dataDir, kDedupWorkFile);
  auto reader = std::make_unique<LineReader>();
  int opened = openStoreLines(cleaned, *reader);
  if (opened != kNoError) stopWithRuntimeError(opened, "opening", cleaned.path.view());

  MergeState state;
  state.dataDir = dataDir;
  state.runDate = runDate;
  state.storeMode = storeMode;
  UpdateSource source = updatesFromFile(*reader);
  CurrentUpdate first;
  if (readNextUpdate(source, runDate, first)) {
    TextWriter log;
    openAppliedLog(dataDir, log);
    state.appliedLog = &log;
    mergeUpdates(state, source, first);
    syncText(log);
    closeText(log);
  }
  closeLineReader(*reader);
  removeStoreFileOrStop(incoming);
  removeStoreFileOrStop(cleaned);
  syncDataDir(dataDir);

  screenLine("");
  screenLine(format(forCount(state.appliedCount, messages::kNewOrUpdatedRecord, messages::kNewOrUpdatedRecords),
                    {{"count", state.appliedCount}}));
}

}  // namespace qsl
