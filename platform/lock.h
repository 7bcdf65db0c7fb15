// Kernel locks on lock files: flock(2), so that a lock ends with the process
// that holds it, whatever way it ends, and a script can take the same lock with
// flock(1). The lock file itself is never removed: a writer waiting on it would
// otherwise lock a file that is no longer the one others lock. A lock file is
// an entry of an open folder, opened as every such entry is (file.h): a regular
// file only, never through a symlink, never blocking.
#pragma once

#include <string_view>

#include "platform/file.h"
#include "platform/folder.h"

namespace qsl {

struct HeldLock {
  File file;
};

// Opens the lock file, creating it when missing; the error number, 0 on success.
int openLockFile(const Folder& folder, std::string_view name, HeldLock& lock);
// Opens an existing lock file for reading only (for a shared lock by a reader
// that may not write the folder); creates nothing.
int openLockFileForReading(const Folder& folder, std::string_view name, HeldLock& lock);
// Takes the lock without waiting: true when taken, false when another process
// holds it (or, for the shared lock, holds it exclusively).
bool tryExclusiveLock(HeldLock& lock);
bool trySharedLock(HeldLock& lock);
// Gives the lock up and closes the file.
void releaseLock(HeldLock& lock);

}  // namespace qsl
