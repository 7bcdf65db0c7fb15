#include "feed/bulletin.h"

#include <algorithm>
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
// The first header line of the stretch is kept in the yield. Each kind of line
// that is dropped has its own first byte, so that one look at it passes most
// information lines by the tests.
void takeBodyLine(Line& line, BulletinBlock& block, BulletinYield& yield) {
  if (line.empty()) return;
  switch (line[0]) {
    case '-':
      if (line.startsWith(kSeparator)) return;
      break;
    case 'U':
      if (line.startsWith(kHeaderUpdatedBy)) {
        if (!yield.header.headerSeen) parseHeaderLine(line, HeaderForm::updatedBy, yield.header);
        return;
      }
      if (line.startsWith(kOpeningLine)) return;
      break;
    case 'D':
      if (line.startsWith(kHeaderDeD)) {
        if (!yield.header.headerSeen) parseHeaderLine(line, HeaderForm::deD, yield.header);
        return;
      }
      break;
    case '*':
      if (line.startsWith(kEndMarker)) return;
      break;
    default:
      break;
  }
  encodeBulletinLine(line, block.callsign);
  block.text.append(line.view());
  block.text.append('|');
}

template <std::size_t N>
void appendText(std::string& to, const Text<N>& text) {
  to.push_back(static_cast<char>(text.size()));
  to.append(text.chars, text.size());
}

void closeBlock(BulletinCursor& cursor, BulletinYield& yield) {
  cursor.place = BulletinPlace::outside;
  if (!blockGivesUpdateLine(cursor.block)) return;
  appendText(yield.blocks, cursor.block.callsign);
  appendText(yield.blocks, cursor.block.text);
  if (!yield.header.headerSeen) ++yield.blocksBeforeHeader;
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The line as read, upper-cased, in one pass.
void copyUpperCased(std::string_view line, Line& into) {
  std::size_t size = std::min(line.size(), Line::capacity);
  for (std::size_t i = 0; i < size; ++i) into.chars[i] = upperCaseLetter(line[i]);
  into.lengthByte = static_cast<std::uint8_t>(size);
}

}  // namespace

bool opensBlock(std::string_view line) { return line.starts_with(kOpeningLine); }

void takeBulletinLine(std::string_view line, BulletinCursor& cursor, BulletinYield& yield) {
  switch (cursor.place) {
    case BulletinPlace::outside:
      if (opensBlock(line)) cursor.place = BulletinPlace::callsignNext;
      return;
    case BulletinPlace::callsignNext:
      cursor.block.callsign = line;
      cursor.block.text.clear();
      cursor.place = BulletinPlace::body;
      return;
    case BulletinPlace::body: {
      copyUpperCased(line, cursor.line);
      bool closed = cursor.line.startsWith(kClosingLine);
      takeBodyLine(cursor.line, cursor.block, yield);
      if (closed) closeBlock(cursor, yield);
      return;
    }
  }
}

void endBulletin(BulletinCursor& cursor, BulletinYield& yield) {
  if (cursor.place == BulletinPlace::callsignNext) {
    cursor.block.callsign.clear();
    cursor.block.text.clear();
  }
  if (cursor.place != BulletinPlace::outside) closeBlock(cursor, yield);
}

std::size_t endOfLastClosedBlock(std::string_view text) {
  constexpr std::string_view kClosingStart = kClosingLine.substr(0, 3);  // "**/", as no case changes it
  for (std::size_t at = text.rfind(kClosingStart); at != std::string_view::npos && at > 0;
       at = text.rfind(kClosingStart, at - 1)) {
    if (!isLineEnd(text[at - 1])) continue;
    std::string_view rest = text.substr(at);
    if (rest.size() < kClosingLine.size()) continue;
    Line start(rest.substr(0, kClosingLine.size()));
    upperCaseInPlace(start);
    if (!start.startsWith(kClosingLine)) continue;
    std::size_t end = at;
    while (end < text.size() && !isLineEnd(text[end])) ++end;
    if (end == text.size()) continue;  // its line end is not in the text
    end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    // The line before it must open no block: else it may be a callsign line.
    std::size_t previousEnd = at - 1;
    if (text[previousEnd] == '\n' && previousEnd > 0 && text[previousEnd - 1] == '\r') --previousEnd;
    std::size_t previousStart = previousEnd;
    while (previousStart > 0 && !isLineEnd(text[previousStart - 1])) --previousStart;
    if (opensBlock(text.substr(previousStart, previousEnd - previousStart))) continue;
    return end;
  }
  return 0;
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

void makeUpdateLine(std::string_view callsign, std::string_view text, const FeedRunState& state, std::string& line) {
  line.clear();
  line.append(callsign).append(",");
  line.append(state.date.view()).append(",");
  line.append(state.by.view()).append(",");
  line.append(text);
}

}  // namespace qsl
