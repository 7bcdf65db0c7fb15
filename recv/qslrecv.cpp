// qslrecv: the server FBB runs for mail to "DX" (fbb.conf: `server = DX qslrecv
// ...`). FBB hands it the path of a file holding one message. When the sender is
// a partner of "dxserver.lst" (and, for a partner with a key in
// "partners.keys", its signature holds), the message's update blocks become
// update lines in "data.in" (or, while another writer holds the store, in the
// spool that the next writer takes in first).
//
// FBB's rule is the exit code: 0 kills the message, 10 keeps it for the sysop,
// any other code kills it and mails the sysop an error. So every end is 0 or 10
// (a usage error, which FBB never makes, keeps 2). Before any step that can
// fail, the message is copied into DataDir "held/" (held_messages.h): on
// success the copy goes and the end is 0; on any failure (a full disk, locks
// that stay, a stop signal) it stays, one line on standard error says why, and
// the end is 10; the next writer of "data.in" takes it in. Mail that is not to
// be heard (a stranger, a bad signature, a replay) is killed: 0.
//
// Lines "? CALL" in a message, from anyone, are lookups answered by mail
// (recv/mail_lookups.h): they need no trust.
//
// FBB gives its server no usable standard output: every line goes to standard
// error, FBB's log.
#include <csignal>
#include <span>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "console/store_start.h"
#include "console/messages.h"
#include "console/program_name.h"
#include "console/received_lines.h"
#include "platform/plural.h"
#include "console/usage.h"
#include "platform/command_line.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "recv/mail_lookups.h"
#include "store/held_messages.h"
#include "store/lookup.h"
#include "store/network_settings.h"
#include "store/network_state.h"
#include "store/partner_mail.h"
#include "store/received_updates.h"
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

std::string messageBytes(const std::string& messageFile) {
  File file;
  int failure = openForReading(messageFile, file);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", messageFile);
  std::string bytes(static_cast<std::size_t>(file.sizeWhenOpened), '\0');
  bytes.resize(readBytesAt(file, 0, bytes.data(), bytes.size()));
  closeFile(file);
  return bytes;
}

HeldMessage held;  // the copy in "held/", for the stop at a signal

[[noreturn]] void stopAtSignal(int) {
  sayOnStandardError(format(messages::kHeldAfterSignal, {{"held", held.path.empty() ? "no file yet" : held.path}}));
  endProgram(kFbbServerKeepsMessage);
}

std::string summary(const PartnerMail& mail, const ReceivedOutcome* stored) {
  if (mail.sender.empty()) return std::string(messages::kMailWithoutSender);
  if (!mailIsHeard(mail.trust))
    return format(messages::kMailNotHeard, {{"sender", mail.sender}, {"why", mailTrustWords(mail.trust)}});
  std::string updates = format(forCount(mail.updatesTaken, messages::kUpdate, messages::kUpdates),
                               {{"count", mail.updatesTaken}});
  std::string blocks = format(forCount(mail.blocksSkipped, messages::kBlock, messages::kBlocks),
                              {{"count", mail.blocksSkipped}});
  return format(stored ? messages::kMailTaken : messages::kMailTakenNowhere,
                {{"sender", mail.sender},
                 {"trust", mailTrustWords(mail.trust)},
                 {"updates", updates},
                 {"file", stored ? std::string_view(stored->path) : std::string_view()},
                 {"blocks", blocks}});
}

// The update lines on disk, in data.in or the spool; when they cannot be
// stored, the program ends here and the message stays held.
ReceivedOutcome storeTheUpdates(const DataDir& dataDir, const PartnerMail& mail) {
  ReceivedOutcome stored = storeReceivedLines(dataDir, mail.updateLines, sayHeldOnStandardError);
  if (stored.place == ReceivedPlace::failed)
    stopWithRuntimeError(stored.failure.error, stored.failure.operation, stored.path);
  if (stored.place == ReceivedPlace::lockedOut) {
    sayOnStandardError(format(messages::kSpoolLocked, {{"lock", stored.path}, {"held", held.path}}));
    endProgram(kFbbServerKeepsMessage);
  }
  return stored;
}

// Where the updates came from, so that they are not sent back there, and the
// answers due to a partner that sent older ones. The updates are stored by
// now: a failure here only costs an update sent back, and is said.
void noteWhereFrom(const DataDir& dataDir, const PartnerMail& mail) {
  int failure = noteReceivedMail(dataDir, mail);
  if (failure != kNoError)
    sayOnStandardError(format(messages::kReceivedFromNotNoted,
                              {{"error", failure}, {"path", storePath(dataDir, kReceivedFromFile).path.view()}}));
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine commandLine = readCommandLine(argc, argv);
  std::string messageFile = messageFileFrom(commandLine);
  exitEveryStopWith(kFbbServerKeepsMessage);  // from here on, every end but the last keeps the mail
  catchStopSignals(stopAtSignal);
  // A file size limit makes a write fail (EFBIG, held, 10) instead of killing
  // the program, which FBB would take for a failed server.
  std::signal(SIGXFSZ, SIG_IGN);
  DataDir dataDir = readWritersDataDir();
  std::string bytes = messageBytes(messageFile);
  int failure = holdMessage(dataDir, bytes, held);
  if (failure != kNoError) stopWithRuntimeError(failure, "holding the message in", held.path);
  stopIfSignalled();

  NetworkSettings settings = readNetworkSettings(dataDir);
  PartnerMail mail = judgePartnerMail(dataDir, bytes, settings.signedMailDays);
  std::string outcome;
  if (mailIsHeard(mail.trust) && mail.updatesTaken > 0) {
    ReceivedOutcome stored = storeTheUpdates(dataDir, mail);
    outcome = summary(mail, &stored);
    noteWhereFrom(dataDir, mail);
  } else {
    outcome = summary(mail, nullptr);
  }
  failure = noteSignatureTaken(dataDir, mail, settings.signedMailDays);
  if (failure != kNoError)
    stopWithRuntimeError(failure, "writing", storePath(dataDir, kTakenSignaturesFile).path.view());
  failure = dropHeldMessage(held);
  if (failure != kNoError) stopWithRuntimeError(failure, "deleting", held.path);
  answerLookupsByMail(dataDir, messageFile);  // "? CALL" lines, from anyone
  // FBB never deletes its file, whose name comes round again: one that cannot
  // be deleted is overwritten later and harms nothing.
  removeFileReporting(messageFile);
  exitEveryStopWith(kFbbServerKillsMessage);  // the message is done
  sayOnStandardError(outcome);
  endProgram(kFbbServerKillsMessage);
}
