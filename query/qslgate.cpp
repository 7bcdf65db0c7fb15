// qslgate: the store's answers for a BBS user, run by FBB as a PG program.
//
// FBB passes four arguments of its own (the user's callsign, level, flags and
// record number) before the callsigns the user typed. It reads the exit code as a
// command (2 disconnects the user, 3 and 4 run the output as a BBS command), so
// every end is exit code 0, a run-time stop included; the stop's report still
// goes to standard error, FBB's log. FBB expands "$x" and "%x" in the output, so
// every "$" and "%" is written doubled.
//
// The user's first words (from argument 5) may be options; their answers go to
// standard output too, with exit code 0. "--manager CALL" lists the stations
// whose route names CALL as their manager: at most a screenful, and the count,
// since the whole BBS waits and the answer goes out over the air. "UPDATE CALL
// route..." takes a user's route update (query/user_update.h).
#include <array>
#include <span>

#include "console/store_start.h"
#include "console/messages.h"
#include "console/usage.h"
#include "platform/command_line.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "query/manager_list.h"
#include "console/answer.h"
#include "query/user_update.h"
#include "store/lookup.h"

namespace {
constexpr std::size_t kFirstCallsignWord = 5;
constexpr std::array<qsl::OptionDef, 1> kOptions{{
    {"", "--manager", "CALL", "the stations whose route names CALL as their manager"},
}};
constexpr std::size_t kManager = 0;
constexpr std::size_t kManagedStationsShown = 50;
}  // namespace

int main(int argc, char** argv) {
  using namespace qsl;
  exitEveryStopWith(0);
  endQuietlyWhenReaderLeaves(true);  // FBB gone: nothing to report to
  doubleFbbTextVariableMarks(true);
  CommandLine line = readCommandLine(argc, argv);
  if (commandWord(line, 1).empty()) {
    writeOutLineCrLf(messages::kQslgateProgramBanner);
    writeOutLineCrLf("");
    writeOutLineCrLf(messages::kNeedsFbb);
    writeOutLineCrLf("");
    flushOut();  // a failed write stops with the run-time error report, here too
    endProgram(0);
  }
  std::vector<std::string> usage =
      usageScreenLines(messages::kQslgateProgramBanner, line.programPath, messages::kQslgateUsage);
  if (commandWord(line, kFirstCallsignWord).empty()) {
    printUsageScreen(usage, AnswerLineEnds::fbb);
    flushOut();
    endProgram(0);
  }
  if (isUpdateCommand(line)) {
    DataDir dataDir = readDataDir();
    if (dataDirIsThere(dataDir)) takeUserUpdate(line, dataDir);
    else writeOutLineCrLf(messages::kUpdateNotTaken);
    flushOut();
    endProgram(0);
  }
  CommandLine userWords{line.programPath, {line.words.begin() + (kFirstCallsignWord - 1), line.words.end()}};
  ParsedOptions options = takeOptions(userWords, {"qslgate", usage, kOptions, OptionAnswers::fbbPg});
  DataDir dataDir = readDataDir();
  dataDirIsThere(dataDir);  // said on standard error; FBB still gets the answers and 0
  if (options.given[kManager])
    reportManagedStations(dataDir, messages::kQslgateCallsignBanner, options.values[kManager], kManagedStationsShown,
                          AnswerLineEnds::fbb);
  StoreReader reader;
  openStoreReader(reader, dataDir);
  for (const std::string& callsign : operands(userWords, options))
    reportCallsign(reader, messages::kQslgateCallsignBanner, callsign, AnswerLineEnds::fbb);
  flushOut();
  endProgram(0);
}
