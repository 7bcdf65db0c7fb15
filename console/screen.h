// The writers' screen (qslmerge, qslload, qslfeed): the screen cleared, two
// empty lines, a three-line box banner, then every further line confined to the
// window of lines 8 to 25, scrolling there under the banner.
//
// On a terminal this uses VT100 sequences (clear, cursor position, scroll region)
// and resets the region before the program exits. Elsewhere no control sequence
// is written: the lines come out plain, each ending in LF. The box is drawn in
// the locale's character set: UTF-8, code page 437, else ASCII ("+", "=", "|").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qsl {

// boxText is the banner's middle text; the box is as wide as it plus four.
void beginWriterScreen(std::string_view boxText);
void screenLine(std::string_view line);

// The line of one record (a callsign merged or converted); a quiet run
// (-q/--quiet) leaves these out and shows only the messages and the summary.
void recordLine(std::string_view line);
void leaveOutRecordLines(bool quiet);
// Whether record lines are shown at all, and the end each screen line takes:
// for a writer that shows many record lines at once (showLines).
bool recordLinesShown();
std::string_view screenLineEnd();
// Lines already ended, written out as they are.
void showLines(std::string_view lines);

// A writer's end at a stop signal (platform/signals.h): one line saying so, the
// terminal reset, exit code 128 + the signal's number.
[[noreturn]] void stopInterrupted(int signalNumber);

}  // namespace qsl
