// qslrecv: the server FBB runs for mail to "DX" (fbb.conf: `server = DX qslrecv
// ...`). FBB hands it the path of a file holding one message. When the sender is
// a partner of "dxserver.lst", the message's update blocks become update lines
// in "data.in" (or, while another writer holds the store, in the spool that the
// next writer takes in first), on disk before the message file is deleted.
//
// Lines "? CALL" in a message, from anyone, are lookups answered by mail
// (recv/mail_lookups.h).
//
// FBB gives its server no usable standard output: every line goes to standard
// error, FBB's log. Exit codes: 0 when the message was handled (also when it
// came from a stranger, who adds nothing), 2 for a usage error, 5 when the store
// and the spool stayed locked, otherwise the run-time error's number; in these
// last cases the message file stays.
#include <span>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "console/store_start.h"
#include "console/messages.h"
#include "platform/plural.h"
#include "platform/format.h"
#include "console/usage.h"
#include "platform/command_line.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "console/program_name.h"
#include "recv/mail_lookups.h"
#include "recv/received_message.h"
#include "store/lookup.h"
#include "store/received_updates.h"
#include "store/server_list.h"
#include "store/writer_lock.h"

namespace {
using namespace qsl;

void sayOnStandardError(std::string_view line) { writeErr(std::string(line) + "\n"); }

std::vector<std::string> usageLines(std::string_view programPath) {
  return {usageLine(programPath, messages::kQslrecvUsage), "", std::string(messages::kQslrecvUsageWhere)};
}

// The message file's path; -h, --version and usage errors end the program.
std::string messageFileFrom(const CommandLine& commandLine) {
  ParsedOptions options = takeOptions(commandLine, {"qslrecv", usageLines(commandLine.programPath), {}});
  std::span<const std::string> files = operands(commandLine, options);
  if (files.size() != 1) {
    for (const std::string& line : usageLines(commandLine.programPath)) sayOnStandardError(line);
    endProgram(kExitUsage);
  }
  return files[0];
}

// Without a partner list nobody is a partner; a list that is there but cannot
// be read stops the program, and the message stays for a second look.
bool fromPartner(const DataDir& dataDir, const ReceivedMessage& message) {
  std::vector<ServerEntry> partners;
  readServerListOrStop(dataDir, partners);
  return isPartner(partners, message.sender);
}

void deleteMessageFile(const std::string& messageFile) {
  int failure = removeFileReporting(messageFile);
  if (failure != kNoError) stopWithRuntimeError(failure, "deleting", messageFile);
}

std::string summary(const ReceivedMessage& message, const ReceivedOutcome* stored) {
  std::string updates = format(forCount(message.updatesTaken, messages::kUpdate, messages::kUpdates),
                               {{"count", message.updatesTaken}});
  std::string blocks = format(forCount(message.blocksSkipped, messages::kBlock, messages::kBlocks),
                              {{"count", message.blocksSkipped}});
  return format(stored ? messages::kMailTaken : messages::kMailTakenNowhere,
                {{"sender", message.sender},
                 {"updates", updates},
                 {"file", stored ? std::string_view(stored->path) : std::string_view()},
                 {"blocks", blocks}});
}

std::string strangerLine(const ReceivedMessage& message) {
  if (message.sender.empty()) return std::string(messages::kMailWithoutSender);
  return format(messages::kMailNotAPartner, {{"sender", message.sender}});
}

// The update lines on disk, in data.in or the spool; when they cannot be
// stored, the program ends here and FBB's message file stays.
ReceivedOutcome storeOrKeepTheMessage(const DataDir& dataDir, const ReceivedMessage& message,
                                      const std::string& messageFile) {
  ReceivedOutcome stored = storeReceivedLines(dataDir, message.updateLines);
  if (stored.place == ReceivedPlace::failed)
    stopWithRuntimeError(stored.failure.error, stored.failure.operation, stored.path);
  if (stored.place == ReceivedPlace::lockedOut) {
    sayOnStandardError(format(messages::kSpoolLocked, {{"lock", stored.path}, {"message", messageFile}}));
    endProgram(kExitLockTimeout);
  }
  return stored;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine = readCommandLine(argc, argv);
  std::string messageFile = messageFileFrom(commandLine);
  DataDir dataDir = readWritersDataDir();  // none: FBB's file stays, exit 3
  ReceivedMessage message = readReceivedMessage(messageFile);

  std::string outcome;
  if (!fromPartner(dataDir, message)) {
    outcome = strangerLine(message);
  } else if (message.updatesTaken == 0) {
    outcome = summary(message, nullptr);
  } else {
    ReceivedOutcome stored = storeOrKeepTheMessage(dataDir, message, messageFile);
    outcome = summary(message, &stored);
  }
  answerLookupsByMail(dataDir, messageFile);  // "? CALL" lines, from anyone
  deleteMessageFile(messageFile);
  sayOnStandardError(outcome);
  endProgram(0);
}
