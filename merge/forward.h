// Forwarding: the update lines that the merge logged in "data.new" go to every
// server of "dxserver.lst" as FBB import messages, appended to FBB's mail import
// file (import_file.h), the whole set for the first server, then for the next,
// in list order. Every line ends with CR LF. A message:
//
//   SP DX @ <server entry> < <bbsCall>
//   QSLMERGE
//   <program line>
//   (empty)
//   then per update:  BEGIN DATA / callsign,date,by (as parsed) / the decoded
//                     info, one line per "|"-separated part / END DATA / (empty)
//   /EX
//
// A message carries at most 41 updates; further updates go to further messages
// with the same header. A server entry is a "dxserver.lst" line of at least two
// characters, cut to 41; every entry is used.
//
// "data.new" stays after forwarding (so each run forwards every update since it
// was last deleted); a "data.new" that holds no line is deleted.
#pragma once

#include "merge/fbb_config.h"
#include "platform/exit_codes.h"
#include "store/file_names.h"
#include "platform/text.h"

namespace qsl {

// Returns the run's exit code: 0, also when there is no server list or no
// "data.new"; kExitImportLocked. A server list or "data.new" that exists but
// cannot be opened stops the program with the run-time error report.
int forwardUpdates(const DataDir& dataDir, const DateText& runDate, const FbbConfig& fbb);

}  // namespace qsl
