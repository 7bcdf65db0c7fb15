/*
 * Answers the lookup lines of one mail with a single reply to its sender. answerLookupsByMail
 * reads the mail, settles whether a reply may go, works out from the settings and the day's counts
 * how many calls get an answer, and has replyMessage build the text. The counts file carries each
 * sender's total from one run to the next, and it is rewritten before the reply is handed to
 * sendOrKeepReply. Once a mail holds a lookup, each path ends in a line on standard error or in a
 * stop.
 */
#include "recv/mail_lookups.h"

#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "console/messages.h"
#include "platform/plural.h"
#include "merge/fbb_config.h"
#include "merge/import_file.h"
#include "merge/kept_replies.h"
#include "platform/error_numbers.h"
#include "platform/format.h"
#include "platform/file.h"
#include "platform/settings.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "console/answer.h"
#include "store/lookup.h"
#include "store/mail_lines.h"
#include "store/store_settings.h"
#include "store/update_line.h"

namespace qsl {
namespace {

std::string upperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = upperCaseLetter(c);
  return upper;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

struct LookupMail {
  std::string sender;              // upper-cased, without SSID; empty when none
  std::vector<std::string> calls;  // in the order asked, upper-cased
};

// "? CALL": the call, or empty (also for a word that is no callsign).
std::string lookupCall(std::string_view line) {
  // All that follows the "?" is tested as one callsign; "? k1abc" and "?k1abc" both give "K1ABC".
  line = trimmed(line);
  if (line.size() < 2 || line.front() != '?') return {};
  std::string_view call = trimmed(line.substr(1));
  std::string upper = upperCased(call);
  return hasCallsignShape(upper) ? upper : std::string();
}

std::string senderOf(std::string_view header) {
  // Takes the first word after the last "<" and cuts the SSID: "SP DX < k1abc-2" gives "K1ABC".
  std::size_t arrow = header.rfind('<');
  if (arrow == std::string_view::npos) return {};
  std::string_view sender = trimmed(header.substr(arrow + 1));
  sender = sender.substr(0, sender.find_first_of(" \t"));
  return upperCased(sender.substr(0, sender.find('-')));
}

LookupMail readLookupMail(std::string_view messageFile) {
  LookupMail mail;
  auto reader = std::make_unique<LineReader>();
  int failure = openLineReader(messageFile, *reader);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", messageFile);
  Line header = readLine(*reader);
  mail.sender = senderOf(header.view());
  // Read past, so a title of the form "? CALL" is not taken for a lookup.
  readLine(*reader);  // the title
  bool insideBlock = false;
  while (!atEndOfLines(*reader)) {
    Line line = readLine(*reader);
    std::string upper = upperCased(line.view());
    // Tested before the block marks, so it ends the mail even when a BEGIN DATA was left open.
    if (upper.starts_with("/EX")) break;
    if (upper == "BEGIN DATA") insideBlock = true;
    if (upper == "END DATA") insideBlock = false;
    std::string call = insideBlock ? std::string() : lookupCall(line.view());
    // A call asked twice is kept twice, and both count towards the limits.
    if (!call.empty()) mail.calls.push_back(call);
  }
  closeLineReader(*reader);
  return mail;
}

std::string todayUtc() {
  time_t now = ::time(nullptr);
  tm utc{};
  gmtime_r(&now, &utc);
  char day[16];
  strftime(day, sizeof day, "%Y%m%d", &utc);
  return day;
}

// "lookups.day": one line "YYYYMMDD SENDER COUNT" a sender, today's only.
struct DayCounts {
  std::string day;
  std::vector<std::pair<std::string, std::size_t>> counts;
};

DayCounts readDayCounts(const StorePath& path, const std::string& today) {
  DayCounts counts{today, {}};
  auto reader = std::make_unique<LineReader>();
  // A file that cannot be opened gives an empty list, so the counts start from zero.
  if (openStoreLines(path, *reader) != kNoError) return counts;
  while (!atEndOfLines(*reader)) {
    Line line = readLine(*reader);
    std::string_view text = line.view();
    std::size_t first = text.find(' '), second = text.rfind(' ');
    // The first and the last blank bound the sender, so a line needs two of them. Lines of another
    // day are skipped here and so fall out of the file at the next write.
    if (first == std::string_view::npos || second == first || text.substr(0, first) != today) continue;
    std::size_t count = 0;
    // Characters that are no digits are passed over: "1x2" reads as 12.
    for (char c : text.substr(second + 1)) count = c >= '0' && c <= '9' ? count * 10 + std::size_t(c - '0') : count;
    counts.counts.emplace_back(std::string(text.substr(first + 1, second - first - 1)), count);
  }
  closeLineReader(*reader);
  return counts;
}

// Gives a reference into the vector, adding the sender with 0 when new. Adding another sender may
// move the vector's storage, so the reference must not be used after that.
std::size_t& countOf(DayCounts& counts, const std::string& sender) {
  for (auto& [who, count] : counts.counts)
    if (who == sender) return count;
  return counts.counts.emplace_back(sender, 0).second;
}

// Written whole under a new name, then renamed over the old file.
void writeDayCounts(const DataDir& dataDir, const StorePath& path, const DayCounts& counts) {
  std::string bytes;
  for (const auto& [who, count] : counts.counts) bytes += counts.day + " " + who + " " + std::to_string(count) + "\r\n";
  StorePath temporary = storePath(dataDir, std::string(kLookupsTodayFile) + ".tmp");
  // appendStoreLines adds to what is there, so a leftover from a run that stopped early would put
  // its old lines before the new ones.
  removeStoreFile(temporary);
  AppendFailure failure = appendStoreLines(temporary, bytes);
  if (failure.error != kNoError) stopWithRuntimeError(failure.error, failure.operation, temporary.path.view());
  renameStoreFileOrStop(temporary, path);
}

std::string replyMessage(const DataDir& dataDir, const FbbConfig& fbb, const std::string& sender,
                         const std::vector<std::string>& calls, std::size_t notAnswered, std::size_t perMessage,
                         bool dailyReached) {
  std::string message = "SP " + sender + " @ " + fbb.bbsCall.str() + " < " + fbb.bbsCall.str() + "\r\n" +
                        std::string(messages::kLookupReplyTitle) + "\r\n";
  StoreReader reader;
  openStoreReader(reader, dataDir);
  for (const std::string& call : calls)
    for (const std::string& line : answerLines(reader, call)) message += pieceGuarded(line) + "\r\n";
  closeStoreReader(reader);
  // When the day's limit was reached, its own note below is given instead of this one.
  if (notAnswered > 0 && !dailyReached)
    message += format(forCount(notAnswered, messages::kLookupPerMessageOne, messages::kLookupPerMessage),
                      {{"count", notAnswered}, {"cap", perMessage}}) +
               "\r\n";
  if (dailyReached) message += std::string(messages::kLookupDailyReached) + "\r\n";
  // "/EX" closes the message, so further text has to go in before it.
  return message + "/EX\r\n";
}

void say(const std::string& line) { writeErr(line + "\n"); }

}  // namespace

void answerLookupsByMail(const DataDir& dataDir, std::string_view messageFile) {
  LookupMail mail = readLookupMail(messageFile);
  // Mail without lookups ends here silently, before FBB's configuration is read.
  if (mail.calls.empty()) return;
  FbbConfig fbb = readFbbConfig();
  if (fbb.outcome != FbbConfigOutcome::found) {
    say(format(messages::kLookupsNoFbb, {{"sender", mail.sender}, {"problem", fbbConfigProblem(fbb)}}));
    return;
  }
  // Mail to "DX" is what FBB hands to this server, so a reply sent there would come back as new
  // mail.
  if (!hasCallsignShape(mail.sender) || mail.sender == upperCased(fbb.bbsCall.view()) || mail.sender == "DX") {
    say(format(messages::kLookupsNoReplyTo, {{"sender", mail.sender}}));
    return;
  }
  Settings settings;
  readStoreSettings(dataDir, settings);
  auto perMessage = static_cast<std::size_t>(
      settingNumber(settings, "lookup_calls_max", kDefaultLookupsPerMessage, 1, 1000));
  auto perDay = static_cast<std::size_t>(settingNumber(settings, "lookup_daily_max", kDefaultLookupsPerDay, 0, 100000));

  StorePath countsPath = storePath(dataDir, kLookupsTodayFile);
  if (countsPath.error != kNoError) stopWithRuntimeError(countsPath.error, "opening", kLookupsTodayFile);
  DayCounts counts = readDayCounts(countsPath, todayUtc());
  // A reference into counts: adding to it below changes what writeDayCounts writes.
  std::size_t& used = countOf(counts, mail.sender);
  // A daily limit of 0 ends here at once. Past this test perDay - used is at least 1, so the
  // unsigned subtraction cannot wrap.
  if (used >= perDay) {
    say(format(messages::kLookupsOverLimit, {{"sender", mail.sender}}));
    return;
  }
  // With 60 calls asked, limits of 50 and 100, and 80 already used, min(60, 50, 20) gives 20 and
  // dailyReached is true; with none used it gives 50 and false. When both limits cut at the same
  // number, the daily one is reported.
  std::size_t answered = std::min({mail.calls.size(), perMessage, perDay - used});
  bool dailyReached = answered < mail.calls.size() && answered == perDay - used;
  std::vector<std::string> calls(mail.calls.begin(), mail.calls.begin() + static_cast<std::ptrdiff_t>(answered));
  used += answered;
  writeDayCounts(dataDir, countsPath, counts);  // counted before it goes: a stop gives no second reply

  std::string message =
      replyMessage(dataDir, fbb, mail.sender, calls, mail.calls.size() - answered, perMessage, dailyReached);
  ReplyPlace place = sendOrKeepReply(dataDir, fbb, message);
  say(format(place == ReplyPlace::imported ? forCount(answered, messages::kLookupsImportedOne, messages::kLookupsImported)
                                            : forCount(answered, messages::kLookupsKeptOne, messages::kLookupsKept),
             {{"sender", mail.sender}, {"count", answered}}));
}

}  // namespace qsl
