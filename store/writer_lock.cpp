/*
 * Opens the store's lock file and takes an exclusive lock on it, either by polling until a
 * deadline or in a single try. Both entry points go through lockPathOf first, because it opens the
 * file into the shared writerLock that tryExclusiveLock then works on.
 */
#include "store/writer_lock.h"

#include <time.h>

#include <string>

#include "platform/error_numbers.h"
#include "platform/lock.h"
#include "platform/signals.h"
#include "platform/stop.h"

namespace qsl {
namespace {

constexpr long kPollMilliseconds = 250;

HeldLock writerLock;  // held for the rest of the run

std::string lockPathOf(const DataDir& dataDir) {
  StorePath lockPath = storePath(dataDir, kWriterLockFile);
  if (lockPath.error != kNoError) stopWithRuntimeError(lockPath.error, "opening", kWriterLockFile);
  if (lockPath.folder == nullptr) stopWithRuntimeError(lockPath.folderError, "opening", lockPath.path.view());
  int failure = openLockFile(*lockPath.folder, lockPath.ownName(), writerLock);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", lockPath.path.view());
  return std::string(lockPath.path.view());
}

// Monotonic, so setting the system time during a wait neither shortens nor lengthens it.
double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

LockWait waitForWriterLock(const DataDir& dataDir, int maxWaitSeconds, const LockWaitBegins& waitBegins) {
  LockWait wait{false, lockPathOf(dataDir)};
  if ((wait.taken = tryExclusiveLock(writerLock))) return wait;
  waitBegins(wait.lockPath);
  double deadline = monotonicSeconds() + maxWaitSeconds;
  // With a wait of 0 the body never runs, which leaves the one try above.
  while (monotonicSeconds() < deadline) {
    pauseOrStopIfSignalled(kPollMilliseconds);
    if ((wait.taken = tryExclusiveLock(writerLock))) return wait;
  }
  return wait;
}

bool tryWriterLock(const DataDir& dataDir) {
  // Called for its opening of writerLock; the path it returns is not needed here.
  lockPathOf(dataDir);
  if (tryExclusiveLock(writerLock)) return true;
  releaseLock(writerLock);
  return false;
}

}  // namespace qsl
