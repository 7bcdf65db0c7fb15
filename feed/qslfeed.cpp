// qslfeed: turns a file of QSL-route bulletins into update lines appended to
// data.in, where the next qslmerge run takes them up.
//
// data.in is created when missing. When it exists but cannot be opened for
// appending, the run goes on without it and stops at its first write to data.in
// (error 105), or at the final flush when there was nothing to write (103):
// nothing of the bulletin is lost, as none of it has been taken.
#include <string>

#include "console/messages.h"
#include "console/screen.h"
#include "feed/bulletin.h"
#include "platform/command_line.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "query/program_name.h"
#include "store/file_names.h"
#include "store/lookup.h"

namespace {
using namespace qsl;

void showUsage(std::string_view programPath) {
  screenLine(messages::kQslfeedUsageBanner);
  screenLine("");
  std::string usage(messages::kUsagePrefix);
  usage.append(programBaseName(programPath).view()).append(messages::kQslfeedUsageTail);
  screenLine(usage);
}

void openBulletin(std::string_view name, LineReader& bulletin) {
  int failure = openLineReader(name, bulletin);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", name);
}

void openIncomingUpdates(const DataDir& dataDir, TextWriter& incoming) {
  StorePath name = storePath(dataDir, kIncomingUpdatesFile);
  std::string_view path = name.error == kNoError ? name.path.view() : kIncomingUpdatesFile;
  int failure = name.error != kNoError ? name.error : openTextForAppending(path, incoming);
  incoming.file.name = std::string(path);
  if (failure != kFileNotFound) return;  // open, or failing at its first use
  failure = createTextFile(path, incoming);
  if (failure != kNoError) stopWithRuntimeError(failure, "creating", path);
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
  TextWriter incoming;
  openIncomingUpdates(dataDir, incoming);
  FeedRunState runState;
  while (!atEndOfLines(bulletin)) {
    if (!opensBlock(readLine(bulletin))) continue;
    BulletinBlock block = readBulletinBlock(bulletin, runState);
    if (!blockGivesUpdateLine(block)) continue;
    writeLine(incoming, updateLineOf(block, runState));
    screenLine(block.callsign.view());
  }
  closeLineReader(bulletin);
  syncText(incoming);
  closeText(incoming);
  flushOut();
  endProgram(0);
}
