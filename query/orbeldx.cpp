// orbeldx: prints the stored QSL information of every callsign on its command
// line or in a list file, and the stations a manager handles; with --brief a
// tab-separated line per callsign for scripts, ending with 1 when one was not
// found. A reader that closes the output early ends it quietly (141).
#include <array>
#include <span>

#include "platform/exit_codes.h"
#include "console/store_start.h"
#include "console/messages.h"
#include "console/usage.h"
#include "platform/command_line.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "query/callsign_list.h"
#include "query/manager_list.h"
#include "console/answer.h"
#include "store/lookup.h"

namespace {
constexpr std::array<qsl::OptionDef, 3> kOptions{{
    {"-f", "--file", "FILE", "the callsigns in FILE, one a line (# begins a comment; - is standard input)"},
    {"", "--manager", "CALL", "the stations whose route names CALL as their manager"},
    {"-b", "--brief", "", "one tab-separated line per callsign, no banner; exit 1 if one is not found"},
}};
constexpr std::size_t kListFile = 0, kManager = 1, kBrief = 2;
}  // namespace

int main(int argc, char** argv) {
  using namespace qsl;
  endQuietlyWhenReaderLeaves(true);
  CommandLine line = readCommandLine(argc, argv);
  std::vector<std::string> usage =
      usageScreenLines(messages::kOrbeldxUsageBanner, line.programPath, messages::kOrbeldxUsage);
  ParsedOptions options = takeOptions(line, {"orbeldx", usage, kOptions});
  std::span<const std::string> arguments = operands(line, options);
  if (arguments.empty() && !options.given[kListFile] && !options.given[kManager]) {
    printUsageScreen(usage, AnswerLineEnds::unix);
    flushOut();  // a failed write stops with the run-time error, here too
    endProgram(0);
  }
  std::vector<std::string> callsigns;
  if (options.given[kListFile]) callsigns = callsignsOfList(options.values[kListFile]);
  callsigns.insert(callsigns.end(), arguments.begin(), arguments.end());
  DataDir dataDir = readDataDir();
  bool dataDirThere = dataDirIsThere(dataDir);  // its lines all the same: "not found"
  StoreReader reader;
  if (options.given[kBrief]) {
    if (options.given[kManager]) reportManagedStationsBriefly(dataDir, options.values[kManager]);
    openStoreReader(reader, dataDir);
    std::size_t notFound = reportCallsignsBriefly(reader, callsigns);
    flushOut();
    endProgram(!dataDirThere ? kExitNoDataDir : notFound > 0 ? kExitSomeNotFound : kExitDone);
  }
  if (options.given[kManager])
    reportManagedStations(dataDir, messages::kOrbeldxCallsignBanner, options.values[kManager], kNoStationLimit,
                          AnswerLineEnds::unix);
  openStoreReader(reader, dataDir);
  reportCallsigns(reader, messages::kOrbeldxCallsignBanner, callsigns, AnswerLineEnds::unix);
  flushOut();
  endProgram(dataDirThere ? kExitDone : kExitNoDataDir);
}
