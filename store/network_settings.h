// The settings of the network between BBSs, from DataDir "qsl.conf" ("key =
// value" lines, "#" comments; a missing file or key means the default):
//
//   signed_mail_days = 30        a signed message older than this is a replay
//   new_partner_updates = 1000   updates a new partner gets per run until it
//                                has the whole store
#pragma once

#include "store/file_names.h"

namespace qsl {

struct NetworkSettings {
  int signedMailDays = 30;
  int newPartnerUpdatesPerRun = 1000;
};

// Never fails: a file that cannot be read, or a value that is no whole number
// in its range, gives the default.
NetworkSettings readNetworkSettings(const DataDir& dataDir);

}  // namespace qsl
