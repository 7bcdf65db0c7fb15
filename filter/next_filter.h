// The sysop's own message filter, run behind ours: FBB calls one filter only,
// so a BBS that had one names it in DataDir "qslfilter.next" (its path on the
// first line; a relative one from FBB's filter folder, where FBB starts us).
//
// It gets our arguments, standard input, output and error, and environment as
// they are, and is run without a shell (a script without "#!" through
// /bin/sh, as FBB would). Its 1, 2 and 3 (kill, archive, hold) are passed on to
// FBB; any other end, a signal, or a failure to start it gives 0 (store):
// passing 127 on would make FBB stop calling filters at all.
#pragma once

#include "platform/exit_codes.h"
#include "store/file_names.h"

namespace qsl {

// The code FBB gets; 0 when no next filter is named. A next filter that did
// not end with 0 to 3 is named in one line on standard error.
int runNextFilter(const DataDir& dataDir, bool dataDirUsable, char** argv);

}  // namespace qsl
