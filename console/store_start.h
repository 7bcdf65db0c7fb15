// How a program comes to its store, in the programs' words: ORBELDX's
// directory, which must be there, and the writers' lock (store/writer_lock.h),
// with their lines and exit codes (platform/exit_codes.h).
#pragma once

#include <string_view>

#include "store/file_names.h"

namespace qsl {

// Whether DataDir reaches a directory (empty: the current one). When it names
// nothing or something else, one line on standard error says so, naming it.
bool dataDirIsThere(const DataDir& dataDir);

// The store's DataDir for a writer: one that reaches no directory is named on
// standard error and ends the program with exit code 3, before anything is
// created.
DataDir readWritersDataDir();

// Where a writer's lock lines go: the writers' screen, or standard error for a
// program whose standard output carries data.
using SayLine = void (*)(std::string_view line);

// Takes the writers' lock, waiting up to maxWaitSeconds: when another writer
// holds it, one line says so; when it stands for the whole wait, one more line
// and exit code 5, nothing changed.
void takeWriterLock(const DataDir& dataDir, int maxWaitSeconds, SayLine say);

}  // namespace qsl
