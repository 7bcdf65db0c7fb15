// What a node remembers of its partners between runs, so that the network
// converges without sending an update back where it came from. Files in
// DataDir, each line whole (CR LF), written under the spool's lock:
//
//   "received.from"   "PARTNER CALLSIGN,DATE SECONDS": an update taken from
//                     PARTNER (at SECONDS since 1970), which is not sent back
//                     to it; kept while "data.new" holds it, and a day at least.
//   "answers.due"     "PARTNER CALLSIGN": PARTNER sent an update older than the
//                     store's; the next forwarding answers with the store's.
//   "partners.state"  "PARTNER": a partner that has had the whole store;
//                     "PARTNER,CALLSIGN": one catching up, which has had every
//                     station up to CALLSIGN ("PARTNER," none yet). A partner of
//                     "dxserver.lst" not listed is new: it gets the whole store,
//                     a share a run (qsl.conf new_partner_updates). When the
//                     file is not there yet, every partner of the list counts as
//                     having the whole store.
//
// A PARTNER is a callsign in upper case without its SSID: the sender of a
// message, or the part of a "dxserver.lst" entry before its first ".".
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/file_names.h"
#include "store/partner_mail.h"

namespace qsl {

constexpr std::string_view kReceivedFromFile = "received.from";
constexpr std::string_view kAnswersDueFile = "answers.due";
constexpr std::string_view kPartnersStateFile = "partners.state";

std::string partnerCallOf(std::string_view senderOrEntry);

// After a heard message's updates were stored: each one noted as received
// from its sender, and those older than the store's noted as answers due. The
// error number of a failure.
int noteReceivedMail(const DataDir& dataDir, const PartnerMail& mail);

struct NetworkState {
  std::set<std::string> receivedFrom;                        // "PARTNER CALLSIGN,DATE"
  std::map<std::string, std::set<std::string>> answersDue;   // by partner
  bool stateFound = false;                                   // "partners.state" was there
  std::set<std::string> complete;                            // partners with the whole store
  std::map<std::string, std::string> catchingUp;             // partner: last callsign it has
};

// Stops the program with the run-time error report when a file is there but
// cannot be read.
NetworkState readNetworkState(const DataDir& dataDir);

// After a forwarding that went out whole: the answers sent are no longer due
// (answers noted meanwhile stay), "partners.state" is written anew from
// `state`, and "received.from" keeps what it must (`loggedKeys`: the
// "CALLSIGN,DATE" of every update in "data.new"). The error number of a
// failure.
int noteForwarded(const DataDir& dataDir, const NetworkState& state,
                  const std::vector<std::pair<std::string, std::string>>& answersSent,
                  const std::set<std::string>& loggedKeys);

}  // namespace qsl
