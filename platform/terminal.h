// Standard output, buffered: every program writes its lines through here, so that
// a failed write stops the program with the run-time error report, and the
// buffer is flushed before any exit.
//
// The query programs write CR LF lines here; the writers' screen (console/screen.h)
// writes its lines and, on a terminal, its control sequences here too.
#pragma once

#include <string_view>

namespace qsl {

void writeOut(std::string_view bytes);
void writeOutLineCrLf(std::string_view line);  // line + CR LF
void flushOut();                               // stops the program when the write fails
void flushOutQuietly();                        // for the way out: failures ignored

// A reader that closed standard output early (EPIPE: `orbeldx ... | head -1`)
// ends the program at once, without a report and with exit code 141, as SIGPIPE
// ends Unix tools (kExitReaderLeft, exit_codes.h): for the programs whose
// output is their answer (the query programs, qslvia, qslstore). Off (the
// writers, whose screen is a report of their work), it is a failed write like
// any other.
void endQuietlyWhenReaderLeaves(bool on);
// Standard error, unbuffered; a failed write is not reported (there is nowhere to).
void writeErr(std::string_view bytes);

// FBB expands "$x" and "%x" in a PG program's output; "$$" and "%%" show as one.
// With this on, every "$" and "%" written is doubled.
void doubleFbbTextVariableMarks(bool on);

bool standardOutputIsTerminal();
// Whether the terminal TERM names takes the VT100/ANSI sequences (clear, cursor
// position, scroll region): a known family (xterm, linux, vt100 and later,
// screen, tmux, rxvt, ...). TERM unset, empty, "dumb" or unknown: no sequence.
bool terminalTakesControlSequences();
// The character set the locale names (LC_ALL, else LC_CTYPE, else LANG, the
// first that is set and not empty): UTF-8 ("UTF-8" or "utf8" in the name, any
// case), code page 437 ("CP437" or "IBM437"), or any other (C, POSIX, unset).
enum class LocaleCharset { utf8, codePage437, other };
LocaleCharset localeCharset();

}  // namespace qsl
