/*
 * Lets the handler do no more than store a signal's number, and leaves the stop to ordinary code
 * that asks for it. catchStopSignals sets the stop function and installs the handler; the other
 * functions read the stored number, which is never reset.
 */
#include "platform/signals.h"

#include <time.h>

#include <csignal>
#include <initializer_list>

#include "platform/exit_codes.h"
#include "platform/stop.h"

namespace qsl {
namespace {

volatile std::sig_atomic_t caughtSignal = 0;  // the first stop signal, 0 for none
StopAtSignal stopAtSignal = nullptr;

extern "C" void noteStopSignal(int signalNumber) {
  if (caughtSignal == 0) caughtSignal = signalNumber;
}

}  // namespace

void catchStopSignals(StopAtSignal stop) {
  stopAtSignal = stop;
  struct sigaction action{};
  action.sa_handler = noteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns with EINTR
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

bool stopSignalCame() { return caughtSignal != 0; }

void stopIfSignalled() {
  if (caughtSignal == 0 || stopAtSignal == nullptr) return;
  StopAtSignal stop = stopAtSignal;
  // Cleared before the call, so that a safe point reached inside the stop returns instead of
  // starting it again.
  stopAtSignal = nullptr;
  stop(caughtSignal);
}

void stopForSignal() {
  stopIfSignalled();
  // Reached when the stop has already been used, was never set, or returned.
  endProgram(kExitAfterSignal + (caughtSignal != 0 ? caughtSignal : SIGTERM));
}

void pauseOrStopIfSignalled(long milliseconds) {
  stopIfSignalled();
  // 1500 milliseconds become 1 second and 500000000 nanoseconds.
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000L * 1000L};
  nanosleep(&pause, nullptr);  // a signal cuts it short
  stopIfSignalled();
}

}  // namespace qsl
