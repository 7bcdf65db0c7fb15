// The one way a program of the suite stops before its normal end.
//
// stopWithRuntimeError writes "Runtime error N at PLACE." on standard error and
// ends with exit code N; endProgram ends with a code the program chose. Both
// flush standard output first (through the terminal layer) so that nothing
// already shown is lost, and undo any screen set-up. One thread stops at a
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
// finished before the program ends (a commit on its way to the disk), handed
// the context it was given, which its owner keeps alive until it sets null
// again. It may itself stop the program, which then ends with that stop's
// report instead. Null: nothing to finish.
using FinishingWork = void (*)(void* context);
void finishBeforeStop(FinishingWork work, void* context = nullptr);
// Does that work now, once, for a stop that must have it done before its own
// line (a stop signal's); nothing when none is set.
void finishWorkOnItsWay();

}  // namespace qsl
