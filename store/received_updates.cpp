/*
 * Brings received lines into "data.in" by one of two ways, chosen by which lock is free.
 * storeReceivedLines tries the writer lock and then the spool's lock in turn; lines put in the
 * spool wait there until takeInReceivedUpdates runs under the writer lock. That intake moves the
 * spool first and then has each held message judged again through takeHeldMessage. Throughout,
 * lines are appended at their new place before the old copy is given up, so a stop can double them
 * but not lose them.
 */
#include "store/received_updates.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/error_numbers.h"
#include "platform/lock.h"
#include "platform/stop.h"
#include "platform/text_writer.h"
#include "store/held_messages.h"
#include "store/network_settings.h"
#include "store/network_state.h"
#include "store/partner_mail.h"
#include "store/writer_lock.h"

namespace qsl {
namespace {

// Both locks are held only for an append or an intake: a few milliseconds.
constexpr auto kLockWait = std::chrono::seconds(10);
// Ten seconds at 20 ms a pause come to about 500 tries before a caller gives up.
constexpr auto kLockPoll = std::chrono::milliseconds(20);

// Stops the program unless the path is usable, so callers may dereference path.folder without a
// test, as trySpoolLock does.
StorePath pathInDataDir(const DataDir& dataDir, std::string_view name) {
  StorePath path = storePath(dataDir, name);
  if (path.error != kNoError) stopWithRuntimeError(path.error, "opening", shownStoreName(dataDir, name));
  if (path.folder == nullptr) stopWithRuntimeError(path.folderError, "opening", path.path.view());
  return path;
}

// One attempt, without waiting. False means only that another holder has the lock; a lock file
// that cannot be opened stops the program.
bool trySpoolLock(const DataDir& dataDir, HeldLock& lock) {
  StorePath path = pathInDataDir(dataDir, kReceivedSpoolLockFile);
  int failure = openLockFile(*path.folder, path.ownName(), lock);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", path.path.view());
  if (tryExclusiveLock(lock)) return true;
  releaseLock(lock);
  return false;
}

// The spool's bytes; nothing when there is no spool.
std::optional<std::string> spoolBytes(const StorePath& spool) {
  File file;
  int failure = openStoreFile(spool, Access::read, file);
  if (failure == kFileNotFound) return std::nullopt;
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", spool.path.view());
  std::string bytes(static_cast<std::size_t>(file.sizeWhenOpened), '\0');
  // Cut while read: never taken for the whole spool, which is deleted next.
  if (readBytesAt(file, 0, bytes.data(), bytes.size()) != bytes.size())
    stopWithRuntimeError(kReadError, "reading", spool.path.view());
  closeFile(file);
  return bytes;
}

// An append that a kill left unfinished, cut back; the report names the file.
void cutBackUnfinished(const StorePath& path) {
  AppendFailure failure = cutBackUnfinishedStoreAppend(path);
  if (failure.error != kNoError) stopWithRuntimeError(failure.error, failure.operation, appendFailurePath(path, failure));
}

// takeHeldMessages takes a plain function with no room for a further argument, so the intake
// leaves its `say` here just before the call. It may be null.
SayIntakeLine sayAboutHeld = nullptr;

// A held message judged again: its updates appended to "data.in" when it is
// heard, its signature noted; a message not heard is done with too (killed).
bool takeHeldMessage(const DataDir& dataDir, HeldMessage& held, std::string_view bytes) {
  // The order matters: updates first, signature last. Were the signature noted first, a stop
  // before the append would leave a held message that is judged a replay next time, and its
  // updates would be lost.
  NetworkSettings settings = readNetworkSettings(dataDir);
  PartnerMail mail = judgePartnerMail(dataDir, bytes, settings.signedMailDays);
  if (mailIsHeard(mail.trust) && !mail.updateLines.empty()) {
    StorePath incoming = pathInDataDir(dataDir, kIncomingUpdatesFile);
    AppendFailure failure = appendStoreLines(incoming, mail.updateLines, AppendMarking::marked);
    if (failure.error != kNoError)
      stopWithRuntimeError(failure.error, failure.operation, appendFailurePath(incoming, failure));
  }
  noteReceivedMail(dataDir, mail);  // stored by now: a failure costs an update sent back
  int failure = noteSignatureTaken(dataDir, mail, settings.signedMailDays);
  if (failure != kNoError)
    stopWithRuntimeError(failure, "writing", pathInDataDir(dataDir, kTakenSignaturesFile).path.view());
  if (sayAboutHeld != nullptr) sayAboutHeld(held.path, mail);
  return true;
}

}  // namespace

bool takeSpoolLockBriefly(const DataDir& dataDir, HeldLock& lock) {
  // The steady clock keeps the wait at its length when the system time is changed. The lock is
  // tried before the deadline is looked at, so at least one try is made.
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  while (!trySpoolLock(dataDir, lock)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
  return true;
}

void takeInReceivedUpdates(const DataDir& dataDir, SayIntakeLine say) {
  StorePath incoming = pathInDataDir(dataDir, kIncomingUpdatesFile);
  // This needs no spool lock, since the caller's writer lock keeps others from "data.in". The
  // spool is cut back only once its own lock is held, as another program may be appending to it
  // until then.
  cutBackUnfinished(incoming);
  HeldLock spoolLock;
  // Giving up here leaves the held messages to the next writer as well.
  if (!takeSpoolLockBriefly(dataDir, spoolLock)) return;
  StorePath spool = pathInDataDir(dataDir, kReceivedSpoolFile);
  cutBackUnfinished(spool);
  std::optional<std::string> bytes = spoolBytes(spool);
  if (bytes && !bytes->empty()) {
    AppendFailure failure = appendStoreLines(incoming, *bytes, AppendMarking::marked);
    if (failure.error != kNoError)
      stopWithRuntimeError(failure.error, failure.operation, appendFailurePath(incoming, failure));
  }
  // An empty spool is removed too; only a missing one leaves nothing to do.
  if (bytes) {
    removeStoreFileOrStop(spool);
    syncDataDir(dataDir);
  }
  // Released before the held messages are taken, because noteSignatureTaken takes this same lock
  // for itself.
  releaseLock(spoolLock);
  sayAboutHeld = say;
  takeHeldMessages(dataDir, takeHeldMessage);
}

ReceivedOutcome storeReceivedLines(const DataDir& dataDir, std::string_view lines, SayIntakeLine say) {
  ReceivedOutcome outcome;
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    // Tried again in every round, so a writer that ends during the wait lets the lines go straight
    // to "data.in". This function does not give the lock back.
    if (tryWriterLock(dataDir)) {
      // Lines spooled earlier go in ahead of this message's, which keeps the order of arrival.
      takeInReceivedUpdates(dataDir, say);
      outcome.path = pathInDataDir(dataDir, kIncomingUpdatesFile).path.str();
      outcome.place = ReceivedPlace::incomingUpdates;
      break;
    }
    HeldLock spoolLock;
    if (trySpoolLock(dataDir, spoolLock)) {
      StorePath spool = pathInDataDir(dataDir, kReceivedSpoolFile);
      outcome.failure = appendStoreLines(spool, lines, AppendMarking::marked);
      outcome.path = appendFailurePath(spool, outcome.failure);
      releaseLock(spoolLock);
      outcome.place = outcome.failure.error == kNoError ? ReceivedPlace::spool : ReceivedPlace::failed;
      return outcome;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      outcome.path = pathInDataDir(dataDir, kReceivedSpoolLockFile).path.str();
      outcome.place = ReceivedPlace::lockedOut;
      return outcome;
    }
    std::this_thread::sleep_for(kLockPoll);
  }
  // Reached only with the writer lock held; the spool and the lockout return from within the loop.
  // On success the place and path set there stand.
  outcome.failure = appendStoreLines(pathInDataDir(dataDir, kIncomingUpdatesFile), lines, AppendMarking::marked);
  if (outcome.failure.error != kNoError) {
    outcome.place = ReceivedPlace::failed;
    outcome.path = appendFailurePath(pathInDataDir(dataDir, kIncomingUpdatesFile), outcome.failure);
  }
  return outcome;
}

}  // namespace qsl
