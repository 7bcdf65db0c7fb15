// qslstore: looks after the store in DataDir. Its first word is the command:
// check, dump, compact, delete CALL..., import-dos DIR or stats
// (storetool/commands.h). Every writing command holds the store's writer lock,
// waiting as the other writers do; the reading ones (check, stats, dump) hold it
// shared, so that they never see a half-done run, and read a store they may not
// write without creating anything in it (store/writer_lock.h).
//
// Exit codes: those of the command (0, or 1 when the store is damaged or a
// station could not be handled), 2 for a usage error, 5 when another writer
// held the lock for the whole wait, 128 + the signal's number when SIGINT,
// SIGTERM or SIGHUP stopped a writing command between two of its steps,
// otherwise the run-time error's number.
#include <string>
#include <vector>

#include "console/store_start.h"
#include "platform/exit_codes.h"
#include "console/messages.h"
#include "platform/format.h"
#include "console/usage.h"
#include "platform/command_line.h"
#include "platform/options.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "console/program_name.h"
#include "store/lookup.h"
#include "store/writer_lock.h"
#include "storetool/commands.h"

namespace {

std::vector<std::string> usageLines(const qsl::CommandLine& line) {
  std::vector<std::string> lines = {qsl::usageLine(line.programPath, qsl::messages::kQslstoreUsage)};
  for (std::string_view what : qsl::messages::kQslstoreUsageWhat) lines.emplace_back(what);
  return lines;
}

// A problem with the command words: a line naming it, then the usage, on
// standard error; nothing read or written.
[[noreturn]] void usageError(const qsl::CommandLine& line, std::string_view problem) {
  qsl::messageLine(problem);
  for (const std::string& usage : usageLines(line)) qsl::messageLine(usage);
  qsl::endProgram(qsl::kExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qsl;
  endQuietlyWhenReaderLeaves(true);  // `qslstore dump | head` ends as Unix tools do
  CommandLine line = readCommandLine(argc, argv);
  ParsedOptions options = takeOptions(line, {"qslstore", usageLines(line), {}});
  std::span<const std::string> words = operands(line, options);
  if (words.empty()) usageError(line, messages::kQslstoreNoCommand);
  const StoreCommandDef* command = findStoreCommand(words[0]);
  if (command == nullptr) usageError(line, format(messages::kQslstoreUnknownCommand, {{"command", words[0]}}));
  std::span<const std::string> arguments = words.subspan(1);
  if (arguments.size() < command->leastArguments || arguments.size() > command->mostArguments)
    usageError(line, format(messages::kQslstoreWrongArguments, {{"command", command->name}}));

  if (command->writes) catchStopSignals(stopOnSignal);
  DataDir dataDir = readWritersDataDir();
  if (command->writes) takeWriterLock(dataDir, kStoreLockWaitSeconds, messageLine);
  else takeReaderLock(dataDir, kStoreLockWaitSeconds, messageLine);
  endProgram(command->run(dataDir, arguments));
}
