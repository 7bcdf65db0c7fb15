/*
 * Reads a text file line by line and returns its words in file order, duplicates included, with no
 * check or change of case. A word is a run of bytes above 32.
 */
#include "query/callsign_list.h"

#include <memory>

#include "platform/file.h"
#include "platform/stop.h"
#include "platform/line_reader.h"

namespace qsl {
namespace {
constexpr char kCommentMark = '#';
}

std::vector<std::string> callsignsOfList(std::string_view operand) {
  auto reader = std::make_unique<LineReader>();  // a large buffer: not on the stack
  if (int error = openInputLines(operand, *reader); error != 0) stopWithRuntimeError(error, "opening", operand);
  std::vector<std::string> callsigns;
  while (!atEndOfLines(*reader)) {
    Line line = readLine(*reader);
    // Without a "#", find gives npos and substr keeps the whole line.
    std::string_view words = line.view().substr(0, line.find(kCommentMark));
    std::size_t at = 0;
    while (at < words.size()) {
      while (at < words.size() && static_cast<unsigned char>(words[at]) <= 32) ++at;
      std::size_t end = at;
      while (end < words.size() && static_cast<unsigned char>(words[end]) > 32) ++end;
      // Blanks at the end of a line leave an empty word, which is skipped.
      if (end > at) callsigns.emplace_back(words.substr(at, end - at));
      at = end;
    }
  }
  closeLineReader(*reader);
  return callsigns;
}

}  // namespace qsl
