/*
 * Prints the store's answer for one callsign, and the usage screen, to standard output.
 * reportCallsign looks the callsign up and prints either one line for a miss or the record with
 * its route. The AnswerLineEnds value is handed down through each call and decides how lines end.
 * The caller opens the StoreReader first and may use it again for the next callsign.
 */
#include "query/report.h"

#include "console/messages.h"
#include "platform/terminal.h"
#include "query/program_name.h"
#include "store/lookup.h"

namespace qsl {

void writeAnswerLine(std::string_view line, AnswerLineEnds lineEnds) {
  if (lineEnds == AnswerLineEnds::fbb) {
    writeOutLineCrLf(line);
    return;
  }
  writeOut(line);
  writeOut("\n");
}

namespace {

// The display form separates a route's lines by LF CR; a Unix line is LF alone.
void writeRouteText(std::string_view text, AnswerLineEnds lineEnds) {
  if (lineEnds == AnswerLineEnds::fbb) {
    writeOutLineCrLf(text);
    return;
  }
  std::string lines;
  lines.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    lines += text[i];
    // Drops the CR of an LF CR pair, so "A\n\rB" comes out as "A\nB"; a CR elsewhere stays.
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') ++i;
  }
  lines += '\n';
  writeOut(lines);
}

}  // namespace

void reportCallsign(StoreReader& reader, std::string_view banner, std::string_view argument,
                    AnswerLineEnds lineEnds) {
  writeAnswerLine("", lineEnds);
  writeAnswerLine(banner, lineEnds);
  writeAnswerLine("", lineEnds);
  Callsign query(argument);  // the first 10 characters
  CallsignAnswer answer = lookUpCallsign(reader, query);
  const IndexRecord& record = answer.record;
  if (!answer.found) {
    // Prints the callsign as cut, so the user sees the key that was looked up.
    writeOut(query.view());
    writeAnswerLine(messages::kNotFound, lineEnds);
    return;
  }
  const FetchedText& fetched = answer.fetched;
  writeAnswerLine("", lineEnds);
  writeOut(messages::kInfoOn);
  writeOut(query.view());
  writeOut(messages::kUpdatedOn);
  writeOut(record.date.view());
  writeOut(messages::kBy);
  writeAnswerLine(record.by.view(), lineEnds);
  writeAnswerLine("", lineEnds);
  // A record can be found while its text could not be read; the date and supplier are still shown,
  // with a message in place of the route.
  writeRouteText(fetched.slotRead ? fetched.text.view() : messages::kTextUnreadable, lineEnds);
  writeAnswerLine("", lineEnds);
}

std::vector<std::string> usageScreenLines(std::string_view banner, std::string_view programPath,
                                          std::string_view usageTail) {
  return {std::string(banner), "", usageLine(programPath, usageTail), ""};
}

void printUsageScreen(const std::vector<std::string>& lines, AnswerLineEnds lineEnds) {
  for (const std::string& line : lines) writeAnswerLine(line, lineEnds);
}

}  // namespace qsl
