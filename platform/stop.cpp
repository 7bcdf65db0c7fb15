#include "platform/stop.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/terminal.h"

namespace qsl {
namespace {
int everyStopExitCode = -1;  // -1: each end keeps its own code
void (*beforeExitHook)() = nullptr;
FinishingWork finishingWork = nullptr;
void* finishingContext = nullptr;

// Held by the thread that stops, until the program has ended: a second thread
// that stops meanwhile (a helper of runInShares) waits here, so that output is
// flushed and the report written once. The stopping thread may stop again
// inside the hook.
std::recursive_mutex stopping;

// What every stop does before its own end; a second pass (the same thread
// stopping again) finds nothing left to do.
void windDown() {
  stopping.lock();
  finishWorkOnItsWay();
  if (beforeExitHook != nullptr) {
    void (*hook)() = beforeExitHook;
    beforeExitHook = nullptr;  // a stop inside the hook must not loop
    hook();
  }
  flushOutQuietly();
}

[[noreturn]] void leave(int exitCode) {
  windDown();
  std::_Exit(everyStopExitCode >= 0 ? everyStopExitCode : exitCode);
}
}  // namespace

void exitEveryStopWith(int exitCode) { everyStopExitCode = exitCode; }
void runBeforeExit(void (*hook)()) { beforeExitHook = hook; }
void finishBeforeStop(FinishingWork work, void* context) {
  finishingWork = work;
  finishingContext = work == nullptr ? nullptr : context;
}

void finishWorkOnItsWay() {
  if (finishingWork == nullptr) return;
  FinishingWork work = finishingWork;
  finishingWork = nullptr;  // a stop inside it ends the program at once
  work(finishingContext);
}

void stopWithRuntimeError(int errorNumber, std::string_view operation, std::string_view subject) {
  windDown();
  std::string report = "Runtime error " + std::to_string(errorNumber) + " at ";
  report.append(operation);
  if (!subject.empty()) {
    report.push_back(' ');
    report.append(subject);
  }
  report.append(".\n");
  writeErr(report);
  leave(errorNumber);
}

void endProgram(int exitCode) { leave(exitCode); }

}  // namespace qsl
