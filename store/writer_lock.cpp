#include "store/writer_lock.h"

#include <time.h>

#include <string>

#include "console/messages.h"
#include "platform/format.h"
#include "platform/error_numbers.h"
#include "platform/folder.h"
#include "platform/lock.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/terminal.h"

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

// The wait of every taker: a line when the lock is held, then polls until it is
// taken or the wait is over (a line and exit code 5).
void waitFor(bool (*tryLock)(HeldLock&), const std::string& path, int maxWaitSeconds, SayLine say,
             std::string_view timedOut) {
  if (tryLock(writerLock)) return;
  say(format(messages::kWriterWaiting, {{"lock", path}}));
  flushOut();  // seen now, not only when the wait is over
  double deadline = monotonicSeconds() + maxWaitSeconds;
  while (monotonicSeconds() < deadline) {
    pauseOrStopIfSignalled(kPollMilliseconds);
    if (tryLock(writerLock)) return;
  }
  say(format(timedOut, {{"lock", path}}));
  endProgram(kLockTimeoutExitCode);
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

void takeWriterLock(const DataDir& dataDir, int maxWaitSeconds, SayLine say) {
  std::string path = openWriterLock(dataDir);
  waitFor(tryExclusiveLock, path, maxWaitSeconds, say, messages::kWriterTimedOut);
}

void takeReaderLock(const DataDir& dataDir, int maxWaitSeconds, SayLine say) {
  StorePath lockPath = lockPathOf(dataDir);
  int failure = openLockFileForReading(*lockPath.folder, lockPath.ownName(), writerLock);
  if (failure == kNoError) {
    waitFor(trySharedLock, lockPath.path.str(), maxWaitSeconds, say, messages::kReaderTimedOut);
    return;
  }
  if (!readerGoesOnWithout(failure, lockPath)) stopWithRuntimeError(failure, "opening", lockPath.path.view());
  say(format(failure == kFileNotFound ? messages::kReaderWithoutLockMissing : messages::kReaderWithoutLockDenied,
             {{"lock", lockPath.path.str()}}));
}

bool tryWriterLock(const DataDir& dataDir) {
  openWriterLock(dataDir);
  if (tryExclusiveLock(writerLock)) return true;
  releaseLock(writerLock);
  return false;
}

}  // namespace qsl
