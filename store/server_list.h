// "dxserver.lst" in DataDir: the partners of this BBS in both directions. qslmerge
// forwards every applied update to each entry; qslrecv takes updates only from
// mail whose sender is one of them.
//
// One entry per line: a line of at least two characters, whole, cut to 41 (the
// destination after "SP DX @ "); shorter lines are passed over. An entry is
// written with its route, "QQ5BBS.#QQ.EU": the partner's callsign is the part
// before the first ".".
#pragma once

#include <string_view>
#include <vector>

#include "store/file_names.h"
#include "platform/text.h"

namespace qsl {

using ServerEntry = Text<41>;

// The error number of opening the list: 0 when it was read, 2 when there is
// none; the entries stay empty unless it was read.
int readServerList(const DataDir& dataDir, std::vector<ServerEntry>& servers);

// The sender's callsign, its SSID ("-3") dropped, is the callsign part of an
// entry; letters compare without regard to case, blanks around the part do not
// count. An empty callsign is nobody's.
bool isPartner(const std::vector<ServerEntry>& servers, std::string_view senderCallsign);

}  // namespace qsl
