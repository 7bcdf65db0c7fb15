// orbeldx: prints the stored QSL information of every callsign on its command line.
#include <span>

#include "console/messages.h"
#include "console/usage.h"
#include "platform/command_line.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "query/report.h"
#include "store/lookup.h"

int main(int argc, char** argv) {
  using namespace qsl;
  CommandLine line = readCommandLine(argc, argv);
  std::vector<std::string> usage =
      usageScreenLines(messages::kOrbeldxUsageBanner, line.programPath, messages::kOrbeldxUsageTail);
  ParsedOptions options = takeOptions(line, {"orbeldx", usage, {}});
  std::span<const std::string> callsigns = operands(line, options);
  if (callsigns.empty()) {
    printUsageScreen(usage, AnswerLineEnds::unix);
    flushOut();  // a failed write stops with the run-time error, here too
    endProgram(0);
  }
  StoreReader reader;
  openStoreReader(reader, readDataDir());
  for (const std::string& callsign : callsigns)
    reportCallsign(reader, messages::kOrbeldxCallsignBanner, callsign, AnswerLineEnds::unix);
  flushOut();
  endProgram(0);
}
