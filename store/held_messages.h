// DataDir "held/": the messages that FBB handed qslrecv, kept until their
// updates are on disk in "data.in" or the spool.
//
// qslrecv copies each message here before any step that can fail (under a
// name that starts with ".", put on disk whole, then renamed to
// "YYYYMMDDHHMMSS-PID.msg"), and holds a lock on its copy while it works. On
// success the copy goes; on a failure it stays, and every writer of "data.in"
// takes the held messages in first (received_updates.h), so a message held
// by a full disk or a lock left standing lands once the cause is gone. The
// folder is opened without following a link; only regular files in it count.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"
#include "store/file_names.h"

namespace qsl {

constexpr std::string_view kHeldFolder = "held";

struct HeldMessage {
  File folder;
  File file;          // locked while its holder works on it
  std::string name;   // in the folder
  std::string path;   // for messages
};

// The error number of holding the bytes (0: held, on disk, locked).
int holdMessage(const DataDir& dataDir, std::string_view bytes, HeldMessage& held);
// The copy removed (its message is done); the error number of a failure.
int dropHeldMessage(HeldMessage& held);
void closeHeldMessage(HeldMessage& held);

// The held messages that no running program holds, oldest first: each one
// opened and locked for `take`, which returns whether it is done with it (the
// copy then goes). Nothing when there is no "held/".
using TakeHeldMessage = bool (*)(const DataDir& dataDir, HeldMessage& held, std::string_view bytes);
void takeHeldMessages(const DataDir& dataDir, TakeHeldMessage take);

}  // namespace qsl
