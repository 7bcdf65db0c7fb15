/*
 * Looks callsigns up through a StoreReader and turns the answers into output: banner blocks,
 * tab-separated lines, or a list of lines handed back to the caller. The single and the batched
 * block report both go through writeAnswerHead and writeAnswerBody, which keeps their blocks
 * alike. The batched reports cut the arguments into groups, look up a whole group, then write its
 * answers in argument order, calling stopIfAnswerStops on each before its result is written.
 */
#include "console/answer.h"

#include <algorithm>

#include "console/messages.h"
#include "platform/format.h"
#include "platform/terminal.h"
#include "console/program_name.h"
#include "store/codec.h"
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
    // Only a CR right after an LF is dropped: "A\n\rB" becomes "A\nB", while a CR elsewhere stays.
    // The bound on i + 1 keeps an LF at the very end from reading past the text.
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') ++i;
  }
  lines += '\n';
  writeOut(lines);
}

}  // namespace

namespace {

void writeAnswerHead(std::string_view banner, AnswerLineEnds lineEnds) {
  writeAnswerLine("", lineEnds);
  writeAnswerLine(banner, lineEnds);
  writeAnswerLine("", lineEnds);
}

void writeAnswerBody(const Callsign& query, const CallsignAnswer& answer, AnswerLineEnds lineEnds) {
  const IndexRecord& record = answer.record;
  // A callsign not found gets this one line, without the empty lines that frame a found record.
  if (!answer.found) {
    writeAnswerLine(format(messages::kNotFound, {{"callsign", query.view()}}), lineEnds);
    return;
  }
  const FetchedText& fetched = answer.fetched;
  writeAnswerLine("", lineEnds);
  writeAnswerLine(
      format(messages::kInfoOn, {{"callsign", query.view()}, {"date", record.date.view()}, {"by", record.by.view()}}),
      lineEnds);
  writeAnswerLine("", lineEnds);
  // A found record whose slot was not read still shows its date and supplier above; just the text
  // is replaced by the message.
  writeRouteText(fetched.slotRead ? fetched.text.view() : messages::kTextUnreadable, lineEnds);
  writeAnswerLine("", lineEnds);
}

// Callsigns looked up together: enough for the batch to pay, few enough that
// the answers waiting to be written stay small however long the list.
constexpr std::size_t kCallsignsPerBatch = 4096;

}  // namespace

void reportCallsign(StoreReader& reader, std::string_view banner, std::string_view argument,
                    AnswerLineEnds lineEnds) {
  // The head goes out before the lookup, so a stop inside the lookup comes after this callsign's
  // banner; reportCallsigns keeps the same order.
  writeAnswerHead(banner, lineEnds);
  Callsign query(argument);  // the first 10 characters
  CallsignAnswer answer = lookUpCallsign(reader, query);
  writeAnswerBody(query, answer, lineEnds);
}

void reportCallsigns(StoreReader& reader, std::string_view banner, std::span<const std::string> arguments,
                     AnswerLineEnds lineEnds) {
  for (std::size_t first = 0; first < arguments.size(); first += kCallsignsPerBatch) {
    // The last batch takes what is left: 5000 arguments give batches of 4096 and 904. An empty
    // list does not enter the loop.
    std::span<const std::string> batch = arguments.subspan(first, std::min(kCallsignsPerBatch, arguments.size() - first));
    std::vector<Callsign> queries(batch.begin(), batch.end());  // the first 10 characters of each
    std::vector<CallsignAnswer> answers = lookUpCallsigns(reader, queries);
    for (std::size_t k = 0; k < answers.size(); ++k) {
      writeAnswerHead(banner, lineEnds);
      stopIfAnswerStops(reader, answers[k]);  // where the lookup of this callsign alone would stop
      writeAnswerBody(queries[k], answers[k], lineEnds);
    }
  }
}

namespace {

// A field of a --brief line: a tab or line end inside it would make another field or line.
void appendBriefField(std::string& line, std::string_view field) {
  // One blank replaces one byte, so a field keeps its length.
  for (char c : field) line.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
}

std::string briefLine(const Callsign& query, const CallsignAnswer& answer) {
  if (!answer.found) return format(messages::kBriefNotFound, {{"callsign", query.view()}});
  std::string line(query.view());
  line.push_back('\t');
  appendBriefField(line, answer.record.date.view());
  line.push_back('\t');
  appendBriefField(line, answer.record.by.view());
  line.push_back('\t');
  const FetchedText& fetched = answer.fetched;
  // The route's lines are joined before appendBriefField sees them; the other way round their line
  // ends would already be blanks and no joint could be placed.
  appendBriefField(line, fetched.slotRead ? joinDisplayLines(wholeText(fetched), messages::kRouteLineJoint)
                                          : std::string(messages::kTextUnreadable));
  return line;
}

}  // namespace

std::size_t reportCallsignsBriefly(StoreReader& reader, std::span<const std::string> arguments) {
  std::size_t notFound = 0;
  for (std::size_t first = 0; first < arguments.size(); first += kCallsignsPerBatch) {
    std::span<const std::string> batch = arguments.subspan(first, std::min(kCallsignsPerBatch, arguments.size() - first));
    std::vector<Callsign> queries(batch.begin(), batch.end());
    std::vector<CallsignAnswer> answers = lookUpCallsigns(reader, queries);
    for (std::size_t k = 0; k < answers.size(); ++k) {
      // A stop here comes after the lines of the earlier callsigns and before the line of this
      // one.
      stopIfAnswerStops(reader, answers[k]);
      writeAnswerLine(briefLine(queries[k], answers[k]), AnswerLineEnds::unix);
      if (!answers[k].found) ++notFound;
    }
  }
  return notFound;
}

std::vector<std::string> answerLines(StoreReader& reader, std::string_view argument) {
  Callsign query(argument);
  CallsignAnswer answer = lookUpCallsign(reader, query);
  if (!answer.found) return {format(messages::kNotFound, {{"callsign", query.view()}})};
  std::vector<std::string> lines = {
      "",
      format(messages::kInfoOn,
             {{"callsign", query.view()}, {"date", answer.record.date.view()}, {"by", answer.record.by.view()}}),
      ""};
  std::string_view text = answer.fetched.slotRead ? answer.fetched.text.view() : messages::kTextUnreadable;
  for (;;) {
    // Splits at LF CR: "A\n\rB" gives "A" and "B". With no separator left, end is npos, substr
    // takes the whole rest and the loop ends, so an empty text still gives one empty line.
    std::size_t end = text.find("\n\r");
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 2);
  }
  lines.emplace_back("");
  return lines;
}

std::vector<std::string> usageScreenLines(std::string_view banner, std::string_view programPath,
                                          std::string_view usage) {
  return {std::string(banner), "", usageLine(programPath, usage), ""};
}

void printUsageScreen(const std::vector<std::string>& lines, AnswerLineEnds lineEnds) {
  for (const std::string& line : lines) writeAnswerLine(line, lineEnds);
}

}  // namespace qsl
