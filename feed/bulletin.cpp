#include "feed/bulletin.h"

#include <array>

#include "store/codec.h"

namespace qsl {
namespace {

constexpr std::string_view kOpeningLine = "UPD/";
constexpr std::string_view kClosingLine = "**/EXIT";
constexpr std::string_view kEndMarker = "**/E";
constexpr std::string_view kSeparator = "----------";
constexpr std::string_view kHeaderUpdatedBy = "UPDATED BY ";
constexpr std::string_view kHeaderDeD = "DE D";
constexpr std::string_view kHeaderDePrefix = "DE ";  // its D is the supplier's first letter

constexpr std::array<std::string_view, 12> kMonthNames = {
    "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<std::string_view, 12> kMonthNumbers = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"};

// The count characters from `from` on, or as many of them as the text holds.
std::string_view piece(std::string_view text, std::size_t from, std::size_t count) {
  if (from >= text.size()) return {};
  return text.substr(from, count);
}

void dropLeadingBlanks(Line& line) {
  std::size_t blanks = 0;
  while (blanks < line.size() && line[blanks] == ' ') ++blanks;
  line.erase(0, blanks);
}

// A field of the update line ends before its first ",": a comma there would
// shift every later field of the line, the block's text into the wrong field.
template <std::size_t N>
Text<N> cutAtComma(Text<N> field) {
  field.cutTo(field.find(','));
  return field;
}

// The supplier word: no ":" in it, and nothing from its first "-" on (an SSID).
ByText supplierOf(std::string_view word) {
  ByText cut(word);
  ByText by;
  for (char c : cut.view())
    if (c != ':') by.append(c);
  by.cutTo(by.find('-'));
  return cutAtComma(by);
}

// One upper-cased body line: dropped, taken as a header, or added to the text.
void takeBodyLine(Line& line, BulletinBlock& block, FeedRunState& state) {
  if (line.startsWith(kSeparator)) line.clear();
  if (line.startsWith(kHeaderUpdatedBy)) {
    if (!state.headerSeen) parseHeaderLine(line, HeaderForm::updatedBy, state);
    line.clear();
  }
  if (line.startsWith(kHeaderDeD)) {
    if (!state.headerSeen) parseHeaderLine(line, HeaderForm::deD, state);
    line.clear();
  }
  if (line.empty() || line.startsWith(kOpeningLine) || line.startsWith(kEndMarker)) return;
  encodeBulletinLine(line, block.callsign);
  block.text.append(line.view());
  block.text.append('|');
}

}  // namespace

bool opensBlock(std::string_view line) { return line.starts_with(kOpeningLine); }

BulletinBlock readBulletinBlock(LineReader& bulletin, FeedRunState& state) {
  BulletinBlock block;
  Line spill;
  block.callsign = readLineView(bulletin, spill);
  bool closed = false;  // the opening line, read last so far, does not close
  Line line;            // one for every body line: filled anew, never cleared first
  while (!closed && !atEndOfLines(bulletin)) {
    line.assign(readLineView(bulletin, spill));
    upperCaseInPlace(line);
    closed = line.startsWith(kClosingLine);
    takeBodyLine(line, block, state);
  }
  return block;
}

void parseHeaderLine(Line line, HeaderForm form, FeedRunState& state) {
  line.erase(0, form == HeaderForm::updatedBy ? kHeaderUpdatedBy.size() : kHeaderDePrefix.size());
  std::size_t blank = line.find(' ');
  state.by = supplierOf(blank == Line::npos ? std::string_view() : line.view().substr(0, blank));
  std::size_t supplierEnd = form == HeaderForm::updatedBy ? line.find(':') : blank;
  if (supplierEnd != Line::npos) line.erase(0, supplierEnd + 1);
  dropLeadingBlanks(line);
  state.date = cutAtComma(convertHeaderDate(line.view()));
  state.headerSeen = true;
}

DateText convertHeaderDate(std::string_view line) {
  std::size_t dash = line.find('-');
  // h counts from 1, and is 0 when the line holds no "-".
  std::size_t h = dash == std::string_view::npos ? 0 : dash + 1;
  std::string_view day = h == 0 ? std::string_view() : line.substr(0, h - 1);
  std::string_view month = piece(line, h, 3);
  std::string_view year = piece(line, h + 6, 2);
  for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
    if (month != kMonthNames[m]) continue;
    month = kMonthNumbers[m];
    break;
  }
  DateText date(year);
  date.append(month);
  date.append(day.empty() ? std::string_view("0") : day);
  return date;
}

bool blockGivesUpdateLine(const BulletinBlock& block) {
  return !block.callsign.contains('.') && !block.callsign.contains('*');
}

std::string updateLineOf(const BulletinBlock& block, const FeedRunState& state) {
  std::string line;
  line.reserve(block.callsign.size() + state.date.size() + state.by.size() + block.text.size() + 3);
  line.append(block.callsign.view()).append(",");
  line.append(state.date.view()).append(",");
  line.append(state.by.view()).append(",");
  line.append(block.text.view());
  return line;
}

}  // namespace qsl
