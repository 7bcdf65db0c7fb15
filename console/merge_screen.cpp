/*
 * Ties the index merge to the writers' screen and to the handling of stops. WriterScreenReport
 * turns what the merge reports into message texts and screen output. StopsDuringMerge sets a
 * signal handler and a hook that finish the commit on its way before the program ends.
 */
#include "console/merge_screen.h"

#include <string>

#include "console/messages.h"
#include "console/screen.h"
#include "platform/format.h"
#include "platform/signals.h"
#include "platform/stop.h"

namespace qsl {
namespace {

// The cast is unchecked: state must be the MergeState pointer that StopsDuringMerge registers.
void finishMergeBeforeStop(void* state) { finishCommitOnItsWay(*static_cast<MergeState*>(state)); }

void stopMergeInterrupted(int signalNumber) {
  finishWorkOnItsWay();  // done here, before the stop's own line
  stopInterrupted(signalNumber);
}

std::string_view messageOf(StorageFailureKind kind) {
  switch (kind) {
    case StorageFailureKind::directoryFull: return messages::kDirectoryFull;
    case StorageFailureKind::diskReadError: return messages::kDiskReadError;
    case StorageFailureKind::diskFull: return messages::kDiskFull;
    case StorageFailureKind::notProperlyClosed: break;
  }
  return messages::kNotProperlyClosed;
}

std::string futureDateText(const UpdateFields& fields) {
  return format(messages::kFutureDate, {{"callsign", fields.callsign.view()}, {"date", fields.date.view()}});
}

}  // namespace

WriterScreenReport::WriterScreenReport() {
  // The qsl:: is needed, as the plain name means the member here.
  recordLinesShown = qsl::recordLinesShown();
  lineEnd = screenLineEnd();
}

std::string WriterScreenReport::futureDateLine(const UpdateFields& fields) const { return futureDateText(fields); }

std::string WriterScreenReport::skippedCallsignLine(const Callsign& callsign) const {
  return format(messages::kSkippedCallsign, {{"callsign", callsign.view()}});
}

void WriterScreenReport::show(std::string_view endedLines) { showLines(endedLines); }

void WriterScreenReport::endOnStorageFailure(const StorageFailure& failure) {
  screenLine(messageOf(failure.kind));
  endProgram(failure.errorNumber);
}

bool refuseFutureUpdate(const UpdateFields& fields, const DateText& latestAccepted) {
  if (!isFutureUpdate(fields, latestAccepted)) return false;
  screenLine(futureDateText(fields));
  return true;
}

StopsDuringMerge::StopsDuringMerge(MergeState& state) {
  catchStopSignals(stopMergeInterrupted);
  // The address stays registered until the destructor clears it, so the state must outlive this
  // object.
  finishBeforeStop(finishMergeBeforeStop, &state);
}

StopsDuringMerge::~StopsDuringMerge() {
  // No earlier hook or handler is saved, so these objects must not be nested: the end of the inner
  // one would drop the outer one's hook.
  finishBeforeStop(nullptr);
  catchStopSignals(stopInterrupted);
}

}  // namespace qsl
