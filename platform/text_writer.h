// Text written to files: buffered lines that end in CR LF, and whole lines
// appended all or nothing to a file that several programs append to.
#pragma once

#include <string>
#include <string_view>

#include "platform/append_mark.h"
#include "platform/file.h"
#include "platform/folder.h"

namespace qsl {

// Buffered text output; writeLine appends CR LF, and a flush of its own comes
// only after a whole line. A writer that holds its lines writes them only when
// flushed: a log whose lines must reach the file together with the commit they
// belong to, never before it. A writer that holds its lines or cuts back a
// failed flush has a flush that fails (a full disk) cut back off the file, so
// that it never ends in half a line; with an append mark (append_mark.h) the
// mark is then cleared, the file being whole again.
struct TextWriter {
  File file;
  std::string pending;
  bool holdsLinesUntilFlushed = false;
  bool cutsBackAFailedFlush = false;
  AppendMark mark;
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
// last byte is no line end (a line a person wrote), CR LF goes first, so that
// the new lines stand on their own; every byte written and put on disk before
// it returns. When any of that fails, the file is cut back to its old length
// (removed when this call created it) and the failure comes back; the file is
// as it was. Marked, for a file whose appenders all hold one lock while they
// append: an unfinished append of an earlier writer is cut back first, and
// this one runs under an append mark that a kill leaves for the next writer
// (append_mark.h).
enum class AppendMarking { unmarked, marked };
AppendFailure appendLinesWhole(const Folder& folder, std::string_view name, std::string_view lines,
                               AppendMarking marking = AppendMarking::unmarked);

}  // namespace qsl
