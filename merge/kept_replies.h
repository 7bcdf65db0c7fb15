// Mail that the suite writes to FBB's import file from inside a program FBB
// waits for (qslrecv's replies to lookups by mail). FBB may hold its import
// lock while it waits for us, so the lock is tried once: when it is free the
// message goes in at once (FBB imports it about 0.2 s after the server ends);
// when it stands, the message is kept in DataDir "qslreply.out" and the next
// qslmerge, which waits for FBB's lock anyway, sends it before it ends.
//
// "qslreply.out" is only appended to and taken under its own lock
// "qslreply.lock" (held for the moment of an append or a sending), so that no
// reply is lost between a writer and the sender.
#pragma once

#include <string_view>

#include "merge/fbb_config.h"
#include "store/file_names.h"

namespace qsl {

enum class ReplyPlace { imported, kept };

// One whole message (header line to "/EX", CR LF lines). Stops the program
// with the run-time error report when it can be neither imported nor kept.
ReplyPlace sendOrKeepReply(const DataDir& dataDir, const FbbConfig& fbb, std::string_view message);

// For qslmerge: the kept replies appended to FBB's import file (waiting for
// FBB's lock as every forwarding does), then removed. False when FBB's lock
// stood: they stay for the next run.
bool sendKeptReplies(const DataDir& dataDir, const FbbConfig& fbb);

}  // namespace qsl
