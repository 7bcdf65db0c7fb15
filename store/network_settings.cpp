/*
 * Fills the network settings from the store's settings file, each falling back to its initial
 * value in the struct.
 */
#include "store/network_settings.h"

#include "platform/settings.h"
#include "store/store_settings.h"

namespace qsl {

NetworkSettings readNetworkSettings(const DataDir& dataDir) {
  NetworkSettings network;
  Settings settings;
  readStoreSettings(dataDir, settings);  // none, or unreadable: every default
  // A text of 0 is below the range, so the 30 days stay.
  network.signedMailDays =
      static_cast<int>(settingNumber(settings, "signed_mail_days", network.signedMailDays, 1, 3650));
  network.newPartnerUpdatesPerRun =
      static_cast<int>(settingNumber(settings, "new_partner_updates", network.newPartnerUpdatesPerRun, 1, 1000000));
  return network;
}

}  // namespace qsl
