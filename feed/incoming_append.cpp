#include "feed/incoming_append.h"

#include <string>

#include "platform/error_numbers.h"
#include "platform/stop.h"
#include "platform/line_reader.h"
#include "platform/text_writer.h"

namespace qsl {
namespace {

// The last byte is no line end. A file that cannot be read, or ends in Ctrl-Z
// (its readers stop there anyway), is taken as it is.
bool endsInsideALine(const StorePath& path) {
  File existing;
  if (openStoreFile(path, Access::read, existing) != kNoError) return false;
  char last = '\n';
  if (existing.sizeWhenOpened > 0) readBytesAt(existing, existing.sizeWhenOpened - 1, &last, 1);
  closeFile(existing);
  return !endsTextLine(last);
}

// The run's append marked from data.in's length as opened: a kill anywhere in
// the run leaves the next writer to cut the run's lines off again.
void markTheRunsAppend(const StorePath& name, IncomingUpdates& incoming) {
  AppendFailure failure = markStoreAppend(name, incoming.writer.file, incoming.writer.file.sizeWhenOpened,
                                          kAppendEndUnknown, incoming.writer.mark);
  if (failure.error != kNoError)
    stopWithRuntimeError(failure.error, failure.operation, appendFailurePath(name, failure));
}

}  // namespace

void openIncomingUpdates(const DataDir& dataDir, IncomingUpdates& incoming) {
  StorePath name = storePath(dataDir, kIncomingUpdatesFile);
  std::string_view path = name.error == kNoError ? name.path.view() : kIncomingUpdatesFile;
  int failure = openStoreTextForAppending(name, incoming.writer);
  incoming.writer.file.name = std::string(path);
  incoming.writer.startsWritebackAtFlush = true;  // the run ends with a sync of it all
  incoming.writer.cutsBackAFailedFlush = true;
  if (failure == kNoError) {
    incoming.endsInsideALine = endsInsideALine(name);
    markTheRunsAppend(name, incoming);
    return;
  }
  if (failure != kFileNotFound) return;
  failure = openStoreFile(name, Access::createNew, incoming.writer.file);
  if (failure != kNoError) stopWithRuntimeError(failure, "creating", path);
  markTheRunsAppend(name, incoming);
}

void appendUpdateLine(IncomingUpdates& incoming, std::string_view line) {
  if (incoming.endsInsideALine) writeText(incoming.writer, "\r\n");
  incoming.endsInsideALine = false;
  writeLine(incoming.writer, line);
}

void closeIncomingUpdates(IncomingUpdates& incoming) {
  syncText(incoming.writer);
  AppendFailure cleared = clearAppendMark(incoming.writer.mark);
  if (cleared.error != kNoError)
    stopWithRuntimeError(cleared.error, cleared.operation, std::string(incoming.writer.file.name).append(kAppendMarkSuffix));
  closeText(incoming.writer);
}

}  // namespace qsl
