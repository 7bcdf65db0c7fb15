// A text file's lines worked on in chunks by helper threads (work_pool.h) while
// the main thread reads on, and taken back in file order. The main thread alone
// reads the file; a job sees only the bytes of its chunk (takeWholeLines, read
// with takeChunkLine) and writes only its slot's results. At most `slots` chunks
// are held at a time, so memory stays the same whatever the file's length.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/work_pool.h"
#include "platform/line_reader.h"

namespace qsl {

// One slot's bytes, on cache lines of its own: the main thread fills one slot
// while helpers read others.
struct alignas(64) LineChunk {
  std::string bytes;
};

struct ChunkedLines {
  LineReader* reader = nullptr;
  std::size_t chunkSize = 0;
  std::vector<LineChunk> chunks;  // by slot
  // Where a chunk's work ends (its size: all of it); the bytes after go to the
  // front of the next chunk. Asked on the main thread before the chunk is given,
  // of the last chunk too, whose answer is not used; 0 takes the whole chunk.
  std::function<std::size_t(std::size_t slot, std::string_view chunk)> cut;
  std::string carried;
  WorkPool pool;
  std::size_t given = 0;
  std::size_t taken = 0;
  bool holding = false;  // the caller holds the slot taken last
  bool inputEnded = false;
};

// Reads the first chunks and gives them to the helpers. `work(slot)` works on
// chunks[slot].bytes and leaves its results in the caller's records of that slot.
void beginChunkedLines(ChunkedLines& lines, LineReader& reader, std::size_t chunkSize, std::size_t slots,
                       std::size_t helpers, std::function<void(std::size_t slot)> work,
                       std::function<std::size_t(std::size_t slot, std::string_view chunk)> cut = nullptr);
// The next chunk in file order, its work done, as its slot; false after the last.
// The slot, its chunk and its results stay the caller's until the next call.
bool nextWorkedChunk(ChunkedLines& lines, std::size_t& slot);
// The helpers stopped; chunks not taken are dropped.
void endChunkedLines(ChunkedLines& lines);

}  // namespace qsl
