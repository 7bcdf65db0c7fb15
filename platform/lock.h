// Kernel locks on lock files: flock(2), so that a lock ends with the process
// that holds it, whatever way it ends, and a script can take the same lock with
// flock(1). The lock file itself is never removed: a writer waiting on it would
// otherwise lock a file that is no longer the one others lock.
#pragma once

#include <string_view>

namespace qsl {

struct HeldLock {
  int fd = -1;
};

// Opens (creating it when missing) the lock file; the error number, 0 on success.
int openLockFile(std::string_view path, HeldLock& lock);
// Takes the exclusive lock without waiting: true when taken, false when another
// process holds it.
bool tryExclusiveLock(HeldLock& lock);
// Gives the lock up and closes the file.
void releaseLock(HeldLock& lock);

}  // namespace qsl
