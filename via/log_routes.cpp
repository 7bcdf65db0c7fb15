#include "via/log_routes.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <unordered_map>

#include "console/messages.h"
#include "platform/plural.h"
#include "platform/format.h"
#include "platform/error_numbers.h"
#include "platform/parallel.h"
#include "platform/text.h"
#include "platform/terminal.h"
#include "store/codec.h"
#include "store/lookup.h"
#include "store/store_settings.h"
#include "via/home_call.h"

namespace qsl {
namespace {

constexpr std::string_view kCallField = "CALL";
constexpr std::string_view kQslViaField = "QSL_VIA";

std::string_view withoutBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The route of a lookup's answer: the whole display form (never cut), its
// lines joined, in ASCII.
LogRoute routeOfAnswer(const CallsignAnswer& answer, EightBitTexts eightBit) {
  LogRoute route;
  route.found = answer.found;
  if (!answer.found || !answer.fetched.slotRead || answer.fetched.text.empty()) return route;
  route.text = joinDisplayLines(wholeText(answer.fetched), messages::kRouteLineJoint);
  route.folded = foldToAscii(route.text, eightBit);
  route.hasText = true;
  return route;
}

// The stored routes of these callsigns (upper-cased), each looked up once. A
// call longer than a stored callsign cannot be stored as it stands: it is not
// cut to another station's, and is not found.
std::vector<LogRoute> storedRoutes(StoreReader& store, const std::vector<std::string_view>& callsigns,
                                   EightBitTexts eightBit) {
  std::vector<std::size_t> asked;
  asked.reserve(callsigns.size());
  for (std::size_t k = 0; k < callsigns.size(); ++k)
    if (callsigns[k].size() <= Callsign::capacity) asked.push_back(k);
  std::vector<Callsign> queries;
  queries.reserve(asked.size());
  for (std::size_t k : asked) queries.emplace_back(callsigns[k]);
  // Each route made on the thread that found it; an answer where a lookup
  // would stop is kept whole, under a lock (it is rare).
  std::vector<LogRoute> routes(callsigns.size());
  std::vector<std::uint8_t> stops(queries.size(), 0);
  std::map<std::size_t, CallsignAnswer> stopping;
  std::mutex stoppingLock;
  lookUpCallsigns(store, queries, [&](std::size_t q, const CallsignAnswer& answer) {
    routes[asked[q]] = routeOfAnswer(answer, eightBit);
    stops[q] = answer.fetched.readError != kNoError || answer.fetched.slotPastEnd;
    if (stops[q]) {
      std::lock_guard<std::mutex> hold(stoppingLock);
      stopping[q] = answer;
    }
  });
  // Where a lookup of the calls one by one, in callsign order, would stop first.
  std::size_t firstStop = queries.size();
  for (std::size_t q = 0; q < queries.size(); ++q)
    if (stops[q] && (firstStop == queries.size() || queries[q].view() < queries[firstStop].view())) firstStop = q;
  if (firstStop != queries.size()) stopIfAnswerStops(store, stopping.at(firstStop));
  return routes;
}

// A share of a contest log's records pays for a thread of its own from about
// this many on.
constexpr std::size_t kRecordsPerThread = 1024;
constexpr std::size_t kMostLogThreads = 8;

// The first CALL and QSL_VIA fields of a record, found in one pass.
struct QsoFields {
  const AdifField* call = nullptr;
  const AdifField* via = nullptr;
};

QsoFields qsoFieldsOf(const AdifLog& log, const AdifRecord& record) {
  QsoFields found;
  for (std::uint32_t k = 0; k < record.fieldCount && (found.call == nullptr || found.via == nullptr); ++k) {
    const AdifField& field = log.fields[record.firstField + k];
    if (found.call == nullptr && fieldIsNamed(log, field, kCallField)) found.call = &field;
    else if (found.via == nullptr && fieldIsNamed(log, field, kQslViaField)) found.via = &field;
  }
  return found;
}

std::string_view loggedCallOf(const AdifLog& log, const QsoFields& fields) {
  return fields.call == nullptr ? std::string_view() : withoutBlanks(fieldData(log, *fields.call));
}

}  // namespace

EightBitTexts eightBitTextsOf(const DataDir& dataDir) {
  Settings settings;
  readStoreSettings(dataDir, settings);  // a qsl.conf that cannot be read gives the default
  std::string value = settingText(settings, kStoreCharsetKey, kLatin1Name);
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (value == kLatin1Name) return EightBitTexts::latin1;
  if (value == kCodePage437Name) return EightBitTexts::codePage437;
  writeErr(format(messages::kStoreCharsetUnknown, {{"value", settingText(settings, kStoreCharsetKey, "")}}) + "\n");
  return EightBitTexts::latin1;
}

void lookUpLogCalls(RouteBook& book, const AdifLog& log) {
  // The calls upper-cased side by side in one text, made large enough first so
  // that the views into it stay valid.
  std::size_t callBytes = 0;
  std::vector<std::string_view> logged(log.records.size());
  for (std::size_t r = 0; r < log.records.size(); ++r) {
    logged[r] = loggedCallOf(log, qsoFieldsOf(log, log.records[r]));
    callBytes += logged[r].size();
  }
  book.callText.clear();
  book.callText.reserve(callBytes);
  std::vector<std::string_view> calls;
  std::unordered_map<std::string_view, std::uint32_t> callIndex;
  callIndex.reserve(log.records.size());
  book.routeOfRecord.assign(log.records.size(), kNoLoggedCall);
  for (std::size_t r = 0; r < log.records.size(); ++r) {
    if (logged[r].empty()) continue;
    std::size_t at = book.callText.size();
    for (char c : logged[r]) book.callText.push_back(upperCaseLetter(c));
    std::string_view call(book.callText.data() + at, logged[r].size());
    auto [place, added] = callIndex.try_emplace(call, static_cast<std::uint32_t>(calls.size()));
    if (added) calls.push_back(call);
    else book.callText.resize(at);  // known: its text is not kept
    book.routeOfRecord[r] = place->second;
  }
  std::vector<LogRoute> routes = storedRoutes(book.store, calls, book.eightBit);
  std::vector<std::string_view> homes;  // of the calls not found, each once
  std::vector<std::size_t> homeOf(calls.size(), 0);
  std::unordered_map<std::string_view, std::size_t> homeIndex;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    if (routes[k].found) continue;
    std::string_view home = homeCallOf(calls[k]);
    if (home.empty() || home == calls[k]) continue;
    auto [place, added] = homeIndex.emplace(home, homes.size());
    if (added) homes.push_back(home);
    homeOf[k] = place->second + 1;
  }
  std::vector<LogRoute> homeRoutes = storedRoutes(book.store, homes, book.eightBit);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    if (homeOf[k] == 0) continue;
    std::string_view home = homes[homeOf[k] - 1];
    LogRoute& route = routes[k];
    route = homeRoutes[homeOf[k] - 1];
    if (route.hasText) route.text = format(messages::kRouteOfHomeCall, {{"route", route.text}, {"home", home}});
  }
  book.routes = std::move(routes);
}

namespace {

// What a record's QSL_VIA becomes, its edit (if any) appended to edits.
QsoAnswer fillRecord(const AdifLog& log, const RouteBook& book, std::size_t r, bool replace,
                     std::vector<AdifEdit>& edits) {
  const AdifRecord& record = log.records[r];
  QsoFields fields = qsoFieldsOf(log, record);
  QsoAnswer answer;
  answer.call = loggedCallOf(log, fields);
  if (book.routeOfRecord[r] == kNoLoggedCall) return answer;
  answer.route = &book.routes[book.routeOfRecord[r]];
  const AdifField* via = fields.via;
  bool holdsRoute = via != nullptr && !withoutBlanks(fieldData(log, *via)).empty();
  if (!answer.route->found) {
    answer.outcome = QsoOutcome::notFound;
  } else if (holdsRoute && !replace) {
    answer.outcome = QsoOutcome::kept;
  } else if (!answer.route->hasText) {
    answer.outcome = QsoOutcome::foundNothingToFill;
  } else {
    answer.outcome = QsoOutcome::filled;
    if (via != nullptr)
      edits.push_back({via->tagStart, via->dataEnd,
                       adifDataSpecifier(fieldName(log, *via), fieldType(log, *via), answer.route->text)});
    else
      edits.push_back({record.endTagStart, record.endTagStart, adifDataSpecifier(kQslViaField, "", answer.route->text)});
  }
  return answer;
}

}  // namespace

LogFill fillQslVia(const AdifLog& log, RouteBook& book, bool replace) {
  lookUpLogCalls(book, log);
  const std::size_t count = log.records.size();
  const std::size_t shares = sharesFor(count, kRecordsPerThread, kMostLogThreads);
  LogFill fill;
  fill.answers.resize(count);
  std::vector<std::vector<AdifEdit>> editsOfShare(shares);
  runInShares(count, shares, [&](const Share& share) {
    std::vector<AdifEdit>& edits = editsOfShare[share.number];  // the share's own, in record order
    edits.reserve(share.end - share.begin);
    for (std::size_t r = share.begin; r < share.end; ++r) fill.answers[r] = fillRecord(log, book, r, replace, edits);
  });
  fill.edits.reserve(count);
  for (std::vector<AdifEdit>& edits : editsOfShare)
    fill.edits.insert(fill.edits.end(), std::make_move_iterator(edits.begin()), std::make_move_iterator(edits.end()));
  return fill;
}

std::string reportText(const LogFill& fill) {
  std::size_t found = 0, notFound = 0, filled = 0, kept = 0;
  std::string out;
  for (const QsoAnswer& answer : fill.answers) {
    bool isFound = answer.route != nullptr && answer.route->found;
    std::string_view route = !isFound                ? messages::kReportNotFound
                             : answer.route->hasText ? std::string_view(answer.route->text)
                                                     : messages::kReportEmptyRoute;
    std::string marked;
    if (isFound && answer.route->folded) marked = format(messages::kReportFolded, {{"route", route}});
    formatInto(out, messages::kReportLine,
               {{"call", answer.call.empty() ? messages::kReportNoCall : std::string_view(answer.call)},
                {"answer", marked.empty() ? route : std::string_view(marked)}});
    out.push_back('\n');
    ++(isFound ? found : notFound);
    if (answer.outcome == QsoOutcome::filled) ++filled;
    if (answer.outcome == QsoOutcome::kept) ++kept;
  }
  formatInto(out, forCount(fill.answers.size(), messages::kReportCountsOfOne, messages::kReportCounts),
             {{"qsos", fill.answers.size()}, {"found", found}, {"notFound", notFound}, {"filled", filled}, {"kept", kept}});
  out.push_back('\n');
  return out;
}

}  // namespace qsl
