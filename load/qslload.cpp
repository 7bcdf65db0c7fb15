// qslload: merges a raw file of update lines, named on the command line, into
// the store; against an empty data directory it builds a new store. Texts are
// always appended, nothing is logged, and the raw file is left as it is.
#include <string>

#include "console/messages.h"
#include "console/screen.h"
#include "load/raw_order.h"
#include "platform/command_line.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "query/program_name.h"
#include "store/lookup.h"
#include "store/merge.h"
#include "store/update_line.h"

namespace {

void showUsage(std::string_view programPath) {
  using namespace qsl;
  screenLine(messages::kQslloadBoxText);
  screenLine("");
  screenLine(usageLine(programPath, messages::kQslloadUsageTail));
  screenLine("");
  screenLine(messages::kQslloadUsageWhere);
}

qsl::LineReader rawFile;  // large buffer: not on the stack

}  // namespace

int main(int argc, char** argv) {
  using namespace qsl;
  beginWriterScreen(messages::kQslloadBoxText);
  CommandLine commandLine = readCommandLine(argc, argv);
  std::string_view rawName = commandWord(commandLine, 1);
  if (rawName.empty()) {
    showUsage(commandLine.programPath);
    endProgram(0);
  }

  MergeState state;
  state.dataDir = readDataDir();
  state.runDate = todayDate();
  state.storeMode = StoreMode::appendOnly;

  if (openLineReader(rawName, rawFile) != kNoError) {
    screenLine(std::string(messages::kCantOpenPrefix) + std::string(rawName) + std::string(messages::kCantOpenTail));
    endProgram(2);
  }
  HeldRawLines held;
  UpdateSource source = rawUpdateSource(rawFile, state.runDate, held);
  CurrentUpdate first;
  if (readNextUpdate(source, state.runDate, first)) mergeUpdates(state, source, first);
  closeLineReader(rawFile);

  screenLine("");
  screenLine(std::to_string(state.appliedCount) + std::string(messages::kNewOrUpdatedRecords));
  endProgram(0);
}
