// Feeding bulletins into data.in: one bulletin file, or every bulletin of the
// spool that qslfilter fills (store/bulletin_spool.h).
//
// Each block that names a station gives one update line and its callsign on
// the console. A spooled bulletin is a run of its own (its first header line
// gives its supplier and date); they are fed in arrival order, and each is
// removed once its lines are on disk: a stop in between brings its lines
// twice, which the merge applies once, never none. One that yields no line is
// moved to bulletins/kept/ for the sysop, and a console line says so.
#pragma once

#include <cstddef>

#include "feed/incoming_append.h"
#include "platform/file.h"

namespace qsl {

// The update lines of the bulletin appended; how many. Stops early, between
// two lines, when a stop signal came.
std::size_t feedBulletin(LineReader& bulletin, IncomingUpdates& incoming);

// Every spooled bulletin, until the spool is empty or a stop signal came.
void feedSpool(const DataDir& dataDir, IncomingUpdates& incoming);

}  // namespace qsl
