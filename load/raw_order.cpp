#include "load/raw_order.h"

#include "console/merge_screen.h"
#include "platform/chunked_lines.h"
#include "platform/work_pool.h"
#include "platform/line_reader.h"
#include "store/update_line.h"

namespace qsl {

namespace {

// The callsigns of one chunk's lines: whether they never go down, the first and
// the last. Each slot's on cache lines of its own, written once at the end of
// the chunk, so that helpers never write the same line.
struct alignas(64) ChunkOrder {
  bool inOrder = true;
  bool any = false;
  Callsign first;
  Callsign last;
};

void checkChunkOrder(std::string_view chunk, ChunkOrder& result) {
  ChunkOrder order;
  while (order.inOrder && !chunk.empty()) {
    Callsign callsign = callsignOfUpdateLine(takeChunkLine(chunk));
    if (callsign.empty()) continue;
    if (!order.any) order.first = callsign;
    order.inOrder = !order.any || compareTexts(callsign, order.last) >= 0;
    order.last = callsign;
    order.any = true;
  }
  result = order;
}

constexpr std::size_t kOrderChunkBytes = 64 * 1024;
constexpr std::size_t kMostOrderHelpers = 6;

}  // namespace

bool rawFileIsInOrder(LineReader& reader) {
  std::size_t helpers = helpersForThisMachine(kMostOrderHelpers);
  std::vector<ChunkOrder> orders(2 * helpers + 2);
  ChunkedLines chunks;
  beginChunkedLines(chunks, reader, kOrderChunkBytes, orders.size(), helpers,
                    [&](std::size_t slot) { checkChunkOrder(chunks.chunks[slot].bytes, orders[slot]); });
  Callsign last;
  bool inOrder = true;
  for (std::size_t slot = 0; inOrder && nextWorkedChunk(chunks, slot);) {
    const ChunkOrder& order = orders[slot];
    if (!order.any) continue;
    inOrder = order.inOrder && compareTexts(order.first, last) >= 0;
    last = order.last;
  }
  endChunkedLines(chunks);
  rewindLines(reader);
  return inOrder;
}

void holdInMergeOrder(LineReader& reader, const DataDir& dataDir, const DateText& runDate, HeldRawLines& raw) {
  beginSortedUpdates(raw.sorted, dataDir);
  DateText latestAccepted = latestAcceptedDate(runDate);
  UpdateFields fields;
  while (!atEndOfLines(reader)) {
    Line line = readLine(reader);
    parseUpdateLine(line.view(), runDate, fields);
    if (!fields.callsign.empty() && !refuseFutureUpdate(fields, latestAccepted)) addSortedUpdate(raw.sorted, line, fields);
  }
}

UpdateSource rawUpdateSource(LineReader& reader, const DataDir& dataDir, const DateText& runDate, HeldRawLines& held,
                             UpdateStream& stream) {
  if (rawFileIsInOrder(reader)) {
    beginUpdateStream(stream, reader, runDate);
    return updatesFromStream(stream, true);
  }
  holdInMergeOrder(reader, dataDir, runDate, held);
  // Of the lines of one callsign, now side by side in file order, the latest passes.
  return updatesFromSorted(held.sorted, true);
}

void endRawUpdates(HeldRawLines& held) { endSortedUpdates(held.sorted); }

}  // namespace qsl
