/*
 * Parses and formats update lines and holds the date rules that go with them. The parser takes
 * fields from the left, filling gaps from the run date and kUnknownSupplier, and rejects nothing;
 * refusing is left to callers, who have compareDates, latestAcceptedDate and hasCallsignShape for
 * it. The date functions share one century window and must change together.
 */
#include "store/update_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/environment.h"

namespace qsl {

DateText todayDate() {
  CalendarDate today = systemDate();
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d%02d%02d", today.year % 100, today.month, today.day);
  return DateText(digits);
}

UpdateFields parseUpdateLine(std::string_view line, const DateText& runDate) {
  UpdateFields fields;
  parseUpdateLine(line, runDate, fields);
  return fields;
}

void parseUpdateLine(std::string_view line, const DateText& runDate, UpdateFields& fields) {
  constexpr std::size_t npos = std::string_view::npos;
  std::string_view rest = line;  // what the steps below have not taken yet
  std::size_t comma = rest.find(',');
  // Both helpers work from the current `comma`, so it must be searched anew after each drop.
  // Without a comma nothing is dropped and the field is empty: "K1A,990101" gives date "0",
  // supplier "UNKNOWN" and info "990101".
  auto dropThroughComma = [&rest, &comma] {
    if (comma != npos) rest = rest.substr(comma + 1);
  };
  auto beforeComma = [&rest, &comma] { return comma == npos ? std::string_view() : rest.substr(0, comma); };

  // 1. callsign
  fields.callsign.assign(beforeComma());
  dropThroughComma();
  // 2. date, held whole until step 6 so that step 5 sees it as written
  comma = rest.find(',');
  // Only an empty date followed by a comma takes the run date.
  std::string_view date = rest.starts_with(',') ? runDate.view() : beforeComma();
  dropThroughComma();
  // 3. by
  comma = rest.find(',');
  bool byUnknown = rest.starts_with(',');
  std::string_view by = byUnknown ? std::string_view() : beforeComma();
  // 4. info
  dropThroughComma();
  // 5. a slashed date is no date, and takes its supplier with it
  if (date.find('/') != npos) {
    // "K1A,1/2/99,W1B,hello" gets the run date and "UNKNOWN", but keeps "hello" as its info.
    fields.date.assign(runDate.view());
    byUnknown = true;
  } else if (date.size() < 6) {  // 6. one "0" makes a short date the fifth character (at the end below 4)
    // "99051" becomes "990501", "9905" becomes "99050" and "990" becomes "9900": one zero is
    // added, so the result can still be short of six characters.
    std::size_t at = date.size() < 4 ? date.size() : 4;
    fields.date.assign(date.substr(0, at));
    fields.date.append('0');
    fields.date.append(date.substr(at));
  } else {
    fields.date.assign(date);
  }
  fields.by.assign((byUnknown || by.empty()) ? kUnknownSupplier : by);
  fields.info.assign(rest);
}

// Must cut the callsign exactly as step 1 of parseUpdateLine does, or passes using the one would
// disagree with passes using the other.
Callsign callsignOfUpdateLine(std::string_view line) {
  std::size_t comma = line.find(',');
  return comma == std::string_view::npos ? Callsign() : Callsign(line.substr(0, comma));
}

Line formatUpdateLine(const UpdateFields& fields) {
  Line line(fields.callsign.view());
  line.append(",");
  line.append(fields.date.view());
  line.append(",");
  line.append(fields.by.view());
  line.append(",");
  line.append(fields.info.view());
  return line;
}

int compareDates(const DateText& a, const DateText& b) {
  // Each date with its century in front, built in a small buffer: this runs for
  // every update that meets a stored record.
  struct Windowed {
    // Room for the two century digits and a full date.
    char bytes[2 + DateText::capacity];
    std::size_t size = 0;
    explicit Windowed(const DateText& d) {
      std::string_view v = d.view();
      bool digits = v.size() >= 2 && v[0] >= '0' && v[0] <= '9' && v[1] >= '0' && v[1] <= '9';
      if (digits) {
        // The first digit alone decides: "991231" becomes "19991231" and "000101" becomes
        // "20000101", so the byte comparison puts 1999 before 2000.
        bytes[size++] = v[0] >= '8' ? '1' : '2';
        bytes[size++] = v[0] >= '8' ? '9' : '0';
      }
      for (char c : v) bytes[size++] = c;
    }
    std::string_view view() const { return {bytes, size}; }
  };
  return compareBytes(Windowed(a).view(), Windowed(b).view());
}

DateText latestAcceptedDate(const DateText& runDate) {
  using namespace std::chrono;
  std::string_view v = runDate.view();
  // Reads two characters unchecked; it is called only once the test below has found six digits.
  auto number = [&v](std::size_t at) { return (v[at] - '0') * 10 + (v[at + 1] - '0'); };
  bool digits = v.size() == 6 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!digits) return runDate;
  int yy = number(0);
  // The same split at 80 as in compareDates.
  year_month_day run{year((yy >= 80 ? 1900 : 2000) + yy), month(static_cast<unsigned>(number(2))),
                     day(static_cast<unsigned>(number(4)))};
  // Six digits may still be no day, such as 990230; the run date is then returned unchanged.
  if (!run.ok()) return runDate;
  // Going through a day count carries over month and year ends: 991231 gives 000101, and 000228
  // gives 000229.
  year_month_day next{sys_days(run) + days(1)};
  if (next.year() > year(2079)) return runDate;  // 800101 would be 1980: the window ends with 2079
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02u%02u", static_cast<int>(next.year()) % 100,
                static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
  return DateText(text);
}

bool hasCallsignShape(std::string_view call) {
  if (call.empty() || call.size() > Callsign::capacity) return false;
  bool digit = false, letter = false;
  for (char c : call) {
    // Lower case is refused, so the caller upper-cases first. "K1ABC/P" passes; "123" has no
    // letter and fails.
    bool isDigit = c >= '0' && c <= '9', isLetter = c >= 'A' && c <= 'Z';
    if (!isDigit && !isLetter && c != '/') return false;
    digit = digit || isDigit;
    letter = letter || isLetter;
  }
  return digit && letter;
}

}  // namespace qsl
