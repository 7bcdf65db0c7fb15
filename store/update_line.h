// The update line, the one text form in which updates travel through the suite:
// callsign "," date "," by "," info (only the first three commas separate), and
// the run date on which the parser's defaults rest.
#pragma once

#include "platform/text.h"

namespace qsl {

struct UpdateFields {
  Callsign callsign;  // as written: no change of case, no trimming
  DateText date;      // YYMMDD
  ByText by;          // "UNKNOWN" when the line names nobody
  QslText info;
};

constexpr std::string_view kUnknownSupplier = "UNKNOWN";

// The system date as YYMMDD, taken once per run.
DateText todayDate();

// Never fails: every input, an empty line included, gives four fields.
UpdateFields parseUpdateLine(std::string_view line, const DateText& runDate);
// The same into fields that are all set anew (for a pass over many lines).
void parseUpdateLine(std::string_view line, const DateText& runDate, UpdateFields& fields);

// The callsign alone, as parseUpdateLine gives it (the text before the first
// comma, cut to 10; empty without a comma), for passes that need nothing else.
Callsign callsignOfUpdateLine(std::string_view line);

// callsign "," date "," by "," info, cut to 255 characters.
Line formatUpdateLine(const UpdateFields& fields);

// Dates in the century window: a date whose first two characters are digits
// compares as "19" + date for 80 to 99 and as "20" + date for 00 to 79; any other
// date compares as it stands. Negative, zero or positive as a is before, equal
// to or after b.
int compareDates(const DateText& a, const DateText& b);

// The latest date an update may carry: the day after runDate, in the same
// YYMMDD form. A date that compareDates puts after it lies more than a day ahead
// of the run (under the century window 791231 is the year 2079) and would beat
// every later correction of its station: such an update is not applied.
DateText latestAcceptedDate(const DateText& runDate);

// A callsign as a user types one for a lookup or an update, upper-cased: 1 to
// 10 letters, digits and "/", a letter and a digit among them. Nothing that
// could reach a file name, a command or another field.
bool hasCallsignShape(std::string_view call);

}  // namespace qsl
