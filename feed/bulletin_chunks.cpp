/*
 * Has helper threads read the chunks that stand alone, and walks the results in order on the
 * caller's thread. cutChunk settles whether a chunk depends on the one before;
 * readChunkFromOutside leaves such a chunk unread, and nextBulletinBlock reads it from the cursor
 * its predecessor left. Call beginBulletinChunks first and endBulletinChunks last, even when
 * stopping before the last block.
 */
#include "feed/bulletin_chunks.h"

#include "platform/work_pool.h"
#include "platform/line_reader.h"

namespace qsl {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kMostHelpers = 6;

void readChunk(std::string_view bytes, BulletinCursor& cursor, BulletinYield& yield) {
  yield = BulletinYield{};
  while (!bytes.empty()) takeBulletinLine(takeChunkLine(bytes), cursor, yield);
}

void readChunkFromOutside(BulletinChunks& chunks, std::size_t slot) {
  BulletinChunk& chunk = chunks.chunks[slot];
  if (chunk.goesOnFromTheChunkBefore) return;  // the main thread's, in its turn
  BulletinCursor cursor;
  readChunk(chunks.lines.chunks[slot].bytes, cursor, chunk.yield);
  chunk.end = cursor;
}

std::size_t cutChunk(BulletinChunks& chunks, std::size_t slot, std::string_view bytes) {
  // This chunk's flag was decided by the cut before it, so it is read before nextGoesOn is
  // overwritten. When chunk 4 gives end 0, chunk 5 is marked.
  chunks.chunks[slot].goesOnFromTheChunkBefore = chunks.nextGoesOn;
  std::size_t end = endOfLastClosedBlock(bytes);
  chunks.nextGoesOn = end == 0;
  return end;
}

std::string_view unpackText(const std::string& packed, std::size_t& at) {
  // A length byte, then the text: length 5 moves `at` on by 6. Where char is signed, a length of
  // 200 would become a huge size without the cast.
  std::size_t size = static_cast<unsigned char>(packed[at]);
  std::string_view text(packed.data() + at + 1, size);
  at += 1 + size;
  return text;
}

}  // namespace

void beginBulletinChunks(BulletinChunks& chunks, LineReader& bulletin) {
  std::size_t helpers = helpersForThisMachine(kMostHelpers);
  std::size_t slots = 2 * helpers + 2;
  chunks.chunks.assign(slots, BulletinChunk{});
  // The callbacks keep a reference to `chunks`, so it must stay in place until endBulletinChunks.
  beginChunkedLines(
      chunks.lines, bulletin, kChunkBytes, slots, helpers,
      [&chunks](std::size_t slot) { readChunkFromOutside(chunks, slot); },
      [&chunks](std::size_t slot, std::string_view bytes) { return cutChunk(chunks, slot, bytes); });
}

bool nextBulletinBlock(BulletinChunks& chunks, FeedRunState& state, FedBlock& block) {
  for (;;) {
    if (chunks.current != nullptr) {
      const BulletinYield& yield = *chunks.current;
      // Tested before the check for remaining blocks, so a header after the last block counts too:
      // with 2 blocks and blocksBeforeHeader 2, the third call takes it before moving to the next
      // chunk.
      if (yield.header.headerSeen && !state.headerSeen && chunks.blocksHandedOut == yield.blocksBeforeHeader)
        state = yield.header;
      if (chunks.next < yield.blocks.size()) {
        block.callsign = unpackText(yield.blocks, chunks.next);
        block.text = unpackText(yield.blocks, chunks.next);
        ++chunks.blocksHandedOut;
        return true;
      }
      chunks.current = nullptr;
    }
    std::size_t slot;
    if (nextWorkedChunk(chunks.lines, slot)) {
      BulletinChunk& chunk = chunks.chunks[slot];
      if (chunk.goesOnFromTheChunkBefore) {
        readChunk(chunks.lines.chunks[slot].bytes, chunks.cursor, chunk.yield);
        chunk.end = chunks.cursor;
      }
      // Set for helper-read chunks as well, since the next chunk or endBulletin may have to go on
      // from here.
      chunks.cursor = chunk.end;
      chunks.current = &chunk.yield;
    } else if (!chunks.ended) {
      chunks.ended = true;
      chunks.atTheEnd = BulletinYield{};
      endBulletin(chunks.cursor, chunks.atTheEnd);
      chunks.current = &chunks.atTheEnd;
    } else {
      return false;
    }
    chunks.next = 0;
    chunks.blocksHandedOut = 0;
  }
}

void endBulletinChunks(BulletinChunks& chunks) { endChunkedLines(chunks.lines); }

}  // namespace qsl
