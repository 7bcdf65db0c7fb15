#include "store/received_updates.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/error_numbers.h"
#include "platform/lock.h"
#include "platform/stop.h"
#include "store/held_messages.h"
#include "store/network_settings.h"
#include "store/network_state.h"
#include "store/partner_mail.h"
#include "store/writer_lock.h"

namespace qsl {
namespace {

// Both locks are held only for an append or an intake: a few milliseconds.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLockPoll = std::chrono::milliseconds(20);

std::string pathInDataDir(const DataDir& dataDir, std::string_view name) {
  StorePath path = storePath(dataDir, name);
  if (path.error != kNoError) stopWithRuntimeError(path.error, "opening", name);
  return path.path.str();
}

bool trySpoolLock(const DataDir& dataDir, HeldLock& lock) {
  std::string path = pathInDataDir(dataDir, kReceivedSpoolLockFile);
  int failure = openLockFile(path, lock);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", path);
  if (tryExclusiveLock(lock)) return true;
  releaseLock(lock);
  return false;
}

// The spool's bytes; nothing when there is no spool.
std::optional<std::string> spoolBytes(const std::string& spool) {
  File file;
  int failure = openForReading(spool, file);
  if (failure == kFileNotFound) return std::nullopt;
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", spool);
  std::string bytes(static_cast<std::size_t>(file.sizeWhenOpened), '\0');
  bytes.resize(readBytesAt(file, 0, bytes.data(), bytes.size()));
  closeFile(file);
  return bytes;
}

SayLine sayAboutHeld = nullptr;

// A held message judged again: its updates appended to "data.in" when it is
// heard, its signature noted; a message not heard is done with too (killed).
bool takeHeldMessage(const DataDir& dataDir, HeldMessage& held, std::string_view bytes) {
  NetworkSettings settings = readNetworkSettings(dataDir);
  PartnerMail mail = judgePartnerMail(dataDir, bytes, settings.signedMailDays);
  if (mailIsHeard(mail.trust) && !mail.updateLines.empty()) {
    std::string incoming = pathInDataDir(dataDir, kIncomingUpdatesFile);
    AppendFailure failure = appendLinesWhole(incoming, mail.updateLines);
    if (failure.error != kNoError) stopWithRuntimeError(failure.error, failure.operation, incoming);
  }
  noteReceivedMail(dataDir, mail);  // stored by now: a failure costs an update sent back
  int failure = noteSignatureTaken(dataDir, mail, settings.signedMailDays);
  if (failure != kNoError) stopWithRuntimeError(failure, "writing", pathInDataDir(dataDir, kTakenSignaturesFile));
  if (sayAboutHeld != nullptr) sayAboutHeld(heldMessageLine(held.path, mail));
  return true;
}

}  // namespace

bool takeSpoolLockBriefly(const DataDir& dataDir, HeldLock& lock) {
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  while (!trySpoolLock(dataDir, lock)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
  return true;
}

std::string heldMessageLine(std::string_view heldPath, const PartnerMail& mail) {
  std::string line = "Held message " + std::string(heldPath) + " from " +
                     (mail.sender.empty() ? std::string("nobody") : mail.sender) + ": ";
  if (!mailIsHeard(mail.trust)) return line + "not heard (" + std::string(mailTrustWords(mail.trust)) + "), dropped.";
  return line + std::to_string(mail.updatesTaken) + " update(s) taken into data.in, " +
         std::to_string(mail.blocksSkipped) + " block(s) skipped.";
}

void takeInReceivedUpdates(const DataDir& dataDir, SayLine say) {
  HeldLock spoolLock;
  if (!takeSpoolLockBriefly(dataDir, spoolLock)) return;
  std::string spool = pathInDataDir(dataDir, kReceivedSpoolFile);
  std::optional<std::string> bytes = spoolBytes(spool);
  if (bytes && !bytes->empty()) {
    std::string incoming = pathInDataDir(dataDir, kIncomingUpdatesFile);
    AppendFailure failure = appendLinesWhole(incoming, *bytes);
    if (failure.error != kNoError) stopWithRuntimeError(failure.error, failure.operation, incoming);
  }
  if (bytes) {
    removeFile(spool);
    syncDirectoryOf(spool);
  }
  releaseLock(spoolLock);
  sayAboutHeld = say;
  takeHeldMessages(dataDir, takeHeldMessage);
}

ReceivedOutcome storeReceivedLines(const DataDir& dataDir, std::string_view lines, SayLine say) {
  ReceivedOutcome outcome;
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (tryWriterLock(dataDir)) {
      takeInReceivedUpdates(dataDir, say);
      outcome.path = pathInDataDir(dataDir, kIncomingUpdatesFile);
      outcome.place = ReceivedPlace::incomingUpdates;
      break;
    }
    HeldLock spoolLock;
    if (trySpoolLock(dataDir, spoolLock)) {
      outcome.path = pathInDataDir(dataDir, kReceivedSpoolFile);
      outcome.failure = appendLinesWhole(outcome.path, lines);
      releaseLock(spoolLock);
      outcome.place = outcome.failure.error == kNoError ? ReceivedPlace::spool : ReceivedPlace::failed;
      return outcome;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      outcome.path = pathInDataDir(dataDir, kReceivedSpoolLockFile);
      outcome.place = ReceivedPlace::lockedOut;
      return outcome;
    }
    std::this_thread::sleep_for(kLockPoll);
  }
  outcome.failure = appendLinesWhole(outcome.path, lines);
  if (outcome.failure.error != kNoError) outcome.place = ReceivedPlace::failed;
  return outcome;
}

}  // namespace qsl
