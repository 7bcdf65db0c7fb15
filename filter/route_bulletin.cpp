#include "filter/route_bulletin.h"

#include <string>
#include <vector>

#include "console/messages.h"
#include "platform/error_numbers.h"
#include "platform/terminal.h"
#include "store/bulletin_spool.h"
#include "store/store_settings.h"

namespace qsl {
namespace {

bool isBulletin(std::string_view type) { return type == "B" || type == "b"; }

bool isRouteRecipient(const DataDir& dataDir, std::string_view recipient) {
  std::vector<std::string> names;
  if (readNameList(dataDir, kFilterRecipientsFile, names) != kNoError) names = {std::string(kDefaultRouteRecipient)};
  return listHoldsName(names, recipient);
}

SpoolLimits limitsOf(const DataDir& dataDir) {
  Settings settings;
  readStoreSettings(dataDir, settings);  // unreadable: the defaults
  constexpr std::int64_t kLargestCap = std::int64_t(1) << 40;
  return {settingNumber(settings, "filter_bulletin_max", kDefaultLargestBulletin, 0, kLargestCap),
          settingNumber(settings, "filter_spool_max", kDefaultLargestSpool, 0, kLargestCap)};
}

std::string outcomeLine(const BulletinOrigin& origin, const SpoolResult& result, const SpoolLimits& limits) {
  std::string line = std::string(messages::kFilterBulletinPrefix) + origin.sender +
                     std::string(messages::kFilterBulletinMiddle) + origin.recipient;
  switch (result.outcome) {
    case SpoolOutcome::spooled:
      return line + std::string(messages::kFilterSpooledAs) + result.path + std::string(messages::kFilterSpooledMiddle) +
             std::to_string(result.bodySize) + std::string(messages::kFilterSpooledTail);
    case SpoolOutcome::tooLarge:
      return line + std::string(messages::kFilterTooLarge) + std::to_string(result.bodySize) +
             std::string(messages::kFilterTooLargeMiddle) + std::to_string(limits.largestBulletin) + ").";
    case SpoolOutcome::spoolFull:
      return line + std::string(messages::kFilterSpoolFull) + result.path +
             std::string(messages::kFilterSpoolFullMiddle) + std::to_string(limits.largestSpool) + ").";
    case SpoolOutcome::failed:
      break;
  }
  return line + std::string(messages::kFilterSpoolFailed) + "Runtime error " + std::to_string(result.error) + " at " +
         std::string(result.operation) + " " + result.path + ".";
}

}  // namespace

void spoolWhenARouteBulletin(const DataDir& dataDir, const FilteredMessage& message) {
  if (!isBulletin(message.type) || !isRouteRecipient(dataDir, message.recipient)) return;
  BulletinOrigin origin = originOf(message.sender, message.recipient);
  SpoolLimits limits = limitsOf(dataDir);
  SpoolResult result = spoolBulletin(dataDir, message.bodyFile, origin, limits);
  writeErr(outcomeLine(origin, result, limits) + "\n");
}

}  // namespace qsl
