// The bulletin read in chunks of whole lines (platform/chunked_lines.h), the
// blocks of each chunk read on a helper thread, and handed out in bulletin
// order, with the run state (supplier and date) as it stands at each block.
//
// A chunk is cut after a line that is sure to leave the reading outside any
// block (endOfLastClosedBlock), so that the next chunk can be read on its own
// from outside. A chunk where no such line is found is read whole, and the next
// one goes on from where it left off: that chunk is read on the main thread, in
// its turn. The blocks, their order and their texts are those of one reading
// from the first line to the last.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "feed/bulletin.h"
#include "platform/chunked_lines.h"
#include "platform/file.h"
#include "platform/line_reader.h"

namespace qsl {

// One slot's reading, on cache lines of its own.
struct alignas(64) BulletinChunk {
  bool goesOnFromTheChunkBefore = false;  // read on the main thread, from its cursor
  BulletinYield yield;
  BulletinCursor end;  // where the reading stands after the chunk
};

struct BulletinChunks {
  ChunkedLines lines;
  std::vector<BulletinChunk> chunks;      // by slot
  bool nextGoesOn = false;                // no cut found in the chunk given last
  BulletinCursor cursor;                  // after the chunks taken so far
  const BulletinYield* current = nullptr; // the blocks being handed out
  std::size_t next = 0;                   // in current->blocks
  std::size_t blocksHandedOut = 0;        // of current
  BulletinYield atTheEnd;                 // the block the end of the file closes
  bool ended = false;
};

struct FedBlock {
  std::string_view callsign;
  std::string_view text;
};

void beginBulletinChunks(BulletinChunks& chunks, LineReader& bulletin);
// The next block that gives an update line, valid until the next call; the
// run's first header line applied to `state` from the block that holds it on.
// False after the last.
bool nextBulletinBlock(BulletinChunks& chunks, FeedRunState& state, FedBlock& block);
void endBulletinChunks(BulletinChunks& chunks);

}  // namespace qsl
