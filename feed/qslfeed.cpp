// qslfeed: turns a file of QSL-route bulletins into update lines appended to
// data.in, where the next qslmerge run takes them up. Each block that names a
// station gives one line, and its callsign on the console. A lone "-" reads
// the bulletins from standard input. The appending holds the writers' lock,
// waiting up to a minute for another writer. With --spool it feeds the
// bulletins that qslfilter kept for it (feed/feeding.h), each once, in the
// order they came, and then the file when one is named.
#include <string>
#include <vector>

#include "console/store_start.h"
#include "console/messages.h"
#include "console/received_lines.h"
#include "console/screen.h"
#include "console/usage.h"
#include "feed/feeding.h"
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

constexpr OptionDef kOptions[] = {
    kQuietOption, {"", "--spool", "", "feed the bulletins qslfilter spooled, then file if one is named"}};
constexpr std::size_t kQuiet = 0;
constexpr std::size_t kSpool = 1;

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
  bool fromSpool = options.given[kSpool];
  if (bulletinName.empty() && !fromSpool) {
    for (const std::string& line : usage) screenLine(line);
    endProgram(0);
  }
  DataDir dataDir = readWritersDataDir();
  if (!bulletinName.empty()) openBulletin(bulletinName, bulletin);
  takeWriterLock(dataDir, kFeedLockWaitSeconds, screenLine);
  takeInReceivedUpdates(dataDir, sayHeldOnScreen);
  IncomingUpdates incoming;
  openIncomingUpdates(dataDir, incoming);
  if (fromSpool) feedSpool(dataDir, incoming);
  if (!bulletinName.empty() && !stopSignalCame()) {
    feedBulletin(bulletin, incoming);
    closeLineReader(bulletin);
  }
  closeIncomingUpdates(incoming);  // the lines appended so far, whole
  stopIfSignalled();
  flushOut();
  endProgram(0);
}
