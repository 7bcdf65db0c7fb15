// Stop signals: SIGINT, SIGTERM and SIGHUP only note that a stop was asked for.
// A writer looks at that note at its safe points (between two commits, and in
// every wait) and stops there, never inside a commit; the stop itself (its line,
// the terminal reset, exit code 128 + the signal's number) is the caller's.
// SIGPIPE keeps its own treatment (terminal.h).
#pragma once

namespace qsl {

// Ends the program for a stop signal; it gets the signal's number.
using StopAtSignal = void (*)(int signalNumber);

// Installs the handlers. Blocking calls are not restarted after a signal, so
// a wait or a read of standard input ends at once.
void catchStopSignals(StopAtSignal stop);

// True once a stop signal has come: for a loop that must finish its piece
// (whole lines written) before it stops.
bool stopSignalCame();

// A safe point: when a stop signal has come, the program ends through the
// stop given to catchStopSignals (once: a stop that reaches a safe point again
// goes on).
void stopIfSignalled();

// For a caller that has come to a stop signal and cannot go on: ends the
// program as stopIfSignalled does, or (its stop already under way) with exit
// code 128 + the signal's number.
[[noreturn]] void stopForSignal();

// Sleeps; a stop signal that came before or comes during the sleep ends the
// program at once.
void pauseOrStopIfSignalled(long milliseconds);

}  // namespace qsl
