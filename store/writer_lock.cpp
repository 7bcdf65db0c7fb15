#include "store/writer_lock.h"

#include <time.h>

#include <string>

#include "console/messages.h"
#include "platform/format.h"
#include "platform/error_numbers.h"
#include "platform/lock.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "platform/terminal.h"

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

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

void takeWriterLock(const DataDir& dataDir, int maxWaitSeconds, SayLine say) {
  std::string path = lockPathOf(dataDir);
  if (tryExclusiveLock(writerLock)) return;
  say(format(messages::kWriterWaiting, {{"lock", path}}));
  flushOut();  // seen now, not only when the wait is over
  double deadline = monotonicSeconds() + maxWaitSeconds;
  while (monotonicSeconds() < deadline) {
    pauseOrStopIfSignalled(kPollMilliseconds);
    if (tryExclusiveLock(writerLock)) return;
  }
  say(format(messages::kWriterTimedOut, {{"lock", path}}));
  endProgram(kLockTimeoutExitCode);
}

bool tryWriterLock(const DataDir& dataDir) {
  lockPathOf(dataDir);
  if (tryExclusiveLock(writerLock)) return true;
  releaseLock(writerLock);
  return false;
}

}  // namespace qsl
