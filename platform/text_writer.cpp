/*
 * Writes text to files in two ways. A TextWriter gathers bytes in memory, and flushText hands them
 * to the file; syncText and closeText flush first, so nothing pending is left behind.
 * appendLinesWhole keeps no writer: it opens, writes, syncs and closes in one call, and undoes its
 * own work on failure. The first way stops the program on an error, the second returns the error
 * with the step that failed.
 */
#include "platform/text_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_numbers.h"
#include "platform/line_reader.h"
#include "platform/stop.h"
#include "platform/sync.h"

namespace qsl {
// ---- text output ----

namespace {
constexpr std::size_t kTextFlushAt = 1 << 16;
}

namespace {
void takeText(TextWriter& writer, std::string_view bytes, std::string_view more = {}) {
  if (!isOpen(writer.file)) stopWithRuntimeError(kFileNotOpenForOutput, "writing", writer.file.name);
  // The line and its CR LF go in together before the size is checked, so a flush started here
  // cannot part them.
  writer.pending.append(bytes).append(more);
  if (writer.pending.size() >= kTextFlushAt && !writer.holdsLinesUntilFlushed) flushText(writer);
}
}  // namespace

void writeText(TextWriter& writer, std::string_view bytes) { takeText(writer, bytes); }

void writeLine(TextWriter& writer, std::string_view line) { takeText(writer, line, "\r\n"); }

void flushText(TextWriter& writer) {
  if (!isOpen(writer.file)) stopWithRuntimeError(kFileNotOpen, "flushing", writer.file.name);
  bool cutsBack = writer.holdsLinesUntilFlushed || writer.cutsBackAFailedFlush;
  // Measured before the write, because a failed write may already have lengthened the file; this
  // is the length to cut back to.
  std::int64_t lengthBefore = cutsBack ? fileSize(writer.file) : 0;
  int failure = writeBytesReporting(writer.file, writer.pending);
  if (failure != kNoError) {
    // The order matters: the mark may go only once the shorter length is on disk. If the cut or
    // its sync fails, the mark is kept.
    if (cutsBack && truncateFileReporting(writer.file, lengthBefore) == kNoError &&
        syncFileReporting(writer.file) == kNoError)
      clearAppendMark(writer.mark);  // whole again; else the mark stays for the next writer
    stopWithRuntimeError(failure, "writing", writer.file.name);
  }
  writer.pending.clear();
  // Only a start: a failure here shows at the sync, which reports it.
  if (writer.startsWritebackAtFlush) ::sync_file_range(writer.file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void syncText(TextWriter& writer) {
  flushText(writer);
  syncFile(writer.file);
}

void closeText(TextWriter& writer) {
  flushText(writer);
  closeFile(writer.file);
}

AppendFailure appendLinesWhole(const Folder& folder, std::string_view name, std::string_view lines,
                               AppendMarking marking) {
  bool marked = marking == AppendMarking::marked;
  if (marked)
    if (AppendFailure cut = cutBackUnfinishedAppend(folder, name); cut.error != kNoError) return cut;
  File file;
  bool created = false;
  int failure = openInFolder(folder, name, Access::readWrite, file);
  if (failure == kFileNotFound) {
    failure = openInFolder(folder, name, Access::createNew, file);
    created = failure == kNoError;
  }
  if (failure != kNoError) return {failure, created ? "creating" : "opening"};
  std::int64_t lengthBefore = file.sizeWhenOpened;
  // An empty file keeps this value, which stands for a finished line, so no CR LF goes in front of
  // its first line.
  char last = '\n';
  std::size_t got = 0;
  if (lengthBefore > 0) {
    if ((failure = readBytesAtReporting(file, lengthBefore - 1, &last, 1, got)) != kNoError) return {failure, "reading"};
    if (got != 1) return {kReadError, "reading"};  // cut since it was opened
  }
  std::string bytes;
  if (!endsTextLine(last)) bytes = "\r\n";
  bytes.append(lines);
  AppendMark mark;
  AppendFailure outcome;
  // The mark is set before the first byte is written and names both lengths. With 100 bytes in the
  // file, no line end and 20 bytes of lines, it covers 100 to 122.
  if (marked)
    outcome = markAppend(folder, name, file, lengthBefore, lengthBefore + static_cast<std::int64_t>(bytes.size()), mark);
  std::size_t done = 0;
  while (outcome.error == kNoError && done < bytes.size()) {
    // Written at a fixed offset, so a short write goes on where it stopped: after 8 of 22 bytes at
    // length 100, the next write starts at 108.
    ssize_t n = ::pwrite(file.fd, bytes.data() + done, bytes.size() - done, lengthBefore + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) outcome = {errorNumberForErrno(errno), "writing"};
    else if (n == 0) outcome = {kDiskFull, "writing"};
    else done += static_cast<std::size_t>(n);
  }
  if (outcome.error == kNoError && (failure = syncFileReporting(file)) != kNoError) outcome = {failure, "flushing"};
  if (outcome.error != kNoError) {
    if (created) {
      removeEntry(folder, name);
    } else if (truncateFileReporting(file, lengthBefore) != kNoError || syncFileReporting(file) != kNoError) {
      return outcome;  // the mark stays: the next writer cuts it back
    }
  }
  // Reached after a success or a completed undo. A failure to clear or close is reported only when
  // nothing failed earlier, so the first cause is kept.
  if (AppendFailure cleared = clearAppendMark(mark); outcome.error == kNoError && cleared.error != kNoError)
    outcome = cleared;
  if (int closed = closeFileReporting(file); outcome.error == kNoError && closed != kNoError)
    outcome = {closed, "closing"};
  // A new file's name is an entry of the folder, which needs a sync of its own to last.
  if (outcome.error == kNoError && created) syncFolder(folder);
  return outcome;
}

}  // namespace qsl
