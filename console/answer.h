// The answer block of one callsign, shared by orbeldx and qslgate: an empty line,
// the banner, an empty line, then either the five lines of a found record or
// the one " not found." line.
//
// qslgate keeps the bytes FBB reads: every line ends with CR LF and the lines of
// one route are separated by LF CR. orbeldx writes for a Unix operator: every
// line ends with LF and the lines of a route are separated by LF alone.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/lookup.h"

namespace qsl {

enum class AnswerLineEnds { fbb, unix };

// One line of an answer, ended as lineEnds says.
void writeAnswerLine(std::string_view line, AnswerLineEnds lineEnds);

void reportCallsign(StoreReader& reader, std::string_view banner, std::string_view argument,
                    AnswerLineEnds lineEnds);
// The blocks of many callsigns in their order, byte for byte those of
// reportCallsign one after another (a stop included: it comes after the
// blocks before it and the banner of its callsign); looked up in batches
// (lookUpCallsigns).
void reportCallsigns(StoreReader& reader, std::string_view banner, std::span<const std::string> arguments,
                     AnswerLineEnds lineEnds);

// orbeldx --brief, for scripts: one line per callsign in order, no banner, the
// fields separated by tabs: the callsign (as looked up), the date, the
// supplier, and the route with its lines joined by "; " (whole, never cut); a
// callsign not found gives the callsign, a tab and "not found". A tab or line
// end inside a field shows as a blank. Returns how many were not found.
std::size_t reportCallsignsBriefly(StoreReader& reader, std::span<const std::string> arguments);

// The lines of one callsign's answer as reportCallsign writes them after its
// banner (the "Info on" line, the route's lines, the empty lines; or the
// " not found." line), each without its line end: for answers by mail.
std::vector<std::string> answerLines(StoreReader& reader, std::string_view argument);

// The usage screen: banner, empty line, "Usage:  " + name + tail, empty line.
std::vector<std::string> usageScreenLines(std::string_view banner, std::string_view programPath,
                                          std::string_view usageTail);
void printUsageScreen(const std::vector<std::string>& lines, AnswerLineEnds lineEnds);

}  // namespace qsl
