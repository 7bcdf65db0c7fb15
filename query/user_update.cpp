/*
 * Turns one typed UPDATE command into one update line for the store and tells the user the
 * outcome. takeUserUpdate checks the right to update, splits the route into lines, tests them,
 * builds the encoded line and passes it to storeReceivedLines. A refusal for a fault returns
 * before anything is handed to the store. The same split lines feed the test, the encoded line,
 * the log entry and the confirmation, so all four speak of one route.
 */
#include "query/user_update.h"

#include <time.h>

#include <charconv>
#include <string>
#include <vector>

#include "console/messages.h"
#include "console/received_lines.h"
#include "platform/error_numbers.h"
#include "platform/format.h"
#include "platform/file.h"
#include "platform/settings.h"
#include "platform/terminal.h"
#include "store/codec.h"
#include "store/lookup.h"
#include "store/received_updates.h"
#include "store/store_settings.h"
#include "store/update_line.h"

namespace qsl {
namespace {

constexpr std::size_t kUserWord = 1;
constexpr std::size_t kFlagsWord = 3;
constexpr std::size_t kCommandWord = 5;
constexpr std::size_t kCallsignWord = 6;
constexpr std::size_t kFirstRouteWord = 7;
constexpr unsigned long kSysopFlag = 8;
// Counted without the CR LF that takeUserUpdate adds when it stores the line.
constexpr std::size_t kLongestUpdateLine = 255;

void say(std::string_view line) { writeOutLineCrLf(line); }

std::string upperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperCaseLetter(c);
  return upper;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// FBB's callsign with its SSID ("K1ABC-0") as a supplier: the call alone.
std::string userCallsign(const CommandLine& line) {
  std::string_view user = commandWord(line, kUserWord);
  return upperCased(user.substr(0, user.find('-')));
}

// A name on the users list is enough alone; a list that cannot be read just moves the decision on
// to the sysop flag, which counts only where the setting allows it.
bool mayUpdate(const CommandLine& line, const DataDir& dataDir, const std::string& user) {
  std::vector<std::string> users;
  if (readNameList(dataDir, kUpdateUsersFile, users) == kNoError && listHoldsName(users, user)) return true;
  Settings settings;
  readStoreSettings(dataDir, settings);
  if (!settingFlag(settings, "update_sysop_flag", false)) return false;
  std::string_view flags = commandWord(line, kFlagsWord);
  unsigned long value = 0;
  auto [end, failure] = std::from_chars(flags.data(), flags.data() + flags.size(), value);
  // The whole word has to be a decimal number: "12" passes, as 12 & 8 is 8, while "4", "12x" and
  // an empty word do not.
  return failure == std::errc() && end == flags.data() + flags.size() && (value & kSysopFlag) != 0;
}

// The route's lines: the words joined with blanks, cut at each "|" or "^",
// upper-cased. FBB runs a PG program through the shell, where an unquoted "|"
// is a pipe: "^" means nothing there.
std::vector<std::string> routeLines(const CommandLine& line) {
  // Joins before cutting, so a separator may stand inside a word: the words via, w1aw^po, box and
  // 5 give "VIA W1AW" and "PO BOX 5". An empty word ends the route.
  std::string route;
  for (std::size_t k = kFirstRouteWord; !commandWord(line, k).empty(); ++k) {
    if (!route.empty()) route.push_back(' ');
    route.append(commandWord(line, k));
  }
  std::vector<std::string> lines;
  std::string_view rest = route;
  for (;;) {
    std::size_t bar = rest.find_first_of("|^");
    // An empty line between two separators is kept, while those at the end are dropped after the
    // loop. A route of nothing but separators so becomes an empty list, which routeFault refuses.
    lines.push_back(upperCased(trimmed(rest.substr(0, bar))));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Expects text already trimmed and upper-cased by routeLines. The first two marks have to match
// the whole line, the last two just its start: "END DATA X" passes as route text, "UPD/X" does
// not.
bool isBlockMarker(std::string_view line) {
  return line == "BEGIN DATA" || line == "END DATA" || line.starts_with("UPD/") || line.starts_with("**/E");
}

// Why the route cannot be taken; empty when it can.
std::string routeFault(const std::vector<std::string>& lines) {
  if (lines.empty()) return std::string(messages::kUpdateEmptyRoute);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& text = lines[i];
    Place which{"line", i + 1};
    // The cast keeps bytes from 128 up out of the control range; where char is signed they would
    // be negative and so less than a blank.
    for (char c : text)
      if (static_cast<unsigned char>(c) < ' ' || c == 127) return format(messages::kUpdateLineControlByte, {which});
    if (!text.empty() && (text.front() == '/' || text.front() == '#')) return format(messages::kUpdateLineCommand, {which});
    if (isBlockMarker(text)) return format(messages::kUpdateLineMarker, {which});
  }
  return {};
}

std::string joined(const std::vector<std::string>& lines) {
  std::string route;
  for (std::size_t i = 0; i < lines.size(); ++i) route += (i ? "|" : "") + lines[i];
  return route;
}

// callsign "," date "," by "," encoded route, not cut.
std::string updateLineOf(const std::string& call, const std::string& user, const std::vector<std::string>& lines) {
  Callsign callsign(call);
  std::string line = call + "," + todayDate().str() + "," + ByText(user).str() + ",";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    line += i ? "|" : "";
    if (lines[i].size() > QslText::capacity) {  // too long already, as it stands
      line += lines[i];
      continue;
    }
    // Each line is encoded by itself and the "|" is added outside the encoding, so the separators
    // stay plain.
    QslText info(lines[i]);
    encodeQslText(info, callsign);
    line += info.str();
  }
  return line;
}

// The route the store has now, its lines joined with "|"; "-" for none.
std::string storedRoute(const DataDir& dataDir, const std::string& call) {
  StoreReader reader;
  openStoreReader(reader, dataDir);
  Callsign query(call);
  CallsignAnswer answer = lookUpCallsign(reader, query);
  closeStoreReader(reader);
  if (!answer.found) return "-";
  std::string text = answer.fetched.text.str();
  // The search starts over after each replacement; it ends because a pass removes one pair and "|"
  // cannot form a new one.
  for (std::size_t at; (at = text.find("\n\r")) != std::string::npos;) text.replace(at, 2, "|");
  return text;
}

std::string nowInUtc() {
  time_t now = ::time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

// Called once the update is stored, so a log that cannot be opened or written is reported on
// standard error and the update stands.
void logUpdate(const DataDir& dataDir, const std::string& user, const std::string& call, const std::string& oldRoute,
               const std::string& newRoute) {
  StorePath log = storePath(dataDir, kUpdatesLogFile);
  std::string line = format(messages::kUpdateLogLine, {{"time", nowInUtc()},
                                                      {"user", user},
                                                      {"callsign", call},
                                                      {"old", oldRoute},
                                                      {"new", newRoute}}) +
                     "\r\n";
  AppendFailure failure =
      log.error != kNoError ? AppendFailure{log.error, "opening"} : appendStoreLines(log, line);
  if (failure.error != kNoError)
    writeErr(format(messages::kUpdateLogFailed,
                    {{"error", failure.error}, {"operation", failure.operation}, {"path", log.path.view()}}) +
             "\n");
}

}  // namespace

bool isUpdateCommand(const CommandLine& line) { return upperCased(commandWord(line, kCommandWord)) == messages::kUpdateWord; }

void takeUserUpdate(const CommandLine& line, const DataDir& dataDir) {
  std::string user = userCallsign(line);
  if (!mayUpdate(line, dataDir, user)) {
    say(format(messages::kUpdateNotOpen, {{"user", user}}));
    return;
  }
  std::string call = upperCased(commandWord(line, kCallsignWord));
  if (call.empty()) {
    say(messages::kUpdateUsage);
    say(messages::kUpdateUsageNote);
    return;
  }
  std::vector<std::string> lines = routeLines(line);
  // The callsign is judged first, so a bad one is the reason given even when the route is bad too.
  std::string fault =
      hasCallsignShape(call) ? routeFault(lines) : format(messages::kUpdateNotACallsign, {{"callsign", call}});
  // The length is known only after encoding, so it is tested last; an earlier fault skips both
  // steps.
  std::string updateLine = fault.empty() ? updateLineOf(call, user, lines) : "";
  if (fault.empty() && updateLine.size() > kLongestUpdateLine)
    fault = format(messages::kUpdateTooLong, {{"count", updateLine.size()}});
  if (!fault.empty()) {
    say(format(messages::kUpdateRefused, {{"reason", fault}}));
    return;
  }
  // Read before the new line is stored, so that the log shows the route as it was before this
  // update.
  std::string oldRoute = storedRoute(dataDir, call);
  ReceivedOutcome stored = storeReceivedLines(dataDir, updateLine + "\r\n", sayHeldOnStandardError);
  // The incoming file and the spool both count as taken. For another outcome the user is told so,
  // standard error gets the path as well, and no log entry is written.
  if (stored.place != ReceivedPlace::incomingUpdates && stored.place != ReceivedPlace::spool) {
    say(messages::kUpdateNotTaken);
    writeErr(format(messages::kUpdateNotTakenLog, {{"reason", messages::kUpdateNotTaken}, {"path", stored.path}}) + "\n");
    return;
  }
  logUpdate(dataDir, user, call, oldRoute, joined(lines));
  say(format(messages::kUpdateTaken, {{"callsign", call}, {"route", joined(lines)}}));
  say(messages::kUpdateTakenNote);
}

}  // namespace qsl
