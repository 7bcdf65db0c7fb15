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
// Standard error, unbuffered; a failed write is not reported (there is nowhere to).
void writeErr(std::string_view bytes);

// FBB expands "$x" and "%x" in a PG program's output; "$$" and "%%" show as one.
// With this on, every "$" and "%" written is doubled.
void doubleFbbTextVariableMarks(bool on);

bool standardOutputIsTerminal();
// LC_ALL, else LC_CTYPE, else LANG names UTF-8 (or utf8).
bool localeIsUtf8();

}  // namespace qsl
