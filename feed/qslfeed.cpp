// qslfeed: turns a file of QSL-route bulletins into update lines appended to
// data.in, where the next qslmerge run takes them up. Each block that names a
// station gives one line, and its callsign on the console. A lone "-" reads
// the bulletins from standard input. The appending holds the writers' lock,
// waiting up to a minute for another writer.
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/screen.h"
#include "console/usage.h"
#include "feed/bulletin.h"
#include "feed/bulletin_chunks.h"
#include "feed/incoming_append.h"
#include "platform/command_line.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "platform/line_reader.h"
#include "console/program_name.h"
#include "store/lookup.h"
#include "store/received_updates.h"
#include "store/writer_lock.h"

namespace {
using namespace qsl;

std::vector<std::string> usageLines(std::string_view programPath) {
  return {std::string(messages::kQslfeedUsageBanner), "", usageLine(programPath, messages::kQslfeedUsage)};
}

constexpr OptionDef kOptions[] = {kQuietOption};
constexpr std::size_t kQuiet = 0;

void openBulletin(std::string_view name, LineReader& bulletin) {
  int failure = openInputLines(name, bulletin);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", name);
}

LineReader bulletin;  // its buffer is too large for the stack
}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine = readCommandLine(argc, argv);
  std::vector<std::string> usage = usageLines(commandLine.programPath);
  ParsedOptions options = takeOptions(commandLine, {"qslfeed", usage, kOptions, OptionAnswers::console, 1});
  leaveOutRecordLines(options.given[kQuiet]);
  beginWriterScreen(messages::kQslfeedBoxText);
  catchStopSignals(stopInterrupted);
  std::string_view bulletinName = firstOperand(commandLine, options);
  if (bulletinName.empty()) {
    for (const std::string& line : usage) screenLine(line);
    endProgram(0);
  }
  DataDir dataDir = readWritersDataDir();
  openBulletin(bulletinName, bulletin);
  takeWriterLock(dataDir, kFeedLockWaitSeconds, screenLine);
  takeInReceivedUpdates(dataDir);
  IncomingUpdates incoming;
  openIncomingUpdates(dataDir, incoming);
  BulletinChunks blocks;
  beginBulletinChunks(blocks, bulletin);
  FeedRunState runState;
  FedBlock block;
  std::string updateLine;
  while (!stopSignalCame() && nextBulletinBlock(blocks, runState, block)) {
    makeUpdateLine(block.callsign, block.text, runState, updateLine);
    appendUpdateLine(incoming, updateLine);
    recordLine(block.callsign);
  }
  endBulletinChunks(blocks);
  closeLineReader(bulletin);
  closeIncomingUpdates(incoming);  // the lines appended so far, whole
  stopIfSignalled();
  flushOut();
  endProgram(0);
}
