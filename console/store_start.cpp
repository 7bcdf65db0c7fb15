#include "console/store_start.h"

#include <string>

#include "console/messages.h"
#include "platform/environment.h"
#include "platform/exit_codes.h"
#include "platform/folder.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "store/lookup.h"
#include "store/writer_lock.h"

namespace qsl {

bool dataDirIsThere(const DataDir& dataDir) {
  FolderState state = folderState(dataDir.view());
  if (state == FolderState::folder) return true;
  std::string line(messages::kDataDirPrefix);
  line.append(environmentValue(kDataDirVariable).value_or(dataDir.view()));  // as the sysop set it
  line.append(state == FolderState::missing ? messages::kDataDirMissingTail : messages::kDataDirNotAFolderTail);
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
    say(std::string(messages::kWriterWaitingPrefix) + std::string(lockPath) + std::string(messages::kWriterWaitingTail));
    flushOut();  // seen now, not only when the wait is over
  });
  if (wait.taken) return;
  say(std::string(messages::kWriterTimedOutPrefix) + wait.lockPath + std::string(messages::kWriterTimedOutTail));
  endProgram(kExitLockTimeout);
}

}  // namespace qsl
