// Lookups by mail: a private message to DX whose body holds lines
//
//   ? CALL
//
// (one callsign a line, a form no update block can hold) is answered by mail
// to its sender, with each call's route as qslgate shows it. Lines inside a
// partner's BEGIN DATA ... END DATA blocks are the updates' own and are not
// looked at here: one message may carry both, each handled by its own rule.
//
// At most `lookup_calls_max` calls a message (qsl.conf, default 50) and
// `lookup_daily_max` a sender a day (UTC, default 100; counted in DataDir
// "lookups.day"): a forged sender must not make this BBS mail anyone without
// end. A sender that is no callsign, this BBS itself or "DX" gets no reply.
// The reply goes through FBB's import file without waiting for FBB's lock, or
// waits for the next qslmerge (merge/kept_replies.h). One line on standard
// error (FBB's log) says what became of the lookups.
#pragma once

#include <string_view>

#include "store/file_names.h"

namespace qsl {

constexpr std::size_t kDefaultLookupsPerMessage = 50;
constexpr std::size_t kDefaultLookupsPerDay = 100;

void answerLookupsByMail(const DataDir& dataDir, std::string_view messageFile);

}  // namespace qsl
