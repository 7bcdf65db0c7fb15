#include "via/log_routes.h"

#include "console/messages.h"
#include "store/lookup.h"
#include "store/text.h"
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

std::string upperCased(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperCaseLetter(c);
  return out;
}

// The stored route of exactly this callsign. A call longer than a stored
// callsign cannot be stored as it stands: it is not cut to another station's.
LogRoute storedRoute(StoreReader& store, std::string_view callsign) {
  LogRoute route;
  if (callsign.empty() || callsign.size() > Callsign::capacity) return route;
  Callsign query(callsign);
  CallsignAnswer answer = lookUpCallsign(store, query);
  if (!answer.found) return route;
  route.found = true;
  const FetchedText& fetched = answer.fetched;
  if (!fetched.slotRead || fetched.text.empty()) return route;
  // The display form separates lines by LF CR: two bytes, as the joint is, so
  // the text keeps the length the store's decoding gave it.
  std::string_view shown = fetched.text.view();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\n' && i + 1 < shown.size() && shown[i + 1] == '\r') {
      route.text.append(messages::kRouteLineJoint);
      ++i;
    } else {
      route.text.push_back(shown[i]);
    }
  }
  route.hasText = true;
  return route;
}


}  // namespace

const LogRoute& routeOfLoggedCall(RouteBook& book, std::string_view loggedCall) {
  std::string call = upperCased(loggedCall);
  auto known = book.known.find(call);
  if (known != book.known.end()) return known->second;
  LogRoute route = storedRoute(book.store, call);
  if (!route.found) {
    std::string_view home = homeCallOf(call);
    if (!home.empty() && home != call) {
      route = storedRoute(book.store, home);
      if (route.hasText) {
        route.text.append(messages::kHomeCallMarkPrefix).append(home).append(messages::kHomeCallMarkTail);
      }
    }
  }
  return book.known.emplace(std::move(call), std::move(route)).first->second;
}

LogFill fillQslVia(const AdifLog& log, RouteBook& book, bool replace) {
  LogFill fill;
  fill.answers.reserve(log.records.size());
  for (const AdifRecord& record : log.records) {
    QsoAnswer answer;
    const AdifField* call = findAdifField(log, record, kCallField);
    if (call != nullptr) answer.call = std::string(withoutBlanks(fieldData(log, *call)));
    if (answer.call.empty()) {
      fill.answers.push_back(std::move(answer));
      continue;
    }
    answer.route = &routeOfLoggedCall(book, answer.call);
    const AdifField* via = findAdifField(log, record, kQslViaField);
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
        fill.edits.push_back({via->tagStart, via->dataEnd, adifDataSpecifier(via->name, via->type, answer.route->text)});
      else
        fill.edits.push_back({record.endTagStart, record.endTagStart,
                              adifDataSpecifier(kQslViaField, "", answer.route->text)});
    }
    fill.answers.push_back(std::move(answer));
  }
  return fill;
}

std::string reportText(const LogFill& fill) {
  std::size_t found = 0, notFound = 0, filled = 0, kept = 0;
  std::string out;
  for (const QsoAnswer& answer : fill.answers) {
    out.append(answer.call.empty() ? messages::kReportNoCall : std::string_view(answer.call));
    out.append(messages::kReportJoint);
    if (answer.route == nullptr || !answer.route->found) {
      out.append(messages::kReportNotFound);
      ++notFound;
    } else {
      out.append(answer.route->hasText ? std::string_view(answer.route->text) : messages::kReportEmptyRoute);
      ++found;
    }
    out.push_back('\n');
    if (answer.outcome == QsoOutcome::filled) ++filled;
    if (answer.outcome == QsoOutcome::kept) ++kept;
  }
  out.append(std::to_string(fill.answers.size())).append(messages::kReportQsos);
  out.append(std::to_string(found)).append(messages::kReportFound);
  out.append(std::to_string(notFound)).append(messages::kReportNotFoundCount);
  out.append(std::to_string(filled)).append(messages::kReportFilled);
  out.append(std::to_string(kept)).append(messages::kReportKept);
  out.push_back('\n');
  return out;
}

}  // namespace qsl
