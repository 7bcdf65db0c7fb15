// qslrecv: the server FBB runs for mail to "DX" (fbb.conf: `server = DX qslrecv
// ...`). FBB hands it the path of a file holding one message. When the sender is
// a partner of "dxserver.lst", the message's update blocks become update lines
// in "data.in" (or, while another writer holds the store, in the spool that the
// next writer takes in first), on disk before the message file is deleted.
//
// FBB gives its server no usable standard output: every line goes to standard
// error, FBB's log. Exit codes: 0 when the message was handled (also when it
// came from a stranger, who adds nothing), 2 for a usage error, 5 when the store
// and the spool stayed locked, otherwise the run-time error's number; in these
// last cases the message file stays.
#include <cstdio>
#include <string>

#include "console/messages.h"
#include "platform/command_line.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/options.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "query/program_name.h"
#include "recv/received_message.h"
#include "store/lookup.h"
#include "store/received_updates.h"
#include "store/server_list.h"
#include "store/writer_lock.h"

namespace {
using namespace qsl;

void writeStandardError(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stderr); }
void sayOnStandardError(std::string_view line) { writeStandardError(std::string(line) + "\n"); }

std::string usageText(std::string_view programPath) {
  return usageLine(programPath, messages::kQslrecvUsageTail) + "\n" + std::string(messages::kQslrecvUsageWhere) +
         "\n" + optionHelpLines({});
}

// The message file's path, or the end of the program for -h, --version and
// usage errors.
std::string messageFileFrom(const CommandLine& commandLine) {
  ParsedOptions parsed = parseOptions(commandLine, {});
  auto files = operands(commandLine, parsed);
  if (parsed.outcome == OptionsOutcome::help) {
    writeOut(usageText(commandLine.programPath));
    endProgram(0);
  }
  if (parsed.outcome == OptionsOutcome::version) {
    writeOut(versionLine("qslrecv") + "\n");
    endProgram(0);
  }
  if (parsed.outcome == OptionsOutcome::usageError || files.size() != 1) {
    writeStandardError(usageText(commandLine.programPath));
    endProgram(2);
  }
  return files[0];
}

bool fromPartner(const DataDir& dataDir, const ReceivedMessage& message) {
  std::vector<ServerEntry> partners;
  return readServerList(dataDir, partners) && isPartner(partners, message.sender);
}

void deleteMessageFile(const std::string& messageFile) {
  int failure = removeFileReporting(messageFile);
  if (failure != kNoError) stopWithRuntimeError(failure, "deleting", messageFile);
}

std::string summary(const ReceivedMessage& message, const ReceivedOutcome* stored) {
  std::string line = std::string(messages::kMailFromPrefix) + message.sender + std::string(messages::kTakenMiddle);
  line += std::to_string(message.updatesTaken);
  if (stored) {
    line.append(messages::kTakenInto).append(stored->path);
  } else {
    line.append(messages::kTakenNowhere);
  }
  return line + std::string(messages::kSkippedMiddle) + std::to_string(message.blocksSkipped) +
         std::string(messages::kSkippedTail);
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine = readCommandLine(argc, argv);
  std::string messageFile = messageFileFrom(commandLine);
  DataDir dataDir = readDataDir();
  ReceivedMessage message = readReceivedMessage(messageFile);

  if (!fromPartner(dataDir, message)) {
    sayOnStandardError(message.sender.empty() ? std::string(messages::kMailWithoutSender)
                                              : std::string(messages::kMailFromPrefix) + message.sender +
                                                    std::string(messages::kNotAPartnerTail));
    deleteMessageFile(messageFile);
    endProgram(0);
  }
  if (message.updatesTaken == 0) {
    deleteMessageFile(messageFile);
    sayOnStandardError(summary(message, nullptr));
    endProgram(0);
  }

  ReceivedOutcome stored = storeReceivedLines(dataDir, message.updateLines);
  if (stored.place == ReceivedPlace::failed)
    stopWithRuntimeError(stored.failure.error, stored.failure.operation, stored.path);
  if (stored.place == ReceivedPlace::lockedOut) {
    sayOnStandardError(std::string(messages::kSpoolLockedPrefix) + stored.path +
                       std::string(messages::kSpoolLockedMiddle) + messageFile + ".");
    endProgram(kLockTimeoutExitCode);
  }
  deleteMessageFile(messageFile);
  sayOnStandardError(summary(message, &stored));
  endProgram(0);
}
