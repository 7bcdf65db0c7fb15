// qslstore: looks after the store in DataDir. Its first word is the command:
// check, dump, compact, delete CALL..., import-dos DIR or stats
// (storetool/commands.h). Every command holds the store's writer lock, waiting
// as the other writers do, so that it never sees a half-done run.
//
// Exit codes: those of the command (0, or 1 when the store is damaged or a
// station could not be handled), 2 for a usage error, 5 when another writer
// held the lock for the whole wait, otherwise the run-time error's number.
#include <string>

#include "console/messages.h"
#include "platform/command_line.h"
#include "platform/options.h"
#include "platform/standard_error.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "query/program_name.h"
#include "store/lookup.h"
#include "store/writer_lock.h"
#include "storetool/commands.h"

namespace {

std::string usageText(const qsl::CommandLine& line) {
  using namespace qsl;
  return usageLine(line.programPath, messages::kQslstoreUsageTail) + "\n" + std::string(messages::kQslstoreCommands) +
         optionHelpLines({});
}

[[noreturn]] void usageError(const qsl::CommandLine& line, std::string_view problem) {
  qsl::errorLine(problem);
  std::string usage = usageText(line);
  usage.pop_back();  // errorLine ends the text
  qsl::errorLine(usage);
  qsl::endProgram(2);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qsl;
  CommandLine line = readCommandLine(argc, argv);
  ParsedOptions options = parseOptions(line, {});
  if (options.outcome == OptionsOutcome::usageError)
    usageError(line, std::string(messages::kQslstoreUnknownOption) + options.offendingWord);
  if (options.outcome == OptionsOutcome::help) {
    writeOut(usageText(line));
    endProgram(0);
  }
  if (options.outcome == OptionsOutcome::version) {
    writeOut(versionLine(programBaseName(line.programPath).view()) + "\n");
    endProgram(0);
  }

  std::span<const std::string> words = operands(line, options);
  if (words.empty()) usageError(line, messages::kQslstoreNoCommand);
  const StoreCommandDef* command = findStoreCommand(words[0]);
  if (command == nullptr) usageError(line, std::string(messages::kQslstoreUnknownCommand) + words[0]);
  std::span<const std::string> arguments = words.subspan(1);
  if (arguments.size() < command->leastArguments || arguments.size() > command->mostArguments)
    usageError(line, std::string(messages::kQslstoreWrongArguments) + std::string(command->name));

  DataDir dataDir = readDataDir();
  takeWriterLock(dataDir, kStoreLockWaitSeconds, errorLine);
  endProgram(command->run(dataDir, arguments));
}
