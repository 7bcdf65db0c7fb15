// The store's writer lock: one exclusive kernel lock on the lock file
// "qsl.lock" in DataDir (file_names.h), held by every program that writes the
// store or "data.in" for the whole of its read-then-write work, so that only one
// writer works at a time. Readers take no lock: index files are replaced whole
// by renaming; only qslstore's read-only commands (check, stats, dump) take it
// shared, so that a writer waits for a whole dump, and never create it. A sysop's script takes the same lock with
// `flock DataDir/qsl.lock COMMAND` (a backup, rotating "data.new").
//
// The lock ends with its process, however it ends; the file stays.
#pragma once

#include <string_view>

#include "store/file_names.h"

namespace qsl {

// Where a writer's lock messages go: the writers' screen, or standard error for
// a program whose standard output carries data.
using SayLine = void (*)(std::string_view line);

constexpr int kFeedLockWaitSeconds = 60;
constexpr int kStoreLockWaitSeconds = 15 * 60;
// Exit code when the lock stood for the whole wait; nothing was changed.
constexpr int kLockTimeoutExitCode = 5;

// Takes the lock, waiting up to maxWaitSeconds: when another writer holds it,
// one console line says so; when it stands for the whole wait, a one-line
// message and exit code 5. A lock file that cannot be opened stops the program
// with the run-time error report. Held until the program ends.
void takeWriterLock(const DataDir& dataDir, int maxWaitSeconds, SayLine say);

// The same lock taken shared, for a reader of the whole store, waited for as
// takeWriterLock waits (one line, then at most maxWaitSeconds; exit code 5). The
// lock file is only opened for reading, never created: when it is missing, or
// is a regular file this user may not read, the reader goes on without the lock
// and says so in one line. A lock file that is no regular file, or whose open
// fails any other way, stops the program with the run-time error report.
void takeReaderLock(const DataDir& dataDir, int maxWaitSeconds, SayLine say);

// Takes the lock only when it is free at once (for a program that must not
// wait); true when taken. A lock file that cannot be opened stops the program.
bool tryWriterLock(const DataDir& dataDir);

}  // namespace qsl
