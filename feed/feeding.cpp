/*
 * Turns bulletins into update lines, pulling one block at a time and appending its line before the
 * next is asked for. feedSpool lists the spool once and passes each name to feedOneSpooled, which
 * runs feedBulletin on it and then removes or keeps the file by the number of lines it gave. A
 * stop signal is looked for between blocks and between bulletins.
 */
#include "feed/feeding.h"

#include <memory>
#include <string>
#include <vector>

#include "console/messages.h"
#include "platform/plural.h"
#include "console/screen.h"
#include "feed/bulletin.h"
#include "feed/bulletin_chunks.h"
#include "platform/error_numbers.h"
#include "platform/format.h"
#include "platform/signals.h"
#include "platform/stop.h"
#include "store/bulletin_spool.h"

namespace qsl {
namespace {

void feedOneSpooled(const DataDir& dataDir, const std::string& name, IncomingUpdates& incoming, LineReader& reader) {
  BulletinOrigin origin;
  int failure = openSpooledBulletin(dataDir, name, reader, origin);
  if (failure == kFileNotFound) return;  // taken meanwhile, or no longer ours
  if (failure != kNoError) stopWithRuntimeError(failure, "opening", spooledBulletinPath(dataDir, name));
  std::size_t lines = feedBulletin(reader, incoming);
  closeLineReader(reader);
  // Must come before the count is used: a bulletin cut short after 3 of 10 blocks would be deleted
  // with 7 unfed, and one stopped at 0 would be moved away as empty.
  if (stopSignalCame()) return;  // fed again, whole, by the next run
  syncText(incoming.writer);     // its lines on disk before it goes
  if (lines > 0) {
    failure = removeSpooledBulletin(dataDir, name);
    if (failure != kNoError) stopWithRuntimeError(failure, "deleting", spooledBulletinPath(dataDir, name));
    screenLine(format(forCount(lines, messages::kFeedBulletinTakenOne, messages::kFeedBulletinTaken), {{"name", name},
                                                     {"sender", origin.sender},
                                                     {"recipient", origin.recipient},
                                                     {"count", lines}}));
    return;
  }
  // No block gave a line, so the file is moved out of the spool instead of deleted, and the next
  // run does not meet it again.
  failure = keepSpooledBulletin(dataDir, name);
  if (failure != kNoError) stopWithRuntimeError(failure, "moving", spooledBulletinPath(dataDir, name));
  std::string kept = keptBulletinPath(dataDir, name);
  screenLine(format(messages::kFeedBulletinKept,
                    {{"name", name}, {"sender", origin.sender}, {"recipient", origin.recipient}, {"path", kept}}));
}

}  // namespace

std::size_t feedBulletin(LineReader& bulletin, IncomingUpdates& incoming) {
  BulletinChunks blocks;
  beginBulletinChunks(blocks, bulletin);
  // Fresh for each bulletin, so the supplier and date of one never reach the lines of another.
  FeedRunState runState;
  FedBlock block;
  std::string updateLine;
  std::size_t lines = 0;
  // The signal is tested first, so no block is taken and then dropped. The views in `block` last
  // only until the next call, which is why the line is made and appended within the same turn.
  while (!stopSignalCame() && nextBulletinBlock(blocks, runState, block)) {
    makeUpdateLine(block.callsign, block.text, runState, updateLine);
    appendUpdateLine(incoming, updateLine);
    recordLine(block.callsign);
    ++lines;
  }
  endBulletinChunks(blocks);
  return lines;
}

void feedSpool(const DataDir& dataDir, IncomingUpdates& incoming) {
  std::vector<std::string> names;
  int failure = listSpooledBulletins(dataDir, names);
  if (failure == kFileNotFound) return;  // nothing spooled yet
  if (failure != kNoError) stopWithRuntimeError(failure, "reading", spooledBulletinPath(dataDir, ""));
  // One reader serves all the names; feedOneSpooled closes it after each bulletin it has read.
  auto reader = std::make_unique<LineReader>();  // too large for the stack
  for (const std::string& name : names) {
    if (stopSignalCame()) return;
    feedOneSpooled(dataDir, name, incoming, *reader);
  }
}

}  // namespace qsl
