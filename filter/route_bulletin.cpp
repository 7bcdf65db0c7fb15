/*
 * Decides whether a message is a route bulletin, has it spooled and reports the outcome in one
 * line. spoolWhenARouteBulletin tests type and recipient, gathers origin and limits, and hands
 * both to spoolBulletin and then to outcomeLine, so the report names the same caps that were
 * applied.
 */
#include "filter/route_bulletin.h"

#include <string>
#include <vector>

#include "console/messages.h"
#include "platform/error_numbers.h"
#include "platform/format.h"
#include "platform/terminal.h"
#include "store/bulletin_spool.h"
#include "store/store_settings.h"

namespace qsl {
namespace {

bool isBulletin(std::string_view type) { return type == "B" || type == "b"; }

// The default name stands in only when the list cannot be read. A list that is read replaces it,
// so a sysop who adds other names must also list "QSL" to keep it.
bool isRouteRecipient(const DataDir& dataDir, std::string_view recipient) {
  std::vector<std::string> names;
  if (readNameList(dataDir, kFilterRecipientsFile, names) != kNoError) names = {std::string(kDefaultRouteRecipient)};
  return listHoldsName(names, recipient);
}

SpoolLimits limitsOf(const DataDir& dataDir) {
  Settings settings;
  readStoreSettings(dataDir, settings);  // unreadable: the defaults
  // 2 to the power 40, or 1099511627776, the upper bound given for both caps. The 1 is widened
  // first because shifting a 32-bit int by 40 is undefined.
  constexpr std::int64_t kLargestCap = std::int64_t(1) << 40;
  return {settingNumber(settings, "filter_bulletin_max", kDefaultLargestBulletin, 0, kLargestCap),
          settingNumber(settings, "filter_spool_max", kDefaultLargestSpool, 0, kLargestCap)};
}

std::string outcomeLine(const BulletinOrigin& origin, const SpoolResult& result, const SpoolLimits& limits) {
  Place sender{"sender", origin.sender}, recipient{"recipient", origin.recipient}, path{"path", result.path};
  switch (result.outcome) {
    case SpoolOutcome::spooled:
      return format(messages::kFilterSpooled, {sender, recipient, path, {"count", result.bodySize}});
    case SpoolOutcome::tooLarge:
      return format(messages::kFilterTooLarge,
                    {sender, recipient, {"count", result.bodySize}, {"cap", limits.largestBulletin}});
    case SpoolOutcome::spoolFull:
      return format(messages::kFilterSpoolFull, {sender, recipient, path, {"cap", limits.largestSpool}});
    case SpoolOutcome::failed:
      // Leaves the switch for the line after it, which also serves any outcome without a case of
      // its own and so keeps every path returning a text.
      break;
  }
  return format(messages::kFilterSpoolFailed,
                {sender, recipient, path, {"error", result.error}, {"operation", result.operation}});
}

}  // namespace

void spoolWhenARouteBulletin(const DataDir& dataDir, const FilteredMessage& message) {
  // The type is tested first, so the recipient list is read from disk only for bulletins; personal
  // messages cost no file access here.
  if (!isBulletin(message.type) || !isRouteRecipient(dataDir, message.recipient)) return;
  BulletinOrigin origin = originOf(message.sender, message.recipient);
  SpoolLimits limits = limitsOf(dataDir);
  SpoolResult result = spoolBulletin(dataDir, message.bodyFile, origin, limits);
  writeErr(outcomeLine(origin, result, limits) + "\n");
}

}  // namespace qsl
