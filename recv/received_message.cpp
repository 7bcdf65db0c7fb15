/*
 * Turns a stored message into ready update lines in one pass. The first line goes to senderOf;
 * each later line goes to takeLine, a small state machine whose state lives in a BlockReader,
 * until the end mark or the end of the file. A block's text grows in the BlockReader and moves
 * into the ReceivedMessage only at END DATA, so an unfinished block leaves nothing behind but its
 * count.
 */
#include "recv/received_message.h"

#include <memory>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/stop.h"
#include "store/codec.h"
#include "platform/text.h"
#include "platform/line_reader.h"

namespace qsl {
namespace {

constexpr std::string_view kBeginData = "BEGIN DATA";
constexpr std::string_view kEndData = "END DATA";

// A prefix test in either case: "/ex" and "/EXIT" both end the message, even inside a block.
bool endsMessage(std::string_view line) {
  return line.size() >= 3 && line[0] == '/' && upperCaseLetter(line[1]) == 'E' &&
         upperCaseLetter(line[2]) == 'X';
}

// Searches from the right, so of several "<" the last one counts. "SP DX @ QQ5BBS < QQ1BBS" leaves
// " QQ1BBS", whose leading blank is dropped.
std::string senderOf(std::string_view header) {
  std::size_t arrow = header.rfind('<');
  if (arrow == std::string_view::npos) return {};
  std::string_view rest = header.substr(arrow + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find(' ')));
}

// The unsigned cast matters: where char is signed, bytes from 128 up would otherwise be negative.
// Commas pass here; callsignLineStart rules them out by counting them.
bool isFieldOf(std::string_view field, std::size_t longest) {
  if (field.empty() || field.size() > longest) return false;
  for (char c : field) {
    auto b = static_cast<unsigned char>(c);
    if (b <= ' ' || b >= 127) return false;
  }
  return true;
}

// Checks digits only, not the calendar: "991399" passes.
bool isDate(std::string_view field) {
  if (field.size() != DateText::capacity) return false;
  for (char c : field)
    if (c < '0' || c > '9') return false;
  return true;
}

// "callsign,date,by" with each field as a block needs it; the start of its
// update line, or false.
bool callsignLineStart(std::string_view line, Callsign& callsign, Line& updateLine) {
  std::size_t first = line.find(',');
  // A missing first comma is carried on as npos, so the next test refuses lines with none, one or
  // more than two. In "QQ1AA,250101,QQ1BBS" the commas are at 5 and 12 and the date is the six
  // bytes from 6.
  std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
  if (second == std::string_view::npos || line.find(',', second + 1) != std::string_view::npos) return false;
  std::string_view call = line.substr(0, first);
  std::string_view date = line.substr(first + 1, second - first - 1);
  std::string_view by = line.substr(second + 1);
  if (!isFieldOf(call, Callsign::capacity) || !isDate(date) || !isFieldOf(by, ByText::capacity)) return false;
  callsign = Callsign(call);
  updateLine = Line(line);
  // With this comma in place a block without info lines still gives a complete update line, with
  // an empty info.
  updateLine.append(",");
  return true;
}

enum class BlockState { outside, callsignLine, infoLines, skipping };

struct BlockReader {
  BlockState state = BlockState::outside;
  Callsign callsign;
  Line updateLine;
  bool firstInfoLine = true;
};

void takeLine(BlockReader& block, std::string_view line, ReceivedMessage& message) {
  bool begins = line == kBeginData;
  bool ends = line == kEndData;
  switch (block.state) {
    case BlockState::outside:
      if (begins) block.state = BlockState::callsignLine;
      return;
    case BlockState::callsignLine:
      // The state stays callsignLine, because this BEGIN DATA opens the next block.
      if (begins) {  // an empty block
        ++message.blocksSkipped;
      } else if (callsignLineStart(line, block.callsign, block.updateLine)) {
        block.firstInfoLine = true;
        block.state = BlockState::infoLines;
      } else {
        ++message.blocksSkipped;
        block.state = ends ? BlockState::outside : BlockState::skipping;
      }
      return;
    case BlockState::infoLines:
      if (ends) {
        message.updateLines.append(block.updateLine.view()).append("\r\n");
        ++message.updatesTaken;
        block.state = BlockState::outside;
      } else if (begins) {  // the block had no END DATA
        ++message.blocksSkipped;
        // This line both ends the broken block and opens a new one, so its text is dropped and a
        // callsign line is due next.
        block.state = BlockState::callsignLine;
      } else {
        QslText info(line);
        encodeQslText(info, block.callsign);
        // A flag decides, not the text so far: a first info line that adds no bytes must still be
        // parted from the second.
        if (!block.firstInfoLine) block.updateLine.append("|");
        block.updateLine.append(info.view());
        block.firstInfoLine = false;
      }
      return;
    // The block was counted when this state was entered, so nothing is counted here.
    case BlockState::skipping:
      if (ends) block.state = BlockState::outside;
      if (begins) block.state = BlockState::callsignLine;
      return;
  }
}

}  // namespace

ReceivedMessage readReceivedMessage(std::string_view messageFile) {
  auto reader = std::make_unique<LineReader>();
  int failure = openLineReader(messageFile, *reader);
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", messageFile);
  ReceivedMessage message;
  message.sender = senderOf(readLine(*reader).view());
  BlockReader block;
  while (!atEndOfLines(*reader)) {
    Line line = readLine(*reader);
    if (endsMessage(line.view())) break;
    takeLine(block, line.view(), message);
  }
  closeLineReader(*reader);
  // A block still open here never saw its END DATA. One in the skipping state is left out, since
  // it would be counted twice.
  if (block.state == BlockState::callsignLine || block.state == BlockState::infoLines) ++message.blocksSkipped;
  return message;
}

}  // namespace qsl
