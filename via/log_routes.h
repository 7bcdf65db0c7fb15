// The routes of a log's calls and what qslvia does with them: the route of a
// call as stored, else of its home call (via/home_call.h); each call looked up
// once however often the log holds it, whole and in ASCII (via/ascii_fold.h);
// QSL_VIA filled or kept, record by record; the --report lines.
#pragma once

#include <string>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/lookup.h"
#include "via/adif.h"
#include "via/ascii_fold.h"

namespace qsl {

struct LogRoute {
  bool found = false;
  bool hasText = false;  // a found record whose slot could be read and is not empty
  std::string text;      // the route in plain words, its lines joined by "; ", ASCII only
  bool folded = false;   // 8-bit letters of the stored route were folded to ASCII
};

constexpr std::uint32_t kNoLoggedCall = UINT32_MAX;

struct RouteBook {
  StoreReader store;
  std::string callText;                      // the distinct calls as logged, upper-cased, side by side
                                             // (views point into it: a book stays where it is made)
  std::vector<LogRoute> routes;              // one a distinct call
  std::vector<std::uint32_t> routeOfRecord;  // by record of the log; kNoLoggedCall: no CALL
  EightBitTexts eightBit = EightBitTexts::latin1;  // how the store's 8-bit bytes read
};

// How the store's texts read where they are not UTF-8: qsl.conf's
// store_charset (latin1, the default, or cp437, in any case). Another value is
// named on standard error, and Latin-1 is taken.
EightBitTexts eightBitTextsOf(const DataDir& dataDir);

// Every call of the log looked up once, in two rounds for the whole log: the
// calls as they stand, then the home calls of those not found. A call's route
// is its own, else its home call's, marked so.
void lookUpLogCalls(RouteBook& book, const AdifLog& log);

enum class QsoOutcome { noCall, notFound, filled, kept, foundNothingToFill };

struct QsoAnswer {
  std::string_view call;  // as logged, blanks around it dropped; in the log's bytes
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

// The --report text: a line per QSO (a route folded to ASCII marked so), then
// the count.
std::string reportText(const LogFill& fill);

}  // namespace qsl
