#include "console/store_start.h"

#include <string>

#include "console/messages.h"
#include "platform/environment.h"
#include "platform/exit_codes.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/error_numbers.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "store/lookup.h"
#include "store/writer_lock.h"

namespace qsl {

bool dataDirIsThere(const DataDir& dataDir) {
  // The open that formed DataDir answers it; only its "path not found" (a file,
  // or a link loop, a name too long) needs a look of its own to say which.
  if (dataDir.openError != kFileNotFound && dataDir.openError != kPathNotFound) return true;
  FolderState state = dataDir.openError == kFileNotFound ? FolderState::missing : folderState(dataDir.view());
  if (state == FolderState::folder) return true;
  std::string asSet(environmentValue(kDataDirVariable).value_or(dataDir.view()));  // as the sysop set it
  std::string line = format(state == FolderState::missing ? messages::kDataDirMissing : messages::kDataDirNotAFolder,
                            {{"dir", asSet}});
  writeErr(line.append("\n"));
  return false;
}

DataDir readWritersDataDir() {
  DataDir dataDir = readDataDir();
  if (!dataDirIsThere(dataDir)) endProgram(kExitNoDataDir);
  if (dataDir.folder == nullptr) stopWithRuntimeError(dataDir.openError, "opening", dataDir.empty() ? "." : dataDir.view());
  return dataDir;
}

namespace {
LockWaitBegins sayingTheWait(SayLine say) {
  return [say](std::string_view lockPath) {
    say(format(messages::kWriterWaiting, {{"lock", lockPath}}));
    flushOut();  // seen now, not only when the wait is over
  };
}
}  // namespace

void takeWriterLock(const DataDir& dataDir, int maxWaitSeconds, SayLine say) {
  LockWait wait = waitForWriterLock(dataDir, maxWaitSeconds, sayingTheWait(say));
  if (wait.taken) return;
  say(format(messages::kWriterTimedOut, {{"lock", wait.lockPath}}));
  endProgram(kExitLockTimeout);
}

void takeReaderLock(const DataDir& dataDir, int maxWaitSeconds, SayLine say) {
  ReaderLockWait wait = waitForReaderLock(dataDir, maxWaitSeconds, sayingTheWait(say));
  switch (wait.outcome) {
    case ReaderLock::taken: return;
    case ReaderLock::noLockFile: say(format(messages::kReaderWithoutLockMissing, {{"lock", wait.lockPath}})); return;
    case ReaderLock::lockFileNotReadable:
      say(format(messages::kReaderWithoutLockDenied, {{"lock", wait.lockPath}}));
      return;
    case ReaderLock::timedOut: break;
  }
  say(format(messages::kReaderTimedOut, {{"lock", wait.lockPath}}));
  endProgram(kExitLockTimeout);
}

}  // namespace qsl
