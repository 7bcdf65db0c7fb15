// qslgate's first word UPDATE: a BBS user's route update, typed at the prompt
// as one line (FBB passes no dialogue state, cuts the line at 80 characters and
// at a ";"):
//
//   PG qslgate UPDATE CALL route line^route line^...
//   PG qslgate UPDATE CALL 'route line|route line|...'
//
// FBB hands the typed line to the shell, which takes an unquoted "|" for a pipe
// (the rest of the line runs as a command of its own and gets qslgate's
// answer), expands "$" and matches "*" and "?": "^" separates lines unquoted,
// and single quotes keep everything as typed.
// Who may: callsigns of DataDir "qslusers.lst" (none by default), and FBB's
// sysop flag (8 in $3) only where qsl.conf says `update_sysop_flag = yes`: any
// PG program on the BBS can rewrite a user's flags. A taken update is one
// update line, callsign "," today "," the user's callsign without its SSID (cut
// to 7) "," the route upper-cased and encoded as every update is, appended to
// data.in as qslrecv appends (store/received_updates.h: the writers' lock tried
// without waiting, else the spool), and a line of DataDir "updates.log" (time,
// user, callsign, old and new route). A route that is empty, too long for an
// update line, or holding a line that could be taken for a block marker, an
// FBB command ("/" or "#" first) or a control byte is refused with the reason.
// Every answer goes to the user on standard output.
#pragma once

#include "platform/command_line.h"
#include "store/file_names.h"

namespace qsl {

// Whether the user's first word (argument 5) is UPDATE, in any case.
bool isUpdateCommand(const CommandLine& line);
// Answers the update; DataDir is the store's folder.
void takeUserUpdate(const CommandLine& line, const DataDir& dataDir);

}  // namespace qsl
