// The routes of a log's calls and what qslvia does with them: the route of a
// call as stored, else of its home call (via/home_call.h); each call looked up
// once however often the log holds it; QSL_VIA filled or kept, record by
// record; the --report lines.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/lookup.h"
#include "via/adif.h"

namespace qsl {

struct LogRoute {
  bool found = false;
  bool hasText = false;  // a found record whose slot could be read and is not empty
  std::string text;      // the route in plain words, its lines joined by "; "
};

struct RouteBook {
  StoreReader store;
  std::unordered_map<std::string, LogRoute> known;  // by the call as logged, upper-cased
};

// Every call of the log looked up once, in two rounds for the whole log: the
// calls as they stand, then the home calls of those not found.
void lookUpLogCalls(RouteBook& book, const AdifLog& log);
// The route of a call as logged, once looked up: its own, else its home
// call's, marked so.
const LogRoute& routeOfLoggedCall(const RouteBook& book, std::string_view loggedCall);

enum class QsoOutcome { noCall, notFound, filled, kept, foundNothingToFill };

struct QsoAnswer {
  std::string call;  // as logged, blanks around it dropped
  const LogRoute* route = nullptr;
  QsoOutcome outcome = QsoOutcome::noCall;
};

struct LogFill {
  std::vector<AdifEdit> edits;
  std::vector<QsoAnswer> answers;  // one per record
};

// What to change in the log: QSL_VIA of every record whose CALL has a route,
// unless it holds a non-empty QSL_VIA and replace is off.
LogFill fillQslVia(const AdifLog& log, RouteBook& book, bool replace);

// The --report text: a line per QSO, then the count.
std::string reportText(const LogFill& fill);

}  // namespace qsl
