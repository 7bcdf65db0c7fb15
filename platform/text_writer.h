// Text written to files: buffered lines that end in CR LF, and whole lines
// appended all or nothing to a file that several programs append to.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/folder.h"

namespace qsl {

// Buffered text output; writeLine appends CR LF. A writer that holds its lines
// writes them only when flushed, and a flush that fails (a full disk) is cut
// back off the file: a log whose lines must reach the file together with the
// commit they belong to, never before it and never as half a line.
struct TextWriter {
  File file;
  std::string pending;
  bool holdsLinesUntilFlushed = false;
  // Each flush also starts the written bytes on their way to the disk, so that
  // the sync at the end has less to wait for; what is durable when stays as it is.
  bool startsWritebackAtFlush = false;
};

void writeText(TextWriter& writer, std::string_view bytes);
void writeLine(TextWriter& writer, std::string_view line);
void flushText(TextWriter& writer);
void syncText(TextWriter& writer);  // flush, then to the disk
void closeText(TextWriter& writer);

// Whole CR LF lines appended all or nothing to the entry `name` of a folder,
// for a file that several programs append to: created when missing; when its
// last byte is no line end (a torn line), CR LF goes first, so that the new
// lines stand on their own; every byte written and put on disk before it
// returns. When any of that fails, the file is cut back to its old length
// (removed when this call created it) and the failure comes back; the file is
// as it was.
struct AppendFailure {
  int error = 0;                // 0: appended and on disk
  std::string_view operation;   // for the run-time error report
};
AppendFailure appendLinesWhole(const Folder& folder, std::string_view name, std::string_view lines);

}  // namespace qsl
