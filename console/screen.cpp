/*
 * Draws the writers' banner and sends their lines to standard output. beginWriterScreen decides
 * whether control sequences are used and keeps the answer in onTerminal, from which lineEnd picks
 * the end of each later line; before that call lines end in a plain LF. quietRun is a separate
 * switch that holds back record lines alone.
 */
#include "console/screen.h"

#include <string>

#include "console/messages.h"
#include "platform/exit_codes.h"
#include "platform/format.h"
#include "platform/stop.h"
#include "platform/terminal.h"

namespace qsl {
namespace {

bool onTerminal = false;
bool quietRun = false;

struct BoxGlyphs {
  std::string_view topLeft, horizontal, topRight, vertical, bottomLeft, bottomRight;
};

constexpr BoxGlyphs kUtf8Box = {"\u2554", "\u2550", "\u2557", "\u2551", "\u255A", "\u255D"};
constexpr BoxGlyphs kCodePage437Box = {"\xC9", "\xCD", "\xBB", "\xBA", "\xC8", "\xBC"};
constexpr BoxGlyphs kAsciiBox = {"+", "=", "+", "|", "+", "+"};

// The double-line box in the locale's character set; plain ASCII of the same
// width where the locale has no box characters (C, POSIX, Latin-1 ...).
const BoxGlyphs& boxForLocale() {
  switch (localeCharset()) {
    case LocaleCharset::utf8:
      return kUtf8Box;
    case LocaleCharset::codePage437:
      return kCodePage437Box;
    case LocaleCharset::other:
      break;
  }
  return kAsciiBox;
}

void resetScrollRegion() {
  writeOut("\x1b[r\x1b[25;1H\r\n");
}

std::string_view lineEnd() { return onTerminal ? "\r\n" : "\n"; }

}  // namespace

void beginWriterScreen(std::string_view boxText) {
  // Set before the first lineEnd call below, or the banner would get the wrong line ends.
  onTerminal = standardOutputIsTerminal() && terminalTakesControlSequences();
  const BoxGlyphs& box = boxForLocale();
  std::string horizontal;
  // Four more than the text for the two blanks on either side: 10 characters take 14 glyphs. The
  // size is in bytes, so the box fits a text of one byte per column.
  for (std::size_t i = 0; i < boxText.size() + 4; ++i) horizontal.append(box.horizontal);
  std::string_view indent = "       ";
  if (onTerminal) writeOut("\x1b[2J\x1b[1;1H");
  std::string lines;
  lines.append(lineEnd()).append(lineEnd());
  lines.append(indent).append(box.topLeft).append(horizontal).append(box.topRight).append(lineEnd());
  lines.append(indent).append(box.vertical).append("  ").append(boxText).append("  ").append(box.vertical).append(lineEnd());
  lines.append(indent).append(box.bottomLeft).append(horizontal).append(box.bottomRight).append(lineEnd());
  writeOut(lines);
  if (onTerminal) {
    // Set only after the banner is out, so that its lines stay above the scrolling window.
    writeOut("\x1b[8;25r\x1b[8;1H");
    runBeforeExit(resetScrollRegion);
  }
}

void screenLine(std::string_view line) {
  writeOut(line);
  writeOut(lineEnd());
}

void showLines(std::string_view lines) {
  constexpr std::size_t kPiece = 1 << 16;  // the output buffer stays as small as it is
  for (std::size_t at = 0; at < lines.size(); at += kPiece) writeOut(lines.substr(at, kPiece));
}

void recordLine(std::string_view line) {
  if (!quietRun) screenLine(line);
}

void leaveOutRecordLines(bool quiet) { quietRun = quiet; }

bool recordLinesShown() { return !quietRun; }
std::string_view screenLineEnd() { return lineEnd(); }

void stopInterrupted(int signalNumber) {
  screenLine(format(messages::kInterrupted, {{"signal", signalNumber}}));
  endProgram(kExitAfterSignal + signalNumber);
}

}  // namespace qsl
