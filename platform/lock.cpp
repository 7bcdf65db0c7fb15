#include "platform/lock.h"
#include "platform/folder.h"

#include <sys/file.h>

#include <cerrno>

#include "platform/error_numbers.h"
#include "platform/stop.h"

namespace qsl {
namespace {
// Only "another process holds it" is an answer; any other failure (no memory
// for the lock, a file system without locks) stops with the run-time error
// report, never taken for a busy lock.
bool tryLock(HeldLock& lock, int how) {
  int result;
  do result = ::flock(lock.file.fd, how | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  if (errno != EWOULDBLOCK) stopWithRuntimeError(errorNumberForErrno(errno), "locking", lock.file.name);
  return false;
}
}  // namespace

int openLockFile(const Folder& folder, std::string_view name, HeldLock& lock) {
  return openInFolder(folder, name, Access::openOrCreate, lock.file);
}

int openLockFileForReading(const Folder& folder, std::string_view name, HeldLock& lock) {
  return openInFolder(folder, name, Access::read, lock.file);
}

bool tryExclusiveLock(HeldLock& lock) { return tryLock(lock, LOCK_EX); }
bool trySharedLock(HeldLock& lock) { return tryLock(lock, LOCK_SH); }

void releaseLock(HeldLock& lock) {
  if (!isOpen(lock.file)) return;
  ::flock(lock.file.fd, LOCK_UN);
  closeFileReporting(lock.file);
}

}  // namespace qsl
