// qslmerge: the update server. One run cleans the updates collected in
// "data.in", merges them into the store, logs every applied line to "data.new",
// shows how many records are new or updated, and forwards the logged lines to
// the BBS servers of "dxserver.lst" through FBB's mail import file.
//
// A first word after the options (one that does not begin with "-") selects
// free-slot reuse; without one, new texts are appended. A second word is a
// usage error. The writers' lock is
// held from before the cleaning pass to the end of forwarding, waiting up to 15
// minutes for another writer. Exit codes (all in the README): 0 at every normal
// end, 3 when ORBELDX names no directory, 5 when FBB's import lock stood for a
// whole minute or the writers' lock for the whole wait, 6 when FBB's
// configuration is missing or incomplete (nothing forwarded), the storage
// messages' codes, 128 + N after stop signal N, otherwise the run-time error's
// number.
#include "console/store_start.h"
#include "console/messages.h"
#include "console/received_lines.h"
#include "console/screen.h"
#include "console/usage.h"
#include "merge/dedup.h"
#include "merge/fbb_config.h"
#include "merge/forward.h"
#include "merge/cleaned_merge.h"
#include "merge/kept_replies.h"
#include "platform/command_line.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "console/program_name.h"
#include "store/applied_log.h"
#include "store/lookup.h"
#include "store/received_updates.h"
#include "store/update_line.h"
#include "store/writer_lock.h"

namespace {
using namespace qsl;

std::vector<std::string> usageLines(std::string_view programPath) {
  return {std::string(messages::kQslmergeBoxText), "", usageLine(programPath, messages::kQslmergeUsage), "",
          std::string(messages::kQslmergeUsageWhere)};
}

constexpr OptionDef kOptions[] = {kQuietOption};
constexpr std::size_t kQuiet = 0;

StoreMode storeModeOf(std::span<const std::string> operandWords) {
  bool reuse = !operandWords.empty() && operandWords[0][0] != '-';  // a lone "-" is no such word
  return reuse ? StoreMode::freeSlotReuse : StoreMode::appendOnly;
}
}  // namespace

int main(int argc, char** argv) {
  CommandLine line = readCommandLine(argc, argv);
  ParsedOptions options = takeOptions(line, {"qslmerge", usageLines(line.programPath), kOptions, OptionAnswers::console, 1});
  leaveOutRecordLines(options.given[kQuiet]);
  beginWriterScreen(messages::kQslmergeBoxText);
  catchStopSignals(stopInterrupted);
  StoreMode storeMode = storeModeOf(operands(line, options));
  DataDir dataDir = readWritersDataDir();
  DateText runDate = todayDate();
  takeWriterLock(dataDir, kStoreLockWaitSeconds, screenLine);
  settleInterruptedLog(dataDir);
  takeInReceivedUpdates(dataDir, sayHeldOnScreen);

  if (dedupUpdates(dataDir, runDate)) mergeIncomingUpdates(dataDir, runDate, storeMode);

  FbbConfig fbb = readFbbConfig();
  if (fbb.outcome != FbbConfigOutcome::found) {
    screenLine(fbbConfigProblem(fbb));
    endProgram(kExitNoFbbConfig);
  }
  int forwarded = forwardUpdates(dataDir, runDate, fbb);
  // Replies to lookups by mail that FBB's lock kept out of its import file.
  if (forwarded != kExitImportLocked && !sendKeptReplies(dataDir, fbb)) forwarded = kExitImportLocked;
  endProgram(forwarded);
}
