/*
 * Reads a file in chunks of whole lines, has helpers work on them in parallel, and hands them back
 * in file order. The slots form a ring: each is filled, given to the pool, taken by the caller and
 * filled again on the caller's next request.
 */
#include "platform/chunked_lines.h"
#include "platform/line_reader.h"

namespace qsl {
namespace {

// Reads the next chunk into the slot and gives it to the helpers; false when the
// file held nothing more.
bool fillSlot(ChunkedLines& lines, std::size_t slot) {
  if (lines.inputEnded) return false;
  std::string& chunk = lines.chunks[slot].bytes;
  chunk.swap(lines.carried);
  lines.carried.clear();
  takeWholeLines(*lines.reader, chunk, lines.chunkSize);
  lines.inputEnded = atEndOfLines(*lines.reader);
  if (chunk.empty()) return false;
  if (lines.cut) {
    std::size_t end = lines.cut(slot, chunk);
    // An end of 0 or of the whole size means no cut. Once the input has ended a cut is ignored,
    // since no later chunk would pick up the tail.
    if (!lines.inputEnded && end > 0 && end < chunk.size()) {
      lines.carried.assign(chunk, end);
      chunk.resize(end);
    }
  }
  giveJob(lines.pool, slot);
  ++lines.given;
  return true;
}

}  // namespace

void beginChunkedLines(ChunkedLines& lines, LineReader& reader, std::size_t chunkSize, std::size_t slots,
                       std::size_t helpers, std::function<void(std::size_t slot)> work,
                       std::function<std::size_t(std::size_t slot, std::string_view chunk)> cut) {
  lines.reader = &reader;
  lines.chunkSize = chunkSize;
  lines.chunks.assign(slots, LineChunk{});
  lines.cut = std::move(cut);
  lines.carried.clear();
  lines.given = lines.taken = 0;
  lines.holding = false;
  lines.inputEnded = false;
  startWorkPool(lines.pool, slots, helpers, std::move(work));
  for (std::size_t slot = 0; slot < slots && fillSlot(lines, slot); ++slot) {
  }
}

bool nextWorkedChunk(ChunkedLines& lines, std::size_t& slot) {
  std::size_t slots = lines.chunks.size();
  if (lines.holding) {
    lines.holding = false;
    // The slot handed out last is refilled only now, so the caller must be done with its chunk
    // before asking again. With 3 slots and 4 chunks taken, that is slot 0.
    fillSlot(lines, (lines.taken - 1) % slots);
  }
  if (lines.taken == lines.given) return false;
  slot = lines.taken % slots;
  takeJob(lines.pool, slot);
  ++lines.taken;
  lines.holding = true;
  return true;
}

void endChunkedLines(ChunkedLines& lines) { stopWorkPool(lines.pool); }

}  // namespace qsl
