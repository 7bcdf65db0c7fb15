/*
 * Opens lock files through openInFolder and takes flock(2) locks on their descriptors without
 * waiting; a signal in between just causes another try.
 */
#include "platform/lock.h"
#include "platform/folder.h"

#include <sys/file.h>

#include <cerrno>

namespace qsl {
namespace {
bool tryLock(HeldLock& lock, int how) {
  int result;
  do result = ::flock(lock.file.fd, how | LOCK_NB);
  while (result != 0 && errno == EINTR);
  // False covers any other failure too, not just a lock held elsewhere.
  return result == 0;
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
  // With no open file there is nothing to unlock or close.
  if (!isOpen(lock.file)) return;
  ::flock(lock.file.fd, LOCK_UN);
  closeFileReporting(lock.file);
}

}  // namespace qsl
