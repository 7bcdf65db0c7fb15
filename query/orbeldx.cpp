// orbeldx: prints the stored QSL information of every callsign on its command line.
#include "console/messages.h"
#include "platform/command_line.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "query/report.h"
#include "store/lookup.h"

int main(int argc, char** argv) {
  using namespace qsl;
  CommandLine line = readCommandLine(argc, argv);
  if (line.words.empty()) {
    printUsageScreen(messages::kOrbeldxUsageBanner, line.programPath, messages::kOrbeldxUsageTail);
    flushOut();  // a failed write stops with the run-time error, here too
    endProgram(0);
  }
  StoreReader reader;
  openStoreReader(reader, readDataDir());
  for (const std::string& callsign : line.words)
    reportCallsign(reader, messages::kOrbeldxCallsignBanner, callsign);
  flushOut();
  endProgram(0);
}
