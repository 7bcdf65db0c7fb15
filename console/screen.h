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
// Record lines shown in one piece, for a writer that passes many records at
// once: whether they are shown at all, the end each line takes, and the lines,
// each already ended.
bool recordLinesShown();
std::string_view screenLineEnd();
void recordLinesTogether(std::string_view endedLines);

// Lines held back: while held, every line goes to memory instead of the screen,
// for a writer that works ahead of a commit still on its way to the disk and
// shows that work only once the commit has held. takeHeldLines ends the holding
// and hands the lines over (as they would have been written; valid until the
// next take); showLines writes them out.
void holdScreenLines();
bool screenLinesHeld();
std::size_t heldScreenBytes();
std::string_view takeHeldLines();
void showLines(std::string_view lines);

// A writer's end at a stop signal (platform/signals.h): one line saying so, the
// terminal reset, exit code 128 + the signal's number.
[[noreturn]] void stopInterrupted(int signalNumber);

}  // namespace qsl
