// qslload: merges a raw file of update lines, named on the command line, into
// the store; against an empty data directory it builds a new store. Texts are
// always appended, nothing is logged, and the raw file is left as it is. A lone
// "-" reads the raw lines from standard input. The whole merge holds the
// writers' lock (waiting up to 15 minutes for it).
#include <string>
#include <vector>

#include "console/store_start.h"
#include "console/merge_screen.h"
#include "console/messages.h"
#include "platform/plural.h"
#include "platform/format.h"
#include "console/screen.h"
#include "console/usage.h"
#include "load/raw_order.h"
#include "platform/command_line.h"
#include "platform/error_numbers.h"
#include "platform/exit_codes.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "console/program_name.h"
#include "store/lookup.h"
#include "store/index_merge.h"
#include "store/update_line.h"
#include "store/update_stream.h"
#include "store/writer_lock.h"

namespace {

using namespace qsl;

std::vector<std::string> usageLines(std::string_view programPath) {
  return {std::string(messages::kQslloadBoxText), "", usageLine(programPath, messages::kQslloadUsage), "",
          std::string(messages::kQslloadUsageWhere)};
}

constexpr OptionDef kOptions[] = {kQuietOption};
constexpr std::size_t kQuiet = 0;

qsl::LineReader rawFile;  // large buffer: not on the stack

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine = readCommandLine(argc, argv);
  std::vector<std::string> usage = usageLines(commandLine.programPath);
  ParsedOptions options = takeOptions(commandLine, {"qslload", usage, kOptions, OptionAnswers::console, 1});
  leaveOutRecordLines(options.given[kQuiet]);
  beginWriterScreen(messages::kQslloadBoxText);
  catchStopSignals(stopInterrupted);
  std::string_view rawName = firstOperand(commandLine, options);
  if (rawName.empty()) {
    for (const std::string& line : usage) screenLine(line);
    endProgram(0);
  }

  WriterScreenReport report;
  MergeState state;
  state.dataDir = readWritersDataDir();
  state.runDate = todayDate();
  state.storeMode = StoreMode::appendOnly;
  state.report = &report;

  if (openInputLines(rawName, rawFile) != kNoError) {
    screenLine(format(messages::kCantOpen, {{"file", rawName}}));
    endProgram(kExitUsage);
  }
  takeWriterLock(state.dataDir, kStoreLockWaitSeconds, screenLine);
  HeldRawLines held;
  UpdateStream stream;
  UpdateSource source = rawUpdateSource(rawFile, state.dataDir, state.runDate, held, stream);
  source.report = &report;
  StopsDuringMerge stops(state);
  CurrentUpdate first;
  if (readNextUpdate(source, state.runDate, first)) mergeUpdates(state, source, first);
  endUpdateStream(stream);
  endRawUpdates(held);
  closeLineReader(rawFile);

  screenLine("");
  screenLine(format(forCount(state.appliedCount, messages::kNewOrUpdatedRecord, messages::kNewOrUpdatedRecords),
                    {{"count", state.appliedCount}}));
  endProgram(0);
}
