// The one way a program of the suite stops before its normal end.
//
// stopWithRuntimeError writes "Runtime error N at PLACE." on standard error and
// ends with exit code N; endProgram ends with a code the program chose. Both
// flush standard output first (through the terminal layer) so that nothing
// already shown is lost, and undo any screen set-up; for endProgram a failed
// write there is the run-time error report instead (an answer that never
// arrived is no success). One thread stops at a
// time: another that stops meanwhile waits for the end.
#pragma once

#include <string_view>

namespace qsl {

// PLACE is operation + " " + subject, for example "reading data.in".
[[noreturn]] void stopWithRuntimeError(int errorNumber, std::string_view operation,
                                       std::string_view subject);
[[noreturn]] void endProgram(int exitCode);

// A program whose caller reads its exit code as a command (an FBB PG program)
// makes every end, a run-time stop included, exit with this code.
void exitEveryStopWith(int exitCode);

// Called once before any exit, e.g. to reset the terminal's scroll region.
void runBeforeExit(void (*hook)());
// Called first at any stop, once, before the hook above: work that must be
// finished before the program ends (a commit on its way to the disk). It may
// itself stop the program, which then ends with that stop's report instead.
// Null: nothing to finish.
void finishBeforeStop(void (*work)());

}  // namespace qsl
