#include "store/received_updates.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/error_numbers.h"
#include "platform/lock.h"
#include "platform/stop.h"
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

}  // namespace

void takeInReceivedUpdates(const DataDir& dataDir) {
  HeldLock spoolLock;
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  while (!trySpoolLock(dataDir, spoolLock)) {
    if (std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(kLockPoll);
  }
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
}

ReceivedOutcome storeReceivedLines(const DataDir& dataDir, std::string_view lines) {
  ReceivedOutcome outcome;
  auto deadline = std::chrono::steady_clock::now() + kLockWait;
  for (;;) {
    if (tryWriterLock(dataDir)) {
      takeInReceivedUpdates(dataDir);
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
