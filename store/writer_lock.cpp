#include "store/writer_lock.h"

#include <time.h>

#include <string>

#include "platform/error_numbers.h"
#include "platform/folder.h"
#include "platform/lock.h"
#include "platform/signals.h"
#include "platform/stop.h"

namespace qsl {
namespace {

constexpr long kPollMilliseconds = 250;

HeldLock writerLock;  // held for the rest of the run

StorePath lockPathOf(const DataDir& dataDir) {
  StorePath lockPath = storePath(dataDir, kWriterLockFile);
  if (lockPath.error != kNoError)
    stopWithRuntimeError(lockPath.error, "opening", shownStoreName(dataDir, kWriterLockFile));
  if (lockPath.folder == nullptr) stopWithRuntimeError(lockPath.folderError, "opening", lockPath.path.view());
  return lockPath;
}

std::string openWriterLock(const DataDir& dataDir) {
  StorePath lockPath = lockPathOf(dataDir);
  int failure = openLockFile(*lockPath.folder, lockPath.ownName(), writerLock);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", lockPath.path.view());
  return lockPath.path.str();
}

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The wait of every taker of the open lock file: true once taken, false when
// it stood for the whole wait.
bool waitToTake(bool (*tryLock)(HeldLock&), const std::string& lockPath, int maxWaitSeconds,
                const LockWaitBegins& waitBegins) {
  if (tryLock(writerLock)) return true;
  waitBegins(lockPath);
  double deadline = monotonicSeconds() + maxWaitSeconds;
  while (monotonicSeconds() < deadline) {
    pauseOrStopIfSignalled(kPollMilliseconds);
    if (tryLock(writerLock)) return true;
  }
  return false;
}

// A reader may go on without the lock when the lock file is not there, or is a
// regular file it may not open; anything else in its place is no lock of ours.
bool readerGoesOnWithout(int openFailure, const StorePath& lockPath) {
  if (openFailure == kFileNotFound) return true;
  if (openFailure != kAccessDenied) return false;
  EntryKind kind = EntryKind::other;
  return entryKind(*lockPath.folder, lockPath.ownName(), kind) == kNoError && kind == EntryKind::regularFile;
}

}  // namespace

LockWait waitForWriterLock(const DataDir& dataDir, int maxWaitSeconds, const LockWaitBegins& waitBegins) {
  LockWait wait{false, openWriterLock(dataDir)};
  wait.taken = waitToTake(tryExclusiveLock, wait.lockPath, maxWaitSeconds, waitBegins);
  return wait;
}

ReaderLockWait waitForReaderLock(const DataDir& dataDir, int maxWaitSeconds, const LockWaitBegins& waitBegins) {
  StorePath lockPath = lockPathOf(dataDir);
  ReaderLockWait wait{ReaderLock::timedOut, lockPath.path.str()};
  int failure = openLockFileForReading(*lockPath.folder, lockPath.ownName(), writerLock);
  if (failure == kNoError) {
    if (waitToTake(trySharedLock, wait.lockPath, maxWaitSeconds, waitBegins)) wait.outcome = ReaderLock::taken;
    return wait;
  }
  if (!readerGoesOnWithout(failure, lockPath)) stopWithRuntimeError(failure, "opening", lockPath.path.view());
  wait.outcome = failure == kFileNotFound ? ReaderLock::noLockFile : ReaderLock::lockFileNotReadable;
  return wait;
}

bool tryWriterLock(const DataDir& dataDir) {
  openWriterLock(dataDir);
  if (tryExclusiveLock(writerLock)) return true;
  releaseLock(writerLock);
  return false;
}

}  // namespace qsl
