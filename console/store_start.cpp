#include "console/store_start.h"

#include <string>

#include "console/messages.h"
#include "platform/environment.h"
#include "platform/exit_codes.h"
#include "platform/folder.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "store/lookup.h"
#include "store/writer_lock.h"

namespace qsl {

bool dataDirIsThere(const DataDir& dataDir) {
  FolderState state = folderState(dataDir.view());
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

void takeWriterLock(const DataDir& dataDir, int maxWaitSeconds, SayLine say) {
  LockWait wait = waitForWriterLock(dataDir, maxWaitSeconds, [say](std::string_view lockPath) {
    say(format(messages::kWriterWaiting, {{"lock", lockPath}}));
    flushOut();  // seen now, not only when the wait is over
  });
  if (wait.taken) return;
  say(format(messages::kWriterTimedOut, {{"lock", wait.lockPath}}));
  endProgram(kExitLockTimeout);
}

}  // namespace qsl
