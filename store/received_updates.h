// Update lines received from partners (qslrecv) on their way into "data.in".
//
// qslrecv runs while FBB waits for it, perhaps while FBB holds its import lock,
// for which a running qslmerge may be waiting with the writer lock in hand. So
// it never waits for the writer lock: when the lock is free it takes it and
// appends to "data.in"; when it is held, it appends the lines to the spool
// "qslrecv.in" under the spool's own lock "qslrecv.lock", which is only ever
// held for the moment of an append or an intake. The next writer of "data.in"
// takes the spool in first, right after taking the writer lock.
//
// Every append is whole and on disk before it returns, under an append mark
// (appendLinesWhole, marked): all of a message or none, across a kill too. An
// intake appends the spool to "data.in" before it removes the spool: a stop in
// between brings the lines twice, which the merge applies once, never none.
#pragma once

#include <string_view>

#include "platform/file.h"
#include "platform/lock.h"
#include "platform/text_writer.h"
#include "store/file_names.h"
#include "store/partner_mail.h"
#include "store/writer_lock.h"

namespace qsl {

// Told of each held message the intake took in (console/received_lines.h
// says it on the writers' screen or on standard error).
using SayIntakeLine = void (*)(std::string_view heldPath, const PartnerMail& mail);

enum class ReceivedPlace {
  incomingUpdates,  // "data.in"
  spool,            // "qslrecv.in", for the next writer
  lockedOut,        // neither lock came free within the wait: nothing written
  failed,           // the append failed (see failure): nothing written
};

struct ReceivedOutcome {
  ReceivedPlace place = ReceivedPlace::failed;
  std::string path;  // the file written, or the one that failed or stayed locked
  AppendFailure failure;
};

// Whole CR LF update lines of one message. Takes the writer lock when it is
// free (held to the end of the program) and then the spool in first. Waits at
// most a few seconds, for an intake or another append to end.
ReceivedOutcome storeReceivedLines(const DataDir& dataDir, std::string_view lines, SayIntakeLine say);

// For a writer of "data.in" that holds the writer lock, right after taking it:
// an append to "data.in" or to the spool that a kill left unfinished cut back
// (platform/append_mark.h), then the spool's lines appended to "data.in", then
// the spool removed; then the messages held in "held/" (held_messages.h),
// each judged again as qslrecv judges it, its updates appended when it is
// heard, and removed; `say` is told of each. A spool whose lock
// stays held for the whole short wait is left for the next writer. A failure
// stops the program with the run-time error report; the spool, and the held
// message being taken, then stay as they were.
void takeInReceivedUpdates(const DataDir& dataDir, SayIntakeLine say);

// The spool's lock, which also guards the network's small files
// (network_state.h, "signatures.taken"), taken within a few seconds; false
// when it stayed held.
bool takeSpoolLockBriefly(const DataDir& dataDir, HeldLock& lock);


}  // namespace qsl
