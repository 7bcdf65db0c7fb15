// qslfeed: turns a file of QSL-route bulletins into update lines appended to
// data.in, where the next qslmerge run takes them up. Each block that names a
// station gives one line, and its callsign on the console.
#include <string>

#include "console/messages.h"
#include "console/screen.h"
#include "feed/bulletin.h"
#include "feed/incoming.h"
#include "platform/command_line.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "query/program_name.h"
#include "store/lookup.h"

namespace {
using namespace qsl;

void showUsage(std::string_view programPath) {
  screenLine(messages::kQslfeedUsageBanner);
  screenLine("");
  screenLine(usageLine(programPath, messages::kQslfeedUsageTail));
}

void openBulletin(std::string_view name, LineReader& bulletin) {
  int failure = openLineReader(name, bulletin);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", name);
}

LineReader bulletin;  // its buffer is too large for the stack
}  // namespace

int main(int argc, char** argv) {
  beginWriterScreen(messages::kQslfeedBoxText);
  CommandLine commandLine = readCommandLine(argc, argv);
  std::string_view bulletinName = commandWord(commandLine, 1);
  if (bulletinName.empty()) {
    showUsage(commandLine.programPath);
    endProgram(0);
  }
  DataDir dataDir = readDataDir();
  openBulletin(bulletinName, bulletin);
  IncomingUpdates incoming;
  openIncomingUpdates(dataDir, incoming);
  FeedRunState runState;
  while (!atEndOfLines(bulletin)) {
    if (!opensBlock(readLine(bulletin))) continue;
    BulletinBlock block = readBulletinBlock(bulletin, runState);
    if (!blockGivesUpdateLine(block)) continue;
    appendUpdateLine(incoming, updateLineOf(block, runState));
    screenLine(block.callsign.view());
  }
  closeLineReader(bulletin);
  closeIncomingUpdates(incoming);
  flushOut();
  endProgram(0);
}
