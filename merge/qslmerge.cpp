// qslmerge: the update server. One run cleans the updates collected in
// "data.in", merges them into the store, logs every applied line to "data.new",
// shows how many records are new or updated, and forwards the logged lines to
// the BBS servers of "dxserver.lst" through FBB's mail import file.
//
// Any first word on the command line selects free-slot reuse; without one, new
// texts are appended. Exit codes: 0 at every normal end (also without FBB's
// configuration), the storage messages' codes, 5 when FBB's import lock stood
// for a whole minute, otherwise the run-time error's number.
#include "console/messages.h"
#include "console/screen.h"
#include "merge/dedup.h"
#include "merge/fbb_config.h"
#include "merge/forward.h"
#include "merge/incoming.h"
#include "platform/command_line.h"
#include "platform/stop.h"
#include "store/lookup.h"
#include "store/update_line.h"

int main(int argc, char** argv) {
  using namespace qsl;
  beginWriterScreen(messages::kQslmergeBoxText);
  CommandLine line = readCommandLine(argc, argv);
  StoreMode storeMode = commandWord(line, 1).empty() ? StoreMode::appendOnly : StoreMode::freeSlotReuse;
  DataDir dataDir = readDataDir();
  DateText runDate = todayDate();

  if (dedupUpdates(dataDir, runDate)) mergeIncomingUpdates(dataDir, runDate, storeMode);

  FbbConfig fbb = readFbbConfig();
  if (fbb.outcome != FbbConfigOutcome::found) {
    screenLine(fbbConfigProblem(fbb));
    endProgram(0);
  }
  endProgram(forwardUpdates(dataDir, runDate, fbb));
}
