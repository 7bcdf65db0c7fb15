// data.in as qslfeed appends to it: opened for appending, created when missing.
//
// Opening is the one file operation whose outcome is weighed: a missing file is
// created; any other failure is left for the first use to report (105 at the
// first write, 103 at the final flush), so the run reads its bulletin and stops
// with nothing taken from it.
//
// A data.in whose last line has no line end (a run that stopped in the middle of
// writing leaves one) gets CR LF before the first new line, so that the new line
// stands whole on its own instead of being read as the rest of the torn one.
#pragma once

#include <string_view>

#include "platform/file.h"
#include "platform/text_writer.h"
#include "store/file_names.h"

namespace qsl {

struct IncomingUpdates {
  TextWriter writer;
  bool endsInsideALine = false;
};

void openIncomingUpdates(const DataDir& dataDir, IncomingUpdates& incoming);
// One update line and its CR LF.
void appendUpdateLine(IncomingUpdates& incoming, std::string_view line);
// Flushed, to the disk, closed.
void closeIncomingUpdates(IncomingUpdates& incoming);

}  // namespace qsl
