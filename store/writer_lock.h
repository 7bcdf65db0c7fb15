// The store's writer lock: one exclusive kernel lock on the lock file
// "qsl.lock" in DataDir (file_names.h), held by every program that writes the
// store or "data.in" for the whole of its read-then-write work, so that only one
// writer works at a time. Readers take no lock: index files are replaced whole
// by renaming. A sysop's script takes the same lock with
// `flock DataDir/qsl.lock COMMAND` (a backup, rotating "data.new").
//
// The lock ends with its process, however it ends; the file stays.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/file_names.h"

namespace qsl {

// Told once, with the lock file's full name, that another writer holds the
// lock and the wait begins.
using LockWaitBegins = std::function<void(std::string_view lockPath)>;

constexpr int kFeedLockWaitSeconds = 60;
constexpr int kStoreLockWaitSeconds = 15 * 60;

// Takes the lock, waiting up to maxWaitSeconds (a stop signal ends the wait and
// the program); waitBegins hears when another writer holds it. Held until the
// program ends once taken. A lock file that cannot be opened stops the program
// with the run-time error report.
struct LockWait {
  bool taken = false;    // false: it stood for the whole wait
  std::string lockPath;  // the lock file's full name
};
LockWait waitForWriterLock(const DataDir& dataDir, int maxWaitSeconds, const LockWaitBegins& waitBegins);

// Takes the lock only when it is free at once (for a program that must not
// wait); true when taken. A lock file that cannot be opened stops the program.
bool tryWriterLock(const DataDir& dataDir);

}  // namespace qsl
