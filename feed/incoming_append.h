// data.in as qslfeed appends to it: opened for appending, created when missing.
//
// Opening is the one file operation whose outcome is weighed: a missing file is
// created; any other failure is left for the first use to report (105 at the
// first write, 103 at the final flush), so the run reads its bulletin and stops
// with nothing taken from it.
//
// The run's lines are appended under an append mark (platform/append_mark.h):
// a run killed on its way leaves the next writer of data.in to cut them all off
// again, and a write that fails (a full disk) is cut back off the file at once,
// so data.in holds whole lines only, those of earlier writes of the run among
// them. Each write ends after a whole line. A data.in whose last line has no
// line end (one a person wrote) gets CR LF before the first new line, so that
// the new line stands whole on its own.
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
